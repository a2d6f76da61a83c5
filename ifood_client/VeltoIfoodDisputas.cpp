// Disputes and the virtual bag of TVeltoIfood. Thin requests: what matters is the path, which
// inputs become which body members, and when a member is left out. The order item edits are in
// VeltoIfoodItensPedido.cpp.
#include "base/Erros.h"
#include "base/Texto.h"
#include "ifood_client/CaminhoApi.h"
#include "ifood_client/VeltoIfood.h"

namespace {

// Applies to detailReason only, and after the trim: 260 characters of which 20 are leading blanks
// come down to 240 and are sent whole.
constexpr size_t MaximoDetalhe = 250;

// Trims the dispute id for every dispute request, so callers pass it as received: " 42 " with
// "accept" gives /order/v1.0/disputes/42/accept. AAcao is appended as it is and must already be
// fit for a path.
std::string CaminhoDisputa(const std::string& ADisputeId, const char* AAcao) {
    return "/order/v1.0/disputes/" + SegmentoCaminho(Trim(ADisputeId)) + "/" + AAcao;
}

// Unlike a dispute id, the order id is not trimmed.
std::string CaminhoPedido(const std::string& AOrderID) { return "/order/v1.0/orders/" + SegmentoCaminho(AOrderID); }

}  // namespace

// Both texts are optional. One that is blank after trimming is left out instead of being sent as
// an empty string, so with two blank texts the body is an empty object.
bool TVeltoIfood::AcceptDisputeJson(const std::string& ADisputeId, const std::string& AReason,
                                    const std::string& ADetailReason, std::string& AJson, int32_t& AStatus) {
    std::string motivo = Trim(AReason);
    std::string detalhe = Trim(ADetailReason);
    TJsonValor corpo = TJsonValor::Objeto();
    if (!motivo.empty()) corpo.Adicionar("reason", TJsonValor::Texto(motivo));
    if (!detalhe.empty()) corpo.Adicionar("detailReason", TJsonValor::Texto(CortarCaracteres(detalhe, MaximoDetalhe)));
    return SendJson("POST", CaminhoDisputa(ADisputeId, "accept"), EscreverJson(corpo), AJson, AStatus);
}

bool TVeltoIfood::RejectDisputeJson(const std::string& ADisputeId, const std::string& AReason, std::string& AJson,
                                    int32_t& AStatus) {
    TJsonValor corpo = TJsonValor::Objeto();
    // Added even when blank, unlike in AcceptDisputeJson, and not cut to a length.
    corpo.Adicionar("reason", TJsonValor::Texto(Trim(AReason)));
    return SendJson("POST", CaminhoDisputa(ADisputeId, "reject"), EscreverJson(corpo), AJson, AStatus);
}

// The argument count picks between the two overloads: without an alternative id the request goes
// to /alternative, with one to /alternatives/{id}. In both, ABodyJson is sent as passed, without
// being parsed or checked.
bool TVeltoIfood::AlternativeDisputeJson(const std::string& ADisputeId, const std::string& ABodyJson,
                                         std::string& AJson, int32_t& AStatus) {
    return SendJson("POST", CaminhoDisputa(ADisputeId, "alternative"), ABodyJson, AJson, AStatus);
}

bool TVeltoIfood::AlternativeDisputeJson(const std::string& ADisputeId, const std::string& AAlternativeId,
                                         const std::string& ABodyJson, std::string& AJson, int32_t& AStatus) {
    // Both ids come from the dispute event; they are trimmed alike.
    return SendJson("POST", CaminhoDisputa(ADisputeId, "alternatives") + "/" + SegmentoCaminho(Trim(AAlternativeId)),
                    ABodyJson, AJson, AStatus);
}

bool TVeltoIfood::GetVirtualBagJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus) {
    return SendJson("GET", CaminhoPedido(OrderID) + "/virtual-bag", "", AJson, AStatus);
}

// Returns the body as text, unparsed. An HTTP error goes to ValidarHttp, whereas GetVirtualBagJson
// leaves the status to its caller.
std::string TVeltoIfood::GetVirtualBag(const std::string& OrderID) {
    std::string json;
    int32_t status = 0;
    if (!GetVirtualBagJson(OrderID, json, status)) ValidarHttp("Virtual bag", status, json);
    return json;
}
