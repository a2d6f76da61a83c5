// Order item edits of TVeltoIfood through iFood's picking API: add, modify, replace and remove an
// item of an order being separated. Each is one request that raises on an HTTP error status.
#include "base/Erros.h"
#include "ifood_client/CaminhoApi.h"
#include "ifood_client/VeltoIfood.h"

namespace {

std::string CaminhoItem(const std::string& AOrderID, const std::string& AUniqueId) {
    return CaminhoPicking(AOrderID) + "/items/" + SegmentoCaminho(AUniqueId);
}

// Body of a replacing item. Texts go as passed: blanks count as content.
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

void TVeltoIfood::AddItemToOrder(const std::string& OrderID, const std::string& Barcode, const std::string&,
                                 Currency Quantity, Currency, const std::string&, const std::string&) {
    // iFood finds the product in the store's catalogue by its EAN; name and price come from there.
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("quantity", CurrToJsonNumber(Quantity)).Adicionar("ean", TJsonValor::Texto(Barcode));
    std::string json;
    int32_t status = 0;
    if (!SendJson("POST", CaminhoPicking(OrderID) + "/items", EscreverJson(corpo), json, status))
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
    if (!SendJson("PATCH", CaminhoItem(OrderID, UniqueId), EscreverJson(corpo), json, status))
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
