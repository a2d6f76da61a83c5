// Text helpers shared by every subsystem. Text inside the program is UTF-8 in std::string.
// Pure functions; thread-safe.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Removes leading and trailing characters with code 32 or less.
std::string Trim(std::string_view ATexto);
std::string TrimEsquerda(std::string_view ATexto);
std::string TrimDireita(std::string_view ATexto);

// ASCII letter case only, as the system's names and codes need (accented letters unchanged).
std::string Maiusculas(std::string_view ATexto);
std::string Minusculas(std::string_view ATexto);
bool IgualSemCaixa(std::string_view A, std::string_view B);
bool ComecaComSemCaixa(std::string_view ATexto, std::string_view APrefixo);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool Utf8Valido(std::string_view ATexto);
// Code points of a UTF-8 text; each byte of a malformed sequence becomes U+FFFD.
std::u32string DecodificarUtf8(std::string_view ATexto);
void AnexarUtf8(std::string& ADestino, char32_t ACodigo);
std::string CodificarUtf8(std::u32string_view ACodigos);
// Number of code points.
size_t ContarCaracteres(std::string_view ATexto);
// The first AMaximo code points, never splitting a UTF-8 sequence.
std::string CortarCaracteres(std::string_view ATexto, size_t AMaximo);

// The text as a terminal may show it: control characters (C0, DEL, C1, which start escape
// sequences that can rewrite the screen or the window title) removed; each byte of a malformed
// UTF-8 sequence becomes "?". For text from outside printed to an operator.
std::string SemCaracteresDeControle(std::string_view ATexto);

// ISO 8859-1 at the database boundary: a character outside Latin-1 becomes "?".
std::string Utf8ParaLatin1(std::string_view ATexto);
std::string Latin1ParaUtf8(std::string_view ATexto);
// Windows-1252 bytes (what an ERP on Windows may write) to UTF-8.
std::string Windows1252ParaUtf8(std::string_view ATexto);

// A whole decimal number of type T: an optional "+" or "-", then one or more digits 0-9, and
// nothing else (no blanks, separators, fraction or exponent). Nothing when the text is not one or
// its value does not fit T.
template <class T>
std::optional<T> LerInteiroDecimal(std::string_view ATexto) {
    // from_chars takes a "-" but not a "+"; after a "+" a digit must follow, or "+-1" would pass.
    if (!ATexto.empty() && ATexto.front() == '+') {
        ATexto.remove_prefix(1);
        if (ATexto.empty() || ATexto.front() < '0' || ATexto.front() > '9') return std::nullopt;
    }
    if (ATexto.empty()) return std::nullopt;
    T valor{};
    const char* fimTexto = ATexto.data() + ATexto.size();
    auto [fim, erro] = std::from_chars(ATexto.data(), fimTexto, valor);
    if (erro != std::errc() || fim != fimTexto) return std::nullopt;
    return valor;
}
