/*
 * Answers the merchant, interruption, opening-hours and catalogue routes of the one store the
 * simulator plays. RegistrarRotasLoja wraps each routine in a closure that takes the state lock,
 * compares the merchant id in the path with the configured one and then calls the routine, so the
 * routines read and change TEstadoSimulador without locking it themselves. Interruptions and
 * opening hours live in that state: what a POST or PUT stores, later reads return, and a stored
 * interruption also closes the store in the status answer. Catalogue answers are built anew on
 * each request from AEstado.Itens.
 */
#include "tools/ifood_simulator/RotasLoja.h"

#include <charconv>

namespace {

// The simulator serves one catalogue with one category holding every ingested item.
const char* const IdCatalogo = "c0000000-0000-4000-8000-000000000001";
// Shown in the catalogue list; no route here takes it back as a parameter.
const char* const IdGrupo = "g0000000-0000-4000-8000-000000000001";
// ListarCategorias hands this id out and ListarItensCategoria accepts no other, so the two must
// keep using the same constant.
const char* const IdCategoria = "k0000000-0000-4000-8000-000000000001";

using TRotinaLoja = void (*)(TEstadoSimulador&, TChamada&);

// Reads a member two levels down, null when either level is missing: with "prices" and "price" it
// finds 12.5 in {"prices": {"price": 12.5}}.
const TJsonValor* MembroDe(const TJsonValor& AItem, const char* AObjeto, const char* ANome) {
    const TJsonValor* objeto = AItem.Membro(AObjeto);
    return objeto ? objeto->Membro(ANome) : nullptr;
}

// An ingested item as the catalogue reads show it.
TJsonValor ItemCatalogo(const std::string& ABarcode, const TJsonValor& AItem) {
    const TJsonValor* nome = AItem.Membro("name");
    const TJsonValor* plu = AItem.Membro("plu");
    const TJsonValor* ativo = AItem.Membro("active");
    const TJsonValor* preco = MembroDe(AItem, "prices", "price");
    const TJsonValor* estoque = MembroDe(AItem, "inventory", "stock");
    // Ingested items may lack any of the members read above, so each one has a fallback below.
    TJsonValor o = TJsonValor::Objeto();
    // The id comes from the barcode, "789" giving "item-789", and ListarProdutosLegado builds it
    // the same way, so both catalogue versions name a product alike. Without a "plu" the barcode
    // stands in as external code, and an item with no "active" member counts as available.
    o.Adicionar("id", Texto("item-" + ABarcode))
        .Adicionar("name", nome ? *nome : Texto(""))
        .Adicionar("externalCode", plu ? *plu : Texto(ABarcode))
        .Adicionar("ean", Texto(ABarcode))
        .Adicionar("status", Texto(!ativo || ativo->ComoBooleano() ? "AVAILABLE" : "UNAVAILABLE"));
    TJsonValor precoObj = TJsonValor::Objeto();
    // An unknown price or stock is sent as an explicit null, so the member is present either way.
    precoObj.Adicionar("value", preco ? *preco : TJsonValor::Nulo());
    o.Adicionar("price", std::move(precoObj)).Adicionar("stock", estoque ? *estoque : TJsonValor::Nulo());
    return o;
}

// Returns the whole store in one array, without paging. It reads AEstado.Itens, so the caller must
// hold the state lock, as daLoja does.
TJsonValor ItensCatalogo(const TEstadoSimulador& AEstado) {
    TJsonValor lista = TJsonValor::Matriz();
    for (const auto& [barcode, guardado] : AEstado.Itens) lista.Adicionar(ItemCatalogo(barcode, guardado.Item));
    return lista;
}

// The list shows the short form; ADetalhes adds type and status for the single-merchant read. That
// status is a fixed text and does not follow the interruptions; StatusMerchant is the one that
// does.
TJsonValor Merchant(const TEstadoSimulador& AEstado, bool ADetalhes) {
    TJsonValor o = TJsonValor::Objeto();
    o.Adicionar("id", Texto(AEstado.Config.MerchantId))
        .Adicionar("name", Texto(AEstado.Config.MerchantNome))
        .Adicionar("corporateName", Texto(AEstado.Config.MerchantNome + " LTDA"));
    if (ADetalhes) o.Adicionar("type", Texto("RESTAURANT")).Adicionar("status", Texto("AVAILABLE"));
    return o;
}

void ListarMerchants(TEstadoSimulador& AEstado, TChamada& AChamada) {
    TJsonValor lista = TJsonValor::Matriz();
    lista.Adicionar(Merchant(AEstado, false));
    ResponderJson(AChamada.Res, 200, lista);
}

// The id in the path needs no check here, as daLoja has already compared it.
void ObterMerchant(TEstadoSimulador& AEstado, TChamada& AChamada) {
    ResponderJson(AChamada.Res, 200, Merchant(AEstado, true));
}

void StatusMerchant(TEstadoSimulador& AEstado, TChamada& AChamada) {
    // An interruption closes the store; the simulator does not compare its dates with the clock.
    const bool aberta = AEstado.Interrupcoes.empty();
    TJsonValor mensagem = TJsonValor::Objeto();
    mensagem.Adicionar("title", Texto(aberta ? "Loja aberta" : "Loja fechada"))
        .Adicionar("subtitle", Texto(aberta ? "" : "Interrupcao em andamento"));
    // iFood always lists these two validations; the simulator's store is always connected and
    // inside its hours.
    TJsonValor validacoes = TJsonValor::Matriz();
    // The list's element type is deduced from the first entry alone, which is why it spells out
    // std::pair; the second is a bare brace list and could not stand first.
    for (const auto& [codigo, titulo] :
         {std::pair{"is-connected", "Conectada"}, {"opening-hours", "Dentro do horario"}}) {
        TJsonValor texto = TJsonValor::Objeto();
        texto.Adicionar("title", Texto(titulo));
        TJsonValor validacao = TJsonValor::Objeto();
        validacao.Adicionar("id", Texto(codigo))
            .Adicionar("code", Texto(codigo))
            .Adicionar("state", Texto("OK"))
            .Adicionar("message", std::move(texto));
        validacoes.Adicionar(std::move(validacao));
    }
    // One entry, for delivery through iFood. With one interruption stored, "available" is false
    // and "state" is "CLOSED", while both validations stay "OK".
    TJsonValor status = TJsonValor::Objeto();
    status.Adicionar("operation", Texto("DELIVERY"))
        .Adicionar("salesChannel", Texto("IFOOD"))
        .Adicionar("available", TJsonValor::Booleano(aberta))
        .Adicionar("state", Texto(aberta ? "OK" : "CLOSED"))
        .Adicionar("message", std::move(mensagem))
        .Adicionar("validations", std::move(validacoes));
    TJsonValor lista = TJsonValor::Matriz();
    lista.Adicionar(std::move(status));
    ResponderJson(AChamada.Res, 200, lista);
}

void ListarInterrupcoes(TEstadoSimulador& AEstado, TChamada& AChamada) {
    TJsonValor lista = TJsonValor::Matriz();
    for (const TJsonValor& i : AEstado.Interrupcoes) lista.Adicionar(i);
    ResponderJson(AChamada.Res, 200, lista);
}

// Checks that the three members are strings and stores them as received; the dates are not parsed,
// so "start": "x" is accepted.
void CriarInterrupcao(TEstadoSimulador& AEstado, TChamada& AChamada) {
    std::optional<TJsonValor> corpo = CorpoJson(AChamada.Req);
    bool ok = corpo && corpo->EhObjeto();
    // Once ok is false it stays false and corpo is no longer dereferenced, which matters when the
    // body did not parse and corpo is empty.
    for (const char* nome : {"description", "start", "end"}) {
        const TJsonValor* v = ok ? corpo->Membro(nome) : nullptr;
        ok = ok && v && v->EhTexto();
    }
    if (!ok) return ResponderErro(AChamada.Res, 400, "BadRequest", "description, start and end are required strings");
    TJsonValor interrupcao = TJsonValor::Objeto();
    // The generated id is what RemoverInterrupcao looks for. Copying just the three named members
    // drops anything else the client sent, including an "id" of its own.
    interrupcao.Adicionar("id", Texto(AEstado.NovoSegredo("int-", 6)));
    for (const char* nome : {"description", "start", "end"}) interrupcao.Adicionar(nome, *corpo->Membro(nome));
    AEstado.Interrupcoes.push_back(interrupcao);
    ResponderJson(AChamada.Res, 201, interrupcao);
}

// Partes holds the "{}" segments in path order: 0 is the merchant, 1 the interruption.
void RemoverInterrupcao(TEstadoSimulador& AEstado, TChamada& AChamada) {
    const std::string& id = AChamada.Partes.at(1);
    for (auto it = AEstado.Interrupcoes.begin(); it != AEstado.Interrupcoes.end(); ++it) {
        // CriarInterrupcao gives each interruption it stores a text id, which this unchecked
        // dereference relies on.
        if (it->Membro("id")->TextoBruto() == id) {
            // Erasing invalidates the iterator, so the routine must leave the loop here and not
            // reach ++it.
            AEstado.Interrupcoes.erase(it);
            AChamada.Res.status = 204;
            return;
        }
    }
    ResponderErro(AChamada.Res, 404, "NotFound", "Interruption not found");
}

void ListarHorarios(TEstadoSimulador& AEstado, TChamada& AChamada) {
    ResponderJson(AChamada.Res, 200, AEstado.Horarios);
}

// Replaces the stored hours as a whole; shifts left out of the body are gone. The shifts
// themselves are not checked, and an empty array is accepted.
void AtualizarHorarios(TEstadoSimulador& AEstado, TChamada& AChamada) {
    std::optional<TJsonValor> corpo = CorpoJson(AChamada.Req);
    const TJsonValor* turnos = corpo && corpo->EhObjeto() ? corpo->Membro("shifts") : nullptr;
    if (!turnos || !turnos->EhMatriz())
        return ResponderErro(AChamada.Res, 400, "BadRequest", "Body must be an object with a shifts array");
    TJsonValor horarios = TJsonValor::Objeto();
    // The store id comes from the configuration, and body members other than "shifts" are dropped.
    horarios.Adicionar("storeId", Texto(AEstado.Config.MerchantId)).Adicionar("shifts", *turnos);
    AEstado.Horarios = std::move(horarios);
    AChamada.Res.status = 201;
}

void ListarCatalogos(TEstadoSimulador&, TChamada& AChamada) {
    TJsonValor contexto = TJsonValor::Matriz();
    contexto.Adicionar(Texto("DEFAULT"));
    TJsonValor catalogo = TJsonValor::Objeto();
    catalogo.Adicionar("catalogId", Texto(IdCatalogo))
        .Adicionar("context", std::move(contexto))
        .Adicionar("status", Texto("AVAILABLE"))
        .Adicionar("groupId", Texto(IdGrupo));
    TJsonValor lista = TJsonValor::Matriz();
    lista.Adicionar(std::move(catalogo));
    ResponderJson(AChamada.Res, 200, lista);
}

void ListarCategorias(TEstadoSimulador& AEstado, TChamada& AChamada) {
    if (AChamada.Partes.at(1) != IdCatalogo) return ResponderErro(AChamada.Res, 404, "NotFound", "Catalog not found");
    std::string incluir = AChamada.Req.get_param_value("include_items");
    TJsonValor categoria = TJsonValor::Objeto();
    categoria.Adicionar("id", Texto(IdCategoria))
        .Adicionar("name", Texto("Produtos"))
        .Adicionar("status", Texto("AVAILABLE"))
        .Adicionar("template", Texto("DEFAULT"))
        .Adicionar("sequence", TJsonValor::Numero(int64_t{0}));
    // Just the exact text "true" brings the items along; "1", "TRUE" or a missing parameter leaves
    // the member out.
    if (incluir == "true") categoria.Adicionar("items", ItensCatalogo(AEstado));
    TJsonValor lista = TJsonValor::Matriz();
    lista.Adicionar(std::move(categoria));
    ResponderJson(AChamada.Res, 200, lista);
}

void ListarItensCategoria(TEstadoSimulador& AEstado, TChamada& AChamada) {
    if (AChamada.Partes.at(1) != IdCategoria) return ResponderErro(AChamada.Res, 404, "NotFound", "Category not found");
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("categoryId", Texto(IdCategoria)).Adicionar("items", ItensCatalogo(AEstado));
    ResponderJson(AChamada.Res, 200, corpo);
}

// The whole text must be a number from 1 up: "12" passes, while "", "0", "-3", "+5", "12a" and a
// value too big for int64_t fail. AValor may be changed even on failure, as "12a" leaves 12 in it,
// so use it after a true result only.
bool LerInteiroPositivo(const std::string& ATexto, int64_t& AValor) {
    auto [p, ec] = std::from_chars(ATexto.data(), ATexto.data() + ATexto.size(), AValor);
    return !ATexto.empty() && ec == std::errc() && p == ATexto.data() + ATexto.size() && AValor >= 1;
}

void ListarProdutosLegado(TEstadoSimulador& AEstado, TChamada& AChamada) {
    int64_t pagina = 0, limite = 0;
    if (!LerInteiroPositivo(AChamada.Req.get_param_value("page"), pagina) ||
        !LerInteiroPositivo(AChamada.Req.get_param_value("limit"), limite) || limite > 1000)
        return ResponderErro(AChamada.Res, 400, "BadRequest", "page (>= 1) and limit (1 to 1000) are required");
    TJsonValor elementos = TJsonValor::Matriz();
    int64_t indice = 0;
    // Pages count from 1. With 150 items, page 2 and limit 100 give inicio 100: indexes 0 to 99
    // are skipped and 100 to 149 returned. Page 3 gives an empty list with status 200.
    const int64_t inicio = (pagina - 1) * limite;
    for (const auto& [barcode, guardado] : AEstado.Itens) {
        // The increment must happen for skipped items too, or the index would never reach inicio.
        if (indice++ < inicio) continue;
        if (static_cast<int64_t>(elementos.Tamanho()) >= limite) break;
        const TJsonValor* nome = guardado.Item.Membro("name");
        const TJsonValor* plu = guardado.Item.Membro("plu");
        const TJsonValor* ativo = guardado.Item.Membro("active");
        // The older shape is flatter than ItemCatalogo's: no barcode, price or stock, and the name
        // doubles as description.
        TJsonValor p = TJsonValor::Objeto();
        p.Adicionar("id", Texto("item-" + barcode))
            .Adicionar("name", nome ? *nome : Texto(""))
            .Adicionar("description", nome ? *nome : Texto(""))
            .Adicionar("externalCode", plu ? *plu : Texto(barcode))
            .Adicionar("status", Texto(!ativo || ativo->ComoBooleano() ? "AVAILABLE" : "UNAVAILABLE"));
        elementos.Adicionar(std::move(p));
    }
    TJsonValor corpo = TJsonValor::Objeto();
    // "count" is the number of items in the store, not on this page, so a client can work out how
    // many pages there are.
    corpo.Adicionar("page", TJsonValor::Numero(pagina))
        .Adicionar("limit", TJsonValor::Numero(limite))
        .Adicionar("count", TJsonValor::Numero(static_cast<int64_t>(AEstado.Itens.size())))
        .Adicionar("elements", std::move(elementos));
    ResponderJson(AChamada.Res, 200, corpo);
}

}  // namespace

void RegistrarRotasLoja(TRoteador& ARoteador, TEstadoSimulador& AEstado) {
    // Every route below but the merchant list names the merchant first; any other id is unknown.
    auto daLoja = [&AEstado](TRotinaLoja ARotina) {
        // ARotina is copied because the parameter is gone once daLoja returns; AEstado is held by
        // reference and must outlive the router.
        return [&AEstado, ARotina](TChamada& c) {
            // Held until the routine has written its answer, so a reply shows one consistent
            // state.
            std::lock_guard trava(AEstado.Trava);
            // The merchant list has no "{}" in its pattern, so Partes is empty and there is no id
            // to compare.
            if (!c.Partes.empty() && c.Partes[0] != AEstado.Config.MerchantId)
                return ResponderErro(c.Res, 404, "NotFound", "Merchant not found");
            ARotina(AEstado, c);
        };
    };
    const std::string m = "/merchant/v1.0/merchants";
    const std::string c = "/catalog/v2.0/merchants/{}";
    // No two patterns with the same method match the same path, so the order of these lines does
    // not matter. Each added pattern must keep the merchant as its first "{}", since daLoja checks
    // Partes[0].
    ARoteador.Adicionar("GET", m, TAcesso::Token, daLoja(ListarMerchants));
    ARoteador.Adicionar("GET", m + "/{}", TAcesso::Token, daLoja(ObterMerchant));
    ARoteador.Adicionar("GET", m + "/{}/status", TAcesso::Token, daLoja(StatusMerchant));
    ARoteador.Adicionar("GET", m + "/{}/interruptions", TAcesso::Token, daLoja(ListarInterrupcoes));
    ARoteador.Adicionar("POST", m + "/{}/interruptions", TAcesso::Token, daLoja(CriarInterrupcao));
    ARoteador.Adicionar("DELETE", m + "/{}/interruptions/{}", TAcesso::Token, daLoja(RemoverInterrupcao));
    ARoteador.Adicionar("GET", m + "/{}/opening-hours", TAcesso::Token, daLoja(ListarHorarios));
    ARoteador.Adicionar("PUT", m + "/{}/opening-hours", TAcesso::Token, daLoja(AtualizarHorarios));
    ARoteador.Adicionar("GET", c + "/catalogs", TAcesso::Token, daLoja(ListarCatalogos));
    ARoteador.Adicionar("GET", c + "/catalogs/{}/categories", TAcesso::Token, daLoja(ListarCategorias));
    ARoteador.Adicionar("GET", c + "/categories/{}/items", TAcesso::Token, daLoja(ListarItensCategoria));
    ARoteador.Adicionar("GET", "/catalog/v1.0/merchants/{}/products", TAcesso::Token, daLoja(ListarProdutosLegado));
}
