// Order details against a real HTTP server on loopback: GetOrder on a full order document, the
// fallbacks and absences of the parser, and the amount text.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "RespostasIfood.h"
#include "common/OperacoesIfoodTeste.h"
#include "ifood_client/TextoValor.h"

namespace {

// An order as iFood sends it for a delivery, with two items (the second with two options) and
// two payment methods.
const char* const PedidoCompleto = R"({
  "id": "5f1d7b8e-0c4a-4e59-9f0e-2b7c2e0a1d11",
  "displayId": "8231",
  "shortReference": "4471",
  "reference": "REF-991",
  "orderType": "DELIVERY",
  "orderTiming": "IMMEDIATE",
  "salesChannel": "IFOOD",
  "createdAt": "2026-03-10T18:22:04.117Z",
  "preparationStartDateTime": "2026-03-10T18:22:04.117Z",
  "merchant": {
    "id": "m-1",
    "name": "Farmácia Central",
    "shortId": "112233",
    "address": {"streetName": "Rua Direita", "streetNumber": "100", "formattedAddress": "Rua Direita, 100",
                "neighborhood": "Centro", "postalCode": "01002000", "city": "São Paulo", "state": "SP",
                "country": "BR"}
  },
  "customer": {
    "id": "c-77", "uuid": "u-77", "name": "Maria Souza", "documentNumber": "12345678909",
    "ordersCountOnMerchant": 3, "ordersCountOnRestaurant": 5,
    "phone": {"number": "0800 123 4567", "localizer": "55443322", "localizerExpiration": "2026-03-10T21:22:04Z"}
  },
  "delivery": {
    "mode": "DEFAULT", "deliveredBy": "IFOOD",
    "deliveryDateTime": "2026-03-10T19:02:04.117Z",
    "deliveryDateTimeStart": "2026-03-10T18:52:04Z",
    "deliveryDateTimeEnd": "2026-03-10T19:12:04Z",
    "deliveryAddress": {
      "streetName": "Av. Paulista", "streetNumber": "1578", "formattedAddress": "Av. Paulista, 1578",
      "neighborhood": "Bela Vista", "complement": "Apto 12", "postalCode": "01310200", "city": "São Paulo",
      "state": "SP", "country": "BR", "reference": "Em frente ao museu", "observations": "Interfone 12",
      "coordinates": {"latitude": -23.5614, "longitude": -46.6559}
    }
  },
  "items": [
    {"index": 1, "id": "i-1", "uniqueId": "u-i-1", "name": "Dipirona 500mg 10 comp", "externalCode": "7891058001155",
     "ean": "7891058001155", "unit": "UN", "quantity": 2, "unitPrice": 12.50, "optionsPrice": 0,
     "totalPrice": 25.00, "price": 99, "observations": "", "discount": "0"},
    {"index": 2, "id": "i-2", "uniqueId": "u-i-2", "name": "Kit presente", "externalCode": "KIT-9", "unit": "UN",
     "quantity": 1, "unitPrice": "7.9", "totalPrice": 10.4, "observations": "sem laço",
     "options": [
       {"id": "o-1", "name": "Embalagem", "externalCode": "EMB", "unit": "UN", "quantity": 1, "unitPrice": 1.5,
        "totalPrice": 1.5, "discount": 0.25},
       {"id": "o-2", "name": "Cartão", "externalCode": "CRT", "quantity": 2,
        "price": {"value": 0.5, "totalValue": 1.0}, "totalPrice": 9}
     ]}
  ],
  "total": {"subTotal": 35.4, "deliveryFee": 5.99, "benefits": 2, "orderAmount": 41.39, "additionalFees": 0},
  "payments": {
    "prepaid": 41.39, "pending": 0,
    "methods": [
      {"value": 31.39, "currency": "BRL", "method": "CREDIT", "type": "ONLINE", "prepaid": true,
       "card": {"brand": "VISA"}, "name": "Cartão"},
      {"value": 10, "method": "CASH", "type": "OFFLINE", "prepaid": false, "cash": {"changeFor": 20}}
    ]
  },
  "benefits": [{"value": 2, "target": "CART", "sponsorshipValues": [{"name": "IFOOD", "value": 2}]}],
  "additionalFees": [{"type": "SMALL_ORDER_FEE", "value": 3}]
})";

using Pedidos = OperacoesIfood;

// One document is followed through all its outputs: the request itself, the flat record, the raw
// texts kept from the JSON, and then the lists of items, options, payments, fees and benefits.
TEST_F(Pedidos, GetOrderLeUmPedidoCompleto) {
    FServidor.Enfileirar({.Corpo = PedidoCompleto});
    FIfood.GetOrder("5f1d7b8e-0c4a-4e59-9f0e-2b7c2e0a1d11");
    EXPECT_EQ(FServidor.Ultima().Metodo, "GET");
    EXPECT_EQ(FServidor.Ultima().Alvo, "/order/v1.0/orders/5f1d7b8e-0c4a-4e59-9f0e-2b7c2e0a1d11");

    // A reference to the client's own record, not a copy. The table below binds references to its
    // members, so it has to be built and checked before another order is read.
    const TIFoodRecord& p = FIfood.FIFood;
    // The Produto, SubProduto and Payments fields summarize only the first item, the first option
    // and the first payment; the lists hold the rest. Amounts lose their trailing zeros, so 25.00
    // reads "25" and 12.50 reads "12.5". The Benefits fields stay empty although the document has
    // a benefit, which goes into Beneficios.
    struct {
        const char* Campo;
        const std::string& Valor;
        const char* Esperado;
    } campos[] = {
        {"Pedido_id", p.Pedido_id, "5f1d7b8e-0c4a-4e59-9f0e-2b7c2e0a1d11"},
        {"Pedido_reference", p.Pedido_reference, "REF-991"},
        {"Pedido_shortReference", p.Pedido_shortReference, "4471"},
        {"Pedido_createdAt", p.Pedido_createdAt, "2026-03-10T18:22:04.117Z"},
        {"Pedido_orderTiming", p.Pedido_orderTiming, "IMMEDIATE"},
        {"Pedido_TipoEntrega", p.Pedido_TipoEntrega, "DELIVERY"},
        {"Pedido_subTotal", p.Pedido_subTotal, "35.4"},
        {"Pedido_deliveryFee", p.Pedido_deliveryFee, "5.99"},
        {"Pedido_totalPrice", p.Pedido_totalPrice, "41.39"},
        {"Pedido_deliveryDateTime", p.Pedido_deliveryDateTime, "2026-03-10T19:02:04.117Z"},
        {"Pedido_deliveryDateTimeStart", p.Pedido_deliveryDateTimeStart, "2026-03-10T18:52:04Z"},
        {"Pedido_deliveryDateTimeEnd", p.Pedido_deliveryDateTimeEnd, "2026-03-10T19:12:04Z"},
        {"Cliente_id", p.Cliente_id, "c-77"},
        {"Cliente_uuid", p.Cliente_uuid, "u-77"},
        {"Cliente_name", p.Cliente_name, "Maria Souza"},
        {"Cliente_documentNumber", p.Cliente_documentNumber, "12345678909"},
        // iFood's "ordersCountOnMerchant" first; the older name only when it is missing.
        {"Cliente_ordersCountOnRestaurant", p.Cliente_ordersCountOnRestaurant, "3"},
        {"Cliente_phone", p.Cliente_phone, "0800 123 4567"},
        {"Cliente_phone_localizer", p.Cliente_phone_localizer, "55443322"},
        {"Endereco_streetName", p.Endereco_streetName, "Av. Paulista"},
        {"Endereco_streetNumber", p.Endereco_streetNumber, "1578"},
        {"Endereco_formattedAddress", p.Endereco_formattedAddress, "Av. Paulista, 1578"},
        {"Endereco_neighborhood", p.Endereco_neighborhood, "Bela Vista"},
        {"Endereco_complement", p.Endereco_complement, "Apto 12"},
        {"Endereco_postalCode", p.Endereco_postalCode, "01310200"},
        {"Endereco_city", p.Endereco_city, "São Paulo"},
        {"Endereco_state", p.Endereco_state, "SP"},
        {"Endereco_country", p.Endereco_country, "BR"},
        {"Endereco_reference", p.Endereco_reference, "Em frente ao museu"},
        {"Endereco_observations", p.Endereco_observations, "Interfone 12"},
        {"Endereco_latitude", p.Endereco_latitude, "-23.5614"},  // from "coordinates"
        {"Endereco_longitude", p.Endereco_longitude, "-46.6559"},
        {"Indoor_mode", p.Indoor_mode, ""},
        {"Indoor_table", p.Indoor_table, ""},
        {"Mercant_name", p.Mercant_name, "Farmácia Central"},
        {"Mercant_shortId", p.Mercant_shortId, "112233"},
        {"Mercant_streetName", p.Mercant_streetName, "Rua Direita"},
        {"Mercant_streetNumber", p.Mercant_streetNumber, "100"},
        {"Mercant_formatted", p.Mercant_formatted, "Rua Direita, 100"},
        {"Mercant_neighborhood", p.Mercant_neighborhood, "Centro"},
        {"Mercant_postalCode", p.Mercant_postalCode, "01002000"},
        {"Mercant_city", p.Mercant_city, "São Paulo"},
        {"Mercant_state", p.Mercant_state, "SP"},
        {"Mercant_country", p.Mercant_country, "BR"},
        {"Payments_method", p.Payments_method, "CREDIT"},
        {"Payments_name", p.Payments_name, "Cartão"},
        {"Payments_prepaid", p.Payments_prepaid, "true"},
        {"Payments_type", p.Payments_type, "ONLINE"},
        {"Payments_value", p.Payments_value, "31.39"},
        {"Payments_changeFor", p.Payments_changeFor, ""},  // the first method is a card
        {"Payments_cardBrand", p.Payments_cardBrand, "VISA"},
        {"Produto_name", p.Produto_name, "Dipirona 500mg 10 comp"},
        {"Produto_externalCode", p.Produto_externalCode, "7891058001155"},
        {"Produto_ean", p.Produto_ean, "7891058001155"},
        {"Produto_discount", p.Produto_discount, "0"},
        {"Produto_observations", p.Produto_observations, ""},
        {"Produto_price", p.Produto_price, "12.5"},
        {"Produto_quantity", p.Produto_quantity, "2"},
        {"Produto_totalPrice", p.Produto_totalPrice, "25"},
        {"SubProduto_name", p.SubProduto_name, "Embalagem"},
        {"SubProduto_externalCode", p.SubProduto_externalCode, "EMB"},
        {"SubProduto_discount", p.SubProduto_discount, "0.25"},
        {"SubProduto_observations", p.SubProduto_observations, ""},
        {"SubProduto_price", p.SubProduto_price, "1.5"},
        {"SubProduto_quantity", p.SubProduto_quantity, "1"},
        {"SubProduto_totalPrice", p.SubProduto_totalPrice, "1.5"},
        {"Benefits_target", p.Benefits_target, ""},
        {"Benefits_sponsorship_name", p.Benefits_sponsorship_name, ""},
    };
    for (const auto& c : campos) EXPECT_EQ(c.Valor, c.Esperado) << c.Campo;
    // The document is kept byte for byte, with its spaces and line breaks, unlike the compact
    // texts checked below.
    EXPECT_EQ(p.JsonCompleto, PedidoCompleto);
    EXPECT_EQ(p.Benefits_value, Currency{});
    EXPECT_EQ(p.Benefits_sponsorship_value, Currency{});
    // This amount follows "additionalFees" inside "total", which is 0 here. The 3 in the root
    // array is not added to it and appears in TaxasAdicionais.
    EXPECT_EQ(p.AdditionalFees_value, Currency{});
    // The array is written again without spaces, with its members in the document's order. Only
    // the beginning is compared, through rfind at position 0.
    EXPECT_EQ(p.Payments_methods.rfind(R"([{"value":31.39,"currency":"BRL","method":"CREDIT")", 0), 0u);
    EXPECT_EQ(p.Pedido_items.rfind(R"([{"index":1,"id":"i-1","uniqueId":"u-i-1","name":"Dipirona)", 0), 0u);

    // An ASSERT, since the lines below dereference both entries.
    ASSERT_EQ(FIfood.ListaProdutos.size(), 2u);
    const TProdutos& i1 = *FIfood.ListaProdutos[0];
    // Controle counts from 1 and index from 0, both by position in the array. The document's own
    // "index" member, 1 for this item, is not what is stored.
    EXPECT_EQ(i1.Controle, 1);
    EXPECT_EQ(i1.index, 0);
    EXPECT_EQ(i1.id, "i-1");
    EXPECT_EQ(i1.uniqueId, "u-i-1");
    EXPECT_EQ(i1.unity, "UN");
    EXPECT_EQ(i1.unitPrice, Currency::DeValorBruto(125000));  // "unitPrice" wins over "price"
    // Currency holds the amount times 10000. DeInteiro(2) is therefore raw 20000, and the raw
    // 125000 above is 12.5.
    EXPECT_EQ(i1.quantity, Currency::DeInteiro(2));
    EXPECT_EQ(i1.totalPrice, Currency::DeInteiro(25));
    const TProdutos& i2 = *FIfood.ListaProdutos[1];
    EXPECT_EQ(i2.Controle, 2);
    EXPECT_EQ(i2.index, 1);
    EXPECT_EQ(i2.unitPrice, Currency::DeValorBruto(79000));  // a string with a point reads as the number
    EXPECT_EQ(i2.observations, "sem laço");
    // The written item carries the accented letter as a JSON escape. Equal positions mean that the
    // first "observations" member found is the one with that escaped text.
    EXPECT_EQ(i2.rawJson.find("\"observations\":\"sem la\\u00E7o\""), i2.rawJson.find("\"observations\""));

    ASSERT_EQ(FIfood.ListaAdicionais.size(), 2u);
    const TSubProdutos& o1 = *FIfood.ListaAdicionais[0];
    // ProdControle points to the Controle of the item that holds the option. Both options belong
    // to the second item, so both carry 2.
    EXPECT_EQ(o1.ProdControle, 2);
    EXPECT_EQ(o1.id, "o-1");
    // The discount is kept as text, not as a Currency.
    EXPECT_EQ(o1.discount, "0.25");
    EXPECT_EQ(o1.rawJson, R"({"id":"o-1","name":"Embalagem","externalCode":"EMB","unit":"UN","quantity":1,)"
                          R"("unitPrice":1.5,"totalPrice":1.5,"discount":0.25})");
    const TSubProdutos& o2 = *FIfood.ListaAdicionais[1];
    EXPECT_EQ(o2.ProdControle, 2);
    EXPECT_EQ(o2.name, "Cartão");
    EXPECT_EQ(o2.unitPrice, Currency::DeValorBruto(5000));  // from the "price" object
    EXPECT_EQ(o2.totalPrice, Currency::DeInteiro(1));       // "totalValue" over "totalPrice"
    EXPECT_EQ(o2.quantity, Currency::DeInteiro(2));

    ASSERT_EQ(FIfood.Pagamento.size(), 2u);
    const TPagamento& pg2 = *FIfood.Pagamento[1];
    // CDPagamento is the position in "methods", counted from 1. CDPedido is still 0 after the
    // order has been read.
    EXPECT_EQ(pg2.CDPagamento, 2);
    EXPECT_EQ(pg2.CDPedido, 0);
    EXPECT_EQ(pg2.Method, "CASH");
    EXPECT_EQ(pg2.prepaid, "false");
    EXPECT_EQ(pg2.Typee, "OFFLINE");
    EXPECT_EQ(pg2.Valor, Currency::DeInteiro(10));
    EXPECT_EQ(pg2.rawJson, R"({"value":10,"method":"CASH","type":"OFFLINE","prepaid":false,"cash":{"changeFor":20}})");
    // The change amount is read from the "cash" object inside the method, and the number 20
    // becomes text.
    EXPECT_EQ(pg2.changeFor, "20");
    EXPECT_EQ(FIfood.Pagamento[0]->cardBrand, "VISA");

    // Fees and benefits get lists of their own, read from the arrays at the root of the document.
    ASSERT_EQ(FIfood.TaxasAdicionais.size(), 1u);
    EXPECT_EQ(FIfood.TaxasAdicionais[0]->type, "SMALL_ORDER_FEE");
    EXPECT_EQ(FIfood.TaxasAdicionais[0]->value, Currency::DeInteiro(3));
    ASSERT_EQ(FIfood.Beneficios.size(), 1u);
    ASSERT_EQ(FIfood.Beneficios[0]->sponsorshipValues.size(), 1u);
    EXPECT_EQ(FIfood.Beneficios[0]->sponsorshipValues[0].name, "IFOOD");
}

// iFood's own order documents (respostas_ifood/PROVENIENCIA.md) through GetOrder: each member is
// read where iFood puts it today.
TEST_F(Pedidos, DocumentosDoIfoodNosCamposDoRegistro) {
    using TCampo = std::tuple<const char*, std::string TIFoodRecord::*, std::string>;
    // The last row shows the order of places. The start "S" comes from "schedule", ahead of the
    // "D" in "delivery", while the end "E" comes from "delivery" because "schedule" has none.
    // Latitude 1 comes from the address itself, as "coordinates" holds only the longitude. The
    // change of 50 comes from the method, as its "cash" object is empty.
    struct {
        const char* Fonte;
        std::string Documento;
        std::vector<TCampo> Campos;
        int64_t TaxasX10000;  // AdditionalFees_value, from "total.additionalFees"
    } casos[] = {
        {"exemplo de referencia",
         RespostaIfood("pedido_exemplo_referencia.json"),
         {{"Pedido_shortReference", &TIFoodRecord::Pedido_shortReference, "XPTO"},
          {"Pedido_totalPrice", &TIFoodRecord::Pedido_totalPrice, "8.13"},
          {"Cliente_ordersCountOnRestaurant", &TIFoodRecord::Cliente_ordersCountOnRestaurant, "1234"},
          {"Endereco_latitude", &TIFoodRecord::Endereco_latitude, "-2.1059418202311173e141"},
          {"Endereco_longitude", &TIFoodRecord::Endereco_longitude, "-49545.71"},
          {"Payments_method", &TIFoodRecord::Payments_method, "CASH"},
          {"Payments_value", &TIFoodRecord::Payments_value, "5"},
          {"Payments_changeFor", &TIFoodRecord::Payments_changeFor, ""},
          {"Payments_cardBrand", &TIFoodRecord::Payments_cardBrand, ""},
          {"SubProduto_price", &TIFoodRecord::SubProduto_price, "0.13"},
          {"SubProduto_totalPrice", &TIFoodRecord::SubProduto_totalPrice, "1.69"},
          {"SubProduto_quantity", &TIFoodRecord::SubProduto_quantity, "13"},
          {"Produto_totalPrice", &TIFoodRecord::Produto_totalPrice, "3.13"}},
         10000},
        {"pedido de teste do sandbox",
         RespostaIfood("pedido_teste_sandbox.json"),
         {{"Pedido_TipoEntrega", &TIFoodRecord::Pedido_TipoEntrega, "DELIVERY"},
          {"Cliente_ordersCountOnRestaurant", &TIFoodRecord::Cliente_ordersCountOnRestaurant, "0"},
          {"Endereco_latitude", &TIFoodRecord::Endereco_latitude, "-9.822384"},
          {"Endereco_longitude", &TIFoodRecord::Endereco_longitude, "-67.948589"},
          {"Payments_method", &TIFoodRecord::Payments_method, "CREDIT"},
          {"Payments_cardBrand", &TIFoodRecord::Payments_cardBrand, "VISA"},
          {"Payments_value", &TIFoodRecord::Payments_value, "19.89"},
          {"Pedido_totalPrice", &TIFoodRecord::Pedido_totalPrice, "19.89"}},
         9900},
        // The blocks of the takeout and scheduled-order guides, paid in cash with change.
        {"retirada agendada em dinheiro",
         R"({"id":"p-3","orderType":"TAKEOUT","orderTiming":"SCHEDULED",)"
         R"("takeout":{"mode":"DEFAULT","takeoutDateTime":"2024-04-25T18:30:00Z"},)"
         R"("schedule":{"deliveryDateTimeStart":"2020-01-01T00:20:00.000Z",)"
         R"("deliveryDateTimeEnd":"2020-01-01T01:20:00.000Z"},)"
         R"("payments":{"prepaid":0,"pending":34.00,"methods":[{"value":34.00,"currency":"BRL","method":"CASH",)"
         R"("type":"OFFLINE","prepaid":false,"cash":{"changeFor":100}}]}})",
         {{"Pedido_TipoEntrega", &TIFoodRecord::Pedido_TipoEntrega, "TAKEOUT"},
          {"Takeout_mode", &TIFoodRecord::Takeout_mode, "DEFAULT"},
          {"Takeout_takeoutDateTime", &TIFoodRecord::Takeout_takeoutDateTime, "2024-04-25T18:30:00Z"},
          {"Pedido_deliveryDateTimeStart", &TIFoodRecord::Pedido_deliveryDateTimeStart, "2020-01-01T00:20:00.000Z"},
          {"Pedido_deliveryDateTimeEnd", &TIFoodRecord::Pedido_deliveryDateTimeEnd, "2020-01-01T01:20:00.000Z"},
          {"Payments_changeFor", &TIFoodRecord::Payments_changeFor, "100"},
          {"Payments_value", &TIFoodRecord::Payments_value, "34"}},
         0},
        // Where both places hold a member, iFood's current one wins; the older one is the fallback.
        {"lugar atual antes do antigo",
         R"({"schedule":{"deliveryDateTimeStart":"S"},"delivery":{"deliveryDateTimeStart":"D",)"
         R"("deliveryDateTimeEnd":"E","deliveryAddress":{"latitude":1,"coordinates":{"longitude":2}}},)"
         R"("customer":{"ordersCountOnRestaurant":5},"dineIn":{"deliveryDateTime":"2024-01-01T12:00:00Z"},)"
         R"("payments":{"methods":[{"method":"CASH","changeFor":"50","cash":{}}]},"total":{"additionalFees":"2.5"}})",
         {{"Pedido_deliveryDateTimeStart", &TIFoodRecord::Pedido_deliveryDateTimeStart, "S"},
          {"Pedido_deliveryDateTimeEnd", &TIFoodRecord::Pedido_deliveryDateTimeEnd, "E"},
          {"Endereco_latitude", &TIFoodRecord::Endereco_latitude, "1"},
          {"Endereco_longitude", &TIFoodRecord::Endereco_longitude, "2"},
          {"Cliente_ordersCountOnRestaurant", &TIFoodRecord::Cliente_ordersCountOnRestaurant, "5"},
          {"DineIn_deliveryDateTime", &TIFoodRecord::DineIn_deliveryDateTime, "2024-01-01T12:00:00Z"},
          {"Payments_changeFor", &TIFoodRecord::Payments_changeFor, "50"},
          {"Takeout_mode", &TIFoodRecord::Takeout_mode, ""}},
         25000},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Fonte);
        FServidor.Enfileirar({.Corpo = caso.Documento});
        // The id does not choose the document: the server returns the queued answer.
        FIfood.GetOrder("p");
        // Coordinates are not amounts. They keep their exponent and all their digits, as the
        // reference example's latitude shows, whereas prices are cut to four decimals.
        for (const auto& [nome, campo, esperado] : caso.Campos) EXPECT_EQ(FIfood.FIFood.*campo, esperado) << nome;
        // Compared as the raw amount: 10000 is 1.00, 9900 is 0.99, and the text "2.5" in the last
        // case gives 25000.
        EXPECT_EQ(FIfood.FIFood.AdditionalFees_value.Valor, caso.TaxasX10000);
    }
}

// The reference example's option, fees and benefits, as their own records.
TEST_F(Pedidos, OpcoesTaxasEBeneficiosDoExemploDeReferencia) {
    FServidor.Enfileirar({.Corpo = RespostaIfood("pedido_exemplo_referencia.json")});
    FIfood.GetOrder("63895716-37c3-4372-afd0-3240bfef708d");

    ASSERT_EQ(FIfood.ListaAdicionais.size(), 1u);
    const TSubProdutos& opcao = *FIfood.ListaAdicionais[0];
    // The option's numbers fit together: a unit price of 0.13 times a quantity of 13 is 1.69, raw
    // 16900. "price" is the option's total, so price and totalPrice agree while unitPrice stays
    // apart.
    EXPECT_EQ(opcao.unitPrice, Currency::DeValorBruto(1300));
    EXPECT_EQ(opcao.price, Currency::DeValorBruto(16900));
    EXPECT_EQ(opcao.totalPrice, Currency::DeValorBruto(16900));
    EXPECT_EQ(opcao.addition, Currency{});
    EXPECT_EQ(opcao.quantity, Currency::DeInteiro(13));

    ASSERT_EQ(FIfood.TaxasAdicionais.size(), 1u);
    EXPECT_EQ(FIfood.TaxasAdicionais[0]->Controle, 1);
    EXPECT_EQ(FIfood.TaxasAdicionais[0]->type, "SMALL_ORDER_FEE");
    EXPECT_EQ(FIfood.TaxasAdicionais[0]->value, Currency::DeInteiro(1));
    // The raw text keeps the number as 1.0, while the Currency above compares equal to the integer
    // 1.
    EXPECT_EQ(FIfood.TaxasAdicionais[0]->rawJson, R"({"type":"SMALL_ORDER_FEE","value":1.0})");

    // In each row the two shares add up to the benefit's value: 5000 + 5000 = 10000, 5000 + 0 =
    // 5000 and 0 + 4900 = 4900. Only the ITEM benefit names a target id.
    struct {
        const char* Alvo;
        const char* AlvoId;
        int64_t ValorX10000, IfoodX10000, LojaX10000;
    } beneficios[] = {
        {"CART", "", 10000, 5000, 5000},
        {"ITEM", "1", 5000, 5000, 0},
        {"DELIVERY_FEE", "", 4900, 0, 4900},
    };
    ASSERT_EQ(FIfood.Beneficios.size(), std::size(beneficios));
    for (size_t i = 0; i < std::size(beneficios); ++i) {
        SCOPED_TRACE(beneficios[i].Alvo);
        const TBeneficio& b = *FIfood.Beneficios[i];
        EXPECT_EQ(b.Controle, static_cast<int32_t>(i + 1));
        EXPECT_EQ(b.target, beneficios[i].Alvo);
        EXPECT_EQ(b.targetId, beneficios[i].AlvoId);
        EXPECT_EQ(b.value.Valor, beneficios[i].ValorX10000);
        // Both sponsors are listed even when one pays nothing, in the order IFOOD then MERCHANT.
        ASSERT_EQ(b.sponsorshipValues.size(), 2u);
        EXPECT_EQ(b.sponsorshipValues[0].name, "IFOOD");
        EXPECT_EQ(b.sponsorshipValues[0].value.Valor, beneficios[i].IfoodX10000);
        EXPECT_EQ(b.sponsorshipValues[1].name, "MERCHANT");
        EXPECT_EQ(b.sponsorshipValues[1].value.Valor, beneficios[i].LojaX10000);
    }

    // The next order replaces fees and benefits whole.
    FServidor.Enfileirar({.Corpo = R"({"id":"p2","additionalFees":[7,{"type":"X","value":"0.5"}]})"});
    FIfood.GetOrder("p2");
    EXPECT_TRUE(FIfood.Beneficios.empty());
    ASSERT_EQ(FIfood.TaxasAdicionais.size(), 1u);
    EXPECT_EQ(FIfood.TaxasAdicionais[0]->Controle, 2);
    EXPECT_EQ(FIfood.TaxasAdicionais[0]->value, Currency::DeValorBruto(5000));
}

// Reads one document and returns the record; the lists stay in the client.
class LeituraPedido : public Pedidos {
protected:
    // Parses the text without any HTTP request. The result refers to the client's single record,
    // so the next call changes what an earlier reference shows: check one document before reading
    // another.
    const TIFoodRecord& Ler(const std::string& ADocumento) {
        FIfood.LerPedido(ADocumento);
        return FIfood.FIFood;
    }
};

TEST_F(LeituraPedido, AlternativasDoCabecalho) {
    // An object in "takeout", even an empty one, makes the order TAKEOUT over whatever "orderType"
    // says; null or an array does not. "type" and "displayId" are used only when the preferred
    // member is absent. A present member wins even when empty, and a null shortReference reads as
    // the text "null".
    struct {
        const char* Documento;
        const char* TipoEntrega;
        const char* ReferenciaCurta;
    } casos[] = {
        {R"({"orderType":"DELIVERY","takeout":{"mode":"DEFAULT"}})", "TAKEOUT", ""},
        {R"({"orderType":"DELIVERY","takeout":null})", "DELIVERY", ""},
        {R"({"type":"INDOOR","displayId":"77"})", "INDOOR", "77"},
        {R"({"orderType":"","type":"X","shortReference":null,"displayId":"77"})", "", "null"},
        {R"({"type":"DELIVERY","takeout":[]})", "DELIVERY", ""},
        {R"({"takeout":{}})", "TAKEOUT", ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Documento);
        const TIFoodRecord& p = Ler(caso.Documento);
        EXPECT_EQ(p.Pedido_TipoEntrega, caso.TipoEntrega);
        EXPECT_EQ(p.Pedido_shortReference, caso.ReferenciaCurta);
    }
}

TEST_F(LeituraPedido, TotaisEValoresEmTexto) {
    // "orderAmount" wins over "totalPrice" when it can be read as a number; with "abc" the 12.3
    // stays. An absent or unreadable amount reads "0", and so does "1,5", as a comma is not
    // accepted in the input. Four decimals are kept: 0.00006 becomes 0.0001, 1e-5 becomes 0 and
    // -0.00015 becomes -0.0002.
    struct {
        const char* Total;
        const char* SubTotal;
        const char* Taxa;
        const char* Pedido;
    } casos[] = {
        {"", "0", "0", "0"},  // no total at all
        {R"(,"total":[])", "0", "0", "0"},
        {R"(,"total":{"totalPrice":12.3})", "0", "0", "12.3"},
        {R"(,"total":{"totalPrice":12.3,"orderAmount":"abc"})", "0", "0", "12.3"},
        {R"(,"total":{"totalPrice":12.3,"orderAmount":13})", "0", "0", "13"},
        {R"(,"total":{"subTotal":"10.50","deliveryFee":"1,5","orderAmount":null})", "10.5", "0", "0"},
        {R"(,"total":{"subTotal":1e-5,"deliveryFee":0.00006,"orderAmount":123456789.0001})", "0", "0.0001",
         "123456789.0001"},  // never an exponent; more than four decimals rounded
        {R"(,"total":{"subTotal":1E3,"deliveryFee":-2.5,"orderAmount":"-0.00015"})", "1000", "-2.5", "-0.0002"},
    };
    for (const auto& caso : casos) {
        // Each Total begins with its own comma, so the empty one still leaves a valid document,
        // {"id":"p"}.
        std::string documento = std::string(R"({"id":"p")") + caso.Total + "}";
        SCOPED_TRACE(documento);
        const TIFoodRecord& p = Ler(documento);
        EXPECT_EQ(p.Pedido_subTotal, caso.SubTotal);
        EXPECT_EQ(p.Pedido_deliveryFee, caso.Taxa);
        EXPECT_EQ(p.Pedido_totalPrice, caso.Pedido);
    }
}

TEST_F(LeituraPedido, EnderecoClienteESalao) {
    const TIFoodRecord& p = Ler(R"({"deliveryAddress":{"city":"Recife","latitude":-8.05,"longitude":"-34.9"},)"
                                R"("delivery":{"deliveryAddress":"texto","deliveryDateTime":"2026-01-01"},)"
                                R"("customer":{"phone":"81 99999-0000"},"indoor":{"mode":"TABLE","table":12}})");
    EXPECT_EQ(p.Endereco_city, "Recife");  // the root address, as "delivery" has none that is an object
    EXPECT_EQ(p.Endereco_latitude, "-8.05");
    EXPECT_EQ(p.Endereco_longitude, "-34.9");
    EXPECT_EQ(p.Pedido_deliveryDateTime, "2026-01-01");
    // A phone given as plain text is the number itself and leaves the localizer empty.
    EXPECT_EQ(p.Cliente_phone, "81 99999-0000");
    EXPECT_EQ(p.Cliente_phone_localizer, "");
    EXPECT_EQ(p.Indoor_mode, "TABLE");
    // The table arrives as the number 12 and is stored as text.
    EXPECT_EQ(p.Indoor_table, "12");

    // An address inside "delivery" wins over one at the root.
    const TIFoodRecord& q =
        Ler(R"({"deliveryAddress":{"city":"Recife"},"delivery":{"deliveryAddress":{"city":"Natal"}},)"
            R"("customer":{"phone":{"localizer":"1"}}})");
    EXPECT_EQ(q.Endereco_city, "Natal");
    // A phone object without "number" leaves the phone empty; the localizer is not used in its
    // place.
    EXPECT_EQ(q.Cliente_phone, "");
    EXPECT_EQ(q.Cliente_phone_localizer, "1");
}

TEST_F(LeituraPedido, PrimeirosRegistrosELacunas) {
    // The first elements are not objects: the lists keep the positions, the summaries stay empty.
    const TIFoodRecord& p = Ler(R"({"items":[5,{"name":"segundo","price":"3.5","options":[{"name":"op"}]},)"
                                R"({"name":"terceiro","options":[7,{"name":"op2","price":{"value":2}}]}],)"
                                R"("payments":{"methods":["x",{"method":"PIX","value":1}]}})");
    ASSERT_EQ(FIfood.ListaProdutos.size(), 2u);
    // The 5 at the start gives no entry but keeps its place, so the first product listed has
    // Controle 2 and index 1. Use Controle, not the place in the list, to match a product with its
    // options.
    EXPECT_EQ(FIfood.ListaProdutos[0]->Controle, 2);
    EXPECT_EQ(FIfood.ListaProdutos[0]->index, 1);
    EXPECT_EQ(FIfood.ListaProdutos[0]->unitPrice, Currency::DeValorBruto(35000));  // from "price"
    EXPECT_EQ(FIfood.ListaProdutos[1]->Controle, 3);
    // The product summary looks only at the first element of the array. That one is not an object,
    // so the fields stay empty instead of taking over "segundo".
    EXPECT_EQ(p.Produto_name, "");
    EXPECT_EQ(p.Produto_price, "");
    EXPECT_EQ(p.Produto_quantity, "");
    ASSERT_EQ(FIfood.ListaAdicionais.size(), 2u);
    EXPECT_EQ(FIfood.ListaAdicionais[0]->ProdControle, 2);
    EXPECT_EQ(FIfood.ListaAdicionais[1]->ProdControle, 3);
    EXPECT_EQ(FIfood.ListaAdicionais[1]->unitPrice, Currency::DeInteiro(2));
    EXPECT_EQ(p.SubProduto_name, "op");  // the first option of the order, whichever item holds it
    // An option that exists but has no price reads "0". The empty string is for a record that was
    // not there at all, as with Produto_price above.
    EXPECT_EQ(p.SubProduto_price, "0");
    ASSERT_EQ(FIfood.Pagamento.size(), 1u);
    EXPECT_EQ(FIfood.Pagamento[0]->CDPagamento, 2);
    // The payment summary follows the same rule as the product one: the PIX method is in the list
    // but not in the summary.
    EXPECT_EQ(p.Payments_method, "");
    EXPECT_EQ(p.Payments_value, "");
    // The raw text keeps the whole array, including the element that gave no payment.
    EXPECT_EQ(p.Payments_methods, R"(["x",{"method":"PIX","value":1}])");

    // Nothing to read at all: the summaries stay empty, the totals read 0.
    const TIFoodRecord& q = Ler(R"({"items":{},"payments":{"methods":{}},"total":null})");
    EXPECT_TRUE(FIfood.ListaProdutos.empty());
    EXPECT_TRUE(FIfood.Pagamento.empty());
    EXPECT_EQ(q.Pedido_items, "");
    EXPECT_EQ(q.Payments_methods, "");
    EXPECT_EQ(q.SubProduto_totalPrice, "");
    // Totals differ from the item, option and payment summaries: they read "0" even when "total"
    // is null.
    EXPECT_EQ(q.Pedido_totalPrice, "0");
}

TEST_F(LeituraPedido, OpcaoComPrecoEmObjeto) {
    // Six options, one for each way of giving the price. In an object, "value" wins over
    // "unitPrice" and "totalValue" over "totalPrice", each falling back on its own when it is
    // absent or unreadable. A plain number is the total and wins over "totalPrice".
    Ler(R"({"items":[{"options":[)"
        R"({"unitPrice":1,"totalPrice":4,"price":{"value":2,"totalValue":8}},)"
        R"({"unitPrice":1,"totalPrice":4,"price":{"value":2}},)"
        R"({"unitPrice":1,"totalPrice":4,"price":{"value":"x","totalValue":null}},)"
        R"({"price":3,"totalPrice":6},)"  // iFood's "price" is the option's total; no "unitPrice": the same
        R"({"unitPrice":0.5,"price":1.5,"addition":0.5,"quantity":2},)"
        R"({"price":{}}]}]})");
    // The second option takes its unit price of 2 from the object but its total of 4 from
    // "totalPrice", hence 20000 and 40000. The fourth gives 3 for both, not the 6 in "totalPrice".
    // The fifth keeps its own unit price of 0.5 next to the total of 1.5. The last has nothing to
    // read and gives zeros.
    struct {
        int64_t Unitario, Total;  // x 10000
    } esperados[] = {{20000, 80000}, {20000, 40000}, {10000, 40000}, {30000, 30000}, {5000, 15000}, {0, 0}};
    // The sizes must match before the loop indexes both lists together.
    ASSERT_EQ(FIfood.ListaAdicionais.size(), std::size(esperados));
    for (size_t i = 0; i < std::size(esperados); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FIfood.ListaAdicionais[i]->unitPrice.Valor, esperados[i].Unitario);
        EXPECT_EQ(FIfood.ListaAdicionais[i]->totalPrice.Valor, esperados[i].Total);
    }
}

TEST_F(LeituraPedido, DocumentoInvalidoEsvaziaOEstado) {
    Ler(PedidoCompleto);
    ASSERT_FALSE(FIfood.ListaProdutos.empty());
    // Valid JSON that is not an object is refused like broken text: an array, a string, an empty
    // body and a document cut off halfway all fail the same way.
    for (std::string documento : {"", "[]", "nao json", "\"x\"", "{\"id\":"}) {
        SCOPED_TRACE(documento);
        // A full order is read first in each round. Otherwise the lists would already be empty
        // from the previous refusal and the checks would prove nothing.
        Ler(PedidoCompleto);
        EXPECT_EQ(MensagemDe([&] { FIfood.LerPedido(documento); }), "Pedido retornou JSON invalido: " + documento);
        // The refused text is still stored, although the call threw.
        EXPECT_EQ(FIfood.FIFood.JsonCompleto, documento);
        EXPECT_EQ(FIfood.FIFood.Pedido_id, "");
        // Empty and not "0": the zero for absent totals is written only when the document is a
        // valid object.
        EXPECT_EQ(FIfood.FIFood.Pedido_subTotal, "");
        EXPECT_TRUE(FIfood.ListaProdutos.empty());
        EXPECT_TRUE(FIfood.ListaAdicionais.empty());
        EXPECT_TRUE(FIfood.Pagamento.empty());
    }
}

TEST_F(Pedidos, GetOrderRecusadoMantemOPedidoAnterior) {
    FServidor.Enfileirar({.Corpo = PedidoCompleto});
    FIfood.GetOrder("a");
    FServidor.Enfileirar({.Status = 404, .Corpo = R"({"message":"Order not found"})"});
    // An HTTP refusal throws before the record is touched, so the earlier order stays, whereas an
    // answer that is not a valid order empties it. Unlike the token calls, this message quotes the
    // body.
    EXPECT_EQ(MensagemDe([&] { FIfood.GetOrder("b"); }),
              R"(Obter pedido falhou. HTTP 404: {"message":"Order not found"})");
    EXPECT_EQ(FIfood.FIFood.Pedido_id, "5f1d7b8e-0c4a-4e59-9f0e-2b7c2e0a1d11");
    EXPECT_EQ(FIfood.ListaProdutos.size(), 2u);

    std::string json;
    int32_t status = 0;
    FServidor.Enfileirar({.Status = 404, .Corpo = "nf"});
    // GetOrderJson reports the refusal by returning false, without throwing, and still hands over
    // the body and the status.
    EXPECT_FALSE(FIfood.GetOrderJson("b", json, status));
    EXPECT_EQ(json, "nf");
    EXPECT_EQ(status, 404);

    // A second order replaces the first whole.
    FServidor.Enfileirar({.Corpo = R"({"id":"p2","items":[{"name":"so este"}]})"});
    // Nothing from the first order may remain: its customer, options and payments are absent from
    // this document and must read empty.
    FIfood.GetOrder("p2");
    EXPECT_EQ(FIfood.FIFood.Pedido_id, "p2");
    EXPECT_EQ(FIfood.FIFood.Cliente_name, "");
    ASSERT_EQ(FIfood.ListaProdutos.size(), 1u);
    EXPECT_TRUE(FIfood.ListaAdicionais.empty());
    EXPECT_TRUE(FIfood.Pagamento.empty());
}

TEST(TextoValor, SeparadorEFormaDecimal) {
    // The amount is divided by 10000 and its trailing zeros are dropped, along with the separator
    // when no decimals remain: 125000 gives 12,5 and 100000 gives 10. INT64_MIN is included
    // because its sign cannot simply be flipped within 64 bits. The separator may be longer than
    // one byte. That last expected text is split in two because a hex escape would otherwise take
    // in the 5 after it.
    struct {
        int64_t Valor;  // x 10000
        const char* Separador;
        const char* Texto;
    } casos[] = {
        {125000, ",", "12,5"},
        {125000, ".", "12.5"},
        {0, ",", "0"},
        {100000, ",", "10"},
        {1, ",", "0,0001"},
        {-32500, ",", "-3,25"},
        {123456789012345, ",", "12345678901,2345"},
        {INT64_MIN, ".", "-922337203685477.5808"},
        {5000, "\xD9\xAB",
         "0\xD9\xAB"
         "5"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(TextoValor(Currency::DeValorBruto(caso.Valor), caso.Separador), caso.Texto) << caso.Valor;
}

TEST(TextoValor, NoLocaleCUsaPonto) {
    // The test process never calls setlocale: the "C" locale and its ".".
    EXPECT_EQ(SeparadorDecimalRegional(), ".");
    TVeltoIfoodTeste ifood;
    // Reading goes through the same conversion, so the order's text amounts take the separator of
    // the process locale. The large amount also shows that thousands are not grouped.
    ifood.LerPedido(R"({"total":{"subTotal":12.5,"orderAmount":1234567.25}})");
    EXPECT_EQ(ifood.FIFood.Pedido_subTotal, "12.5");
    EXPECT_EQ(ifood.FIFood.Pedido_totalPrice, "1234567.25");
}

// A locale whose only definition is a decimal comma, compiled into a temporary folder and
// reached through LOCPATH; the process's LC_NUMERIC goes back to "C" afterwards.
class LocaleVirgula : public ::testing::Test {
protected:
    std::string FPasta;

    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
        char modelo[] = "/tmp/velto-locale-XXXXXX";
        // A failed ASSERT in SetUp leaves the function at once, and the test body is then not run.
        ASSERT_NE(mkdtemp(modelo), nullptr);
        FPasta = modelo;
        {
            // The inner block closes the file, so its text is on disk before localedef reads it.
            // The definition also sets a thousands separator and grouping, so a grouped amount
            // would show up in the test below.
            std::ofstream def(FPasta + "/virgula.def");
            def << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        }
        std::string entrada = FPasta + "/virgula.def", saida = FPasta + "/virgula";
        // -c: the other categories are left undefined on purpose.
        const char* argv[] = {"localedef", "-c", "-i", entrada.c_str(), "-f", "ANSI_X3.4-1968", saida.c_str(), nullptr};
        pid_t pid = 0;
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        // Descriptors 1 and 2 of the child go to /dev/null, which keeps the warnings about
        // undefined categories out of the test output.
        posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawnp returns its error number directly and does not report through errno. The
        // cast only fits the parameter type, which asks for pointers to non-const char.
        int erro = posix_spawnp(&pid, "localedef", &acoes, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&acoes);
        int situacao = 0;
        // The locale has to be complete before setlocale looks for it, so the child is waited for.
        // Its exit status is not examined; whether the locale loads is decided below.
        if (erro == 0) waitpid(pid, &situacao, 0);
        // glibc looks for compiled locales in the LOCPATH folder, so this must come before
        // setlocale. The name "virgula" is the folder that localedef wrote there.
        setenv("LOCPATH", FPasta.c_str(), 1);
        // A machine without localedef, or where the result cannot be loaded, skips the test
        // instead of failing it. Only LC_NUMERIC changes; the other categories stay as they were.
        if (erro != 0 || std::setlocale(LC_NUMERIC, "virgula") == nullptr)
            GTEST_SKIP() << "localedef could not build a test locale (Debian package locales missing?)";
    }
    // GoogleTest calls this after a skip in SetUp as well, so the folder and the variable do not
    // outlive a skipped test.
    void TearDown() override {
        // The locale belongs to the whole process. Left on the comma, it would break tests that
        // expect the point, such as NoLocaleCUsaPonto.
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        std::filesystem::remove_all(FPasta);
    }
};

TEST_F(LocaleVirgula, ValoresDoPedidoSeguemOLocale) {
    // Confirms that the locale is in force, so that a failure below points to the amounts and not
    // to the setup.
    EXPECT_EQ(SeparadorDecimalRegional(), ",");
    TVeltoIfoodTeste ifood;
    // The input still uses the point, as JSON requires. The locale may change only how amounts are
    // written, not how the document is read.
    ifood.LerPedido(R"({"total":{"subTotal":12.5,"deliveryFee":"3.75","orderAmount":1234567.25},)"
                    R"("items":[{"unitPrice":0.5,"quantity":3,"totalPrice":1.5}]})");
    EXPECT_EQ(ifood.FIFood.Pedido_subTotal, "12,5");
    EXPECT_EQ(ifood.FIFood.Pedido_deliveryFee, "3,75");       // a string with a point reads the same
    EXPECT_EQ(ifood.FIFood.Pedido_totalPrice, "1234567,25");  // no thousands separator
    // The item summary goes through the same conversion as the totals. A whole number such as the
    // quantity 3 gets no separator.
    EXPECT_EQ(ifood.FIFood.Produto_price, "0,5");
    EXPECT_EQ(ifood.FIFood.Produto_quantity, "3");
}

}  // namespace
