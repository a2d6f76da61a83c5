// Runs the process as the service process that the service manager started: start, then wait
// for a stop request (SIGTERM or SIGINT), then stop. Pause and continue have no counterpart here.
#pragma once

#include <functional>

struct TEventosServico {
    // Each reports through its result whether it succeeded, as the service manager expects.
    std::function<bool()> Iniciar;
    std::function<bool()> Parar;
};

// Blocks SIGTERM and SIGINT (call it before any thread starts, so none of them takes the
// signals), runs Iniciar, tells the service manager it is ready, waits for a stop request and
// runs Parar. A refused stop leaves the service running until the next request.
// Returns the process exit status: 0 after a clean stop, 1 when the start failed.
int ExecutarHostServico(const TEventosServico& AEventos);
