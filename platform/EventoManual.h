// A manual-reset event: once set it stays set and releases every waiter, now and later.
// Thread-safe: Sinalizar may be called from any thread while another waits.
#pragma once

#include <chrono>
#include <memory>

class TEventoManual {
public:
    TEventoManual();
    ~TEventoManual();
    TEventoManual(const TEventoManual&) = delete;
    TEventoManual& operator=(const TEventoManual&) = delete;

    void Sinalizar();
    bool Sinalizado() const;
    // True when the event is (or becomes) set within ATempo; false on time-out.
    bool Aguardar(std::chrono::milliseconds ATempo);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
