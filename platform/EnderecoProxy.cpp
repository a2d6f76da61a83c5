/*
 * Parses a proxy address into host, port and optional credentials, or refuses it with a short
 * reason. LerEnderecoProxy works on one shrinking view of the text: it cuts off the scheme, the
 * final slash and the credentials, in that order, until host and port are left. Each cut relies on
 * the one before it, so the order matters. HostPorta joins host and port again.
 */
#include "platform/EnderecoProxy.h"

#include <charconv>

#include "base/Texto.h"

namespace {

// Gives 0 to 15, or -1 for a character that is not a hex digit. HostValido uses the -1 as a plain
// character test.
int ValorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A user or password may carry '@', ':' or '/' only percent-encoded.
std::optional<std::string> DecodificarPercentual(std::string_view ATexto) {
    std::string saida;
    for (size_t i = 0; i < ATexto.size(); ++i) {
        if (ATexto[i] != '%') {
            saida += ATexto[i];
            continue;
        }
        // Both digits must exist: "%4" at the end is refused, while "%40" gives 4 * 16 + 0 = 64,
        // which is '@'.
        if (i + 2 >= ATexto.size()) return std::nullopt;
        const int alto = ValorHex(ATexto[i + 1]);
        const int baixo = ValorHex(ATexto[i + 2]);
        if (alto < 0 || baixo < 0) return std::nullopt;
        saida += static_cast<char>(alto * 16 + baixo);
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return saida;
}

// Checks the characters, not the full form of an address. A bracketed host needs something between
// the brackets, so "[]" is refused and "[::1]" passes.
bool HostValido(std::string_view AHost) {
    if (AHost.empty()) return false;
    if (AHost.front() == '[') {
        if (AHost.size() < 3 || AHost.back() != ']') return false;
        for (char c : AHost.substr(1, AHost.size() - 2))
            if (ValorHex(c) < 0 && c != ':' && c != '.') return false;
        return true;
    }
    for (char c : AHost) {
        const bool letraOuDigito = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letraOuDigito && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

// Shared exit for refusals; AMotivo may be null when the caller does not want the reason.
std::optional<TEnderecoProxy> Recusar(std::string* AMotivo, const char* AMotivoTexto) {
    if (AMotivo) *AMotivo = AMotivoTexto;
    return std::nullopt;
}

}  // namespace

std::string TEnderecoProxy::HostPorta() const { return Host + ":" + std::to_string(Porta); }

std::optional<TEnderecoProxy> LerEnderecoProxy(std::string_view ATexto, std::string* AMotivo) {
    if (ATexto.empty()) return Recusar(AMotivo, "vazio");
    for (char c : ATexto) {
        const unsigned char b = static_cast<unsigned char>(c);
        // Leaves 0x21 to 0x7E, so an accented letter in a password has to arrive percent-encoded.
        if (b <= 0x20 || b >= 0x7F) return Recusar(AMotivo, "contem espacos ou caracteres de controle");
    }
    std::string_view resto = ATexto;
    if (ComecaComSemCaixa(resto, "http://")) {
        resto.remove_prefix(7);
    } else if (resto.find("://") != std::string_view::npos) {
        return Recusar(AMotivo, "so proxy http:// e aceito");
    }
    // Nothing may follow the address but one "/".
    const size_t barra = resto.find_first_of("/?#");
    if (barra != std::string_view::npos) {
        // Done before the credentials are split, so a raw '/' in a password is refused here.
        // "proxy:8080/" passes and loses its slash.
        if (resto.substr(barra) != "/") return Recusar(AMotivo, "o endereco do proxy nao tem caminho");
        resto = resto.substr(0, barra);
    }

    TEnderecoProxy endereco;
    // The last '@' ends the credentials: a host holds none.
    if (const size_t arroba = resto.rfind('@'); arroba != std::string_view::npos) {
        const std::string_view credenciais = resto.substr(0, arroba);
        resto = resto.substr(arroba + 1);
        // The first ':' ends the user: "user:a:b@proxy:80" has the password "a:b". Without a ':'
        // the password is empty, which is accepted.
        const size_t doisPontos = credenciais.find(':');
        std::optional<std::string> usuario = DecodificarPercentual(credenciais.substr(0, doisPontos));
        std::optional<std::string> senha = doisPontos == std::string_view::npos
                                               ? std::optional<std::string>(std::string())
                                               : DecodificarPercentual(credenciais.substr(doisPontos + 1));
        if (!usuario || !senha) return Recusar(AMotivo, "usuario ou senha com '%' invalido");
        if (usuario->empty()) return Recusar(AMotivo, "senha sem usuario");
        endereco.Usuario = std::move(*usuario);
        endereco.Senha = std::move(*senha);
    }

    std::string_view host = resto;
    std::string_view porta;
    bool temPorta = false;
    // An IPv6 host holds colons itself, so the port is looked for after the ']'. "[::1]:3128"
    // gives host "[::1]", brackets kept, and port "3128".
    if (!resto.empty() && resto.front() == '[') {
        const size_t fecha = resto.find(']');
        if (fecha == std::string_view::npos) return Recusar(AMotivo, "host IPv6 sem ']'");
        host = resto.substr(0, fecha + 1);
        const std::string_view depois = resto.substr(fecha + 1);
        if (!depois.empty()) {
            if (depois.front() != ':') return Recusar(AMotivo, "host invalido");
            temPorta = true;
            porta = depois.substr(1);
        }
    } else if (const size_t doisPontos = resto.find(':'); doisPontos != std::string_view::npos) {
        host = resto.substr(0, doisPontos);
        temPorta = true;
        porta = resto.substr(doisPontos + 1);
    }
    if (!HostValido(host)) return Recusar(AMotivo, "host invalido");
    endereco.Host = std::string(host);
    // Without a ':' Porta keeps the value its type starts with; "proxy:" counts as an empty port
    // and is refused.
    if (temPorta) {
        int valor = 0;
        auto [fim, erro] = std::from_chars(porta.data(), porta.data() + porta.size(), valor);
        // Comparing fim with the end refuses trailing text such as "80x", and erro catches numbers
        // too large for an int.
        if (porta.empty() || erro != std::errc() || fim != porta.data() + porta.size() || valor < 1 || valor > 65535)
            return Recusar(AMotivo, "porta invalida");
        endereco.Porta = valor;
    }
    return endereco;
}
