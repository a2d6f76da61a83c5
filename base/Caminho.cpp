/*
 * Copies bytes between char and char8_t strings, since std::string and std::u8string do not
 * convert into each other.
 */
#include "base/Caminho.h"

std::filesystem::path CaminhoDeUtf8(std::string_view ATexto) {
    return std::filesystem::path(std::u8string(ATexto.begin(), ATexto.end()));
}

std::string Utf8DeCaminho(const std::filesystem::path& ACaminho) {
    const std::u8string texto = ACaminho.u8string();
    return std::string(texto.begin(), texto.end());
}
