// The folder of a POSIX path, for the implementations in this folder. Pure; thread-safe.
#pragma once

#include <string>

// What dirname(1) gives: "." for a bare name, "/" for a name at the root.
inline std::string PastaDe(const std::string& ACaminho) {
    const size_t barra = ACaminho.find_last_of('/');
    if (barra == std::string::npos) return ".";
    return barra == 0 ? std::string("/") : ACaminho.substr(0, barra);
}
