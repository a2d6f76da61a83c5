// Item ingestion of TVeltoIfood: whole item records (POST) and partial updates (PATCH) of the
// store's catalogue. The caller reads the HTTP outcome from the returned copy of Retorno.
#include "ifood_client/CaminhoApi.h"
#include "ifood_client/VeltoIfood.h"

TVeltoIfoodRetorno TVeltoIfood::IngestItemsJSON(const std::string& ItemsJsonArray, bool Reset) {
    std::string resposta;
    int32_t status = 0;
    SendJson("POST", "/item/v1.0/ingestion/" + SegmentoCaminho(FMerchantID) + "?reset=" + (Reset ? "true" : "false"),
             ItemsJsonArray, resposta, status);
    return FRetorno;
}

TVeltoIfoodRetorno TVeltoIfood::PatchItemsJSON(const std::string& ItemsJsonArray) {
    std::string resposta;
    int32_t status = 0;
    SendJson("PATCH", "/item/v1.0/ingestion/" + SegmentoCaminho(FMerchantID), ItemsJsonArray, resposta, status);
    return FRetorno;
}
