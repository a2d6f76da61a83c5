#include <iostream>

#include "platform/BibliotecaDinamica.h"
#include "platform/SinaisProcesso.h"
#include "platform/TextoProcesso.h"
#include "service/uOperador.h"
#include "service/uServicoVeltoIfood.h"
#include "support/uFalhaFatal.h"

int main(int argc, char** argv) {
    // First of all: no library this process loads by name may come from the current folder or
    // PATH, which other users may write, while it runs as LocalSystem.
    RestringirBuscaDeBibliotecas();
    // An error that escapes every handler leaves its line and a non-zero exit, which the service
    // manager answers by starting the service again.
    InstalarRegistroDeFalhaFatal();
    // Before any thread exists, so every thread sees it: a peer that resets a connection must
    // cost a request, not the service.
    IgnorarSinalPipe();
    // The secret and the tokens sit in memory, and a fatal error ends in abort(): no core file.
    ImpedirDespejoDeMemoria();
    // Paths with accents (the database's, the folders') are UTF-8 to the libraries too.
    AdotarTextoUtf8();
    // The operator's commands run on their own: no worker, no instance lock.
    const TComandoOperador comando = LerComandoOperador(argc, argv);
    if (comando.Tipo != TComandoOperador::TTipo::Nenhum || !comando.ErroUso.empty())
        return ExecutarComandoOperador(comando, std::cout, std::cerr);
    return ExecutarPrograma(argc, argv);
}
