// Order item edits against a real HTTP server on loopback: each reaches iFood's picking API with
// the method, path and body of its reference, and raises with its label on an error status.
#include <ostream>

#include "common/OperacoesIfoodTeste.h"

namespace {

using ItensPedido = OperacoesIfood;

// Builds an amount from its raw value, which is scaled by 10000: C(125000) is 12.5 and C(5000) is
// 0.5.
Currency C(int64_t AValorX10000) { return Currency::DeValorBruto(AValorX10000); }

// What each order item procedure sends: method, target, body.
struct TEnvio {
    std::string Metodo, Alvo, Corpo;
    // Compares the three texts member by member, so a single EXPECT_EQ checks the method, target
    // and body of a request.
    friend bool operator==(const TEnvio&, const TEnvio&) = default;
    // GoogleTest uses this operator to print both sides when a comparison fails; without it the
    // struct would appear as raw bytes.
    friend std::ostream& operator<<(std::ostream& o, const TEnvio& e) {
        return o << e.Metodo << " " << e.Alvo << " " << e.Corpo;
    }
};

TEST_F(ItensPedido, RequisicoesDaApiDeSeparacao) {
    // The cases fix which fields enter the body. When altering, a negative quantity or price is
    // left out but a quantity of 0 is sent, while a weight must be above 0: C(3500000) becomes 350
    // and C(0) disappears. When substituting, quantity and price go as given, even -1, and only
    // empty texts are dropped, so a single blank is still sent. When adding, only quantity and EAN
    // are sent, the EAN even if empty.
    struct {
        const char* Nome;
        TChamada Chamar;
        TEnvio Esperado;
    } casos[] = {
        // iFood's example: {"quantity": 2, "ean": "1234567890"}; name and price come from its catalogue.
        {"adicionar",
         [](TVeltoIfood& c) { c.AddItemToOrder("p-1", "1234567890", "Dipirona", C(20000), C(125000), "UN", "x"); },
         {"POST", "/picking/v1.0/orders/p-1/items", R"({"quantity":2,"ean":"1234567890"})"}},
        {"adicionar, fracao e EAN vazio",
         [](TVeltoIfood& c) { c.AddItemToOrder("p-1", "", "", C(5000), C(1), "", ""); },
         {"POST", "/picking/v1.0/orders/p-1/items", R"({"quantity":0.5,"ean":""})"}},
        {"alterar, negativos e peso 0 ficam fora",
         [](TVeltoIfood& c) { c.ModifyOrderItem("p-1", "u-1", C(-10000), C(99000), C(0), ""); },
         {"PATCH", "/picking/v1.0/orders/p-1/items/u-1", R"({"unitPrice":9.9})"}},
        {"alterar, quantidade 0 e peso",
         [](TVeltoIfood& c) { c.ModifyOrderItem("p-1", "u-1", C(0), C(-1), C(3500000), "troca"); },
         {"PATCH", "/picking/v1.0/orders/p-1/items/u-1", R"({"quantity":0,"weight":350,"observations":"troca"})"}},
        {"alterar, tudo fora",
         [](TVeltoIfood& c) { c.ModifyOrderItem("p-1", "u-1", C(-1), C(-1), C(-5), ""); },
         {"PATCH", "/picking/v1.0/orders/p-1/items/u-1", "{}"}},
        {"substituir",
         [](TVeltoIfood& c) { c.ReplaceOrderItem("p-1", "u-1", "790", "Paracetamol", C(10000), C(85000), "UN", ""); },
         {"POST", "/picking/v1.0/orders/p-1/items/u-1/replace",
          R"({"barcode":"790","name":"Paracetamol","quantity":1,"unitPrice":8.5,"unit":"UN"})"}},
        {"substituir, brancos contam",
         [](TVeltoIfood& c) { c.ReplaceOrderItem("p-1", "u-1", " ", " ", C(0), C(-10000), " ", " "); },
         {"POST", "/picking/v1.0/orders/p-1/items/u-1/replace",
          R"({"barcode":" ","name":" ","quantity":0,"unitPrice":-1,"unit":" ","observations":" "})"}},
        {"remover",
         [](TVeltoIfood& c) { c.RemoveOrderItem("p-1", "u-1"); },
         {"DELETE", "/picking/v1.0/orders/p-1/items/u-1", ""}},
        {"ids com brancos nao sao aparados",
         [](TVeltoIfood& c) { c.RemoveOrderItem(" p", "u "); },
         {"DELETE", "/picking/v1.0/orders/%20p/items/u%20", ""}},
        {"ids que tentam sair do caminho ficam num segmento",
         [](TVeltoIfood& c) { c.ModifyOrderItem("..", "a/b", C(10000), C(-1), C(0), ""); },
         {"PATCH", "/picking/v1.0/orders/%2E%2E/items/a%2Fb", R"({"quantity":1})"}},
    };
    // The cases share one client and one server, so an answer is queued for each call and the
    // request is read back before the next case runs.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // iFood answers an accepted edit with 204 and no body.
        FServidor.Enfileirar({.Status = 204});
        // MensagemDe gives an empty text when the call raises nothing, so this line asserts
        // success and shows the error text otherwise.
        EXPECT_EQ(MensagemDe([&] { caso.Chamar(FIfood); }), "");
        TRequisicaoGravada r = FServidor.Ultima();
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of macro arguments. Alvo is the target as sent, so percent-encoding is checked too:
        // "a/b" must arrive as a%2Fb and not as two segments.
        EXPECT_EQ((TEnvio{r.Metodo, r.Alvo, r.Corpo}), caso.Esperado);
        EXPECT_EQ(r.Cabecalho("Authorization"), "Bearer tok");
        // The edits return nothing that is used here; their status is read from the client's
        // result record.
        EXPECT_EQ(FIfood.Retorno().Codigo, 204);
    }
}

TEST_F(ItensPedido, RotulosDosErros) {
    // Pairs each edit with the label its error message must carry, so that a failure tells which
    // operation was refused. The arguments are arbitrary, because only the label matters here.
    VerificarRotulos(
        FServidor, FIfood,
        {
            {"Adicionar item ao pedido", [](TVeltoIfood& c) { c.AddItemToOrder("p", "b", "n", C(1), C(1), "", ""); }},
            {"Alterar item do pedido", [](TVeltoIfood& c) { c.ModifyOrderItem("p", "u", C(1), C(1), C(1), ""); }},
            {"Substituir item do pedido",
             [](TVeltoIfood& c) { c.ReplaceOrderItem("p", "u", "b", "n", C(1), C(1), "", ""); }},
            {"Remover item do pedido", [](TVeltoIfood& c) { c.RemoveOrderItem("p", "u"); }},
        });
}

}  // namespace
