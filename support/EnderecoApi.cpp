/*
 * Decides whether an address may be used for the API, in three layers. The base check scans the
 * characters, then splits scheme, host and port, and answers with a reason or an empty string. The
 * second layer turns that reason into an exception and trims trailing slashes. The third takes the
 * trimmed address and also limits the host to loopback or the iFood domain. Splitting works on
 * views into the caller's text, so no view may outlive the string it came from.
 */
#include "support/EnderecoApi.h"

#include <charconv>

#include "base/Erros.h"
#include "base/HostLoopback.h"
#include "base/Texto.h"

namespace {

bool EhDigito(char c) { return c >= '0' && c <= '9'; }

// The host of an address that begins with a scheme accepted above ("[...]" kept for IPv6).
std::string_view HostDe(std::string_view AUrl) {
    std::string_view resto = AUrl.substr(ComecaComSemCaixa(AUrl, "https://") ? 8 : 7);
    std::string_view autoridade = resto.substr(0, resto.find_first_of("/?#"));
    // Cuts after the bracket, because the colons inside an IPv6 host are not a port separator:
    // "[::1]:8080" gives "[::1]".
    if (!autoridade.empty() && autoridade.front() == '[') return autoridade.substr(0, autoridade.find(']') + 1);
    return autoridade.substr(0, autoridade.find(':'));
}

// ifood.com.br itself or a name under it, compared whole label by whole label: "evilifood.com.br"
// and "ifood.com.br.evil.net" are other owners' names. Only letters, digits, "-" and non-empty
// labels: an escape or an empty label could read differently to the resolver.
bool HostDoIfood(std::string_view AHost) {
    constexpr std::string_view Dominio = "ifood.com.br";
    for (char c : AHost) {
        const bool permitido = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || EhDigito(c) || c == '-' || c == '.';
        if (!permitido) return false;
    }
    // The size test keeps the subtraction from wrapping below zero. A name with a trailing dot,
    // "ifood.com.br.", fails here because its last 12 characters are "food.com.br.".
    if (AHost.size() < Dominio.size() || !IgualSemCaixa(AHost.substr(AHost.size() - Dominio.size()), Dominio))
        return false;
    std::string_view antes = AHost.substr(0, AHost.size() - Dominio.size());
    if (antes.empty()) return true;
    // What precedes the domain must end in a dot: "loja.ifood.com.br" leaves "loja." and passes,
    // "evilifood.com.br" leaves "evil" and fails. A leading dot would mean an empty first label.
    if (antes.back() != '.' || antes.front() == '.') return false;
    return antes.find("..") == std::string_view::npos;
}

}  // namespace

std::string MotivoEnderecoApiRecusado(std::string_view AUrl, bool ASoOrigem) {
    for (char c : AUrl) {
        unsigned char b = static_cast<unsigned char>(c);
        // The unsigned copy matters where char is signed: bytes from 0x80 up would be negative and
        // pass as below 0x7F. Non-ASCII text is therefore refused too, anywhere in the address.
        if (b <= 0x20 || b >= 0x7F) return "contem espacos ou caracteres de controle";
        if (ASoOrigem && (c == '?' || c == '#')) return "nao pode ter consulta nem fragmento";
    }
    bool https = ComecaComSemCaixa(AUrl, "https://");
    bool http = !https && ComecaComSemCaixa(AUrl, "http://");
    if (!https && !http) return "use https:// (ou http:// para 127.0.0.1, [::1] ou localhost)";
    std::string_view resto = AUrl.substr(https ? 8 : 7);
    std::string_view autoridade = resto.substr(0, resto.find_first_of("/?#"));
    // Looked for only before the path, so "@" may appear later. Without this test, "user:pw@host"
    // would be split at its first colon and "user" taken for the host.
    if (autoridade.find('@') != std::string_view::npos) return "nao pode ter usuario nem senha";
    std::string_view host = autoridade;
    std::string_view porta;
    bool temPorta = false;
    if (!autoridade.empty() && autoridade.front() == '[') {
        size_t fecha = autoridade.find(']');
        if (fecha == std::string_view::npos) return "host IPv6 sem ']'";
        host = autoridade.substr(0, fecha + 1);
        std::string_view depois = autoridade.substr(fecha + 1);
        if (!depois.empty()) {
            if (depois.front() != ':') return "host invalido";
            temPorta = true;
            porta = depois.substr(1);
        }
    } else if (size_t doisPontos = autoridade.find(':'); doisPontos != std::string_view::npos) {
        // Splits at the first colon, so an IPv6 host without brackets such as "::1" yields an
        // empty host and is refused below.
        host = autoridade.substr(0, doisPontos);
        temPorta = true;
        porta = autoridade.substr(doisPontos + 1);
    }
    if (host.empty() || host == "[]") return "host vazio";
    if (temPorta) {
        int valor = 0;
        // The parse must use up the whole text: "80x" stops early, "+80" is not accepted by
        // from_chars, and a number too large for int sets the error. "0" and "65536" parse but
        // fall outside the range, and a colon with nothing after it is refused as well.
        auto [fim, erro] = std::from_chars(porta.data(), porta.data() + porta.size(), valor);
        if (porta.empty() || erro != std::errc() || fim != porta.data() + porta.size() || valor < 1 || valor > 65535)
            return "porta invalida";
    }
    if (http && !HostLoopback(host)) return "http:// so e aceito para 127.0.0.1, [::1] ou localhost; use https://";
    return std::string();
}

std::string ValidarEnderecoBaseApi(std::string_view AEndereco, const std::string& ANome) {
    if (AEndereco.empty()) return std::string();
    std::string motivo = MotivoEnderecoApiRecusado(AEndereco, true);
    if (!motivo.empty()) throw Exception(ANome + " invalida \"" + std::string(AEndereco) + "\": " + motivo + ".");
    std::string normalizado(AEndereco);
    // Paths are appended as given ("/merchant/..."), so the base keeps no trailing "/".
    while (!normalizado.empty() && normalizado.back() == '/') normalizado.pop_back();
    if (!MotivoEnderecoApiRecusado(normalizado, true).empty())
        throw Exception(ANome + " invalida \"" + std::string(AEndereco) + "\": host vazio.");
    return normalizado;
}

std::string ValidarEnderecoBaseServico(std::string_view AEndereco, const std::string& ANome) {
    std::string normalizado = ValidarEnderecoBaseApi(AEndereco, ANome);
    // An empty setting is passed through before any host is taken from it; the caller has to
    // handle it.
    if (normalizado.empty()) return normalizado;
    const std::string_view host = HostDe(normalizado);
    // Tested before the domain rule, so a loopback host keeps the plain http that the base check
    // allowed it.
    if (HostLoopback(host)) return normalizado;
    if (!ComecaComSemCaixa(normalizado, "https://") || !HostDoIfood(host))
        throw Exception(ANome + " invalida \"" + std::string(AEndereco) +
                        "\": o servico so envia as credenciais ao iFood (https:// em ifood.com.br ou num "
                        "subdominio dele) ou a 127.0.0.1, [::1] ou localhost.");
    return normalizado;
}
