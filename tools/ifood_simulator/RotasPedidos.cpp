/*
 * Keeps the simulated event queue and serves stored orders. RegistrarPedido stores an order and
 * queues its placed event through EnfileirarEvento; a client then polls, reads the order named in
 * the event and acknowledges the event, which takes it off the queue. Until then each poll returns
 * it again. The route handlers take the state lock themselves, while the two helpers that store
 * and queue leave it to their caller, so both changes of one order fall under a single lock.
 */
#include "tools/ifood_simulator/RotasPedidos.h"

#include <set>

#include "base/Texto.h"

namespace {

// Returns the whole queue and removes nothing. The "categories" parameter has to be present, but
// its value is not read and filters nothing.
void Polling(TEstadoSimulador& AEstado, TChamada& AChamada) {
    if (!AChamada.Req.has_param("categories"))
        return ResponderErro(AChamada.Res, 400, "BadRequest", "categories is required");
    std::lock_guard trava(AEstado.Trava);
    // An empty queue is answered with 204 and no body, not with an empty array.
    if (AEstado.Eventos.empty()) {
        AChamada.Res.status = 204;
        return;
    }
    TJsonValor lista = TJsonValor::Matriz();
    for (const TJsonValor& e : AEstado.Eventos) lista.Adicionar(e);
    ResponderJson(AChamada.Res, 200, lista);
}

// Removes the acknowledged events; ids that match no event are ignored, as acknowledging twice is
// harmless.
void Reconhecer(TEstadoSimulador& AEstado, const std::set<std::string>& AIds) {
    // An event without an id is kept, as nothing could acknowledge it. If several events share an
    // id, one acknowledgment removes them all. The caller holds the state lock.
    std::erase_if(AEstado.Eventos, [&](const TJsonValor& e) {
        const TJsonValor* id = e.Membro("id");
        return id && AIds.count(id->TextoBruto());
    });
}

// The events path takes an array of {"id": ...} objects.
void ReconhecerEventos(TEstadoSimulador& AEstado, TChamada& AChamada) {
    std::optional<TJsonValor> corpo = CorpoJson(AChamada.Req);
    std::set<std::string> ids;
    // The body is parsed and checked before the lock is taken, so a bad request does not touch the
    // state.
    bool ok = corpo && corpo->EhMatriz() && corpo->Tamanho() > 0;
    if (ok) {
        for (const TJsonValor& e : corpo->Elementos()) {
            const TJsonValor* id = e.EhObjeto() ? e.Membro("id") : nullptr;
            // One bad entry rejects the whole request: for [{"id": "a"}, {}] the answer is 400 and
            // event "a" stays queued, although its id was already collected.
            ok = ok && id && id->EhTexto() && !id->TextoBruto().empty();
            if (ok) ids.insert(id->TextoBruto());
        }
    }
    if (!ok) return ResponderErro(AChamada.Res, 400, "BadRequest", "Body must be an array of objects with an id");
    std::lock_guard trava(AEstado.Trava);
    // An id repeated in the body is in the set once, and the answer is 202 whether or not any
    // event was removed.
    Reconhecer(AEstado, ids);
    AChamada.Res.status = 202;
}

// The orders path takes {"acknowledgedEventIds": [...]}.
void ReconhecerPedidos(TEstadoSimulador& AEstado, TChamada& AChamada) {
    std::optional<TJsonValor> corpo = CorpoJson(AChamada.Req);
    const TJsonValor* lista = corpo && corpo->EhObjeto() ? corpo->Membro("acknowledgedEventIds") : nullptr;
    std::set<std::string> ids;
    bool ok = lista && lista->EhMatriz() && lista->Tamanho() > 0;
    if (ok)
        for (const TJsonValor& id : lista->Elementos()) {
            // As on the events path, a single entry that is empty or not a string refuses the
            // whole list, so ["a", ""] removes nothing.
            ok = ok && id.EhTexto() && !id.TextoBruto().empty();
            if (ok) ids.insert(id.TextoBruto());
        }
    if (!ok)
        return ResponderErro(AChamada.Res, 400, "BadRequest", "Body must hold a non-empty acknowledgedEventIds array");
    std::lock_guard trava(AEstado.Trava);
    Reconhecer(AEstado, ids);
    AChamada.Res.status = 202;
}

// The one "{}" in this path is the order id, so it is at index 0; these routes carry no merchant
// id.
void ObterPedido(TEstadoSimulador& AEstado, TChamada& AChamada) {
    // it->second refers to the order inside the map, so the lock must last until the answer is
    // written.
    std::lock_guard trava(AEstado.Trava);
    auto it = AEstado.Pedidos.find(AChamada.Partes.at(0));
    if (it == AEstado.Pedidos.end()) return ResponderErro(AChamada.Res, 404, "NotFound", "Order not found");
    ResponderJson(AChamada.Res, 200, it->second);
}

}  // namespace

// Copies the event into a new object so that a generated id comes first. Members given by the
// caller win over the defaults, so a test can queue an event with its own "createdAt" or another
// merchant's id.
TJsonValor EnfileirarEvento(TEstadoSimulador& AEstado, TJsonValor AEvento) {
    TJsonValor evento = TJsonValor::Objeto();
    // A given id is kept without looking for a duplicate in the queue.
    if (!AEvento.Membro("id")) evento.Adicionar("id", Texto(AEstado.NovoSegredo("evt-", 8)));
    for (const TJsonMembro& m : AEvento.Membros()) evento.Adicionar(m.Nome, m.Valor);
    // These two checks look at the copy, after the caller's members are in it; done earlier they
    // would add the defaults beside the given values.
    if (!evento.Membro("createdAt")) evento.Adicionar("createdAt", Texto(AEstado.AgoraIso()));
    if (!evento.Membro("merchantId")) evento.Adicionar("merchantId", Texto(AEstado.Config.MerchantId));
    AEstado.Eventos.push_back(evento);
    return evento;
}

// An "id" that is missing, empty or not a string is replaced: {"id": 7, "displayId": "X"} is
// stored with a generated "ord-" id and the same displayId. Storing and queueing happen together,
// so a poll cannot see the event before the order can be read.
TJsonValor RegistrarPedido(TEstadoSimulador& AEstado, TJsonValor APedido) {
    std::string id;
    if (const TJsonValor* v = APedido.Membro("id"); v && v->EhTexto() && !v->TextoBruto().empty()) {
        id = v->TextoBruto();
    } else {
        id = AEstado.NovoSegredo("ord-", 8);
        TJsonValor comId = TJsonValor::Objeto();
        comId.Adicionar("id", Texto(id));
        // The unusable "id" is skipped here, or the rebuilt order would carry the member twice.
        for (const TJsonMembro& m : APedido.Membros())
            if (m.Nome != "id") comId.Adicionar(m.Nome, m.Valor);
        APedido = std::move(comId);
    }
    // An order with an id already stored replaces the earlier one, and a second placed event is
    // queued for it. APedido is moved from here, so later lines work from the copy in id.
    AEstado.Pedidos[id] = std::move(APedido);
    TJsonValor evento = TJsonValor::Objeto();
    evento.Adicionar("code", Texto("PLC")).Adicionar("fullCode", Texto("PLACED")).Adicionar("orderId", Texto(id));
    TJsonValor enfileirado = EnfileirarEvento(AEstado, std::move(evento));
    TJsonValor resposta = TJsonValor::Objeto();
    // EnfileirarEvento returns an event that has an id, given or generated, which makes this
    // dereference valid.
    resposta.Adicionar("orderId", Texto(id)).Adicionar("eventId", *enfileirado.Membro("id"));
    return resposta;
}

// Builds the order without storing it or queueing an event; that is left to RegistrarPedido. The
// amounts depend on each other: items, options, fee and payments must add up, so a change to one
// has to be carried through to the totals.
TJsonValor PedidoExemplo(TEstadoSimulador& AEstado) {
    // Amounts are passed on as literal text, not as floating-point values.
    auto numero = [](const char* ALiteral) { return TJsonValor::Numero(std::string_view(ALiteral)); };
    auto objeto = [] { return TJsonValor::Objeto(); };

    TJsonValor telefone = objeto();
    telefone.Adicionar("number", Texto("0800 000 0000")).Adicionar("localizer", Texto("12345678"));
    TJsonValor cliente = objeto();
    cliente.Adicionar("id", Texto("cust-0001"))
        .Adicionar("name", Texto("Maria José da Conceição"))
        .Adicionar("documentNumber", Texto("00000000191"))
        .Adicionar("ordersCountOnMerchant", TJsonValor::Numero(int64_t{3}))
        .Adicionar("phone", std::move(telefone));

    TJsonValor endereco = objeto();
    endereco.Adicionar("streetName", Texto("Rua das Acácias"))
        .Adicionar("streetNumber", Texto("100"))
        .Adicionar("formattedAddress", Texto("Rua das Acácias, 100"))
        .Adicionar("neighborhood", Texto("Centro"))
        .Adicionar("complement", Texto("Apto 12"))
        .Adicionar("postalCode", Texto("01000000"))
        .Adicionar("city", Texto("São Paulo"))
        .Adicionar("state", Texto("SP"))
        .Adicionar("country", Texto("BR"))
        .Adicionar("reference", Texto("Perto da praça"));
    TJsonValor coordenadas = objeto();
    coordenadas.Adicionar("latitude", numero("-23.5505")).Adicionar("longitude", numero("-46.6333"));
    endereco.Adicionar("coordinates", std::move(coordenadas));
    TJsonValor entrega = objeto();
    // The delivery time is the moment of the call, in keeping with the "IMMEDIATE" timing below.
    entrega.Adicionar("mode", Texto("DEFAULT"))
        .Adicionar("deliveredBy", Texto("IFOOD"))
        .Adicionar("deliveryDateTime", Texto(AEstado.AgoraIso()))
        .Adicionar("deliveryAddress", std::move(endereco));

    // An option's "price" is its whole amount: quantity times unit price, plus "addition".
    TJsonValor opcao = objeto();
    opcao.Adicionar("id", Texto("opt-1"))
        .Adicionar("name", Texto("Embalagem para presente"))
        .Adicionar("externalCode", Texto("EMB01"))
        .Adicionar("quantity", numero("1"))
        .Adicionar("unitPrice", numero("2.5"))
        .Adicionar("addition", numero("0"))
        .Adicionar("price", numero("2.5"));
    TJsonValor opcoes = TJsonValor::Matriz();
    opcoes.Adicionar(std::move(opcao));
    // 2 x 12.5 gives the price 25, and the option's 2.5 on top gives totalPrice 27.5.
    TJsonValor item1 = objeto();
    item1.Adicionar("id", Texto("it-1"))
        .Adicionar("name", Texto("Dipirona 500mg 10 comprimidos"))
        .Adicionar("externalCode", Texto("1001"))
        .Adicionar("ean", Texto("7891234567895"))
        .Adicionar("unit", Texto("UN"))
        .Adicionar("quantity", numero("2"))
        .Adicionar("unitPrice", numero("12.5"))
        .Adicionar("price", numero("25"))
        .Adicionar("optionsPrice", numero("2.5"))
        .Adicionar("totalPrice", numero("27.5"))
        .Adicionar("options", std::move(opcoes));
    // This item leaves "options" out altogether, so a reader meets both shapes in one order; its
    // total equals its price, 49.9.
    TJsonValor item2 = objeto();
    item2.Adicionar("id", Texto("it-2"))
        .Adicionar("name", Texto("Protetor solar FPS 50"))
        .Adicionar("externalCode", Texto("1002"))
        .Adicionar("ean", Texto("7890000000017"))
        .Adicionar("unit", Texto("UN"))
        .Adicionar("quantity", numero("1"))
        .Adicionar("unitPrice", numero("49.9"))
        .Adicionar("price", numero("49.9"))
        .Adicionar("optionsPrice", numero("0"))
        .Adicionar("totalPrice", numero("49.9"));
    TJsonValor itens = TJsonValor::Matriz();
    itens.Adicionar(std::move(item1)).Adicionar(std::move(item2));

    // Part online by card, the rest in cash on delivery, with change for a 50 note.
    TJsonValor cartao = objeto();
    cartao.Adicionar("brand", Texto("VISA"));
    TJsonValor metodo = objeto();
    metodo.Adicionar("method", Texto("CREDIT"))
        .Adicionar("type", Texto("ONLINE"))
        .Adicionar("prepaid", TJsonValor::Booleano(true))
        .Adicionar("currency", Texto("BRL"))
        .Adicionar("value", numero("44.4"))
        .Adicionar("card", std::move(cartao));
    TJsonValor troco = objeto();
    // The cash part is 40, so a 50 note means 10 in change.
    troco.Adicionar("changeFor", numero("50"));
    TJsonValor dinheiro = objeto();
    dinheiro.Adicionar("method", Texto("CASH"))
        .Adicionar("type", Texto("OFFLINE"))
        .Adicionar("prepaid", TJsonValor::Booleano(false))
        .Adicionar("currency", Texto("BRL"))
        .Adicionar("value", numero("40"))
        .Adicionar("cash", std::move(troco));
    TJsonValor metodos = TJsonValor::Matriz();
    metodos.Adicionar(std::move(metodo)).Adicionar(std::move(dinheiro));
    TJsonValor pagamentos = objeto();
    // "prepaid" is the sum of the methods paid beforehand, 44.4 by card, and "pending" what is
    // still to be collected, 40 in cash. Together they make the 84.4 of orderAmount.
    pagamentos.Adicionar("prepaid", numero("44.4"))
        .Adicionar("pending", numero("40"))
        .Adicionar("methods", std::move(metodos));

    TJsonValor total = objeto();
    // 27.5 + 49.9 = 77.4 for the items, plus 7 for delivery = 84.4.
    total.Adicionar("subTotal", numero("77.4"))
        .Adicionar("deliveryFee", numero("7"))
        .Adicionar("benefits", numero("0"))
        .Adicionar("additionalFees", numero("0"))
        .Adicionar("orderAmount", numero("84.4"));

    TJsonValor loja = objeto();
    loja.Adicionar("id", Texto(AEstado.Config.MerchantId)).Adicionar("name", Texto(AEstado.Config.MerchantNome));

    // There is no "id" here, so RegistrarPedido generates one and the sample can be placed many
    // times as separate orders.
    TJsonValor pedido = objeto();
    pedido.Adicionar("displayId", Texto("4F2A"))
        .Adicionar("orderType", Texto("DELIVERY"))
        .Adicionar("orderTiming", Texto("IMMEDIATE"))
        .Adicionar("salesChannel", Texto("IFOOD"))
        .Adicionar("createdAt", Texto(AEstado.AgoraIso()))
        .Adicionar("merchant", std::move(loja))
        .Adicionar("customer", std::move(cliente))
        .Adicionar("delivery", std::move(entrega))
        .Adicionar("items", std::move(itens))
        .Adicionar("total", std::move(total))
        .Adicionar("payments", std::move(pagamentos));
    return pedido;
}

// The closures keep a reference to AEstado, which must outlive the router. They take no lock,
// since each handler does so itself.
void RegistrarRotasPedidos(TRoteador& ARoteador, TEstadoSimulador& AEstado) {
    ARoteador.Adicionar("GET", "/events/v1.0/events:polling", TAcesso::Token,
                        [&AEstado](TChamada& c) { Polling(AEstado, c); });
    ARoteador.Adicionar("POST", "/events/v1.0/events/acknowledgment", TAcesso::Token,
                        [&AEstado](TChamada& c) { ReconhecerEventos(AEstado, c); });
    ARoteador.Adicionar("POST", "/order/v1.0/orders:acknowledgment", TAcesso::Token,
                        [&AEstado](TChamada& c) { ReconhecerPedidos(AEstado, c); });
    ARoteador.Adicionar("GET", "/order/v1.0/orders/{}", TAcesso::Token,
                        [&AEstado](TChamada& c) { ObterPedido(AEstado, c); });
}
