// What a merchant does to an order: the status actions and cancellation, the picking API's
// separation and item edits, and the answers to disputes. The simulator checks the order and the
// body's shape and answers as iFood does; it does not change the stored order.
#pragma once

#include "tools/ifood_simulator/EstadoSimulador.h"
#include "tools/ifood_simulator/Roteador.h"

void RegistrarRotasAcoesPedido(TRoteador& ARoteador, TEstadoSimulador& AEstado);
