// The OAuth side of the simulator: the user-code and token endpoints (client_credentials,
// authorization_code, refresh_token) and the bearer-token check of every API path.
#pragma once

#include <string>

#include "tools/ifood_simulator/EstadoSimulador.h"
#include "tools/ifood_simulator/Roteador.h"

void RegistrarRotasOAuth(TRoteador& ARoteador, TEstadoSimulador& AEstado);

// Why the request's bearer token is refused (missing, unknown, revoked, expired), or empty when
// it is good. Takes the state lock.
std::string MotivoTokenRecusado(TEstadoSimulador& AEstado, const httplib::Request& AReq);

// What the portal does when the merchant confirms a user code: gives the authorization code (the
// same one on every confirmation). Empty when the user code is unknown or expired. The caller
// holds the state lock.
std::string ConfirmarCodigoUsuario(TEstadoSimulador& AEstado, const std::string& AUserCode);
