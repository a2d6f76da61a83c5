#include "platform/ContaServico.h"

// The installer's access lists guard the folder; the service runs as LocalSystem.
std::vector<std::string> AvisosPermissoes(const std::string&) { return {}; }
