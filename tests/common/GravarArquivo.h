// Writing a whole file from a test, bytes as they are.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

// Replaces the file's content with ATexto; raises std::runtime_error when it cannot be written.
inline void GravarArquivo(const std::filesystem::path& ACaminho, const std::string& ATexto) {
    std::ofstream arquivo(ACaminho, std::ios::binary | std::ios::trunc);
    arquivo << ATexto;
    if (!arquivo) throw std::runtime_error("cannot write " + ACaminho.string());
}

// The same, readable and writable by its owner alone, as the service wants an ini file that holds
// the database password.
inline void GravarArquivoDoDono(const std::filesystem::path& ACaminho, const std::string& ATexto) {
    GravarArquivo(ACaminho, ATexto);
    std::filesystem::permissions(ACaminho, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
