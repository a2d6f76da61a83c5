// The service object: owns the one catalogue worker, creating it on start and ending it on stop
// or shutdown. Its handlers run on the service host's thread; the worker does all the work.
#pragma once

#include <memory>
#include <string>

#include "service/uCatalogoWorker.h"

class TsrvVeltoIfood {
public:
    static constexpr const char* NomeServico = "srvveltoifood";

    explicit TsrvVeltoIfood(TAmbienteWorker AAmbiente = {});
    ~TsrvVeltoIfood();

    // Starts the worker thread and returns at once; AStarted false when that failed.
    void ServiceStart(bool& AStarted);
    // Ends the worker (a cycle under way finishes first); AStopped false when that failed.
    void ServiceStop(bool& AStopped);
    // As a stop, without a log line; errors pass to the caller.
    void ServiceShutdown();

    bool TemWorker() const { return FWorker != nullptr; }

private:
    void PararWorker();

    TAmbienteWorker FAmbiente;
    std::unique_ptr<TCatalogoWorker> FWorker;
};

// The program's entry: the INSTALL, UNINSTALL and SILENT switches ("/" or "-", any case), or else
// the service process itself. Returns the process exit status. INSTALL refuses a program folder
// that others could change (ExigirPastaProtegida) unless FORCAR is given too.
int ExecutarPrograma(int argc, char** argv);
