// Text helpers shared by every subsystem. Text inside the program is UTF-8 in std::string.
// Pure functions; thread-safe.
#pragma once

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

// ISO 8859-1 at the database boundary: a character outside Latin-1 becomes "?".
std::string Utf8ParaLatin1(std::string_view ATexto);
std::string Latin1ParaUtf8(std::string_view ATexto);
// Windows-1252 bytes (what an ERP on Windows may write) to UTF-8.
std::string Windows1252ParaUtf8(std::string_view ATexto);
