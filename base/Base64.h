// Base64 (standard alphabet, "=" padding) in the form the stored credentials use. Pure
// functions; thread-safe. The decoder writes into a caller-chosen container so secrets can
// stay in wiping buffers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Encodes ADados with CR LF after every 19th complete group of four characters (every 76
// characters), also after the last complete group when their count is a multiple of 19; the
// final padded group, if any, follows that break.
std::string CodificarBase64(const unsigned char* ADados, size_t ATamanho);

// Decodes ATexto, skipping every character outside the alphabet (line breaks, blanks, "=").
// Fails (returns false, ADestino unspecified) when the alphabet characters leave a single one
// over after the last group of four, which no encoder produces. Appends to ADestino.
template <class TContainer>
bool DecodificarBase64(std::string_view ATexto, TContainer& ADestino);

namespace base64_detalhe {
int ValorBase64(char c);
}

template <class TContainer>
bool DecodificarBase64(std::string_view ATexto, TContainer& ADestino) {
    unsigned acumulado = 0;
    int bits = 0;
    size_t usados = 0;
    for (char c : ATexto) {
        int v = base64_detalhe::ValorBase64(c);
        if (v < 0) continue;
        ++usados;
        acumulado = (acumulado << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            ADestino.push_back(static_cast<typename TContainer::value_type>((acumulado >> bits) & 0xFF));
        }
    }
    acumulado = 0;
    return usados % 4 != 1;
}
