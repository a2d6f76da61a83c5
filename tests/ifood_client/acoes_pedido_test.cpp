// Order status actions against a real HTTP server on loopback: path, method and body of each
// action, the cancellation body, the labels of the raising twins, and ids in paths.
#include "common/OperacoesIfoodTeste.h"
#include "ifood_client/CaminhoApi.h"

namespace {

using AcoesPedido = OperacoesIfood;

// Both texts are captured by value, so each row of the table owns its copy after the call that
// built it returns. The order id is fixed at p-1, which is why all the cancellation rows share one
// path.
TChamadaJson Recusa(std::string ACodigo, std::string AMotivo) {
    return
        [=](TVeltoIfood& c, std::string& j, int32_t& s) { return c.RecusaPedidoJson("p-1", ACodigo, AMotivo, j, s); };
}

// Each row gives a name, the call, then the expected method, target and body. Targets are compared
// in encoded form, so the id "p 1 " has to appear as p%201%20. Trimming differs by operation:
// StartSeparationJson strips " p-1\t " to p-1, while EndSeparationJson and ConfirmaPedidoJson send
// the blanks. An empty id is not refused: it is sent and leaves two slashes in a row.
TEST_F(AcoesPedido, RequisicoesDeCadaAcao) {
    VerificarRequisicoes(
        FServidor, FIfood,
        {
            {"ConfirmaPedidoJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.ConfirmaPedidoJson("p-1", j, s); }, "POST",
             "/order/v1.0/orders/p-1/confirm", "{}"},
            {"SaiuParaEntregaJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.SaiuParaEntregaJson("p-1", j, s); }, "POST",
             "/order/v1.0/orders/p-1/dispatch", ""},  // iFood documents no body for dispatch
            {"ProntoParaRetirarJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.ProntoParaRetirarJson("p-1", j, s); }, "POST",
             "/order/v1.0/orders/p-1/readyToPickup", "{}"},
            {"IniciarPreparoJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.IniciarPreparoJson("p-1", j, s); }, "POST",
             "/order/v1.0/orders/p-1/startPreparation", "{}"},
            {"StartSeparationJson apara o id",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.StartSeparationJson(" p-1\t ", j, s); }, "POST",
             "/picking/v1.0/orders/p-1/startSeparation", "{}"},
            {"EndSeparationJson mantem o id",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.EndSeparationJson(" p-1 ", j, s); }, "POST",
             "/picking/v1.0/orders/%20p-1%20/endSeparation", "{}"},
            {"GetCancellationReasonsJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.GetCancellationReasonsJson("p-1", j, s); },
             "GET", "/order/v1.0/orders/p-1/cancellationReasons", ""},
            {"ConfirmaPedidoJson com id de brancos",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.ConfirmaPedidoJson("p 1 ", j, s); }, "POST",
             "/order/v1.0/orders/p%201%20/confirm", "{}"},
            {"ConfirmaPedidoJson com id vazio",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.ConfirmaPedidoJson("", j, s); }, "POST",
             "/order/v1.0/orders//confirm", "{}"},
        });
    // The decoded path keeps the blanks of an id that is not trimmed.
    FServidor.Enfileirar({.Status = 202});
    // The raising twin must take 202 as success: an exception here would end the test before the
    // path is compared.
    FIfood.EndSeparation("p-1 ");
    EXPECT_EQ(FServidor.Ultima().Caminho, "/picking/v1.0/orders/p-1 /endSeparation");
}

// The reason is trimmed, then replaced by the trimmed code when nothing is left: " 501 " with " \t
// " gives "501" in both members. With both blank, the two members are still sent, as empty
// strings. The code is never converted to a number, so "+007" keeps its sign and zeros and
// 9223372036854775808, one past the signed 64-bit maximum, goes through unchanged.
TEST_F(AcoesPedido, CorpoDoCancelamento) {
    // iFood's cancellation reasons give codes as text ("cancelCodeId":"501") and its reference
    // sends them back as text: the code goes as the trimmed text, whatever it holds.
    const std::string motivo300(300, 'x');
    const char* const caminho = "/order/v1.0/orders/p-1/requestCancellation";
    VerificarRequisicoes(
        FServidor, FIfood,
        {
            {"codigo da lista do iFood", Recusa(" 501 ", "  Loja fechada "), "POST", caminho,
             R"({"cancellationCode":"501","reason":"Loja fechada"})"},
            {"zeros e sinal ficam como vieram", Recusa("+007", "x"), "POST", caminho,
             R"({"cancellationCode":"+007","reason":"x"})"},
            {"alem de 64 bits", Recusa("9223372036854775808", "x"), "POST", caminho,
             R"({"cancellationCode":"9223372036854775808","reason":"x"})"},
            {"letras", Recusa("ABC", "x"), "POST", caminho, R"({"cancellationCode":"ABC","reason":"x"})"},
            {"motivo em branco repete o codigo", Recusa(" 501 ", " \t "), "POST", caminho,
             R"({"cancellationCode":"501","reason":"501"})"},
            {"tudo em branco", Recusa("  ", ""), "POST", caminho, R"({"cancellationCode":"","reason":""})"},
            {"motivo cortado em 250", Recusa("501", motivo300), "POST", caminho,
             R"({"cancellationCode":"501","reason":")" + std::string(250, 'x') + "\"}"},
            {"acentos como escapes", Recusa("501", "Endereço não \"atendido\""), "POST", caminho,
             R"({"cancellationCode":"501","reason":"Endere\u00E7o n\u00E3o \"atendido\""})"},
        });

    // 250 characters, not bytes: accented letters count once.
    std::string acentos;
    // Each "é" takes two bytes in UTF-8, so the text has 260 characters in 520 bytes. A cut at 250
    // bytes would keep only 125 letters and fail the comparison below.
    for (int i = 0; i < 260; ++i) acentos += "é";
    FServidor.Enfileirar({.Status = 200});
    FIfood.RecusaPedido("p-1", "1", acentos);
    std::string esperado = R"({"cancellationCode":"1","reason":")";
    for (int i = 0; i < 250; ++i) esperado += "\\u00E9";
    EXPECT_EQ(FServidor.Ultima().Corpo, esperado + "\"}");
}

// Each row pairs a label with the raising method whose error must carry it. Changing a label in
// the client means changing it here too.
TEST_F(AcoesPedido, RotulosDosErros) {
    VerificarRotulos(FServidor, FIfood,
                     {
                         {"Confirmar pedido", [](TVeltoIfood& c) { c.ConfirmaPedido("p"); }},
                         {"Recusar/cancelar pedido", [](TVeltoIfood& c) { c.RecusaPedido("p", "501", "m"); }},
                         {"Saiu para entrega", [](TVeltoIfood& c) { c.SaiuParaEntrega("p"); }},
                         {"Pronto para retirar", [](TVeltoIfood& c) { c.ProntoParaRetirar("p"); }},
                         {"Iniciar preparo", [](TVeltoIfood& c) { c.IniciarPreparo("p"); }},
                         {"StartSeparation", [](TVeltoIfood& c) { c.StartSeparation("p"); }},
                         {"EndSeparation", [](TVeltoIfood& c) { c.EndSeparation("p"); }},
                         {"Motivos de cancelamento", [](TVeltoIfood& c) { c.GetCancellationReasons("p"); }},
                     });

    std::string json;
    int32_t status = 0;
    // The Json form reports a refusal through its results and does not raise: it returns false,
    // with the status and the body as received, even though "conflito" is not JSON.
    FServidor.Enfileirar({.Status = 409, .Corpo = "conflito"});
    EXPECT_FALSE(FIfood.ConfirmaPedidoJson("p", json, status));
    EXPECT_EQ(status, 409);
    EXPECT_EQ(json, "conflito");

    // The blanks inside the brackets matter: the answer must come back exactly as received, and a
    // pass through a compact JSON writer would lose them.
    const std::string motivos = R"([ {"cancelCodeId":"501","description":"Problemas de sistema"} ])";
    FServidor.Enfileirar({.Corpo = motivos});
    EXPECT_EQ(FIfood.GetCancellationReasons("p"), motivos);
}

// Letters, digits and - . _ ~ stay as they are; other bytes become % and two uppercase hex digits,
// one byte at a time, so "é" gives %C3%A9. A segment that is just "." or ".." has its dots encoded
// as well, because such a segment means a step within the path. Dots inside a longer id, as in
// "a..b", carry no such meaning and stay.
TEST(CaminhoApi, SegmentoCaminho) {
    struct {
        const char* Id;
        const char* Segmento;
    } casos[] = {
        {"5f1d7b8e-0c4a-4e59-9f0e-2b7c2e0a1d11", "5f1d7b8e-0c4a-4e59-9f0e-2b7c2e0a1d11"},
        {"A.b_c~9", "A.b_c~9"},
        {"", ""},
        {" a ", "%20a%20"},
        {"a/b", "a%2Fb"},
        {"x?y=1#z", "x%3Fy%3D1%23z"},
        {"50%", "50%25"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"a..b", "a..b"},
        {"é\r\n", "%C3%A9%0D%0A"},
    };
    for (const auto& caso : casos) EXPECT_EQ(SegmentoCaminho(caso.Id), caso.Segmento) << caso.Id;
}

// The server splits the target at the first "?" and decodes the path. If the id went out raw,
// "x?categories=ALL" would arrive as a path ending in /x with the query categories=ALL/confirm.
TEST_F(AcoesPedido, IdQueTentaMudarOCaminhoFicaNumSegmento) {
    for (const char* id : {"../../merchant/v1.0/merchants", "x?categories=ALL", ".."}) {
        SCOPED_TRACE(id);
        FServidor.Enfileirar({.Status = 200});
        FIfood.ConfirmaPedido(id);
        // The decoded path must equal the plain concatenation with the raw id, which shows that
        // the encoding loses nothing; the empty query shows that "?" travelled as %3F.
        EXPECT_EQ(FServidor.Ultima().Caminho, std::string("/order/v1.0/orders/") + id + "/confirm");
        EXPECT_EQ(FServidor.Ultima().Consulta, "");
    }
}

}  // namespace
