#include <signal.h>

#include "platform/HostServico.h"

#ifdef VELTO_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace {

// Tells systemd (Type=notify) about state changes; a no-op outside systemd.
void Notificar([[maybe_unused]] const char* AEstado) {
#ifdef VELTO_HAVE_SYSTEMD
    sd_notify(0, AEstado);
#endif
}

}  // namespace

int ExecutarHostServico(const TEventosServico& AEventos) {
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    // Threads started from here on inherit the mask, so only sigwait below sees these signals.
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

    if (!AEventos.Iniciar()) return 1;
    Notificar("READY=1");
    for (;;) {
        int sinal = 0;
        if (sigwait(&sinais, &sinal) != 0) continue;
        Notificar("STOPPING=1");
        if (AEventos.Parar()) return 0;
        Notificar("READY=1");
    }
}
