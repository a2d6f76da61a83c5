/*
 * Decides whether a host or URL means loopback by comparing text alone, with no name lookup.
 * UrlDeLoopback cuts the host out of the URL and passes it to HostLoopback, which tries localhost,
 * [::1] and then the dotted IPv4 form. Text that matches none of them gives false.
 */
#include "base/HostLoopback.h"

#include <charconv>

#include "base/Texto.h"

namespace {

bool EhDigito(char c) { return c >= '0' && c <= '9'; }

// Dotted-quad 127.x.y.z, each part a plain decimal 0..255 (no leading zeros: some resolvers read
// them as octal).
bool Ipv4Loopback(std::string_view AHost) {
    int partes = 0;
    size_t i = 0;
    int primeira = -1;
    while (true) {
        size_t inicio = i;
        while (i < AHost.size() && EhDigito(AHost[i])) ++i;
        size_t tamanho = i - inicio;
        // Also refuses empty parts, as in 127..1; the three-digit limit means the conversion below
        // cannot overflow.
        if (tamanho == 0 || tamanho > 3 || (tamanho > 1 && AHost[inicio] == '0')) return false;
        int valor = 0;
        std::from_chars(AHost.data() + inicio, AHost.data() + i, valor);
        if (valor > 255) return false;
        if (partes == 0) primeira = valor;
        ++partes;
        if (i == AHost.size()) break;
        if (AHost[i] != '.' || partes == 4) return false;
        ++i;
    }
    return partes == 4 && primeira == 127;
}

}  // namespace

bool HostLoopback(std::string_view AHost) {
    return IgualSemCaixa(AHost, "localhost") || AHost == "[::1]" || Ipv4Loopback(AHost);
}

bool UrlDeLoopback(std::string_view AUrl) {
    size_t inicio;
    if (ComecaComSemCaixa(AUrl, "https://"))
        inicio = 8;
    else if (ComecaComSemCaixa(AUrl, "http://"))
        inicio = 7;
    else
        return false;
    std::string_view autoridade = AUrl.substr(inicio);
    // Cut before looking for "@", so one in the path or query is not taken for the end of a user
    // part.
    autoridade = autoridade.substr(0, autoridade.find_first_of("/?#"));
    if (size_t arroba = autoridade.rfind('@'); arroba != std::string_view::npos)
        autoridade = autoridade.substr(arroba + 1);
    if (!autoridade.empty() && autoridade.front() == '[') {
        const size_t fecha = autoridade.find(']');
        return fecha != std::string_view::npos && HostLoopback(autoridade.substr(0, fecha + 1));
    }
    return HostLoopback(autoridade.substr(0, autoridade.find(':')));
}
