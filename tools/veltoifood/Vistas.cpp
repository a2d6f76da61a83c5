/*
 * Turns what an operation left in the client into JSON text. VistaDoResultado picks a builder by
 * operation name; the builder reads the client's members through a const reference, so printing
 * changes nothing in it, and EscreverJson writes the finished tree. Trees grow from the inside
 * out: rows are moved into arrays, and arrays into the outer object. The builders keep no results
 * between calls and show whatever the client holds at that moment, so the operation has to run
 * first, as main does.
 */
#include "tools/veltoifood/Vistas.h"

#include <utility>
#include <vector>

#include "base/Json.h"

namespace {

// Shorthand for text fields. An empty string is still added under its key, so the set of keys does
// not depend on which fields were filled.
TJsonValor Texto(const std::string& A) { return TJsonValor::Texto(A); }
// Amounts kept as Currency go out as JSON numbers, while those the flat record keeps as strings,
// such as Pedido_totalPrice, go out as text.
TJsonValor Valor(Currency A) { return TJsonValor::Numero(A); }

// Metadata kept as JSON text goes back in as JSON; text that is not JSON goes as text.
TJsonValor JsonOuTexto(const std::string& A) {
    // Empty text becomes null, which keeps an event without metadata apart from one whose metadata
    // is some text.
    if (A.empty()) return TJsonValor::Nulo();
    // Parsing first lets metadata such as {"a":1} nest as an object under its key; added directly
    // as text, it would come out as one quoted string with its inner quotes escaped.
    std::optional<TJsonValor> json = LerJson(A);
    return json ? std::move(*json) : Texto(A);
}

// The flat record's text fields, by name.
const std::vector<std::pair<const char*, std::string TIFoodRecord::*>>& CamposTexto() {
    using R = TIFoodRecord;
    // Each row pairs the JSON key with a pointer to the member it reads, so one loop can serve the
    // whole record. Only std::string members fit this type. A text field new to TIFoodRecord stays
    // out of the output until it gets a row, and a key paired with the wrong member still
    // compiles, so check both halves. The table is built on the first call and lives until the
    // program ends, which keeps the returned reference valid.
    static const std::vector<std::pair<const char*, std::string R::*>> campos = {
        {"Pedido_id", &R::Pedido_id},
        {"Pedido_reference", &R::Pedido_reference},
        {"Pedido_shortReference", &R::Pedido_shortReference},
        {"Pedido_createdAt", &R::Pedido_createdAt},
        {"Pedido_orderTiming", &R::Pedido_orderTiming},
        {"Pedido_TipoEntrega", &R::Pedido_TipoEntrega},
        {"Pedido_subTotal", &R::Pedido_subTotal},
        {"Pedido_deliveryFee", &R::Pedido_deliveryFee},
        {"Pedido_totalPrice", &R::Pedido_totalPrice},
        {"Pedido_deliveryDateTime", &R::Pedido_deliveryDateTime},
        {"Pedido_deliveryDateTimeStart", &R::Pedido_deliveryDateTimeStart},
        {"Pedido_deliveryDateTimeEnd", &R::Pedido_deliveryDateTimeEnd},
        {"Takeout_mode", &R::Takeout_mode},
        {"Takeout_takeoutDateTime", &R::Takeout_takeoutDateTime},
        {"DineIn_deliveryDateTime", &R::DineIn_deliveryDateTime},
        {"Cliente_id", &R::Cliente_id},
        {"Cliente_uuid", &R::Cliente_uuid},
        {"Cliente_name", &R::Cliente_name},
        {"Cliente_documentNumber", &R::Cliente_documentNumber},
        {"Cliente_ordersCountOnRestaurant", &R::Cliente_ordersCountOnRestaurant},
        {"Cliente_phone", &R::Cliente_phone},
        {"Cliente_phone_localizer", &R::Cliente_phone_localizer},
        {"Endereco_streetName", &R::Endereco_streetName},
        {"Endereco_streetNumber", &R::Endereco_streetNumber},
        {"Endereco_formattedAddress", &R::Endereco_formattedAddress},
        {"Endereco_neighborhood", &R::Endereco_neighborhood},
        {"Endereco_complement", &R::Endereco_complement},
        {"Endereco_postalCode", &R::Endereco_postalCode},
        {"Endereco_city", &R::Endereco_city},
        {"Endereco_state", &R::Endereco_state},
        {"Endereco_country", &R::Endereco_country},
        {"Endereco_reference", &R::Endereco_reference},
        {"Endereco_observations", &R::Endereco_observations},
        {"Endereco_latitude", &R::Endereco_latitude},
        {"Endereco_longitude", &R::Endereco_longitude},
        {"Indoor_mode", &R::Indoor_mode},
        {"Indoor_table", &R::Indoor_table},
        {"Mercant_name", &R::Mercant_name},
        {"Mercant_shortId", &R::Mercant_shortId},
        {"Mercant_streetName", &R::Mercant_streetName},
        {"Mercant_streetNumber", &R::Mercant_streetNumber},
        {"Mercant_formatted", &R::Mercant_formatted},
        {"Mercant_neighborhood", &R::Mercant_neighborhood},
        {"Mercant_postalCode", &R::Mercant_postalCode},
        {"Mercant_city", &R::Mercant_city},
        {"Mercant_state", &R::Mercant_state},
        {"Mercant_country", &R::Mercant_country},
        {"Payments_method", &R::Payments_method},
        {"Payments_name", &R::Payments_name},
        {"Payments_prepaid", &R::Payments_prepaid},
        {"Payments_type", &R::Payments_type},
        {"Payments_value", &R::Payments_value},
        {"Payments_changeFor", &R::Payments_changeFor},
        {"Payments_cardBrand", &R::Payments_cardBrand},
        {"Produto_name", &R::Produto_name},
        {"Produto_externalCode", &R::Produto_externalCode},
        {"Produto_ean", &R::Produto_ean},
        {"Produto_discount", &R::Produto_discount},
        {"Produto_observations", &R::Produto_observations},
        {"Produto_price", &R::Produto_price},
        {"Produto_quantity", &R::Produto_quantity},
        {"Produto_totalPrice", &R::Produto_totalPrice},
        {"SubProduto_name", &R::SubProduto_name},
        {"SubProduto_externalCode", &R::SubProduto_externalCode},
        {"SubProduto_discount", &R::SubProduto_discount},
        {"SubProduto_observations", &R::SubProduto_observations},
        {"SubProduto_price", &R::SubProduto_price},
        {"SubProduto_quantity", &R::SubProduto_quantity},
        {"SubProduto_totalPrice", &R::SubProduto_totalPrice},
    };
    return campos;
}

TJsonValor VistaPedido(const TVeltoIfood& AIfood) {
    TJsonValor registro = TJsonValor::Objeto();
    // The .* operator applies the row's member pointer to this client's FIFood; the table itself
    // holds no order data.
    for (const auto& [nome, campo] : CamposTexto()) registro.Adicionar(nome, Texto(AIfood.FIFood.*campo));
    // Added outside the loop because it is a Currency and cannot sit in the table of string
    // members.
    registro.Adicionar("AdditionalFees_value", Valor(AIfood.FIFood.AdditionalFees_value));

    // The array exists before the loop, so an order with no products prints an empty list instead
    // of losing the key. The lists below work the same way.
    TJsonValor produtos = TJsonValor::Matriz();
    for (const auto& p : AIfood.ListaProdutos) {
        TJsonValor o = TJsonValor::Objeto();
        // The braces around Controle allow only a conversion to int64_t that cannot lose value; a
        // change of the field to a floating type would stop the build here.
        o.Adicionar("Controle", TJsonValor::Numero(int64_t{p->Controle}))
            .Adicionar("id", Texto(p->id))
            .Adicionar("uniqueId", Texto(p->uniqueId))
            .Adicionar("ean", Texto(p->ean))
            .Adicionar("name", Texto(p->name))
            .Adicionar("quantity", Valor(p->quantity))
            .Adicionar("unitPrice", Valor(p->unitPrice))
            .Adicionar("totalPrice", Valor(p->totalPrice));
        produtos.Adicionar(std::move(o));
    }
    TJsonValor adicionais = TJsonValor::Matriz();
    // Additions stay in a flat list beside the products, as the client keeps them, and each
    // carries its ProdControle instead of being nested.
    for (const auto& a : AIfood.ListaAdicionais) {
        TJsonValor o = TJsonValor::Objeto();
        o.Adicionar("ProdControle", TJsonValor::Numero(int64_t{a->ProdControle}))
            .Adicionar("name", Texto(a->name))
            .Adicionar("quantity", Valor(a->quantity))
            .Adicionar("unitPrice", Valor(a->unitPrice))
            .Adicionar("price", Valor(a->price))
            .Adicionar("addition", Valor(a->addition))
            .Adicionar("totalPrice", Valor(a->totalPrice));
        adicionais.Adicionar(std::move(o));
    }
    TJsonValor pagamentos = TJsonValor::Matriz();
    for (const auto& p : AIfood.Pagamento) {
        TJsonValor o = TJsonValor::Objeto();
        // prepaid and changeFor are strings in the client and print as text, next to Valor, which
        // prints as a number.
        o.Adicionar("Method", Texto(p->Method))
            .Adicionar("Typee", Texto(p->Typee))
            .Adicionar("prepaid", Texto(p->prepaid))
            .Adicionar("Valor", Valor(p->Valor))
            .Adicionar("changeFor", Texto(p->changeFor))
            .Adicionar("cardBrand", Texto(p->cardBrand));
        pagamentos.Adicionar(std::move(o));
    }
    TJsonValor taxas = TJsonValor::Matriz();
    for (const auto& t : AIfood.TaxasAdicionais) {
        TJsonValor o = TJsonValor::Objeto();
        o.Adicionar("type", Texto(t->type)).Adicionar("value", Valor(t->value));
        taxas.Adicionar(std::move(o));
    }
    TJsonValor beneficios = TJsonValor::Matriz();
    for (const auto& b : AIfood.Beneficios) {
        // The inner array must be complete before the benefit's object takes it. A benefit of 10
        // with sponsors of 6 and 4 gives one object with value 10 and two entries in
        // sponsorshipValues; the amounts are copied as they stand, with no sum checked.
        TJsonValor patrocinios = TJsonValor::Matriz();
        for (const TPatrocinio& p : b->sponsorshipValues) {
            TJsonValor o = TJsonValor::Objeto();
            o.Adicionar("name", Texto(p.name)).Adicionar("value", Valor(p.value));
            patrocinios.Adicionar(std::move(o));
        }
        TJsonValor o = TJsonValor::Objeto();
        o.Adicionar("value", Valor(b->value))
            .Adicionar("target", Texto(b->target))
            .Adicionar("targetId", Texto(b->targetId))
            .Adicionar("sponsorshipValues", std::move(patrocinios));
        beneficios.Adicionar(std::move(o));
    }

    TJsonValor vista = TJsonValor::Objeto();
    // The keys are the client's own member names, so the output can be compared with what a host
    // reads. The moves empty the local trees, so nothing may be added to them after this point.
    vista.Adicionar("FIFood", std::move(registro))
        .Adicionar("ListaProdutos", std::move(produtos))
        .Adicionar("ListaAdicionais", std::move(adicionais))
        .Adicionar("Pagamento", std::move(pagamentos))
        .Adicionar("TaxasAdicionais", std::move(taxas))
        .Adicionar("Beneficios", std::move(beneficios));
    return vista;
}

TJsonValor VistaStatus(const TVeltoIfood& AIfood) {
    const TVeltoIfoodStatusLoja& s = AIfood.StatusLoja;
    TJsonValor validacoes = TJsonValor::Matriz();
    for (const TVeltoIfoodValidacaoLoja& v : s.validations) {
        TJsonValor o = TJsonValor::Objeto();
        o.Adicionar("code", Texto(v.code))
            .Adicionar("state", Texto(v.state))
            .Adicionar("title", Texto(v.title))
            .Adicionar("subtitle", Texto(v.subtitle))
            .Adicionar("description", Texto(v.description));
        validacoes.Adicionar(std::move(o));
    }
    TJsonValor status = TJsonValor::Objeto();
    status.Adicionar("operation", Texto(s.operation))
        .Adicionar("salesChannel", Texto(s.salesChannel))
        .Adicionar("state", Texto(s.state))
        .Adicionar("available", TJsonValor::Booleano(s.available))
        .Adicionar("title", Texto(s.title))
        .Adicionar("subtitle", Texto(s.subtitle))
        .Adicionar("description", Texto(s.description))
        .Adicionar("validations", std::move(validacoes));
    TJsonValor vista = TJsonValor::Objeto();
    // This flag comes from Retorno(), while available inside StatusLoja comes from the parsed
    // status. Both are shown as found, with no attempt to reconcile them.
    vista.Adicionar("StatusLojaAberta", TJsonValor::Booleano(AIfood.Retorno().StatusLojaAberta))
        .Adicionar("StatusLoja", std::move(status));
    return vista;
}

TJsonValor VistaEventos(const TVeltoIfood& AIfood) {
    TJsonValor eventos = TJsonValor::Matriz();
    for (const auto& e : AIfood.RetornoPooling) {
        TJsonValor o = TJsonValor::Objeto();
        // metadata alone goes through JsonOuTexto; the other strings are printed as plain text
        // even if they happen to look like JSON.
        o.Adicionar("Codigo", TJsonValor::Numero(int64_t{e->Codigo}))
            .Adicionar("id", Texto(e->id))
            .Adicionar("code", Texto(e->code))
            .Adicionar("fullCode", Texto(e->fullCode))
            .Adicionar("orderId", Texto(e->orderId))
            .Adicionar("merchantId", Texto(e->merchantId))
            .Adicionar("createdAt", Texto(e->createdAt))
            .Adicionar("metadata", JsonOuTexto(e->metadata));
        eventos.Adicionar(std::move(o));
    }
    TJsonValor vista = TJsonValor::Objeto();
    // With no events the view is still an object holding an empty list, so main prints it and does
    // not fall back to the raw answer.
    vista.Adicionar("RetornoPooling", std::move(eventos));
    return vista;
}

}  // namespace

// The comparison is case-sensitive, yet a user may type getorder: main passes the Nome from the
// operation table, not the typed word. For other names the empty result makes main print
// Retorno().Json through RespostaVisivel. A view skips that masking, so fields holding tokens must
// stay out of the builders. The HTTP status is not consulted here; main derives the exit code from
// it separately.
std::optional<std::string> VistaDoResultado(const std::string& AOperacao, const TVeltoIfood& AIfood) {
    if (AOperacao == "GetOrder") return EscreverJson(VistaPedido(AIfood));
    if (AOperacao == "StatusMerchants") return EscreverJson(VistaStatus(AIfood));
    if (AOperacao == "Pooling") return EscreverJson(VistaEventos(AIfood));
    return std::nullopt;
}
