// The operating system's own record of a failure that ends the process, for when the program's
// log could not be written or nobody reads it: Windows' Application event log (source
// "srvveltoifood", an error entry with the text); on Linux, a line on stderr, which the systemd
// journal keeps. Never raises; callable from a terminate handler.
#pragma once

#include <string>

void RegistrarFalhaNoLogDoSistema(const std::string& AMensagem) noexcept;
