// Order status actions of TVeltoIfood: confirm, request cancellation, dispatch, ready to pick
// up, start preparation, start and end separation, and the cancellation reasons. Each action is a
// Json operation that hands back iFood's answer and a twin that raises on an HTTP error status.
#include "base/Erros.h"
#include "base/Texto.h"
#include "ifood_client/CaminhoApi.h"
#include "ifood_client/VeltoIfood.h"

namespace {

// Body of the POST actions that have nothing to say beyond the path. Dispatch and the cancellation
// reasons pass an empty string instead.
constexpr const char* CorpoVazio = "{}";
// Upper limit handed to CortarCaracteres for the cancellation reason: a longer text is shortened,
// not refused.
constexpr size_t MaximoMotivo = 250;

// Only the id goes through SegmentoCaminho; the action is appended as it stands, so it must be a
// literal that is already valid in a path. The leading "/" makes SendJson append the result to
// ApiBaseURL instead of taking it as a full address.
std::string CaminhoPedido(const std::string& AOrderID, const char* AAcao) {
    return "/order/v1.0/orders/" + SegmentoCaminho(AOrderID) + "/" + AAcao;
}

// Separation steps hang from the picking path of the order, not from the one CaminhoPedido builds,
// so the two helpers can't be swapped.
std::string CaminhoSeparacao(const std::string& AOrderID, const char* AAcao) {
    return CaminhoPicking(AOrderID) + "/" + AAcao;
}

}  // namespace

// False means that iFood answered outside 200 to 299, with status and body left in AStatus and
// AJson. A failed token renewal or transport raises from SendJson instead.
bool TVeltoIfood::ConfirmaPedidoJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus) {
    return SendJson("POST", CaminhoPedido(OrderID, "confirm"), CorpoVazio, AJson, AStatus);
}

void TVeltoIfood::ConfirmaPedido(const std::string& OrderID) {
    std::string json;
    int32_t status = 0;
    // SendJson is false exactly where ValidarHttp raises, so a 202 returns quietly while a 404
    // raises "Confirmar pedido falhou. HTTP 404: " followed by the body.
    if (!ConfirmaPedidoJson(OrderID, json, status)) ValidarHttp("Confirmar pedido", status, json);
}

bool TVeltoIfood::RecusaPedidoJson(const std::string& OrderID, const std::string& CodigoCancelamento,
                                   const std::string& MotivoCancelamento, std::string& AJson, int32_t& AStatus) {
    std::string codigo = Trim(CodigoCancelamento);
    // Trimming comes before the empty test and the cut, so a reason of blanks counts as missing
    // and outer spaces use up none of the limit.
    std::string motivo = Trim(MotivoCancelamento);
    TJsonValor corpo = TJsonValor::Objeto();
    // iFood lists its codes as text ("cancelCodeId": "501") and takes them back as text.
    corpo.Adicionar("cancellationCode", TJsonValor::Texto(codigo));
    // The reason is never left blank when there is a code: code "501" with reason "  " sends "501"
    // in both fields.
    corpo.Adicionar("reason", TJsonValor::Texto(motivo.empty() ? codigo : CortarCaracteres(motivo, MaximoMotivo)));
    return SendJson("POST", CaminhoPedido(OrderID, "requestCancellation"), EscreverJson(corpo), AJson, AStatus);
}

void TVeltoIfood::RecusaPedido(const std::string& OrderID, const std::string& CodigoCancelamento,
                               const std::string& MotivoCancelamento) {
    std::string json;
    int32_t status = 0;
    if (!RecusaPedidoJson(OrderID, CodigoCancelamento, MotivoCancelamento, json, status))
        ValidarHttp("Recusar/cancelar pedido", status, json);
}

bool TVeltoIfood::SaiuParaEntregaJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus) {
    // Dispatch takes no body: who delivers is part of the order ("delivery.deliveredBy").
    return SendJson("POST", CaminhoPedido(OrderID, "dispatch"), "", AJson, AStatus);
}

void TVeltoIfood::SaiuParaEntrega(const std::string& OrderID) {
    std::string json;
    int32_t status = 0;
    if (!SaiuParaEntregaJson(OrderID, json, status)) ValidarHttp("Saiu para entrega", status, json);
}

bool TVeltoIfood::ProntoParaRetirarJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus) {
    return SendJson("POST", CaminhoPedido(OrderID, "readyToPickup"), CorpoVazio, AJson, AStatus);
}

void TVeltoIfood::ProntoParaRetirar(const std::string& OrderID) {
    std::string json;
    int32_t status = 0;
    if (!ProntoParaRetirarJson(OrderID, json, status)) ValidarHttp("Pronto para retirar", status, json);
}

bool TVeltoIfood::IniciarPreparoJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus) {
    return SendJson("POST", CaminhoPedido(OrderID, "startPreparation"), CorpoVazio, AJson, AStatus);
}

void TVeltoIfood::IniciarPreparo(const std::string& OrderID) {
    std::string json;
    int32_t status = 0;
    if (!IniciarPreparoJson(OrderID, json, status)) ValidarHttp("Iniciar preparo", status, json);
}

bool TVeltoIfood::StartSeparationJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus) {
    // Only the start of separation trims the id; the end keeps it as passed.
    return SendJson("POST", CaminhoSeparacao(Trim(OrderID), "startSeparation"), CorpoVazio, AJson, AStatus);
}

// The id is passed on untouched because StartSeparationJson does the trimming.
void TVeltoIfood::StartSeparation(const std::string& OrderID) {
    std::string json;
    int32_t status = 0;
    if (!StartSeparationJson(OrderID, json, status)) ValidarHttp("StartSeparation", status, json);
}

bool TVeltoIfood::EndSeparationJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus) {
    return SendJson("POST", CaminhoSeparacao(OrderID, "endSeparation"), CorpoVazio, AJson, AStatus);
}

void TVeltoIfood::EndSeparation(const std::string& OrderID) {
    std::string json;
    int32_t status = 0;
    if (!EndSeparationJson(OrderID, json, status)) ValidarHttp("EndSeparation", status, json);
}

// The "cancelCodeId" values of this answer are what RecusaPedidoJson expects as
// CodigoCancelamento.
bool TVeltoIfood::GetCancellationReasonsJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus) {
    return SendJson("GET", CaminhoPedido(OrderID, "cancellationReasons"), "", AJson, AStatus);
}

std::string TVeltoIfood::GetCancellationReasons(const std::string& OrderID) {
    std::string json;
    int32_t status = 0;
    if (!GetCancellationReasonsJson(OrderID, json, status)) ValidarHttp("Motivos de cancelamento", status, json);
    // Reached only after a 2xx status, so the caller gets iFood's list as unparsed JSON text and
    // never an error body.
    return json;
}
