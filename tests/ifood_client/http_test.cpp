// The client's request core against a real HTTP server on loopback: addresses, headers, methods
// and bodies, status and Retry-After, transport failures, form encoding.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/Erros.h"
#include "common/CapturaErro.h"
#include "common/ServidorHttpTeste.h"
#include "common/VeltoIfoodTeste.h"
#include "platform/HttpCliente.h"

namespace {

// Gives each test its own server and a client that already holds a usable token, so a test starts
// at the request itself and queues its answers before calling.
class HttpNucleo : public ::testing::Test {
protected:
    // Declared before the client, so it is destroyed after it: members are destroyed in reverse
    // order.
    TServidorHttpTeste FServidor;
    TVeltoIfoodTeste FIfood;

    void SetUp() override {
        FIfood.SetBaseURL(FServidor.Url());
        FIfood.SetAccessToken("  tok-123 \r\n");  // sent trimmed
        // An expiration one hour ahead keeps the token valid for the whole test, so requests go
        // out without any attempt to obtain another one.
        FIfood.SetTokenExpiration(IncSegundos(Agora(), 3600));
    }

    // A Retorno with every field set, to see that a request resets it.
    void SujarRetorno() {
        TVeltoIfoodRetorno sujo;
        sujo.Codigo = 999;
        sujo.Mensagem = sujo.Json = "antigo";
        sujo.RetryAfterSeconds = 7;
        FIfood.SetRetorno(sujo);
    }

    void EsperarRetornoZerado() {
        EXPECT_EQ(FIfood.Retorno().Codigo, 0);
        EXPECT_EQ(FIfood.Retorno().Mensagem, "");
        EXPECT_EQ(FIfood.Retorno().Json, "");
        EXPECT_EQ(FIfood.Retorno().RetryAfterSeconds, 0);
    }
};

// Follows one successful GET from end to end: the relative path is joined to the base address, the
// standard headers are added, and the answer appears both in the output parameters and in Retorno.
TEST_F(HttpNucleo, SendJsonMontaEnderecoECabecalhos) {
    FServidor.Enfileirar({.Status = 200, .Corpo = R"([{"id":"m1"}])"});
    std::string json;
    int32_t status = -1;
    // The body argument is deliberately not empty: a GET must leave it out, which the checks on
    // the recorded request confirm.
    EXPECT_TRUE(FIfood.SendJson("GET", "/merchant/v1.0/merchants", "ignorado", json, status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(json, R"([{"id":"m1"}])");
    EXPECT_EQ(FIfood.Retorno().Codigo, 200);
    EXPECT_EQ(FIfood.Retorno().Json, json);
    EXPECT_EQ(FIfood.Retorno().Mensagem, json);

    ASSERT_EQ(FServidor.Quantidade(), 1u);
    TRequisicaoGravada r = FServidor.Ultima();
    EXPECT_EQ(r.Metodo, "GET");
    EXPECT_EQ(r.Alvo, "/merchant/v1.0/merchants");
    EXPECT_EQ(r.Cabecalho("Accept"), "application/json");
    EXPECT_EQ(r.Cabecalho("Authorization"), "Bearer tok-123");
    EXPECT_EQ(r.Cabecalho("Content-Type"), "application/json");
    // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
    // rest of the header free.
    EXPECT_EQ(r.Cabecalho("User-Agent").rfind("VeltoIfood ", 0), 0u) << r.Cabecalho("User-Agent");
    EXPECT_EQ(r.Corpo, "");
    // The header may be missing or be "0"; any other length would announce a body that a GET does
    // not carry.
    EXPECT_FALSE(r.TemCabecalho("Content-Length") && r.Cabecalho("Content-Length") != "0");
}

// Method names are accepted in any letter case and sent in capitals. PATCH, POST and PUT carry the
// body, while GET and DELETE drop it even when the caller supplies one.
TEST_F(HttpNucleo, MetodosEmQualquerCaixaECorpo) {
    struct {
        const char* Metodo;
        const char* Enviado;
        bool LevaCorpo;
    } casos[] = {
        {"patch", "PATCH", true}, {"Post", "POST", true},      {"put", "PUT", true},
        {"get", "GET", false},    {"DELETE", "DELETE", false}, {"dElEtE", "DELETE", false},
    };
    for (const auto& caso : casos) {
        FServidor.LimparRequisicoes();
        FServidor.Enfileirar({.Status = 200, .Corpo = "{}"});
        std::string json;
        int32_t status = 0;
        EXPECT_TRUE(FIfood.SendJson(caso.Metodo, "/x", R"([{"barcode":"789"}])", json, status)) << caso.Metodo;
        ASSERT_EQ(FServidor.Quantidade(), 1u) << caso.Metodo;
        TRequisicaoGravada r = FServidor.Ultima();
        EXPECT_EQ(r.Metodo, caso.Enviado);
        EXPECT_EQ(r.Corpo, caso.LevaCorpo ? R"([{"barcode":"789"}])" : "") << caso.Metodo;
        if (caso.LevaCorpo) {
            EXPECT_EQ(r.Cabecalho("Content-Type"), "application/json");
        }
        // With an Expect header, a client may wait for an interim answer before it sends the body,
        // which would delay each request to a server that gives none.
        EXPECT_FALSE(r.TemCabecalho("Expect")) << caso.Metodo;
    }
    // An empty body is still a body: sent with length 0.
    FServidor.LimparRequisicoes();
    FServidor.Enfileirar({.Status = 200, .Corpo = "{}"});
    std::string json;
    int32_t status = 0;
    EXPECT_TRUE(FIfood.SendJson("POST", "/vazio", "", json, status));
    EXPECT_EQ(FServidor.Ultima().Metodo, "POST");
    EXPECT_EQ(FServidor.Ultima().Cabecalho("Content-Length"), "0");
}

// The refusal comes after the outputs and Retorno are reset but before anything is sent. The
// message repeats the method as the caller wrote it, so "head" stays in lower case.
TEST_F(HttpNucleo, MetodoNaoSuportadoNaoEnvia) {
    for (const char* metodo : {"HEAD", "head", "OPTIONS", ""}) {
        SujarRetorno();
        // Leftover values in both outputs, to show that they are cleared even though the call ends
        // in an exception.
        std::string json = "x";
        int32_t status = 5;
        EXPECT_EQ(MensagemDe([&] { FIfood.SendJson(metodo, "/x", "", json, status); }),
                  std::string("Metodo HTTP nao suportado: ") + metodo);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(json, "");
        EsperarRetornoZerado();
    }
    EXPECT_EQ(FServidor.Quantidade(), 0u);
}

// HEAD is wrong as well as the token, so the message tells which check runs first.
TEST_F(HttpNucleo, TokenVazioAntesDoMetodo) {
    FIfood.SetAccessToken(" \t ");
    SujarRetorno();
    std::string resposta;
    int32_t status = 0;
    EXPECT_EQ(MensagemDe([&] {
                  // Calls the inner method directly because SendJson looks for a valid token
                  // beforehand and would fail with a different message. The true argument asks for
                  // the bearer header, and with it the check for an empty token.
                  FIfood.ExecutarRequisicao("HEAD", FServidor.Url() + "/x", "", "application/json", true, resposta,
                                            status);
              }),
              "AccessToken vazio. Faca a autenticacao antes de chamar a API.");
    EsperarRetornoZerado();
    EXPECT_EQ(FServidor.Quantidade(), 0u);
    // Without the bearer token the same call gets as far as the method.
    EXPECT_EQ(
        MensagemDe([&] { FIfood.ExecutarRequisicao("HEAD", FServidor.Url() + "/x", "", "", false, resposta, status); }),
        "Metodo HTTP nao suportado: HEAD");
}

// An address that already has a scheme, in any letter case, replaces the base address instead of
// being appended to it, and its query is kept. Plain http is accepted here because the host is
// loopback.
TEST_F(HttpNucleo, EnderecoCompletoUsadoComoEsta) {
    std::string porta = std::to_string(FServidor.Porta());
    for (std::string endereco :
         {"HTTP://127.0.0.1:" + porta + "/outro/caminho?a=1", "Http://localhost:" + porta + "/outro/caminho?a=1",
          "hTtP://127.0.0.1:" + porta + "/outro/caminho?a=1"}) {
        FServidor.LimparRequisicoes();
        FServidor.Enfileirar({.Status = 201, .Corpo = "{}"});
        std::string json;
        int32_t status = 0;
        EXPECT_TRUE(FIfood.SendJson("POST", endereco, "{}", json, status)) << endereco;
        EXPECT_EQ(status, 201);
        ASSERT_EQ(FServidor.Quantidade(), 1u);
        EXPECT_EQ(FServidor.Ultima().Alvo, "/outro/caminho?a=1");
        EXPECT_EQ(FServidor.Ultima().Cabecalho("Authorization"), "Bearer tok-123");
    }
    // The bearer token never travels in the clear off this machine.
    std::string json;
    int32_t status = 0;
    std::string mensagem = MensagemDe([&] { FIfood.SendJson("GET", "http://api.exemplo.com/x", "", json, status); });
    EXPECT_NE(mensagem.find("Endereco recusado"), std::string::npos) << mensagem;
}

// The host is judged by how it is written, not by where it would resolve, and the refusal comes
// before any connection.
TEST_F(HttpNucleo, HttpQueNaoELoopbackDeclaradoRecusadoSemConectar) {
    // Spellings that the HTTP stack would take to this very server (127.0.0.1) but that are not
    // a loopback host as the rule writes it: had the token gone out, the server would show it.
    const std::string porta = std::to_string(FServidor.Porta());
    for (std::string endereco :
         {"http://127.1:" + porta + "/x", "http://2130706433:" + porta + "/x", "http://0177.0.0.1:" + porta + "/x",
          "http://0x7f.0.0.1:" + porta + "/x", "http://[::ffff:127.0.0.1]:" + porta + "/x"}) {
        // An answer is left waiting so that a request that did go out would succeed and be
        // counted, rather than fail for some other reason.
        FServidor.Enfileirar({.Status = 200, .Corpo = "{}"});
        std::string json;
        int32_t status = 0;
        EXPECT_NE(MensagemDe([&] { FIfood.SendJson("GET", endereco, "", json, status); }).find("Endereco recusado"),
                  std::string::npos)
            << endereco;
        // Nor may such an address become the base of every request and of the token requests.
        EXPECT_NE(MensagemDe([&] { FIfood.SetBaseURL(endereco.substr(0, endereco.size() - 2)); }).find("invalida"),
                  std::string::npos)
            << endereco;
    }
    EXPECT_EQ(FServidor.Quantidade(), 0u);
}

// Redirects are reported like any other unsuccessful status, and the decision is left to the
// caller. Following one would send the request, and possibly its token, to a host that the answer
// chose.
TEST_F(HttpNucleo, RedirecionamentoVoltaAoChamadorSemLevarOToken) {
    // Stands in for the redirect target; it has to stay without requests to the end.
    TServidorHttpTeste outro;
    for (int codigo : {301, 302, 307, 308}) {
        FServidor.Enfileirar(
            {.Status = codigo, .Corpo = R"({"movido":true})", .Cabecalhos = {{"Location", outro.Url() + "/x"}}});
        std::string json;
        int32_t status = 0;
        EXPECT_FALSE(FIfood.SendJson("PATCH", "/item/v1.0/ingestion/m", "[]", json, status));
        EXPECT_EQ(status, codigo);
        EXPECT_EQ(json, R"({"movido":true})");
        EXPECT_EQ(FIfood.Retorno().Codigo, codigo);
    }
    // Four codes give four requests: one for each, with no repeats.
    EXPECT_EQ(FServidor.Quantidade(), 4u);
    EXPECT_EQ(FServidor.Ultima().Cabecalho("Authorization"), "Bearer tok-123");
    EXPECT_EQ(outro.Quantidade(), 0u);
}

// Trimming removes line breaks only at the ends of the token, so one in the middle survives until
// the header is built. Sent as it stands, it would end the Authorization line and begin a second
// header.
TEST_F(HttpNucleo, TokenComQuebraDeLinhaNaoInjetaCabecalho) {
    FIfood.SetAccessToken("tok\r\nX-Injetado: 1");
    std::string json;
    int32_t status = 0;
    try {
        FIfood.SendJson("GET", "/x", "", json, status);
        // Reached only if the call returns normally; without it the test would pass when no
        // exception was raised.
        FAIL() << "esperava EHttpClientError";
    } catch (const EHttpClientError& e) {
        // The message names the header, never the token.
        EXPECT_EQ(std::string(e.what()).find("tok"), std::string::npos) << e.what();
    }
    EXPECT_EQ(FServidor.Quantidade(), 0u);
}

// Blanks inside a path become %20, not the plus sign used in form data, because a plus in a path
// is a literal plus. Alvo shows the target as sent and Caminho the decoded path.
TEST_F(HttpNucleo, IdentificadoresComBrancosViajamCodificados) {
    FServidor.Enfileirar({.Status = 200, .Corpo = "{}"});
    std::string json;
    int32_t status = 0;
    EXPECT_TRUE(FIfood.SendJson("GET", "/order/v1.0/orders/ab c /x", "", json, status));
    EXPECT_EQ(FServidor.Ultima().Alvo, "/order/v1.0/orders/ab%20c%20/x");
    EXPECT_EQ(FServidor.Ultima().Caminho, "/order/v1.0/orders/ab c /x");
}

// An error status makes SendJson return false instead of raising, and the body and the wait
// requested by the server remain available to the caller.
TEST_F(HttpNucleo, StatusDeErroERetryAfter) {
    struct {
        int Status;
        // No value means that the header is not sent at all, which is a different case from a
        // header with empty text.
        std::optional<std::string> RetryAfter;
        // Only a whole number of seconds that fits is used, blanks around it aside. A date, a
        // fraction, an empty text and 99999999999, which is beyond the 2147483647 that an int32_t
        // can hold, all give 0. The last case shows that the header is also read with a 400.
        int32_t Segundos;
    } casos[] = {
        {429, "30", 30},        {429, " 15 ", 15},       {429, "Wed, 21 Oct 2026 07:28:00 GMT", 0},
        {429, "1.5", 0},        {429, "99999999999", 0}, {503, "", 0},
        {429, std::nullopt, 0}, {400, "5", 5},
    };
    for (const auto& caso : casos) {
        TRespostaRoteiro resposta{.Status = caso.Status, .Corpo = R"({"code":"TooManyRequests"})"};
        if (caso.RetryAfter) resposta.Cabecalhos.emplace_back("Retry-After", *caso.RetryAfter);
        FServidor.Enfileirar(resposta);
        std::string json;
        int32_t status = 0;
        // Starts as true so that the false expected below must come from the call.
        bool ok = true;
        EXPECT_NO_THROW(ok = FIfood.SendJson("POST", "/item/v1.0/ingestion/m", "[]", json, status));
        EXPECT_FALSE(ok);
        EXPECT_EQ(status, caso.Status);
        EXPECT_EQ(json, R"({"code":"TooManyRequests"})");
        EXPECT_EQ(FIfood.Retorno().Codigo, caso.Status);
        EXPECT_EQ(FIfood.Retorno().Json, json);
        EXPECT_EQ(FIfood.Retorno().RetryAfterSeconds, caso.Segundos) << caso.RetryAfter.value_or("(ausente)");
    }
}

TEST_F(HttpNucleo, RespostaSemCorpoECorpoNaoUtf8) {
    FServidor.Enfileirar({.Status = 204});
    std::string json = "x";
    int32_t status = 0;
    EXPECT_TRUE(FIfood.SendJson("DELETE", "/x", "", json, status));
    EXPECT_EQ(status, 204);
    EXPECT_EQ(json, "");
    EXPECT_EQ(FIfood.Retorno().Codigo, 204);

    // Read as UTF-8 whatever the declared charset; a stray Latin-1 byte becomes U+FFFD.
    FServidor.Enfileirar({.Status = 200,
                          .Corpo = "{\"n\":\"Jos\xE9\",\"m\":\"Jos\xC3\xA9\"}",
                          .ContentType = "application/json; charset=iso-8859-1"});
    EXPECT_TRUE(FIfood.SendJson("GET", "/x", "", json, status));
    // The byte E9 is followed by a quote, which cannot continue a UTF-8 sequence, so it alone is
    // replaced by EF BF BD. The valid pair C3 A9 passes unchanged.
    EXPECT_EQ(json, "{\"n\":\"Jos\xEF\xBF\xBD\",\"m\":\"Jos\xC3\xA9\"}");
}

// When no HTTP answer arrives there is no status to report, so the failure is raised as
// EHttpClientError and both the outputs and Retorno stay at their reset values.
TEST_F(HttpNucleo, FalhaDeTransporteDeixaRetornoZerado) {
    std::string fechado;
    {
        // Borrows a free port and gives it up at the end of the block, which leaves an address
        // where a connection should be refused at once.
        TServidorHttpTeste temporario;
        fechado = temporario.Url();
    }
    FIfood.SetBaseURL(fechado);
    SujarRetorno();
    std::string json = "x";
    int32_t status = 9;
    try {
        FIfood.SendJson("GET", "/x", "", json, status);
        FAIL() << "esperava EHttpClientError";
    } catch (const EHttpClientError& e) {
        EXPECT_STREQ(e.ClassName(), "EHttpClientError");
        EXPECT_NE(e.Codigo(), 0);
        // A refused connection must be distinguishable from an expired wait, since both arrive as
        // the same exception type.
        EXPECT_FALSE(e.TempoEsgotado());
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(json, "");
    EsperarRetornoZerado();
}

TEST_F(HttpNucleo, TempoEsgotadoDeixaRetornoZerado) {
    // The answer is held back for 5000 ms against a limit of 200 ms, a margin wide enough that a
    // slow machine does not change the result.
    FServidor.Enfileirar({.Status = 200, .Corpo = "{}", .AtrasoMS = 5000});
    FIfood.SetTimeoutMS(200);
    SujarRetorno();
    std::string json = "x";
    int32_t status = 9;
    try {
        FIfood.SendJson("GET", "/lento", "", json, status);
        FAIL() << "esperava EHttpClientError";
    } catch (const EHttpClientError& e) {
        EXPECT_TRUE(e.TempoEsgotado()) << e.what();
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(json, "");
    EsperarRetornoZerado();
}

// With neither a token nor a means to obtain one, SendJson stops before it begins a request. That
// is why Retorno is not reset here, unlike in the case of an unsupported method.
TEST_F(HttpNucleo, SemTokenNemMeioDeObterNaoEnvia) {
    FIfood.SetAccessToken("");
    SujarRetorno();
    std::string json;
    int32_t status = 0;
    EXPECT_EQ(MensagemDe([&] { FIfood.SendJson("GET", "/x", "", json, status); }),
              "Sem token valido. Execute SolicitarCodigoUsuario, informe AuthorizationCode e chame "
              "AutorizarComCodigo.");
    EXPECT_EQ(FServidor.Quantidade(), 0u);
    EXPECT_EQ(FIfood.Retorno().Codigo, 999);  // no request made: the previous outcome stays
}

TEST(HttpFormulario, UrlEncode) {
    struct {
        // Encoding works byte by byte: letters, digits and the four marks ~ - . _ pass through, a
        // space becomes a plus, and the rest become % with two capital hexadecimal digits. A
        // two-byte accented letter therefore yields two groups, %C3%A9.
        const char* Entrada;
        const char* Saida;
    } casos[] = {
        {"a b&c", "a+b%26c"},
        {"/", "%2F"},
        {"\xC3\xA9", "%C3%A9"},
        {"~-._", "~-._"},
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"=+%?#\n", "%3D%2B%25%3F%23%0A"},
    };
    for (const auto& caso : casos) EXPECT_EQ(TVeltoIfoodTeste::UrlEncode(caso.Entrada), caso.Saida) << caso.Entrada;
}

// Fields keep the order given, and an empty value still writes its name and the equals sign, so
// "a" with no value becomes "a=". An empty list gives an empty text.
TEST(HttpFormulario, MontarFormulario) {
    EXPECT_EQ(TVeltoIfoodTeste::MontarFormulario({{"grantType", "refresh_token"}, {"clientId", "a b"}}),
              "grantType=refresh_token&clientId=a+b");
    EXPECT_EQ(TVeltoIfoodTeste::MontarFormulario({{"a", ""}, {"b", "1"}, {"c", ""}}), "a=&b=1&c=");
    EXPECT_EQ(TVeltoIfoodTeste::MontarFormulario({}), "");
}

}  // namespace
