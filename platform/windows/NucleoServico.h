// The service's state machine, apart from the service control manager so that tests can drive
// it: the control handler queues each code, the service thread takes them in order, runs the
// events and reports every state change through the given function. Internal to
// platform/windows (and its tests).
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

    TNucleoServico(const TEventosServico& AEventos, TRelatar ARelatar);

    // The control handler's part, on the dispatcher's thread: queues the code for the service
    // thread. NO_ERROR, or ERROR_CALL_NOT_IMPLEMENTED for a code the service does not take.
    DWORD Controle(DWORD ACodigo);
    // The service thread: start, then the queued codes until the service stops. Returns 0 after
    // a stop or shutdown, 1 when the start failed.
    int Executar();
    DWORD Estado() const;

private:
    void Relatar(DWORD AEstado, DWORD AErro = NO_ERROR);

    const TEventosServico& FEventos;
    TRelatar FRelatar;
    mutable std::mutex FTrava;
    std::condition_variable FChegou;
    std::deque<DWORD> FFila;
    SERVICE_STATUS FStatus{};
};

}  // namespace velto_win
