/*
 * Reports no Firebird installation folder, without searching for one.
 */
#include "platform/InstalacaoFirebird.h"

std::optional<std::string> PastaInstalacaoFirebird() { return std::nullopt; }
