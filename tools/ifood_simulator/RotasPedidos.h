// Events polling and acknowledgment, and order details. Events and orders are put in by the
// admin paths (see Administracao.h), which use the helpers below.
#pragma once

#include <string>

#include "base/Json.h"
#include "tools/ifood_simulator/EstadoSimulador.h"
#include "tools/ifood_simulator/Roteador.h"

void RegistrarRotasPedidos(TRoteador& ARoteador, TEstadoSimulador& AEstado);

// Queues an event for polling. Missing "id", "createdAt" and "merchantId" are filled in; returns
// the event as queued. AEvento must be an object. The caller holds the state lock.
TJsonValor EnfileirarEvento(TEstadoSimulador& AEstado, TJsonValor AEvento);

// Stores an order (an object; a missing "id" is generated) and queues its "PLC" (placed) event.
// Returns {"orderId", "eventId"}. The caller holds the state lock.
TJsonValor RegistrarPedido(TEstadoSimulador& AEstado, TJsonValor APedido);

// A complete sample order: customer, delivery address, two items (one with options), payment.
TJsonValor PedidoExemplo(TEstadoSimulador& AEstado);
