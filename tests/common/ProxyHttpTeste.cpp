#include "ProxyHttpTeste.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "base/Base64.h"
#include "base/Texto.h"

namespace {

// Headers that belong to one hop: the proxy's own, and those the forwarding client sets anew.
bool CabecalhoDeSalto(const std::string& ANome) {
    for (const char* nome :
         {"Proxy-Authorization", "Proxy-Connection", "Connection", "Keep-Alive", "Host", "Content-Length",
          "Transfer-Encoding", "REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"})
        if (IgualSemCaixa(ANome, nome)) return true;
    return false;
}

}  // namespace

TProxyHttpTeste::TProxyHttpTeste() : FServidor(std::make_unique<httplib::Server>()) {
    FServidor->set_tcp_nodelay(true);
    auto manipulador = [this](const httplib::Request& req, httplib::Response& res) {
        TRequisicaoGravada gravada;
        gravada.Metodo = req.method;
        gravada.Caminho = req.path;
        gravada.Alvo = req.target;
        for (const auto& [nome, valor] : req.headers)
            if (nome != "REMOTE_ADDR" && nome != "REMOTE_PORT" && nome != "LOCAL_ADDR" && nome != "LOCAL_PORT")
                gravada.Cabecalhos.emplace_back(nome, valor);
        gravada.Corpo = req.body;
        std::string exigida;
        {
            std::lock_guard<std::mutex> trava(FMutex);
            FRequisicoes.push_back(gravada);
            exigida = FAutorizacaoExigida;
        }
        if (!exigida.empty() && gravada.Cabecalho("Proxy-Authorization") != exigida) {
            res.status = 407;
            res.set_header("Proxy-Authenticate", "Basic realm=\"proxy de teste\"");
            res.set_content("<html>407</html>", "text/html");
            return;
        }
        const std::string destino = Destino(gravada);
        const std::string prefixo = "http://";
        const size_t barra = destino.find('/', prefixo.size());
        const std::string autoridade = destino.substr(prefixo.size(), barra - prefixo.size());
        const size_t doisPontos = autoridade.rfind(':');
        if (!destino.starts_with(prefixo) || barra == std::string::npos || doisPontos == std::string::npos) {
            res.status = 400;
            res.set_content("destino desconhecido", "text/plain");
            return;
        }
        // The test's origins are all on 127.0.0.1; a name under .localhost is how a test addresses
        // one without the client seeing a loopback host (which it never sends through a proxy).
        std::string host = autoridade.substr(0, doisPontos);
        if (host.ends_with(".localhost")) host = "127.0.0.1";
        httplib::Client origem(host, std::stoi(autoridade.substr(doisPontos + 1)));
        origem.set_read_timeout(30, 0);
        httplib::Request repasse;
        repasse.method = req.method;
        repasse.path = destino.substr(barra);
        for (const auto& [nome, valor] : req.headers)
            if (!CabecalhoDeSalto(nome)) repasse.headers.emplace(nome, valor);
        repasse.body = req.body;
        httplib::Result resultado = origem.send(repasse);
        if (!resultado) {
            res.status = 502;
            return;
        }
        res.status = resultado->status;
        std::string tipo = "application/octet-stream";
        for (const auto& [nome, valor] : resultado->headers) {
            if (IgualSemCaixa(nome, "Content-Type")) tipo = valor;
            if (!CabecalhoDeSalto(nome) && !IgualSemCaixa(nome, "Content-Type")) res.set_header(nome, valor);
        }
        if (!resultado->body.empty()) res.set_content(resultado->body, tipo);
    };
    const char* qualquer = R"(.*)";
    FServidor->Get(qualquer, manipulador);
    FServidor->Post(qualquer, manipulador);
    FServidor->Put(qualquer, manipulador);
    FServidor->Patch(qualquer, manipulador);
    FServidor->Delete(qualquer, manipulador);

    FPorta = FServidor->bind_to_any_port("127.0.0.1");
    if (FPorta <= 0) throw std::runtime_error("proxy HTTP de teste: bind falhou");
    FThread = std::thread([this] { FServidor->listen_after_bind(); });
    while (!FServidor->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TProxyHttpTeste::~TProxyHttpTeste() {
    FServidor->stop();
    if (FThread.joinable()) FThread.join();
}

void TProxyHttpTeste::ExigirCredenciais(const std::string& AUsuario, const std::string& ASenha) {
    const std::string par = AUsuario + ":" + ASenha;
    std::string codificado = CodificarBase64(reinterpret_cast<const unsigned char*>(par.data()), par.size());
    // One line: the encoder breaks only after 76 characters, and these are short.
    while (!codificado.empty() && (codificado.back() == '\n' || codificado.back() == '\r')) codificado.pop_back();
    std::lock_guard<std::mutex> trava(FMutex);
    FAutorizacaoExigida = "Basic " + codificado;
}

std::vector<TRequisicaoGravada> TProxyHttpTeste::Requisicoes() const {
    std::lock_guard<std::mutex> trava(FMutex);
    return FRequisicoes;
}

std::string TProxyHttpTeste::Destino(const TRequisicaoGravada& ARequisicao) {
    if (ARequisicao.Alvo.starts_with("/")) return "http://" + ARequisicao.Cabecalho("Host") + ARequisicao.Alvo;
    return ARequisicao.Alvo;
}

std::string TProxyHttpTeste::UrlPeloProxy(const TServidorHttpTeste& AServidor) {
    return "http://ifood.localhost:" + std::to_string(AServidor.Porta());
}
