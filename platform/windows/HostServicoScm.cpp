// The service process under the service control manager: StartServiceCtrlDispatcherW runs the
// one service of this process on a thread of its own (the service thread); the control handler
// runs on the dispatcher's thread and only hands each code over to it.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/HostServico.h"
#include "platform/windows/NucleoServico.h"
#include "platform/windows/Windows.h"

namespace velto_win {

namespace {

// Calls ABater every AIntervaloMS on a thread of its own until destroyed.
class TBatimento {
public:
    TBatimento(DWORD AIntervaloMS, std::function<void()> ABater)
        : FThread([this, AIntervaloMS, bater = std::move(ABater)] {
              std::unique_lock<std::mutex> guarda(FTrava);
              while (!FFim.wait_for(guarda, std::chrono::milliseconds(AIntervaloMS), [this] { return FParar; })) {
                  guarda.unlock();
                  bater();
                  guarda.lock();
              }
          }) {}
    ~TBatimento() {
        {
            std::lock_guard<std::mutex> guarda(FTrava);
            FParar = true;
        }
        FFim.notify_one();
        FThread.join();
    }
    TBatimento(const TBatimento&) = delete;
    TBatimento& operator=(const TBatimento&) = delete;

private:
    std::mutex FTrava;
    std::condition_variable FFim;
    bool FParar = false;
    std::thread FThread;  // last: starts once the members it uses exist
};

}  // namespace

TNucleoServico::TNucleoServico(const TEventosServico& AEventos, TRelatar ARelatar, DWORD AIntervaloBatimentoMS)
    : FEventos(AEventos), FRelatar(std::move(ARelatar)), FIntervaloBatimentoMS(AIntervaloBatimentoMS) {
    FStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    FStatus.dwCurrentState = SERVICE_STOPPED;
}

DWORD TNucleoServico::Estado() const {
    std::lock_guard<std::mutex> guarda(FTrava);
    return FStatus.dwCurrentState;
}

void TNucleoServico::Relatar(DWORD AEstado, DWORD AErro) {
    SERVICE_STATUS status;
    {
        std::lock_guard<std::mutex> guarda(FTrava);
        const bool pendente = AEstado == SERVICE_START_PENDING || AEstado == SERVICE_STOP_PENDING ||
                              AEstado == SERVICE_PAUSE_PENDING || AEstado == SERVICE_CONTINUE_PENDING;
        FStatus.dwCurrentState = AEstado;
        // While starting or stopping, no control is taken; once up: stop, preshutdown (a machine
        // shutdown waits for the batch in flight, up to the time the service registered for it),
        // shutdown, pause and continue.
        FStatus.dwControlsAccepted = AEstado == SERVICE_RUNNING || AEstado == SERVICE_PAUSED
                                         ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN | SERVICE_ACCEPT_SHUTDOWN |
                                               SERVICE_ACCEPT_PAUSE_CONTINUE
                                         : 0;
        FStatus.dwWin32ExitCode = AErro;
        FStatus.dwServiceSpecificExitCode = AErro == ERROR_SERVICE_SPECIFIC_ERROR ? 1 : 0;
        FStatus.dwCheckPoint = pendente ? FStatus.dwCheckPoint + 1 : 0;
        FStatus.dwWaitHint = pendente ? DicaEsperaMS : 0;
        status = FStatus;
    }
    FRelatar(status);
}

DWORD TNucleoServico::Controle(DWORD ACodigo) {
    switch (ACodigo) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_PRESHUTDOWN:
        case SERVICE_CONTROL_SHUTDOWN:
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
        case SERVICE_CONTROL_INTERROGATE:
            break;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
    {
        std::lock_guard<std::mutex> guarda(FTrava);
        FFila.push_back(ACodigo);
    }
    FChegou.notify_one();
    return NO_ERROR;
}

template <class TParada>
auto TNucleoServico::PararComBatimento(TParada AParada) {
    Relatar(SERVICE_STOP_PENDING);
    TBatimento batimento(FIntervaloBatimentoMS, [this] { Relatar(SERVICE_STOP_PENDING); });
    return AParada();
}

int TNucleoServico::Executar() {
    Relatar(SERVICE_START_PENDING);
    if (!FEventos.Iniciar()) {
        Relatar(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR);
        return 1;
    }
    Relatar(SERVICE_RUNNING);
    for (;;) {
        DWORD codigo = 0;
        DWORD anterior = 0;
        {
            std::unique_lock<std::mutex> guarda(FTrava);
            FChegou.wait(guarda, [this] { return !FFila.empty(); });
            codigo = FFila.front();
            FFila.pop_front();
            anterior = FStatus.dwCurrentState;
        }
        switch (codigo) {
            case SERVICE_CONTROL_STOP:
                if (PararComBatimento([this] { return FEventos.Parar(); })) {
                    Relatar(SERVICE_STOPPED);
                    return 0;
                }
                // A refused stop: the service goes on as it was.
                Relatar(anterior);
                break;
            case SERVICE_CONTROL_PRESHUTDOWN:
            case SERVICE_CONTROL_SHUTDOWN:
                // The machine is going down: errors have nowhere to go, the service ends anyway.
                PararComBatimento([this] {
                    try {
                        if (FEventos.Desligar) {
                            FEventos.Desligar();
                        } else {
                            FEventos.Parar();
                        }
                    } catch (...) {
                    }
                });
                Relatar(SERVICE_STOPPED);
                return 0;
            // Pause and continue change only the state reported; the worker keeps cycling.
            case SERVICE_CONTROL_PAUSE:
                Relatar(SERVICE_PAUSED);
                break;
            case SERVICE_CONTROL_CONTINUE:
                Relatar(SERVICE_RUNNING);
                break;
            case SERVICE_CONTROL_INTERROGATE:
                Relatar(anterior);
                break;
        }
    }
}

}  // namespace velto_win

namespace {

struct THost {
    const TEventosServico* Eventos = nullptr;
    SERVICE_STATUS_HANDLE Status = nullptr;
    // Lives until the dispatcher returns: the control handler may still be called after the
    // service thread has reported the stop.
    std::unique_ptr<velto_win::TNucleoServico> Nucleo;
    int Resultado = 1;
};
// The dispatcher calls ServiceMain without a context: one service per process.
THost Host;

DWORD WINAPI Manipulador(DWORD ACodigo, DWORD, LPVOID, LPVOID AContexto) {
    return static_cast<velto_win::TNucleoServico*>(AContexto)->Controle(ACodigo);
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
    Host.Nucleo = std::make_unique<velto_win::TNucleoServico>(*Host.Eventos, [](const SERVICE_STATUS& AStatus) {
        SERVICE_STATUS copia = AStatus;
        ::SetServiceStatus(Host.Status, &copia);
    });
    // The name is not looked at for a service of its own process.
    Host.Status = ::RegisterServiceCtrlHandlerExW(L"", Manipulador, Host.Nucleo.get());
    if (Host.Status == nullptr) return;
    Host.Resultado = Host.Nucleo->Executar();
}

}  // namespace

int ExecutarHostServico(const TEventosServico& AEventos) {
    Host.Eventos = &AEventos;
    wchar_t nome[] = L"";
    SERVICE_TABLE_ENTRYW tabela[] = {{nome, ServiceMain}, {nullptr, nullptr}};
    if (!::StartServiceCtrlDispatcherW(tabela)) {
        const DWORD erro = ::GetLastError();
        if (erro == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
            std::fprintf(stderr,
                         "Este programa roda como servico do Windows: instale-o com /INSTALL e inicie-o com "
                         "\"net start\".\n");
        else
            std::fprintf(stderr, "%s\n", velto_win::EErroWindows(erro, "StartServiceCtrlDispatcherW").what());
        return 1;
    }
    Host.Nucleo.reset();
    return Host.Resultado;
}
