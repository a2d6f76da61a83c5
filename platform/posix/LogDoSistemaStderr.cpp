/*
 * Writes one failure line to stderr and flushes it at once.
 */
#include <cstdio>

#include "platform/LogDoSistema.h"

void RegistrarFalhaNoLogDoSistema(const std::string& AMensagem) noexcept {
    std::fprintf(stderr, "%s\n", AMensagem.c_str());
    std::fflush(stderr);
}
