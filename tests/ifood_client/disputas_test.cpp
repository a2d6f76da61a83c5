// Disputes and the virtual bag against a real HTTP server on loopback: paths, bodies and the
// members left out, and the label of the raising operation.
#include "common/OperacoesIfoodTeste.h"

namespace {

using Disputas = OperacoesIfood;

// Dispute ids are trimmed on both sides, but the order id of the virtual bag is not: " p-1" goes
// out as %20p-1. Accepting leaves out each text that is blank after trimming, down to an empty
// object, while rejecting always writes "reason", even as an empty string.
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
                 // The long text is captured by reference, so it must outlive the table; it does,
                 // being a local declared before the call. The detail is cut from 400 to 250
                 // characters, and the blank reason leaves no member behind.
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
            // The answer to an alternative names it: the ids come from the dispute event.
            {"alternativa de reembolso",
             [](TVeltoIfood& c, std::string& j, int32_t& s) {
                 // Both ids are trimmed before they enter the path, and the body is the caller's
                 // text as given, with the amount still a string.
                 return c.AlternativeDisputeJson(
                     " 0a2d440f-98f3-4919-ac0b-aa5afe8f4135 ", "\t9945f8f1-03ff-4762-8cfd-0f20db66741d ",
                     R"({"type":"REFUND","metadata":{"amount":{"value":"800","currency":"BRL"}}})", j, s);
             },
             "POST",
             "/order/v1.0/disputes/0a2d440f-98f3-4919-ac0b-aa5afe8f4135/alternatives/"
             "9945f8f1-03ff-4762-8cfd-0f20db66741d",
             R"({"type":"REFUND","metadata":{"amount":{"value":"800","currency":"BRL"}}})"},
            {"alternativa com id que tenta sair do caminho",
             [](TVeltoIfood& c, std::string& j, int32_t& s) {
                 // A raw slash would make the path resolve to /order/v1.0/disputes/d-1/accept,
                 // turning an alternative into an acceptance. Encoded as %2F it stays one segment;
                 // the dots need no encoding because they are not the whole segment.
                 return c.AlternativeDisputeJson("d-1", "../accept", "{}", j, s);
             },
             "POST", "/order/v1.0/disputes/d-1/alternatives/..%2Faccept", "{}"},
            // Without the alternative's id: the older path, kept for hosts that still call it.
            {"alternativa sem id",
             [](TVeltoIfood& c, std::string& j, int32_t& s) {
                 // The body lacks its closing brace and has odd spacing, and it must still arrive
                 // byte for byte: the client neither parses nor rewrites what the host supplies.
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

    // The blanks show that the bag is returned as received, without being rewritten.
    const std::string sacola = R"({"items": [ {"id":"i-1"} ]})";
    FServidor.Enfileirar({.Corpo = sacola});
    EXPECT_EQ(FIfood.GetVirtualBag("p-1"), sacola);
}

// Only the virtual bag has a label to check here.
TEST_F(Disputas, RotulosDosErros) {
    VerificarRotulos(FServidor, FIfood,
                     {
                         {"Virtual bag", [](TVeltoIfood& c) { c.GetVirtualBag("p"); }},
                     });

    // The dispute operations have no raising twin: an error status is data.
    std::string json;
    int32_t status = 0;
    FServidor.Enfileirar({.Status = 422, .Corpo = "expirada"});
    // The refusal shows up as a false result, with 422 and the body left in the output arguments,
    // so the caller must test the result to notice it.
    EXPECT_FALSE(FIfood.AcceptDisputeJson("d", "", "", json, status));
    EXPECT_EQ(status, 422);
    EXPECT_EQ(json, "expirada");
}

}  // namespace
