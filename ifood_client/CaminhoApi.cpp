/*
 * Turns an identifier into a single URL path segment by percent-encoding it byte by byte, and
 * builds the picking base path on top of that.
 */
#include "ifood_client/CaminhoApi.h"

namespace {

bool NaoReservado(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

}  // namespace

std::string SegmentoCaminho(std::string_view AId) {
    static const char hex[] = "0123456789ABCDEF";
    // "." and ".." are dot segments: the HTTP client would resolve them against the path.
    bool soPontos = !AId.empty() && AId.find_first_not_of('.') == std::string_view::npos;
    std::string saida;
    saida.reserve(AId.size());
    for (char c : AId) {
        // Unsigned, because a negative char would shift to a negative index into hex. Byte 0xC3
        // gives 12 and 3, written as %C3.
        unsigned char b = static_cast<unsigned char>(c);
        if (NaoReservado(b) && !(soPontos && b == '.')) {
            saida += c;
        } else {
            saida += '%';
            saida += hex[b >> 4];
            saida += hex[b & 0xF];
        }
    }
    return saida;
}

std::string CaminhoPicking(std::string_view AOrderID) { return "/picking/v1.0/orders/" + SegmentoCaminho(AOrderID); }
