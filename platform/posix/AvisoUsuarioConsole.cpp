/*
 * Writes a line to stderr for a failure, otherwise to stdout.
 */
#include <iostream>

#include "platform/AvisoUsuario.h"

void AvisarUsuario(const std::string& ATexto, bool AFalha) { (AFalha ? std::cerr : std::cout) << ATexto << std::endl; }
