// Disputes, virtual bag and order item edits against a real HTTP server on loopback: paths,
// bodies and the members left out, and the labels of the raising operations.
#include "common/OperacoesIfoodTeste.h"

namespace {

using Disputas = OperacoesIfood;

Currency C(int64_t AValorX10000) { return Currency::DeValorBruto(AValorX10000); }

TEST_F(Disputas, RequisicoesDasDisputasEDaSacola) {
    const std::string detalhe400(400, 'd');
    VerificarRequisicoes(
        FServidor, FIfood,
        {
            {"aceite completo",
             [](TVeltoIfood& c, std::string& j, int32_t& s) {
                 return c.AcceptDisputeJson("  d-1 ", " Cliente tem razão ", " item faltando ", j, s);
             },
             "POST", "/order/v1.0/disputes/d-1/accept",
             R"({"reason":"Cliente tem raz\u00E3o","detailReason":"item faltando"})"},
            {"aceite sem textos",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.AcceptDisputeJson("d-1", " ", "", j, s); },
             "POST", "/order/v1.0/disputes/d-1/accept", "{}"},
            {"aceite so com detalhe longo",
             [&](TVeltoIfood& c, std::string& j, int32_t& s) {
                 return c.AcceptDisputeJson("d-1", "", detalhe400, j, s);
             },
             "POST", "/order/v1.0/disputes/d-1/accept", R"({"detailReason":")" + std::string(250, 'd') + "\"}"},
            {"recusa",
             [](TVeltoIfood& c, std::string& j, int32_t& s) {
                 return c.RejectDisputeJson("d-1", " nao procede ", j, s);
             },
             "POST", "/order/v1.0/disputes/d-1/reject", R"({"reason":"nao procede"})"},
            {"recusa sem motivo",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.RejectDisputeJson("\td-1\n", "  ", j, s); },
             "POST", "/order/v1.0/disputes/d-1/reject", R"({"reason":""})"},
            {"alternativa",
             [](TVeltoIfood& c, std::string& j, int32_t& s) {
                 return c.AlternativeDisputeJson(" d-1 ", R"( {"type": "REFUND" , "x":1 )", j, s);
             },
             "POST", "/order/v1.0/disputes/d-1/alternative", R"( {"type": "REFUND" , "x":1 )"},
            {"alternativa vazia",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.AlternativeDisputeJson("d-1", "", j, s); },
             "POST", "/order/v1.0/disputes/d-1/alternative", ""},
            {"sacola virtual",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.GetVirtualBagJson(" p-1", j, s); }, "GET",
             "/order/v1.0/orders/%20p-1/virtual-bag", ""},
        });

    const std::string sacola = R"({"items": [ {"id":"i-1"} ]})";
    FServidor.Enfileirar({.Corpo = sacola});
    EXPECT_EQ(FIfood.GetVirtualBag("p-1"), sacola);
}

// What each order item procedure sends: method, target, body.
struct TEnvio {
    std::string Metodo, Alvo, Corpo;
    friend bool operator==(const TEnvio&, const TEnvio&) = default;
    friend std::ostream& operator<<(std::ostream& o, const TEnvio& e) {
        return o << e.Metodo << " " << e.Alvo << " " << e.Corpo;
    }
};

TEST_F(Disputas, CorposDosItensDoPedido) {
    struct {
        const char* Nome;
        TChamada Chamar;
        TEnvio Esperado;
    } casos[] = {
        {"adicionar, so o obrigatorio",
         [](TVeltoIfood& c) { c.AddItemToOrder("p-1", "789", "Dipirona", C(20000), C(125000), "", ""); },
         {"POST", "/order/v1.0/orders/p-1/items",
          R"({"barcode":"789","name":"Dipirona","quantity":2,"unitPrice":12.5})"}},
        {"adicionar, com unidade e observacao",
         [](TVeltoIfood& c) { c.AddItemToOrder("p-1", "", "", C(5000), C(1), "KG", "fatiado"); },
         {"POST", "/order/v1.0/orders/p-1/items",
          R"({"barcode":"","name":"","quantity":0.5,"unitPrice":0.0001,"unit":"KG","observations":"fatiado"})"}},
        {"adicionar, brancos contam",
         [](TVeltoIfood& c) { c.AddItemToOrder("p-1", " ", " ", C(0), C(-10000), " ", " "); },
         {"POST", "/order/v1.0/orders/p-1/items",
          R"({"barcode":" ","name":" ","quantity":0,"unitPrice":-1,"unit":" ","observations":" "})"}},
        {"alterar, negativos e peso 0 ficam fora",
         [](TVeltoIfood& c) { c.ModifyOrderItem("p-1", "u-1", C(-10000), C(99000), C(0), ""); },
         {"POST", "/order/v1.0/orders/p-1/items/u-1", R"({"unitPrice":9.9})"}},
        {"alterar, quantidade 0 e peso",
         [](TVeltoIfood& c) { c.ModifyOrderItem("p-1", "u-1", C(0), C(-1), C(3500000), "troca"); },
         {"POST", "/order/v1.0/orders/p-1/items/u-1", R"({"quantity":0,"weight":350,"observations":"troca"})"}},
        {"alterar, tudo fora",
         [](TVeltoIfood& c) { c.ModifyOrderItem("p-1", "u-1", C(-1), C(-1), C(-5), ""); },
         {"POST", "/order/v1.0/orders/p-1/items/u-1", "{}"}},
        {"substituir",
         [](TVeltoIfood& c) { c.ReplaceOrderItem("p-1", "u-1", "790", "Paracetamol", C(10000), C(85000), "UN", ""); },
         {"POST", "/order/v1.0/orders/p-1/items/u-1/replace",
          R"({"barcode":"790","name":"Paracetamol","quantity":1,"unitPrice":8.5,"unit":"UN"})"}},
        {"remover",
         [](TVeltoIfood& c) { c.RemoveOrderItem("p-1", "u-1"); },
         {"DELETE", "/order/v1.0/orders/p-1/items/u-1", ""}},
        {"ids com brancos nao sao aparados",
         [](TVeltoIfood& c) { c.RemoveOrderItem(" p", "u "); },
         {"DELETE", "/order/v1.0/orders/%20p/items/u%20", ""}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        FServidor.Enfileirar({.Status = 200, .Corpo = R"({"ok":1})"});
        EXPECT_EQ(MensagemDe([&] { caso.Chamar(FIfood); }), "");
        TRequisicaoGravada r = FServidor.Ultima();
        EXPECT_EQ((TEnvio{r.Metodo, r.Alvo, r.Corpo}), caso.Esperado);
        EXPECT_EQ(FIfood.Retorno().Json, R"({"ok":1})");
    }
}

TEST_F(Disputas, RotulosDosErros) {
    VerificarRotulos(
        FServidor, FIfood,
        {
            {"Virtual bag", [](TVeltoIfood& c) { c.GetVirtualBag("p"); }},
            {"Adicionar item ao pedido", [](TVeltoIfood& c) { c.AddItemToOrder("p", "b", "n", C(1), C(1), "", ""); }},
            {"Alterar item do pedido", [](TVeltoIfood& c) { c.ModifyOrderItem("p", "u", C(1), C(1), C(1), ""); }},
            {"Substituir item do pedido",
             [](TVeltoIfood& c) { c.ReplaceOrderItem("p", "u", "b", "n", C(1), C(1), "", ""); }},
            {"Remover item do pedido", [](TVeltoIfood& c) { c.RemoveOrderItem("p", "u"); }},
        });

    // The dispute operations have no raising twin: an error status is data.
    std::string json;
    int32_t status = 0;
    FServidor.Enfileirar({.Status = 422, .Corpo = "expirada"});
    EXPECT_FALSE(FIfood.AcceptDisputeJson("d", "", "", json, status));
    EXPECT_EQ(status, 422);
    EXPECT_EQ(json, "expirada");
}

}  // namespace
