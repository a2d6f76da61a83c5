/*
 * A flag that one thread raises to release every waiting thread. Nothing here lowers it, so a wait
 * begun after Sinalizar returns true at once.
 */
#include "platform/EventoManual.h"

#include <condition_variable>
#include <mutex>

struct TEventoManual::TImpl {
    mutable std::mutex Trava;
    std::condition_variable Condicao;
    bool Sinalizado = false;
};

TEventoManual::TEventoManual() : FImpl(std::make_unique<TImpl>()) {}
TEventoManual::~TEventoManual() = default;

void TEventoManual::Sinalizar() {
    {
        std::lock_guard<std::mutex> guarda(FImpl->Trava);
        FImpl->Sinalizado = true;
    }
    FImpl->Condicao.notify_all();
}

bool TEventoManual::Sinalizado() const {
    std::lock_guard<std::mutex> guarda(FImpl->Trava);
    return FImpl->Sinalizado;
}

// Tests the flag under the lock before sleeping and at each wake-up; false means ATempo ran out
// first.
bool TEventoManual::Aguardar(std::chrono::milliseconds ATempo) {
    std::unique_lock<std::mutex> guarda(FImpl->Trava);
    // steady_clock inside wait_for: a wall-clock change does not stretch or cut the wait.
    return FImpl->Condicao.wait_for(guarda, ATempo, [this] { return FImpl->Sinalizado; });
}
