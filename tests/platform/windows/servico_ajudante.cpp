// A service for the tests of its removal and upgrade: it stops at once when asked, then its
// process runs on for a few seconds after reporting the stop, as a program that writes its last
// log lines and frees what it holds does (only longer, so that nobody can miss it).
#include <windows.h>

#include "platform/HostServico.h"

int main() {
    TEventosServico eventos;
    eventos.Iniciar = [] { return true; };
    eventos.Parar = [] { return true; };
    const int resultado = ExecutarHostServico(eventos);
    ::Sleep(3000);
    return resultado;
}
