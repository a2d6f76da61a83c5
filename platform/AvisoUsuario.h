// Tells the person who ran the program how a one-off command (install, uninstall) went.
// Linux: a line on stdout, or on stderr for a failure. Windows: a message box when the process
// has a desktop the user can see, else the same lines. Not thread-safe: for the program entry.
#pragma once

#include <string>

void AvisarUsuario(const std::string& ATexto, bool AFalha);
