#include "platform/TextoProcesso.h"

#include <clocale>

void AdotarTextoUtf8() noexcept {
    // C.UTF-8 is built into the C library, so it needs no installed locale; the environment's
    // own is the fallback on a system without it.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
}
