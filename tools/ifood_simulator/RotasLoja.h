// The store's side of the API beyond ingestion: merchant list, details and status, interruptions,
// opening hours, and reads of the catalogue built from the ingested items.
#pragma once

#include "tools/ifood_simulator/EstadoSimulador.h"
#include "tools/ifood_simulator/Roteador.h"

void RegistrarRotasLoja(TRoteador& ARoteador, TEstadoSimulador& AEstado);
