// Disputes, virtual bag and order item edits of TVeltoIfood. Thin requests: what matters is the
// path, which inputs become which body members, and when a member is left out.
#include "base/Erros.h"
#include "base/Texto.h"
#include "ifood_client/CaminhoApi.h"
#include "ifood_client/VeltoIfood.h"

namespace {

constexpr size_t MaximoDetalhe = 250;

std::string CaminhoDisputa(const std::string& ADisputeId, const char* AAcao) {
    return "/order/v1.0/disputes/" + SegmentoCaminho(Trim(ADisputeId)) + "/" + AAcao;
}

std::string CaminhoPedido(const std::string& AOrderID) { return "/order/v1.0/orders/" + SegmentoCaminho(AOrderID); }

std::string CaminhoItem(const std::string& AOrderID, const std::string& AUniqueId) {
    return CaminhoPedido(AOrderID) + "/items/" + SegmentoCaminho(AUniqueId);
}

// Body of an added or replacing item. Texts go as passed: blanks count as content.
TJsonValor CorpoItem(const std::string& ABarcode, const std::string& AName, TJsonValor AQuantidade, TJsonValor APreco,
                     const std::string& AUnitx, const std::string& AObservations) {
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("barcode", TJsonValor::Texto(ABarcode))
        .Adicionar("name", TJsonValor::Texto(AName))
        .Adicionar("quantity", std::move(AQuantidade))
        .Adicionar("unitPrice", std::move(APreco));
    if (!AUnitx.empty()) corpo.Adicionar("unit", TJsonValor::Texto(AUnitx));
    if (!AObservations.empty()) corpo.Adicionar("observations", TJsonValor::Texto(AObservations));
    return corpo;
}

}  // namespace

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
    corpo.Adicionar("reason", TJsonValor::Texto(Trim(AReason)));
    return SendJson("POST", CaminhoDisputa(ADisputeId, "reject"), EscreverJson(corpo), AJson, AStatus);
}

bool TVeltoIfood::AlternativeDisputeJson(const std::string& ADisputeId, const std::string& ABodyJson,
                                         std::string& AJson, int32_t& AStatus) {
    return SendJson("POST", CaminhoDisputa(ADisputeId, "alternative"), ABodyJson, AJson, AStatus);
}

bool TVeltoIfood::GetVirtualBagJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus) {
    return SendJson("GET", CaminhoPedido(OrderID) + "/virtual-bag", "", AJson, AStatus);
}

std::string TVeltoIfood::GetVirtualBag(const std::string& OrderID) {
    std::string json;
    int32_t status = 0;
    if (!GetVirtualBagJson(OrderID, json, status)) ValidarHttp("Virtual bag", status, json);
    return json;
}

void TVeltoIfood::AddItemToOrder(const std::string& OrderID, const std::string& Barcode, const std::string& Name,
                                 Currency Quantity, Currency UnitPrice, const std::string& Unitx,
                                 const std::string& Observations) {
    TJsonValor corpo =
        CorpoItem(Barcode, Name, CurrToJsonNumber(Quantity), CurrToJsonNumber(UnitPrice), Unitx, Observations);
    std::string json;
    int32_t status = 0;
    if (!SendJson("POST", CaminhoPedido(OrderID) + "/items", EscreverJson(corpo), json, status))
        ValidarHttp("Adicionar item ao pedido", status, json);
}

void TVeltoIfood::ModifyOrderItem(const std::string& OrderID, const std::string& UniqueId, Currency NewQuantity,
                                  Currency NewUnitPrice, Currency WeightGrams, const std::string& Observations) {
    // A negative amount (or a weight of 0) means "leave unchanged": its member stays out.
    TJsonValor corpo = TJsonValor::Objeto();
    if (NewQuantity >= Currency{}) corpo.Adicionar("quantity", CurrToJsonNumber(NewQuantity));
    if (NewUnitPrice >= Currency{}) corpo.Adicionar("unitPrice", CurrToJsonNumber(NewUnitPrice));
    if (WeightGrams > Currency{}) corpo.Adicionar("weight", CurrToJsonNumber(WeightGrams));
    if (!Observations.empty()) corpo.Adicionar("observations", TJsonValor::Texto(Observations));
    std::string json;
    int32_t status = 0;
    if (!SendJson("POST", CaminhoItem(OrderID, UniqueId), EscreverJson(corpo), json, status))
        ValidarHttp("Alterar item do pedido", status, json);
}

void TVeltoIfood::ReplaceOrderItem(const std::string& OrderID, const std::string& UniqueId,
                                   const std::string& NewBarcode, const std::string& NewName, Currency NewQuantity,
                                   Currency NewUnitPrice, const std::string& Unitx, const std::string& Observations) {
    TJsonValor corpo = CorpoItem(NewBarcode, NewName, CurrToJsonNumber(NewQuantity), CurrToJsonNumber(NewUnitPrice),
                                 Unitx, Observations);
    std::string json;
    int32_t status = 0;
    if (!SendJson("POST", CaminhoItem(OrderID, UniqueId) + "/replace", EscreverJson(corpo), json, status))
        ValidarHttp("Substituir item do pedido", status, json);
}

void TVeltoIfood::RemoveOrderItem(const std::string& OrderID, const std::string& UniqueId) {
    std::string json;
    int32_t status = 0;
    if (!SendJson("DELETE", CaminhoItem(OrderID, UniqueId), "", json, status))
        ValidarHttp("Remover item do pedido", status, json);
}
