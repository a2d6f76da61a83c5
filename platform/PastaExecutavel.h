// The folder of the running executable, where its ini files and "logs" live.
#pragma once

#include <string>

// Absolute path of the folder holding the running executable (links resolved), without a
// trailing separator. Raises EOSError when it cannot be determined.
std::string PastaDoExecutavel();
// Absolute path of the running executable.
std::string CaminhoDoExecutavel();
