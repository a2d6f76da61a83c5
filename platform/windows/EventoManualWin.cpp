// A manual-reset kernel event; WaitForSingleObject runs on the system's tick, unaffected by
// changes of the wall clock.
#include "platform/EventoManual.h"
#include "platform/windows/Windows.h"

struct TEventoManual::TImpl {
    velto_win::THandle Evento;
};

TEventoManual::TEventoManual() : FImpl(std::make_unique<TImpl>()) {
    FImpl->Evento = velto_win::THandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!FImpl->Evento.Valido()) velto_win::FalhaWindows(::GetLastError(), "CreateEventW");
}

TEventoManual::~TEventoManual() = default;

void TEventoManual::Sinalizar() { ::SetEvent(FImpl->Evento.Get()); }

bool TEventoManual::Sinalizado() const { return ::WaitForSingleObject(FImpl->Evento.Get(), 0) == WAIT_OBJECT_0; }

bool TEventoManual::Aguardar(std::chrono::milliseconds ATempo) {
    // INFINITE is 0xFFFFFFFF: longer waits go in steps below it.
    auto restante = ATempo.count() < 0 ? 0 : ATempo.count();
    for (;;) {
        const DWORD passo = static_cast<DWORD>(restante < 0x7FFFFFFF ? restante : 0x7FFFFFFF);
        if (::WaitForSingleObject(FImpl->Evento.Get(), passo) == WAIT_OBJECT_0) return true;
        restante -= passo;
        if (restante <= 0) return false;
    }
}
