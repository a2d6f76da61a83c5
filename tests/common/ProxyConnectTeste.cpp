#include "common/ProxyConnectTeste.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "base/Base64.h"
#include "base/Texto.h"

namespace {

bool EnviarTudo(int ASocket, const std::string& ATexto) {
    size_t enviado = 0;
    while (enviado < ATexto.size()) {
        const ssize_t n = ::send(ASocket, ATexto.data() + enviado, ATexto.size() - enviado, MSG_NOSIGNAL);
        if (n <= 0) return false;
        enviado += static_cast<size_t>(n);
    }
    return true;
}

// One request's head, up to its blank line; empty when the connection ended first.
std::string LerCabeca(int ASocket) {
    std::string cabeca;
    char c;
    while (!cabeca.ends_with("\r\n\r\n")) {
        if (::recv(ASocket, &c, 1, 0) != 1 || cabeca.size() > 65536) return std::string();
        cabeca += c;
    }
    return cabeca;
}

std::string Cabecalho(const std::string& ACabeca, std::string_view ANome) {
    size_t inicio = ACabeca.find("\r\n");
    while (inicio != std::string::npos && inicio + 2 < ACabeca.size()) {
        const size_t fim = ACabeca.find("\r\n", inicio + 2);
        const std::string linha = ACabeca.substr(inicio + 2, fim - inicio - 2);
        const size_t doisPontos = linha.find(':');
        if (doisPontos != std::string::npos && IgualSemCaixa(Trim(linha.substr(0, doisPontos)), ANome))
            return Trim(linha.substr(doisPontos + 1));
        inicio = fim;
    }
    return std::string();
}

int ConectarLoopback(int APorta) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(static_cast<uint16_t>(APorta));
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Copies bytes both ways until either side closes.
void Tunel(int A, int B) {
    char buffer[16384];
    pollfd fds[2] = {{A, POLLIN, 0}, {B, POLLIN, 0}};
    while (::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0 || !EnviarTudo(fds[1 - i].fd, std::string(buffer, static_cast<size_t>(n)))) return;
        }
    }
}

}  // namespace

TProxyConnectTeste::TProxyConnectTeste() {
    FEscuta = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (FEscuta < 0 || ::bind(FEscuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        ::listen(FEscuta, 16) != 0 || ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        if (FEscuta >= 0) ::close(FEscuta);
        throw std::runtime_error("proxy CONNECT de teste: bind falhou");
    }
    FPorta = ntohs(endereco.sin_port);
    FThread = std::thread([this] { Aceitar(); });
}

TProxyConnectTeste::~TProxyConnectTeste() {
    FParando = true;
    ::shutdown(FEscuta, SHUT_RDWR);
    FThread.join();
    ::close(FEscuta);
    std::vector<std::thread> tuneis;
    {
        std::lock_guard<std::mutex> trava(FMutex);
        for (int s : FSockets) ::shutdown(s, SHUT_RDWR);
        tuneis.swap(FTuneis);
    }
    for (std::thread& t : tuneis) t.join();
    // Closed only now that no thread uses them: a number closed earlier could be reused meanwhile.
    for (int s : FSockets) ::close(s);
}

void TProxyConnectTeste::ExigirCredenciais(const std::string& AUsuario, const std::string& ASenha) {
    const std::string par = AUsuario + ":" + ASenha;
    std::string codificado = CodificarBase64(reinterpret_cast<const unsigned char*>(par.data()), par.size());
    while (!codificado.empty() && (codificado.back() == '\n' || codificado.back() == '\r')) codificado.pop_back();
    std::lock_guard<std::mutex> trava(FMutex);
    FAutorizacaoExigida = "Basic " + codificado;
}

std::vector<std::string> TProxyConnectTeste::Alvos() const {
    std::lock_guard<std::mutex> trava(FMutex);
    return FAlvos;
}

void TProxyConnectTeste::Aceitar() {
    while (!FParando) {
        const int cliente = ::accept(FEscuta, nullptr, nullptr);
        if (cliente < 0) {
            if (FParando) return;
            continue;
        }
        std::lock_guard<std::mutex> trava(FMutex);
        FSockets.push_back(cliente);
        FTuneis.emplace_back([this, cliente] { Atender(cliente); });
    }
}

void TProxyConnectTeste::Atender(int ACliente) {
    int origem = -1;
    // A refused CONNECT may be tried again on the same connection, with credentials.
    while (!FParando) {
        const std::string cabeca = LerCabeca(ACliente);
        if (cabeca.empty()) break;
        const size_t espaco = cabeca.find(' ');
        const size_t fimAlvo = cabeca.find(' ', espaco + 1);
        if (cabeca.rfind("CONNECT ", 0) != 0 || fimAlvo == std::string::npos) {
            EnviarTudo(ACliente, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            break;
        }
        const std::string alvo = cabeca.substr(espaco + 1, fimAlvo - espaco - 1);
        std::string exigida;
        {
            std::lock_guard<std::mutex> trava(FMutex);
            FAlvos.push_back(alvo);
            exigida = FAutorizacaoExigida;
        }
        if (!exigida.empty() && Cabecalho(cabeca, "Proxy-Authorization") != exigida) {
            EnviarTudo(ACliente,
                       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy de "
                       "teste\"\r\nContent-Length: 0\r\n\r\n");
            continue;
        }
        const size_t doisPontos = alvo.rfind(':');
        origem = doisPontos == std::string::npos ? -1 : ConectarLoopback(std::stoi(alvo.substr(doisPontos + 1)));
        if (origem < 0) {
            EnviarTudo(ACliente, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            break;
        }
        {
            std::lock_guard<std::mutex> trava(FMutex);
            FSockets.push_back(origem);
        }
        if (EnviarTudo(ACliente, "HTTP/1.1 200 Connection established\r\n\r\n")) Tunel(ACliente, origem);
        break;
    }
    ::shutdown(ACliente, SHUT_RDWR);
    if (origem >= 0) ::shutdown(origem, SHUT_RDWR);
}
