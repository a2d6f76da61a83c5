// Event polling and acknowledgment of TVeltoIfood: the raw feed, its parse into RetornoPooling,
// and the acknowledgment of event ids given as a list, as any JSON holding ids, or as the events
// of the last poll.
#include <algorithm>

#include "base/Erros.h"
#include "base/Texto.h"
#include "ifood_client/DataHoraIso8601.h"
#include "ifood_client/VeltoIfood.h"

namespace {

constexpr const char* CaminhoAckEventos = "/events/v1.0/events/acknowledgment";
constexpr const char* CaminhoAckPedidos = "/order/v1.0/orders:acknowledgment";

std::string Marca(bool ACondicao) { return ACondicao ? "S" : "N"; }

// Letter case folded for the id set: ASCII and the Latin-1 capitals; other text unchanged.
// Event ids are UUIDs, so this covers every id iFood issues.
std::string ChaveSemCaixa(std::string_view AId) {
    std::u32string codigos = DecodificarUtf8(AId);
    for (char32_t& c : codigos) {
        if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
    }
    return CodificarUtf8(codigos);
}

TJsonValor MatrizDeTextos(const std::vector<std::string>& ATextos) {
    TJsonValor matriz = TJsonValor::Matriz();
    for (const std::string& texto : ATextos) matriz.Adicionar(TJsonValor::Texto(texto));
    return matriz;
}

}  // namespace

bool TVeltoIfood::PollingJson(std::string& AJson, int32_t& AStatus, const std::string& ACategories) {
    AJson.clear();
    AStatus = 0;
    bool resultado =
        SendJson("GET", "/events/v1.0/events:polling?categories=" + UrlEncode(ACategories), "", AJson, AStatus);
    // "No new events" may still carry a body; callers get none.
    if (AStatus == 204) {
        AJson.clear();
        resultado = true;
    }
    DefinirRetorno(AStatus, AJson);
    return resultado;
}

TPooling* TVeltoIfood::Pooling() {
    std::string json;
    int32_t status = 0;
    if (!PollingJson(json, status, "ALL")) ValidarHttp("Polling", status, json);
    // 204: nothing new; the events of the previous poll stay.
    if (status == 204) return nullptr;
    LerEventosPolling(json);
    return RetornoPooling.empty() ? nullptr : RetornoPooling.front().get();
}

void TVeltoIfood::LerEventosPolling(const std::string& AText) {
    LimparLista(RetornoPooling);
    if (Trim(AText).empty()) return;

    std::unique_ptr<TJsonValor> json = ParseJson(AText);
    const TJsonValor* eventos = nullptr;
    if (json && json->EhMatriz()) {
        eventos = json.get();
    } else if (json && json->EhObjeto()) {
        eventos = JsonArr(json.get(), "events");
    }
    if (!eventos) throw Exception("Polling retornou JSON invalido: " + AText);

    const std::vector<TJsonValor>& elementos = eventos->Elementos();
    for (size_t i = 0; i < elementos.size(); ++i) {
        const TJsonValor& evento = elementos[i];
        if (!evento.EhObjeto()) continue;
        auto item = std::make_unique<TPooling>();
        item->Codigo = static_cast<int32_t>(i + 1);
        item->id = JsonStr(&evento, "id", "");
        item->code = JsonStr(&evento, "code", "");
        item->orderId = JsonStr(&evento, "orderId", "");
        item->fullCode = JsonStr(&evento, "fullCode", "");
        item->merchantId = JsonStr(&evento, "merchantId", "");
        item->createdAt = JsonStr(&evento, "createdAt", "");
        item->dt_hr_sis = LerDataHoraIso8601Local(item->createdAt).value_or(Agora());
        item->integrado = "N";
        item->statusackenviado = "N";
        item->statuspedidoaceito = Marca(IgualSemCaixa(item->code, "CFM"));
        item->statuspedidocancelado = Marca(IgualSemCaixa(item->code, "CAN"));
        item->statuspedidoconfirmado = Marca(IgualSemCaixa(item->code, "CON"));
        item->statuspedidoretirado = Marca(IgualSemCaixa(item->code, "RET"));
        item->rawJson = EscreverJson(evento);
        // Codes are passed on as iFood sends them, known or not; what an event carries besides
        // (a dispute, a driver quote) stays readable as its metadata.
        if (const TJsonValor* metadados = evento.Membro("metadata")) item->metadata = EscreverJson(*metadados);
        RetornoPooling.push_back(std::move(item));
    }
}

void TVeltoIfood::Acknowledgment(const std::vector<std::string>* AEventIDs) {
    if (AEventIDs == nullptr) return;
    std::vector<std::string> ids;
    for (const std::string& id : *AEventIDs) {
        std::string aparado = Trim(id);
        if (!aparado.empty()) ids.push_back(std::move(aparado));
    }
    if (ids.empty()) return;
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("acknowledgedEventIds", MatrizDeTextos(ids));
    AcknowledgmentJson(EscreverJson(corpo));
}

void TVeltoIfood::AdicionarIdEvento(const std::string& AId, std::vector<std::string>& AIds) {
    std::string id = Trim(AId);
    if (id.empty()) return;
    std::string chave = ChaveSemCaixa(id);
    auto menor = [](const std::string& AExistente, const std::string& AChave) {
        return ChaveSemCaixa(AExistente) < AChave;
    };
    auto pos = std::lower_bound(AIds.begin(), AIds.end(), chave, menor);
    // The first spelling of an id is kept; the same id in another letter case is dropped.
    if (pos != AIds.end() && ChaveSemCaixa(*pos) == chave) return;
    AIds.insert(pos, std::move(id));
}

void TVeltoIfood::ColetarIdsEvento(const TJsonValor& AValor, std::vector<std::string>& AIds) {
    switch (AValor.Tipo()) {
        case TJsonTipo::Texto:
        case TJsonTipo::Numero:
            AdicionarIdEvento(AValor.TextoBruto(), AIds);
            break;
        case TJsonTipo::Objeto: {
            const TJsonValor* id = AValor.Membro("id");
            if (id && (id->EhTexto() || id->EhNumero())) AdicionarIdEvento(id->TextoBruto(), AIds);
            if (const TJsonValor* lista = JsonArr(&AValor, "acknowledgedEventIds")) ColetarIdsEvento(*lista, AIds);
            if (const TJsonValor* eventos = JsonArr(&AValor, "events")) ColetarIdsEvento(*eventos, AIds);
            break;
        }
        case TJsonTipo::Matriz:
            for (const TJsonValor& elemento : AValor.Elementos()) ColetarIdsEvento(elemento, AIds);
            break;
        case TJsonTipo::Nulo:
        case TJsonTipo::Booleano:
            break;
    }
}

void TVeltoIfood::AcknowledgmentJson(const std::string& AEventsJsonArray) {
    if (Trim(AEventsJsonArray).empty()) return;

    std::vector<std::string> ids;
    if (std::unique_ptr<TJsonValor> json = ParseJson(AEventsJsonArray)) ColetarIdsEvento(*json, ids);
    // Not JSON, or JSON without ids: the text itself is taken as one bare event id.
    if (ids.empty()) AdicionarIdEvento(AEventsJsonArray, ids);

    TJsonValor formaObjetos = TJsonValor::Matriz();
    for (const std::string& id : ids) {
        TJsonValor item = TJsonValor::Objeto();
        item.Adicionar("id", TJsonValor::Texto(id));
        formaObjetos.Adicionar(std::move(item));
    }
    TJsonValor formaLista = TJsonValor::Objeto();
    formaLista.Adicionar("acknowledgedEventIds", MatrizDeTextos(ids));
    const std::string corpoObjetos = EscreverJson(formaObjetos);
    const std::string corpoLista = EscreverJson(formaLista);

    // iFood has accepted each of these shapes at one time or another; the first 2xx wins.
    const std::pair<const char*, const std::string*> tentativas[] = {
        {CaminhoAckEventos, &corpoObjetos},
        {CaminhoAckEventos, &corpoLista},
        {CaminhoAckPedidos, &corpoLista},
    };
    std::string json;
    int32_t status = 0;
    for (const auto& [caminho, corpo] : tentativas) {
        json.clear();
        status = 0;
        if (SendJson("POST", caminho, *corpo, json, status)) return;
    }
    ValidarHttp("AcknowledgmentJson", status, json);
}

void TVeltoIfood::AcknowledgmentEvents() {
    std::vector<std::string> ids;
    for (const auto& evento : RetornoPooling)
        if (!Trim(evento->id).empty()) ids.push_back(evento->id);
    Acknowledgment(&ids);
}
