/*
 * Answers the actions a store takes on orders, on their picking and on disputes. Each route is
 * registered with a wrapper that takes the state lock and then calls a plain routine; for orders
 * the wrapper also refuses unknown ids, so those routines can take the order as existing. The
 * routines check the request body where one matters and send the expected status, but change no
 * stored order: repeating an action gives the same kind of answer.
 */
#include "tools/ifood_simulator/RotasAcoesPedido.h"

namespace {

using TRotinaPedido = void (*)(TEstadoSimulador&, TChamada&);

// Accepts null, so the result of a member lookup can be passed in directly; a missing member, a
// non-text value and an empty text all count as absent.
bool TextoNaoVazio(const TJsonValor* AValor) { return AValor && AValor->EhTexto() && !AValor->TextoBruto().empty(); }

// Status actions and separation are accepted for later processing: 202, no body.
void Aceitar(TEstadoSimulador&, TChamada& AChamada) { AChamada.Res.status = 202; }

// iFood lists its cancellation codes as text and takes them back as text.
void PedirCancelamento(TEstadoSimulador&, TChamada& AChamada) {
    std::optional<TJsonValor> corpo = CorpoJson(AChamada.Req);
    // The pointer refers into corpo, which must therefore outlive it. A body that is absent or not
    // an object gives null and ends in the same 400 as a missing field.
    const TJsonValor* codigo = corpo && corpo->EhObjeto() ? corpo->Membro("cancellationCode") : nullptr;
    // The text "501" passes but the number 501 does not. The code is not compared with the list
    // that MotivosCancelamento gives.
    if (!TextoNaoVazio(codigo))
        return ResponderErro(AChamada.Res, 400, "BadRequest", "Field 'cancellationCode' is required as text");
    AChamada.Res.status = 202;
}

void MotivosCancelamento(TEstadoSimulador&, TChamada& AChamada) {
    TJsonValor lista = TJsonValor::Matriz();
    for (const auto& [codigo, descricao] : {std::pair{"501", "PROBLEMAS DE SISTEMA"}, {"503", "ITEM INDISPONIVEL"}}) {
        TJsonValor motivo = TJsonValor::Objeto();
        motivo.Adicionar("cancelCodeId", Texto(codigo)).Adicionar("description", Texto(descricao));
        lista.Adicionar(std::move(motivo));
    }
    ResponderJson(AChamada.Res, 200, lista);
}

// An added item is named by its EAN and a quantity above 0; iFood answers 204.
void AdicionarItem(TEstadoSimulador&, TChamada& AChamada) {
    std::optional<TJsonValor> corpo = CorpoJson(AChamada.Req);
    const TJsonValor* quantidade = corpo && corpo->EhObjeto() ? corpo->Membro("quantity") : nullptr;
    const TJsonValor* ean = corpo && corpo->EhObjeto() ? corpo->Membro("ean") : nullptr;
    // A quantity of 0.5 is accepted; 0, a negative number and the text "2" are refused. An empty q
    // covers both a missing and a non-numeric quantity, and must be tested before it is
    // dereferenced.
    std::optional<double> q = quantidade && quantidade->EhNumero() ? quantidade->ComoDouble() : std::nullopt;
    if (!q || *q <= 0 || !TextoNaoVazio(ean))
        return ResponderErro(AChamada.Res, 400, "BadRequest", "Body must hold a quantity above 0 and an ean");
    AChamada.Res.status = 204;
}

// Serves both the edit and the replace route. Any JSON object will do, even an empty one, as its
// members are not examined.
void EditarItem(TEstadoSimulador&, TChamada& AChamada) {
    std::optional<TJsonValor> corpo = CorpoJson(AChamada.Req);
    if (!corpo || !corpo->EhObjeto()) return ResponderErro(AChamada.Res, 400, "BadRequest", "Body must be an object");
    AChamada.Res.status = 204;
}

void RemoverItem(TEstadoSimulador&, TChamada& AChamada) { AChamada.Res.status = 204; }

// A dispute's answer: {id, status, disputeId, createdAt}, 201.
void ResponderDisputa(TEstadoSimulador& AEstado, TChamada& AChamada, const char* AStatus) {
    // The id is new for every answer, while disputeId repeats the one in the path. The caller must
    // hold the lock, as the time stamp reads the clock offset.
    TJsonValor resposta = TJsonValor::Objeto();
    resposta.Adicionar("id", Texto(AEstado.NovoSegredo("hs-", 8)))
        .Adicionar("status", Texto(AStatus))
        .Adicionar("disputeId", Texto(AChamada.Partes.at(0)))
        .Adicionar("createdAt", Texto(AEstado.AgoraIso()));
    ResponderJson(AChamada.Res, 201, resposta);
}

void AceitarDisputa(TEstadoSimulador& AEstado, TChamada& AChamada) { ResponderDisputa(AEstado, AChamada, "ACCEPTED"); }
void RecusarDisputa(TEstadoSimulador& AEstado, TChamada& AChamada) { ResponderDisputa(AEstado, AChamada, "REJECTED"); }

// The alternative's answer names the alternative in the path and its type in the body.
void ResponderAlternativa(TEstadoSimulador& AEstado, TChamada& AChamada) {
    std::optional<TJsonValor> corpo = CorpoJson(AChamada.Req);
    // The type only has to be a non-empty text; it is not echoed in the answer, which has the same
    // shape as for accepting or rejecting.
    if (!corpo || !corpo->EhObjeto() || !TextoNaoVazio(corpo->Membro("type")))
        return ResponderErro(AChamada.Res, 400, "DISPUTE_ALTERNATIVE_TYPE_INVALID", "Body must hold the type");
    ResponderDisputa(AEstado, AChamada, "ALTERNATIVE_REPLIED");
}

}  // namespace

void RegistrarRotasAcoesPedido(TRoteador& ARoteador, TEstadoSimulador& AEstado) {
    // The order's id comes first in every order and picking path; an unknown order gets 404.
    auto doPedido = [&AEstado](TRotinaPedido ARotina) {
        return [&AEstado, ARotina](TChamada& c) {
            // Held until the routine returns, so the order cannot vanish between the check and the
            // answer. The routines must not take the lock themselves.
            std::lock_guard trava(AEstado.Trava);
            if (!AEstado.Pedidos.count(c.Partes.at(0))) return ResponderErro(c.Res, 404, "NotFound", "Order not found");
            ARotina(AEstado, c);
        };
    };
    // Disputes are not kept in the state, so there is nothing to look the id up in: any dispute id
    // is answered.
    auto daDisputa = [&AEstado](TRotinaPedido ARotina) {
        return [&AEstado, ARotina](TChamada& c) {
            std::lock_guard trava(AEstado.Trava);
            ARotina(AEstado, c);
        };
    };
    const std::string o = "/order/v1.0/orders/{}";
    const std::string p = "/picking/v1.0/orders/{}";
    for (const char* acao : {"/confirm", "/startPreparation", "/readyToPickup", "/dispatch"})
        ARoteador.Adicionar("POST", o + acao, TAcesso::Token, doPedido(Aceitar));
    ARoteador.Adicionar("POST", o + "/requestCancellation", TAcesso::Token, doPedido(PedirCancelamento));
    ARoteador.Adicionar("GET", o + "/cancellationReasons", TAcesso::Token, doPedido(MotivosCancelamento));
    ARoteador.Adicionar("POST", p + "/startSeparation", TAcesso::Token, doPedido(Aceitar));
    ARoteador.Adicionar("POST", p + "/endSeparation", TAcesso::Token, doPedido(Aceitar));
    ARoteador.Adicionar("POST", p + "/items", TAcesso::Token, doPedido(AdicionarItem));
    // The item's id is the second path part, so the order's id is still the first, as the wrapper
    // expects. The item is not looked up.
    ARoteador.Adicionar("PATCH", p + "/items/{}", TAcesso::Token, doPedido(EditarItem));
    ARoteador.Adicionar("POST", p + "/items/{}/replace", TAcesso::Token, doPedido(EditarItem));
    ARoteador.Adicionar("DELETE", p + "/items/{}", TAcesso::Token, doPedido(RemoverItem));
    const std::string d = "/order/v1.0/disputes/{}";
    ARoteador.Adicionar("POST", d + "/accept", TAcesso::Token, daDisputa(AceitarDisputa));
    ARoteador.Adicionar("POST", d + "/reject", TAcesso::Token, daDisputa(RecusarDisputa));
    ARoteador.Adicionar("POST", d + "/alternatives/{}", TAcesso::Token, daDisputa(ResponderAlternativa));
}
