// The simulator's HTTP server on 127.0.0.1: the state, the router and every area's routes.
// Iniciar and Parar are called from one thread; requests are served on cpp-httplib's threads.
#pragma once

#include <httplib.h>

#include <atomic>
#include <thread>

#include "tools/ifood_simulator/ArgumentosSimulador.h"
#include "tools/ifood_simulator/EstadoSimulador.h"
#include "tools/ifood_simulator/Roteador.h"

class TServidorSimulador {
public:
    explicit TServidorSimulador(const TConfigSimulador& AConfig);
    ~TServidorSimulador();
    TServidorSimulador(const TServidorSimulador&) = delete;
    TServidorSimulador& operator=(const TServidorSimulador&) = delete;

    // Binds 127.0.0.1 on the configured port (0: any free one) and starts serving on a thread of
    // its own. Returns the bound port; raises Exception when the port cannot be bound.
    int Iniciar();
    // Stops accepting, waits for the requests under way, and joins the serving thread.
    void Parar();

private:
    TEstadoSimulador FEstado;
    TRoteador FRoteador;
    httplib::Server FServidor;
    std::thread FThread;
    std::atomic<bool> FTerminou{false};
};
