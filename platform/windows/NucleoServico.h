// The service's state machine, apart from the service control manager so that tests can drive
// it: the control handler queues each code, the service thread takes them in order, runs the
// events and reports every state change through the given function. A stop, a shutdown and a
// preshutdown (the machine going down, with the time the service asked for) all run the stop
// with rising checkpoints. Internal to platform/windows (and its tests).
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/HostServico.h"

namespace velto_win {

class TNucleoServico {
public:
    using TRelatar = std::function<void(const SERVICE_STATUS&)>;
    static constexpr DWORD DicaEsperaMS = 5000;
    // While a stop runs (it lets the batch in flight finish and be recorded), STOP_PENDING is
    // reported again this often with the next checkpoint, well inside the wait hint, so that the
    // service manager sees progress rather than a hung service.
    static constexpr DWORD IntervaloBatimentoMS = 2000;

    TNucleoServico(const TEventosServico& AEventos, TRelatar ARelatar,
                   DWORD AIntervaloBatimentoMS = IntervaloBatimentoMS);

    // The control handler's part, on the dispatcher's thread: queues the code for the service
    // thread. NO_ERROR, or ERROR_CALL_NOT_IMPLEMENTED for a code the service does not take.
    DWORD Controle(DWORD ACodigo);
    // The service thread: start, then the queued codes until the service stops. Returns 0 after
    // a stop or shutdown, 1 when the start failed.
    int Executar();
    DWORD Estado() const;

private:
    void Relatar(DWORD AEstado, DWORD AErro = NO_ERROR);
    // Runs AParada with STOP_PENDING reported before it and every FIntervaloBatimentoMS during it.
    template <class TParada>
    auto PararComBatimento(TParada AParada);

    const TEventosServico& FEventos;
    TRelatar FRelatar;
    DWORD FIntervaloBatimentoMS;
    mutable std::mutex FTrava;
    std::condition_variable FChegou;
    std::deque<DWORD> FFila;
    SERVICE_STATUS FStatus{};
};

}  // namespace velto_win
