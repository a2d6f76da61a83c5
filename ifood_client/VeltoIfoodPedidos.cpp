// Order details of TVeltoIfood: the raw order document and its parse into FIFood and the item,
// option, payment, fee and benefit lists. The parser does no arithmetic: amounts come as the
// document gives them, totals from its own "total" object. Where iFood moved a member, its
// current place is read first and the older one is the fallback.
#include "base/Erros.h"
#include "ifood_client/CaminhoApi.h"
#include "ifood_client/TextoValor.h"
#include "ifood_client/VeltoIfood.h"

// Hands the body and the HTTP status back to the caller without parsing or storing anything, so
// FIFood and the lists stay as they are. The id goes through SegmentoCaminho before it joins the
// path.
bool TVeltoIfood::GetOrderJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus) {
    return SendJson("GET", "/order/v1.0/orders/" + SegmentoCaminho(OrderID), "", AJson, AStatus);
}

// The answer lands in local variables first, so FIFood and the lists are not touched until
// LerPedido runs on it.
void TVeltoIfood::GetOrder(const std::string& OrderID) {
    std::string json;
    int32_t status = 0;
    // A refused request leaves the previous order in place.
    if (!GetOrderJson(OrderID, json, status)) ValidarHttp("Obter pedido", status, json);
    LerPedido(json);
}

// Replaces the whole order held by the object: first the reset, then the parse, then the fields
// section by section, and last LerTaxasEBeneficios. A text that is not a JSON object raises
// Exception after the reset, so the earlier order is gone by then and FIFood holds nothing but
// JsonCompleto.
void TVeltoIfood::LerPedido(const std::string& AText) {
    FIFood = TIFoodRecord{};
    // Stored before the parse, so the text that was received can still be read from FIFood when
    // the parse raises.
    FIFood.JsonCompleto = AText;
    LimparLista(ListaProdutos);
    LimparLista(ListaAdicionais);
    LimparLista(Pagamento);
    LimparLista(TaxasAdicionais);
    LimparLista(Beneficios);

    std::unique_ptr<TJsonValor> json = ParseJson(AText);
    if (!json || !json->EhObjeto()) throw Exception("Pedido retornou JSON invalido: " + AText);
    // Borrowed from json, which owns the tree until this method returns. FIFood and the lists
    // therefore take texts and amounts out of the tree and keep no pointer into it.
    const TJsonValor* raiz = json.get();
    // Both readers turn a missing member into an empty text or a zero amount, so an incomplete
    // order still loads. The code below passes them the result of JsonObj without testing it, and
    // so counts on the Json helpers accepting a null object.
    auto texto = [](const TJsonValor* AObj, std::string_view ANome) { return JsonStr(AObj, ANome, ""); };
    auto valor = [](const TJsonValor* AObj, std::string_view ANome) { return JsonCurr(AObj, ANome, Currency{}); };

    // Header. A missing member falls back to its older name.
    FIFood.Pedido_id = texto(raiz, "id");
    FIFood.Pedido_reference = texto(raiz, "reference");
    // The third argument is the fallback: a document without "shortReference" but with "displayId"
    // "1234" gives "1234". The same nesting of a second read inside the first is used wherever a
    // member has two places.
    FIFood.Pedido_shortReference = JsonStr(raiz, "shortReference", texto(raiz, "displayId"));
    FIFood.Pedido_createdAt = texto(raiz, "createdAt");
    FIFood.Pedido_orderTiming = texto(raiz, "orderTiming");
    FIFood.Pedido_TipoEntrega = JsonStr(raiz, "orderType", texto(raiz, "type"));

    const TJsonValor* total = JsonObj(raiz, "total");
    FIFood.Pedido_subTotal = TextoValorRegional(valor(total, "subTotal"));
    FIFood.Pedido_deliveryFee = TextoValorRegional(valor(total, "deliveryFee"));
    // "orderAmount" wins over "totalPrice" when both are present. The result is turned into text
    // at once, as the record keeps these three totals formatted.
    FIFood.Pedido_totalPrice = TextoValorRegional(JsonCurr(total, "orderAmount", valor(total, "totalPrice")));
    // Kept as an amount, not as text like the totals above. It is the sum stated by "total"; the
    // single fees are read from the root's "additionalFees" array in LerTaxasEBeneficios, and the
    // two are not compared.
    FIFood.AdditionalFees_value = valor(total, "additionalFees");

    const TJsonValor* cliente = JsonObj(raiz, "customer");
    const TJsonValor* telefone = JsonObj(cliente, "phone");
    FIFood.Cliente_id = texto(cliente, "id");
    FIFood.Cliente_uuid = texto(cliente, "uuid");
    FIFood.Cliente_name = texto(cliente, "name");
    FIFood.Cliente_documentNumber = texto(cliente, "documentNumber");
    FIFood.Cliente_ordersCountOnRestaurant =
        JsonStr(cliente, "ordersCountOnMerchant", texto(cliente, "ordersCountOnRestaurant"));
    // "phone" comes in two shapes. As an object it holds "number" and "localizer"; otherwise it is
    // read as a plain member of the customer, and then there is no object to take a localizer
    // from.
    FIFood.Cliente_phone = telefone ? texto(telefone, "number") : texto(cliente, "phone");
    FIFood.Cliente_phone_localizer = texto(telefone, "localizer");

    const TJsonValor* entrega = JsonObj(raiz, "delivery");
    FIFood.Pedido_deliveryDateTime = texto(entrega, "deliveryDateTime");
    // A scheduled order's window sits at the root, for delivery and takeout alike.
    const TJsonValor* agenda = JsonObj(raiz, "schedule");
    // The window's start and end fall back separately, so a "schedule" with just one of them still
    // takes the other from "delivery".
    FIFood.Pedido_deliveryDateTimeStart =
        JsonStr(agenda, "deliveryDateTimeStart", texto(entrega, "deliveryDateTimeStart"));
    FIFood.Pedido_deliveryDateTimeEnd = JsonStr(agenda, "deliveryDateTimeEnd", texto(entrega, "deliveryDateTimeEnd"));
    const TJsonValor* endereco = JsonObj(entrega, "deliveryAddress");
    // The fallback is for the address as a whole. Once "delivery" has a "deliveryAddress" object,
    // a member missing from it stays empty and is not looked for in the root's address.
    if (!endereco) endereco = JsonObj(raiz, "deliveryAddress");
    FIFood.Endereco_streetName = texto(endereco, "streetName");
    FIFood.Endereco_streetNumber = texto(endereco, "streetNumber");
    FIFood.Endereco_formattedAddress = texto(endereco, "formattedAddress");
    FIFood.Endereco_neighborhood = texto(endereco, "neighborhood");
    FIFood.Endereco_complement = texto(endereco, "complement");
    FIFood.Endereco_postalCode = texto(endereco, "postalCode");
    FIFood.Endereco_city = texto(endereco, "city");
    FIFood.Endereco_state = texto(endereco, "state");
    FIFood.Endereco_country = texto(endereco, "country");
    FIFood.Endereco_reference = texto(endereco, "reference");
    FIFood.Endereco_observations = texto(endereco, "observations");
    const TJsonValor* coordenadas = JsonObj(endereco, "coordinates");
    // Unlike the address itself, latitude and longitude fall back one by one, from "coordinates"
    // to the address object that holds it.
    FIFood.Endereco_latitude = JsonStr(coordenadas, "latitude", texto(endereco, "latitude"));
    FIFood.Endereco_longitude = JsonStr(coordenadas, "longitude", texto(endereco, "longitude"));

    // The presence of a "takeout" object decides the type, whatever "orderType" says: "DELIVERY"
    // read above becomes "TAKEOUT" here. This has to stay after the header, which would otherwise
    // overwrite it.
    if (const TJsonValor* retirada = JsonObj(raiz, "takeout")) {
        FIFood.Pedido_TipoEntrega = "TAKEOUT";
        FIFood.Takeout_mode = texto(retirada, "mode");
        FIFood.Takeout_takeoutDateTime = texto(retirada, "takeoutDateTime");
    }
    FIFood.DineIn_deliveryDateTime = texto(JsonObj(raiz, "dineIn"), "deliveryDateTime");

    const TJsonValor* salao = JsonObj(raiz, "indoor");
    FIFood.Indoor_mode = texto(salao, "mode");
    FIFood.Indoor_table = texto(salao, "table");

    const TJsonValor* loja = JsonObj(raiz, "merchant");
    const TJsonValor* enderecoLoja = JsonObj(loja, "address");
    FIFood.Mercant_name = texto(loja, "name");
    FIFood.Mercant_shortId = texto(loja, "shortId");
    FIFood.Mercant_streetName = texto(enderecoLoja, "streetName");
    FIFood.Mercant_streetNumber = texto(enderecoLoja, "streetNumber");
    FIFood.Mercant_formatted = texto(enderecoLoja, "formattedAddress");
    FIFood.Mercant_neighborhood = texto(enderecoLoja, "neighborhood");
    FIFood.Mercant_postalCode = texto(enderecoLoja, "postalCode");
    FIFood.Mercant_city = texto(enderecoLoja, "city");
    FIFood.Mercant_state = texto(enderecoLoja, "state");
    FIFood.Mercant_country = texto(enderecoLoja, "country");

    if (const TJsonValor* metodos = JsonArr(JsonObj(raiz, "payments"), "methods")) {
        // The text of the complete array, including elements that the loop below skips because
        // they are not objects.
        FIFood.Payments_methods = EscreverJson(*metodos);
        const std::vector<TJsonValor>& elementos = metodos->Elementos();
        for (size_t k = 0; k < elementos.size(); ++k) {
            const TJsonValor& metodo = elementos[k];
            if (!metodo.EhObjeto()) continue;
            auto pagamento = std::make_unique<TPagamento>();
            // Numbered by position in the document, starting at 1, not by place in the list. For
            // an array of object, null, object the list gets two payments, numbered 1 and 3.
            pagamento->CDPagamento = static_cast<int32_t>(k + 1);
            pagamento->Method = texto(&metodo, "method");
            pagamento->Name = texto(&metodo, "name");
            pagamento->prepaid = texto(&metodo, "prepaid");
            pagamento->Typee = texto(&metodo, "type");
            pagamento->Valor = valor(&metodo, "value");
            pagamento->rawJson = EscreverJson(metodo);
            // Read first from the nested "cash" object, then from the method itself, and kept as
            // text, so an absent value stays empty instead of becoming zero.
            pagamento->changeFor = JsonStr(JsonObj(&metodo, "cash"), "changeFor", texto(&metodo, "changeFor"));
            pagamento->cardBrand = texto(JsonObj(&metodo, "card"), "brand");
            // The summary takes the element at position 0 only, not the first object found.
            if (k == 0) {
                FIFood.Payments_method = pagamento->Method;
                FIFood.Payments_name = pagamento->Name;
                FIFood.Payments_prepaid = pagamento->prepaid;
                FIFood.Payments_type = pagamento->Typee;
                FIFood.Payments_value = TextoValorRegional(pagamento->Valor);
                FIFood.Payments_changeFor = pagamento->changeFor;
                FIFood.Payments_cardBrand = pagamento->cardBrand;
            }
            // The move leaves pagamento empty, so the summary has to be copied before it.
            Pagamento.push_back(std::move(pagamento));
        }
    }

    if (const TJsonValor* itens = JsonArr(raiz, "items")) {
        FIFood.Pedido_items = EscreverJson(*itens);
        const std::vector<TJsonValor>& elementos = itens->Elementos();
        for (size_t i = 0; i < elementos.size(); ++i) {
            const TJsonValor& item = elementos[i];
            if (!item.EhObjeto()) continue;
            auto produto = std::make_unique<TProdutos>();
            // Controle counts from 1 and index from 0, both by position in the document: the third
            // element gets Controle 3 and index 2, even when an earlier one was skipped.
            produto->Controle = static_cast<int32_t>(i + 1);
            produto->id = texto(&item, "id");
            produto->uniqueId = texto(&item, "uniqueId");
            produto->index = static_cast<int32_t>(i);
            produto->discount = texto(&item, "discount");
            produto->externalCode = texto(&item, "externalCode");
            produto->ean = texto(&item, "ean");
            produto->name = texto(&item, "name");
            produto->observations = texto(&item, "observations");
            produto->unity = texto(&item, "unit");
            produto->unitPrice = JsonCurr(&item, "unitPrice", valor(&item, "price"));
            produto->quantity = valor(&item, "quantity");
            produto->totalPrice = valor(&item, "totalPrice");
            produto->rawJson = EscreverJson(item);
            // As with the payments, position 0 alone feeds the summary. If that element is not an
            // object, the Produto_ fields keep their reset values although later items enter the
            // list.
            if (i == 0) {
                FIFood.Produto_discount = produto->discount;
                FIFood.Produto_externalCode = produto->externalCode;
                FIFood.Produto_name = produto->name;
                FIFood.Produto_observations = produto->observations;
                FIFood.Produto_price = TextoValorRegional(produto->unitPrice);
                FIFood.Produto_quantity = TextoValorRegional(produto->quantity);
                FIFood.Produto_totalPrice = TextoValorRegional(produto->totalPrice);
                FIFood.Produto_ean = produto->ean;
            }
            // Saved because produto is empty after the move below, while the options still need
            // the number.
            const int32_t controle = produto->Controle;
            ListaProdutos.push_back(std::move(produto));

            const TJsonValor* opcoes = JsonArr(&item, "options");
            // Ends the work on this item, so a step added below the options loop would not run for
            // items without options.
            if (!opcoes) continue;
            for (const TJsonValor& opcao : opcoes->Elementos()) {
                if (!opcao.EhObjeto()) continue;
                auto adicional = std::make_unique<TSubProdutos>();
                // Options of different items share one flat list, and this number is what ties
                // each to its item: the options of the item with Controle 3 carry 3.
                adicional->ProdControle = controle;
                adicional->id = texto(&opcao, "id");
                adicional->externalCode = texto(&opcao, "externalCode");
                adicional->name = texto(&opcao, "name");
                adicional->observations = texto(&opcao, "observations");
                adicional->unitPrice = JsonCurr(&opcao, "unitPrice", valor(&opcao, "price"));
                adicional->quantity = valor(&opcao, "quantity");
                adicional->totalPrice = valor(&opcao, "totalPrice");
                // When "price" is an object, its members win over the ones read above, which
                // remain as fallback. {"value": 2, "totalValue": 4} gives unitPrice 2 and
                // totalPrice 4; the price field is not assigned in this shape.
                if (const TJsonValor* preco = JsonObj(&opcao, "price")) {
                    adicional->unitPrice = JsonCurr(preco, "value", adicional->unitPrice);
                    adicional->totalPrice = JsonCurr(preco, "totalValue", adicional->totalPrice);
                } else {
                    // iFood's option: "unitPrice" per unit, "price" for the whole option (quantity
                    // times unit price, plus "addition").
                    adicional->price = valor(&opcao, "price");
                    // Takes precedence over a "totalPrice" member. With unitPrice 2, quantity 3,
                    // addition 1 and "price" 7, totalPrice becomes 7 as received; nothing is
                    // multiplied here.
                    adicional->totalPrice = JsonCurr(&opcao, "price", adicional->totalPrice);
                }
                // Stored for the reader of the list and not added to totalPrice.
                adicional->addition = valor(&opcao, "addition");
                adicional->discount = texto(&opcao, "discount");
                adicional->rawJson = EscreverJson(opcao);
                ListaAdicionais.push_back(std::move(adicional));
                // The summary takes the first option stored for the whole order, whichever item it
                // belongs to. When the first item has no options, the second item's first object
                // fills it. The test is on list size, not position, and holds once per order
                // because the list was cleared at the start.
                if (ListaAdicionais.size() == 1) {
                    // Read back through the list because adicional was emptied by the move.
                    const TSubProdutos& primeira = *ListaAdicionais.front();
                    FIFood.SubProduto_discount = primeira.discount;
                    FIFood.SubProduto_externalCode = primeira.externalCode;
                    FIFood.SubProduto_quantity = TextoValorRegional(primeira.quantity);
                    FIFood.SubProduto_name = primeira.name;
                    FIFood.SubProduto_observations = primeira.observations;
                    FIFood.SubProduto_price = TextoValorRegional(primeira.unitPrice);
                    FIFood.SubProduto_totalPrice = TextoValorRegional(primeira.totalPrice);
                }
            }
        }
    }

    // Called while json is still alive, since it receives a reference into that tree.
    LerTaxasEBeneficios(*raiz);
}

// Appends to TaxasAdicionais and Beneficios without clearing them. LerPedido empties both
// beforehand; a second call on the same order would double the entries.
void TVeltoIfood::LerTaxasEBeneficios(const TJsonValor& APedido) {
    auto valor = [](const TJsonValor* AObj, std::string_view ANome) { return JsonCurr(AObj, ANome, Currency{}); };
    if (const TJsonValor* taxas = JsonArr(&APedido, "additionalFees")) {
        const std::vector<TJsonValor>& elementos = taxas->Elementos();
        for (size_t i = 0; i < elementos.size(); ++i) {
            const TJsonValor& taxa = elementos[i];
            if (!taxa.EhObjeto()) continue;
            auto item = std::make_unique<TTaxaAdicional>();
            // Position in the array plus one, so skipped elements leave gaps here as well.
            item->Controle = static_cast<int32_t>(i + 1);
            item->type = JsonStr(&taxa, "type", "");
            item->value = valor(&taxa, "value");
            item->rawJson = EscreverJson(taxa);
            TaxasAdicionais.push_back(std::move(item));
        }
    }
    if (const TJsonValor* beneficios = JsonArr(&APedido, "benefits")) {
        const std::vector<TJsonValor>& elementos = beneficios->Elementos();
        for (size_t i = 0; i < elementos.size(); ++i) {
            const TJsonValor& beneficio = elementos[i];
            if (!beneficio.EhObjeto()) continue;
            auto item = std::make_unique<TBeneficio>();
            item->Controle = static_cast<int32_t>(i + 1);
            item->value = valor(&beneficio, "value");
            item->target = JsonStr(&beneficio, "target", "");
            item->targetId = JsonStr(&beneficio, "targetId", "");
            // One benefit may be split among several sponsors, each kept as a name and an amount.
            // Without the array the list stays empty, and the amounts are not checked against the
            // benefit's own value.
            if (const TJsonValor* patrocinios = JsonArr(&beneficio, "sponsorshipValues"))
                for (const TJsonValor& p : patrocinios->Elementos())
                    if (p.EhObjeto()) item->sponsorshipValues.push_back({JsonStr(&p, "name", ""), valor(&p, "value")});
            item->rawJson = EscreverJson(beneficio);
            Beneficios.push_back(std::move(item));
        }
    }
}
