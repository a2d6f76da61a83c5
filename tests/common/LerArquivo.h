// The whole content of a file, bytes as they are ("" when it cannot be opened).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string LerArquivo(const std::filesystem::path& ACaminho) {
    std::ifstream entrada(ACaminho, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}
