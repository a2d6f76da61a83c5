/*
 * Wipes memory with sodium_memzero, which the compiler cannot optimize away.
 */
#include <sodium.h>

#include "platform/MemoriaSegura.h"

void ApagarMemoria(void* AEndereco, size_t ATamanho) noexcept {
    if (AEndereco && ATamanho > 0) sodium_memzero(AEndereco, ATamanho);
}
