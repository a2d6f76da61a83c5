#include "platform/TextoProcesso.h"

void AdotarTextoUtf8() noexcept {}
