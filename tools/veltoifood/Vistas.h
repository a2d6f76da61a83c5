// What the veltoifood tool prints for the operations that parse iFood's answer into the client
// (GetOrder, StatusMerchants, Pooling): the fields they filled, as one JSON object, so that what a
// host reads can be seen. The raw answer stays available through each operation's Json twin.
#pragma once

#include <optional>
#include <string>

#include "ifood_client/VeltoIfood.h"

// The parsed view of operation AOperacao (its exact name) after it ran, or nothing when the
// operation has none.
std::optional<std::string> VistaDoResultado(const std::string& AOperacao, const TVeltoIfood& AIfood);
