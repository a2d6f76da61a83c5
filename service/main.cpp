#include "platform/SinaisProcesso.h"
#include "service/uServicoVeltoIfood.h"

int main(int argc, char** argv) {
    // Before any thread exists, so every thread sees it: a peer that resets a connection must
    // cost a request, not the service.
    IgnorarSinalPipe();
    return ExecutarPrograma(argc, argv);
}
