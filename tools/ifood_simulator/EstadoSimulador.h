// The simulator's whole in-memory state: settings, OAuth grants and tokens, the merchant's items,
// the volume window, counters, armed faults, events, orders and store data. One lock guards it
// all; every route handler takes it for the time it reads or changes the state.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/Json.h"
#include "tools/ifood_simulator/ArgumentosSimulador.h"
#include "tools/ifood_simulator/FalhasInjetadas.h"
#include "tools/ifood_simulator/JanelaVolume.h"

struct TTokenAcesso {
    int64_t ExpiraMs = 0;  // on the simulator's clock
    bool Revogado = false;
};

struct TCodigoUsuario {
    std::string Verificador;
    std::string CodigoAutorizacao;  // empty until the merchant confirms it on the portal path
    int64_t ExpiraMs = 0;
};

struct TItemArmazenado {
    TJsonValor Item;  // the item's current members, in the order they first arrived
    int64_t Posts = 0;
    int64_t Patches = 0;
};

class TEstadoSimulador {
public:
    explicit TEstadoSimulador(TConfigSimulador AConfig);

    std::mutex Trava;

    const TConfigSimulador Inicial;
    TConfigSimulador Config;

    // The simulator's clock, in milliseconds: a monotonic clock plus whatever the admin path
    // advanced it by, so tests can expire tokens and slide the window without waiting.
    int64_t AgoraMs() const;
    int64_t DeslocamentoMs = 0;
    // The same clock as a UTC "yyyy-mm-ddThh:nn:ss.zzzZ" time stamp, for event and order dates.
    std::string AgoraIso() const;

    std::map<std::string, TTokenAcesso> TokensAcesso;
    std::set<std::string> TokensRefresh;
    std::map<std::string, TCodigoUsuario> CodigosUsuario;   // by user code
    std::map<std::string, std::string> CodigosAutorizacao;  // authorization code -> verifier

    std::map<std::string, TItemArmazenado> Itens;  // by barcode
    TJanelaVolume Janela;

    // Requests answered, by method, path (without query) and status; admin paths excluded.
    std::map<std::tuple<std::string, std::string, int>, int64_t> Contadores;
    int64_t ItensAceitosPost = 0;
    int64_t ItensAceitosPatch = 0;

    TFalhasInjetadas Falhas;

    std::vector<TJsonValor> Eventos;            // polled until acknowledged
    std::map<std::string, TJsonValor> Pedidos;  // by order id
    std::vector<TJsonValor> Interrupcoes;
    TJsonValor Horarios;

    // An unguessable token text with a prefix: "at-", "rt-", ...
    std::string NovoSegredo(const std::string& APrefixo, size_t ABytes = 16);
    // A fresh access token (and, when ARefresh, refresh token) with the configured lifetime.
    struct TParTokens {
        std::string Acesso, Refresh;
        int64_t ExpiresIn = 0;
    };
    TParTokens EmitirTokens(bool ARefresh);

    // Back to the state at start; with AManterTokens the issued tokens stay valid.
    void Reiniciar(bool AManterTokens);
    // Applies Config's window settings to the window.
    void AplicarJanela();
};
