#include "platform/SinaisProcesso.h"

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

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

void ImpedirDespejoDeMemoria() {
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        const int erro = errno;
        throw EOSError(erro, "prctl PR_SET_DUMPABLE");
    }
    // Also for a dump some other way asks for: the limit is what a core file may hold.
    const struct rlimit zero {};
    if (::setrlimit(RLIMIT_CORE, &zero) != 0) {
        const int erro = errno;
        throw EOSError(erro, "setrlimit RLIMIT_CORE");
    }
}
