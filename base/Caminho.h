// Paths from and to the program's UTF-8 text. A narrow std::string given to std::filesystem
// (or to fopen) goes through the ANSI code page on Windows, so a folder named with accents would
// not be found; through char8_t the conversion is UTF-8 on every system. On Linux both are plain
// copies of the bytes. Pure functions; thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The path named by a UTF-8 text. On Windows, text that is not UTF-8 raises
// std::filesystem::filesystem_error; on Linux the bytes are taken as they are.
std::filesystem::path CaminhoDeUtf8(std::string_view ATexto);
// The path as UTF-8 text, with its separators as they are. On Windows, a name with an unpaired
// surrogate raises std::filesystem::filesystem_error.
std::string Utf8DeCaminho(const std::filesystem::path& ACaminho);
