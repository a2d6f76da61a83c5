// Runs the process as the service process that the service manager started: start, then wait
// for a stop request, then stop. On Linux the stop request is SIGTERM or SIGINT, and pause,
// continue and shutdown have no counterpart. On Windows the service control manager dispatches
// the service: stop, preshutdown, shutdown, pause, continue and interrogate; pause and continue
// only change the state reported (the work goes on); the wait hint of every pending state is
// 5000 ms, and a stop under way reports its next checkpoint every 2 s until it has ended.
#pragma once

#include <functional>

struct TEventosServico {
    // Each reports through its result whether it succeeded, as the service manager expects.
    std::function<bool()> Iniciar;
    std::function<bool()> Parar;
    // The system is shutting down (Windows only: preshutdown, or shutdown without it). Unset:
    // Parar runs instead. Its errors are dropped: the service ends either way.
    std::function<void()> Desligar = {};
};

// Linux: blocks SIGTERM and SIGINT (call it before any thread starts, so none of them takes the
// signals), runs Iniciar, tells the service manager it is ready, waits for a stop request and
// runs Parar. Windows: connects to the service control manager, which runs Iniciar on the
// service thread and hands it each control code. A refused stop leaves the service running (in
// its previous state) until the next request. Returns the process exit status: 0 after a clean
// stop, 1 when the start failed (or, on Windows, the process was not started as a service).
int ExecutarHostServico(const TEventosServico& AEventos);
