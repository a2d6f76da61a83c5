// What is left of a process that an error no handler took is about to end: one line "Erro
// fatal: <the error>" in the service's log and in the system's (LogDoSistema.h), then abort, so
// the exit is non-zero and the service manager's recovery starts the service again.
#pragma once

// Installs the terminate handler that does it; call first thing in main.
void InstalarRegistroDeFalhaFatal();
