// What a fuzz target checks beyond "no crash": a broken property aborts, so libFuzzer keeps the
// input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

inline void Exigir(bool ACondicao, std::string_view AMensagem) {
    if (ACondicao) return;
    std::fprintf(stderr, "propriedade violada: %.*s\n", static_cast<int>(AMensagem.size()), AMensagem.data());
    std::abort();
}
