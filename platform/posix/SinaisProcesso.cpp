#include "platform/SinaisProcesso.h"

#include <errno.h>
#include <signal.h>

#include "base/Erros.h"

void IgnorarSinalPipe() {
    struct sigaction acao {};
    acao.sa_handler = SIG_IGN;
    sigemptyset(&acao.sa_mask);
    if (::sigaction(SIGPIPE, &acao, nullptr) != 0) {
        const int erro = errno;
        throw EOSError(erro, "sigaction SIGPIPE");
    }
}
