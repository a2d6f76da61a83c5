// The /_admin/ paths that tests and the demo drive the simulator with: item dump, counters,
// settings, armed faults, tokens, the clock, the user-code portal, events, orders and reset.
// No token is needed; they are not counted and faults never hit them. The list, with parameters,
// is in main.cpp and README.md.
#pragma once

#include "tools/ifood_simulator/EstadoSimulador.h"
#include "tools/ifood_simulator/Roteador.h"

void RegistrarRotasAdministracao(TRoteador& ARoteador, TEstadoSimulador& AEstado);
