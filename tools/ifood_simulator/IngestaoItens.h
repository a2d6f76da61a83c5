// Item ingestion: POST (full records, optional catalogue reset) and PATCH (partial updates) on
// "/item/v1.0/ingestion/{merchantId}", with validation, the volume window and stored item state.
#pragma once

#include "tools/ifood_simulator/EstadoSimulador.h"
#include "tools/ifood_simulator/Roteador.h"

void RegistrarRotasIngestao(TRoteador& ARoteador, TEstadoSimulador& AEstado);
