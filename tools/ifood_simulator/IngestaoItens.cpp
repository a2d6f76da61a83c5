/*
 * Takes in batches of items for the merchant, either as full records or as partial updates,
 * through one shared routine. A batch passes every check before anything is written, and only then
 * are the items stored, the volume window charged and the accepted totals raised. The state lock
 * is held from the first check to the answer, so no other request can change the catalogue or use
 * up the window in between.
 */
#include "tools/ifood_simulator/IngestaoItens.h"

#include "tools/ifood_simulator/ValidacaoItem.h"

namespace {

// Turns the item errors into the list that accompanies an error answer; index is the item's
// zero-based position in the batch, which locates it even when its barcode is unusable.
TJsonValor DetalhesErros(const std::vector<TErroItem>& AErros) {
    TJsonValor lista = TJsonValor::Matriz();
    for (const TErroItem& e : AErros) {
        TJsonValor o = TJsonValor::Objeto();
        o.Adicionar("index", TJsonValor::Numero(static_cast<int64_t>(e.Indice)))
            .Adicionar("barcode", TJsonValor::Texto(e.Barcode))
            .Adicionar("field", TJsonValor::Texto(e.Campo))
            .Adicionar("message", TJsonValor::Texto(e.Mensagem));
        lista.Adicionar(std::move(o));
    }
    return lista;
}

// The checks run in this order, and a batch is stored whole or not at all: merchant (404), body
// shape (400), volume window (429), each item's values (400), on PATCH every item held (404).
void Ingerir(TEstadoSimulador& AEstado, TChamada& AChamada, bool ACompleto) {
    httplib::Response& res = AChamada.Res;
    const std::string& merchant = AChamada.Partes.at(0);

    std::lock_guard trava(AEstado.Trava);
    if (merchant != AEstado.Config.MerchantId) return ResponderErro(res, 404, "NotFound", "Merchant not found");

    bool reset = false;
    // Only a full ingestion looks at reset; a partial update ignores the parameter, whatever its
    // value.
    if (ACompleto && AChamada.Req.has_param("reset")) {
        std::string valor = AChamada.Req.get_param_value("reset");
        if (valor != "true" && valor != "false")
            return ResponderErro(res, 400, "BadRequest", "reset must be true or false");
        reset = valor == "true";
    }

    std::optional<TJsonValor> corpo = CorpoJson(AChamada.Req);
    if (!corpo || !corpo->EhMatriz())
        return ResponderErro(res, 400, "BadRequest", "Body must be a JSON array of items");
    const std::vector<TJsonValor>& itens = corpo->Elementos();
    // Set before the remaining checks, so the call carries its item count even when the batch is
    // refused.
    AChamada.Itens = static_cast<int64_t>(itens.size());
    if (itens.empty()) return ResponderErro(res, 400, "BadRequest", "The batch holds no item");

    // Read once, so that the check, the message and the later entry in the window all use the same
    // moment.
    const int64_t agora = AEstado.AgoraMs();
    int64_t retryAfter = 0;
    if (!AEstado.Janela.Cabe(AChamada.Itens, agora, retryAfter)) {
        ResponderErro(res, 429, "TooManyRequests",
                      "Item volume limit reached: " + std::to_string(AEstado.Janela.Usados(agora)) + " of " +
                          std::to_string(AEstado.Janela.Limite()) + " items in the last " +
                          std::to_string(AEstado.Config.SegundosJanela) + " seconds");
        res.set_header("Retry-After", std::to_string(retryAfter));
        return;
    }

    // Errors are gathered over the whole batch, so one answer reports every bad item.
    std::vector<TErroItem> erros;
    for (size_t i = 0; i < itens.size(); ++i) {
        std::vector<TErroItem> doItem = ValidarItem(itens[i], i, ACompleto);
        erros.insert(erros.end(), doItem.begin(), doItem.end());
    }
    if (!erros.empty()) return ResponderErro(res, 400, "BadRequest", "Invalid item(s) in batch", DetalhesErros(erros));

    if (!ACompleto) {
        std::vector<TErroItem> ausentes;
        for (size_t i = 0; i < itens.size(); ++i) {
            // The member is used without a null check, so this relies on ValidarItem refusing any
            // item that lacks a barcode.
            const std::string& barcode = itens[i].Membro("barcode")->TextoBruto();
            if (!AEstado.Itens.count(barcode)) ausentes.push_back(TErroItem{i, barcode, "barcode", "item not found"});
        }
        if (!ausentes.empty()) return ResponderErro(res, 404, "NotFound", "Item(s) not found", DetalhesErros(ausentes));
    }

    // Done only now, so that a refused batch leaves the old catalogue in place. It also drops the
    // Posts and Patches counts of the old items.
    if (reset) AEstado.Itens.clear();
    for (const TJsonValor& item : itens) {
        const std::string& barcode = item.Membro("barcode")->TextoBruto();
        // A full record creates the entry if it is new; a partial update finds it, as checked
        // above. A barcode repeated in the batch is applied in order: the last full record wins,
        // while partial ones are merged one after another.
        TItemArmazenado& guardado = AEstado.Itens[barcode];
        if (ACompleto) {
            guardado.Item = item;
            ++guardado.Posts;
        } else {
            guardado.Item = MesclarItem(guardado.Item, item);
            ++guardado.Patches;
        }
    }
    // Reached by accepted batches only, so refused ones use up no volume. Repeated barcodes count
    // each time.
    AEstado.Janela.Registrar(AChamada.Itens, agora);
    (ACompleto ? AEstado.ItensAceitosPost : AEstado.ItensAceitosPatch) += AChamada.Itens;

    TJsonValor resposta = TJsonValor::Objeto();
    resposta.Adicionar("batchId", TJsonValor::Texto(AEstado.NovoSegredo("batch-", 8)))
        .Adicionar("received", TJsonValor::Numero(AChamada.Itens));
    ResponderJson(res, 200, resposta);
}

}  // namespace

void RegistrarRotasIngestao(TRoteador& ARoteador, TEstadoSimulador& AEstado) {
    // An empty merchant id still reaches the handler, which answers "Merchant not found".
    const std::string padrao = "/item/v1.0/ingestion/{}";
    ARoteador.Adicionar("POST", padrao, TAcesso::Token, [&AEstado](TChamada& c) { Ingerir(AEstado, c, true); });
    ARoteador.Adicionar("PATCH", padrao, TAcesso::Token, [&AEstado](TChamada& c) { Ingerir(AEstado, c, false); });
}
