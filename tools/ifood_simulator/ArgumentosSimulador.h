// Command line of the simulator: the settings it starts with. Pure parsing; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the simulator is configured with. The admin paths may change the tunable ones at run time
// (see TEstadoSimulador); a reset goes back to these values.
struct TConfigSimulador {
    int Porta = 0;             // 0: an ephemeral port, printed as "PORT n"
    std::string ClientId;      // the one OAuth client the simulator knows
    std::string ClientSecret;  // never logged
    std::string MerchantId = "00000000-0000-4000-8000-000000000001";
    std::string MerchantNome = "Farmacia Simulada";
    int64_t ExpiresIn = 21600;         // access token lifetime, seconds
    bool ManterRefreshAntigo = false;  // keep a refresh token valid after it was used
    int64_t TamanhoCatalogo = 0;       // volume window base; 0 turns the window off
    double ParcelaJanela = 0.25;       // share of the catalogue allowed per window
    int64_t SegundosJanela = 2100;     // window length
    bool Silencioso = false;           // no request lines on stderr
};

// Parses argv (without the program name). Raises Exception naming the bad argument. The client
// secret may come from the environment variable IFOOD_SIMULATOR_CLIENT_SECRET instead, so that it
// need not show in the process list.
TConfigSimulador LerArgumentos(const std::vector<std::string>& AArgumentos);

// The --help text.
std::string TextoAjuda();
