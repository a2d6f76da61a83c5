#include "tools/ifood_simulator/ServidorSimulador.h"

#include <chrono>

#include "base/Erros.h"
#include "tools/ifood_simulator/Administracao.h"
#include "tools/ifood_simulator/IngestaoItens.h"
#include "tools/ifood_simulator/OAuthSimulado.h"
#include "tools/ifood_simulator/RotasAcoesPedido.h"
#include "tools/ifood_simulator/RotasLoja.h"
#include "tools/ifood_simulator/RotasPedidos.h"

namespace {
constexpr size_t MaximoCorpo = 64 * 1024 * 1024;
}

TServidorSimulador::TServidorSimulador(const TConfigSimulador& AConfig)
    : FEstado(AConfig), FRoteador(FEstado, AConfig.Silencioso) {
    RegistrarRotasOAuth(FRoteador, FEstado);
    RegistrarRotasIngestao(FRoteador, FEstado);
    RegistrarRotasLoja(FRoteador, FEstado);
    RegistrarRotasPedidos(FRoteador, FEstado);
    RegistrarRotasAcoesPedido(FRoteador, FEstado);
    RegistrarRotasAdministracao(FRoteador, FEstado);
    FRoteador.Instalar(FServidor);
    FServidor.set_tcp_nodelay(true);  // else Nagle stalls small answers by ~40 ms
    FServidor.set_payload_max_length(MaximoCorpo);
    // Stopping waits for idle keep-alive connections to time out: keep that short.
    FServidor.set_keep_alive_timeout(1);
}

TServidorSimulador::~TServidorSimulador() { Parar(); }

int TServidorSimulador::Iniciar() {
    int porta = FEstado.Inicial.Porta;
    if (porta == 0) {
        porta = FServidor.bind_to_any_port("127.0.0.1");
        if (porta <= 0) throw Exception("Nao foi possivel abrir uma porta em 127.0.0.1.");
    } else if (!FServidor.bind_to_port("127.0.0.1", porta)) {
        throw Exception("Nao foi possivel abrir a porta " + std::to_string(porta) + " em 127.0.0.1.");
    }
    FTerminou = false;
    FThread = std::thread([this] {
        FServidor.listen_after_bind();
        FTerminou = true;
    });
    // This cpp-httplib has no wait_until_ready: the port is bound already, so connections queue
    // until the loop runs; waiting here only makes Parar safe right after Iniciar.
    while (!FServidor.is_running() && !FTerminou) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (FTerminou) {
        FThread.join();
        throw Exception("O servidor HTTP terminou ao iniciar.");
    }
    return porta;
}

void TServidorSimulador::Parar() {
    if (!FThread.joinable()) return;
    FServidor.stop();
    FThread.join();
}
