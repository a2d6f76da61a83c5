// Merchant operations of TVeltoIfood: the merchant listing, one store's details and status, its
// interruptions and its opening hours. Most hand iFood's JSON back unchanged.
#include "base/Erros.h"
#include "ifood_client/CaminhoApi.h"
#include "ifood_client/VeltoIfood.h"

namespace {

constexpr const char* CaminhoMerchants = "/merchant/v1.0/merchants";

// The std::string conversion is required: two C strings can't be joined with +.
std::string CaminhoMerchant(const std::string& AMerchantID) {
    return std::string(CaminhoMerchants) + "/" + SegmentoCaminho(AMerchantID);
}

}  // namespace

bool TVeltoIfood::ListarMerchantsJson(std::string& AJson, int32_t& AStatus) {
    return SendJson("GET", CaminhoMerchants, "", AJson, AStatus);
}

// Keeps only the first merchant of the list in RetornoMerchant; an account with several stores
// needs ListarMerchantsJson to see the rest.
TVeltoIfoodMerchant TVeltoIfood::ListarMerchants() {
    // Reset before the request, so after a failure it is empty instead of showing the store of an
    // earlier call.
    RetornoMerchant = TVeltoIfoodMerchant{};
    std::string json;
    int32_t status = 0;
    if (!ListarMerchantsJson(json, status)) ValidarHttp("Listar merchants", status, json);

    std::unique_ptr<TJsonValor> lista = ParseJson(json);
    // Stricter than the catalogue parsers: anything but an array raises. An empty array is
    // accepted and leaves the fields of RetornoMerchant blank, and then FMerchantID stays as it
    // was.
    if (!lista || !lista->EhMatriz()) throw Exception("Retorno de merchants invalido: " + json);
    if (!lista->Elementos().empty()) {
        const TJsonValor& primeiro = lista->Elementos().front();
        if (!primeiro.EhObjeto())
            throw Exception("Retorno de merchants invalido: o primeiro elemento nao e um objeto: " + json);
        RetornoMerchant.id = JsonStr(&primeiro, "id", "");
        RetornoMerchant.name = JsonStr(&primeiro, "name", "");
        RetornoMerchant.corporateName = JsonStr(&primeiro, "corporateName", "");
    }
    // A merchant id the host already chose is never replaced.
    if (FMerchantID.empty()) FMerchantID = RetornoMerchant.id;
    return RetornoMerchant;
}

// The store comes from the argument, not from FMerchantID, so a host can ask about a store other
// than the selected one. The other calls here that take AMerchantID work the same way.
bool TVeltoIfood::GetMerchantJson(const std::string& AMerchantID, std::string& AJson, int32_t& AStatus) {
    return SendJson("GET", CaminhoMerchant(AMerchantID), "", AJson, AStatus);
}

bool TVeltoIfood::StatusMerchantJson(const std::string& AMerchantID, std::string& AJson, int32_t& AStatus) {
    return SendJson("GET", CaminhoMerchant(AMerchantID) + "/status", "", AJson, AStatus);
}

bool TVeltoIfood::StatusMerchants() { return StatusMerchants(std::string()); }

// Works on the store in FMerchantID and fills StatusLoja through LerStatusLoja, to which
// AOperation is handed on. The overload without arguments passes an empty operation.
bool TVeltoIfood::StatusMerchants(const std::string& AOperation) {
    if (FMerchantID.empty()) throw Exception("MerchantID vazio. Execute ListarMerchants ou informe MerchantID.");
    // Cleared before the request, so a failed query can't leave the state of an earlier one
    // behind.
    StatusLoja = TVeltoIfoodStatusLoja{};
    std::string json;
    int32_t status = 0;
    bool respondeu = StatusMerchantJson(FMerchantID, json, status);
    // StatusLojaAberta says that iFood answered; whether the store is open is StatusLoja.state.
    FRetorno.StatusLojaAberta = respondeu;
    // Must come after the request, which resets FRetorno, and before ValidarHttp, so the raw
    // answer is still there for the caller when that raises.
    FRetorno.StatusLojaTitle = json;
    if (!respondeu) ValidarHttp("Status merchant", status, json);
    LerStatusLoja(json, AOperation);
    return respondeu;
}

bool TVeltoIfood::ListarInterrupcoesJson(const std::string& AMerchantID, std::string& AJson, int32_t& AStatus) {
    return SendJson("GET", CaminhoMerchant(AMerchantID) + "/interruptions", "", AJson, AStatus);
}

// AStartISO and AEndISO go out as given: neither their format nor their order is checked here, and
// a rejection shows up in the status.
bool TVeltoIfood::CriarInterrupcaoJson(const std::string& AMerchantID, const std::string& ADescription,
                                       const std::string& AStartISO, const std::string& AEndISO, std::string& AJson,
                                       int32_t& AStatus) {
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("description", TJsonValor::Texto(ADescription))
        .Adicionar("start", TJsonValor::Texto(AStartISO))
        .Adicionar("end", TJsonValor::Texto(AEndISO));
    return SendJson("POST", CaminhoMerchant(AMerchantID) + "/interruptions", EscreverJson(corpo), AJson, AStatus);
}

// Never returns false: an HTTP error is handed to ValidarHttp, and the body of a successful answer
// is dropped.
bool TVeltoIfood::RemoverInterrupcao(const std::string& AMerchantID, const std::string& AInterruptionID) {
    std::string json;
    int32_t status = 0;
    if (!SendJson("DELETE", CaminhoMerchant(AMerchantID) + "/interruptions/" + SegmentoCaminho(AInterruptionID), "",
                  json, status))
        ValidarHttp("Remover interrupcao", status, json);
    return true;
}

bool TVeltoIfood::ListarHorariosJson(const std::string& AMerchantID, std::string& AJson, int32_t& AStatus) {
    return SendJson("GET", CaminhoMerchant(AMerchantID) + "/opening-hours", "", AJson, AStatus);
}

// ABodyJson is sent untouched, so the caller must supply the whole opening hours document in the
// form the API expects.
bool TVeltoIfood::AtualizarHorariosJson(const std::string& AMerchantID, const std::string& ABodyJson,
                                        std::string& AJson, int32_t& AStatus) {
    return SendJson("PUT", CaminhoMerchant(AMerchantID) + "/opening-hours", ABodyJson, AJson, AStatus);
}
