/*
 * Packs bytes three at a time into four characters, and maps single characters back to six-bit
 * values for the decoder template in the header.
 */
#include "base/Base64.h"

namespace {
constexpr char Alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t GruposPorLinha = 19;
}  // namespace

int base64_detalhe::ValorBase64(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string CodificarBase64(const unsigned char* ADados, size_t ATamanho) {
    std::string r;
    size_t completos = ATamanho / 3;
    // Upper bound: one extra group for the padded tail and one extra line break, so the appends
    // below never reallocate.
    r.reserve((completos + 1) * 4 + (completos / GruposPorLinha + 1) * 2);
    for (size_t g = 0; g < completos; ++g) {
        const unsigned char* p = ADados + g * 3;
        unsigned v = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
        r += Alfabeto[(v >> 18) & 63];
        r += Alfabeto[(v >> 12) & 63];
        r += Alfabeto[(v >> 6) & 63];
        r += Alfabeto[v & 63];
        if ((g + 1) % GruposPorLinha == 0) r += "\r\n";
    }
    size_t resto = ATamanho - completos * 3;
    if (resto > 0) {
        const unsigned char* p = ADados + completos * 3;
        // Absent bytes count as zero bits: a lone 0x4D gives v = 0x4D0000, indexes 19 and 16, and
        // so "TQ==".
        unsigned v = unsigned(p[0]) << 16;
        if (resto == 2) v |= unsigned(p[1]) << 8;
        r += Alfabeto[(v >> 18) & 63];
        r += Alfabeto[(v >> 12) & 63];
        r += resto == 2 ? Alfabeto[(v >> 6) & 63] : '=';
        r += '=';
    }
    return r;
}
