/*
 * Wipes memory through SecureZeroMemory, whose writes the compiler may not drop.
 */
#include "platform/MemoriaSegura.h"
#include "platform/windows/Windows.h"

void ApagarMemoria(void* AEndereco, size_t ATamanho) noexcept {
    if (AEndereco && ATamanho > 0) ::SecureZeroMemory(AEndereco, ATamanho);
}
