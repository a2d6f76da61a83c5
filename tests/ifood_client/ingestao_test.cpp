// Item ingestion (POST whole records, PATCH partial updates) as the catalogue worker uses it.
#include <gtest/gtest.h>

#include <string>

#include "base/Erros.h"
#include "common/ServidorHttpTeste.h"
#include "common/VeltoIfoodTeste.h"
#include "platform/HttpCliente.h"

namespace {

// Gives a test its own loopback server and a client already holding app credentials, a merchant id
// and both tokens, so a call can go straight to the ingestion endpoint without an authorisation
// step.
class Ingestao : public ::testing::Test {
protected:
    TServidorHttpTeste FServidor;
    TVeltoIfood FIfood;

    void SetUp() override {
        FIfood.SetBaseURL(FServidor.Url());
        FIfood.SetClientID("app");
        FIfood.SetClientSecret("s");
        FIfood.SetMerchantID("m-1");
        FIfood.SetAccessToken("tok");
        FIfood.SetRefreshToken("ref");
        // An hour of validity keeps the client from renewing the token first, so the only request
        // recorded is the ingestion itself. The renewal tests below override this with 100
        // seconds.
        FIfood.SetTokenExpiration(IncSegundos(Agora(), 3600));
    }
};

TEST_F(Ingestao, CaminhoMetodoECorpo) {
    const std::string itens = R"([{"barcode":"7891","prices":{"price":12.5},"active":true}])";
    struct {
        int Operacao;  // 0 POST reset=false, 1 POST reset=true, 2 PATCH
        const char* Metodo;
        const char* Alvo;
    } casos[] = {{0, "POST", "/item/v1.0/ingestion/m-1?reset=false"},
                 {1, "POST", "/item/v1.0/ingestion/m-1?reset=true"},
                 {2, "PATCH", "/item/v1.0/ingestion/m-1"}};
    for (const auto& caso : casos) {
        // Forgetting the previous case's requests is what lets the count below be exactly 1 in
        // each round.
        FServidor.LimparRequisicoes();
        FServidor.Enfileirar({.Status = 202, .Corpo = R"({"ok":true})"});
        TVeltoIfoodRetorno r =
            caso.Operacao == 2 ? FIfood.PatchItemsJSON(itens) : FIfood.IngestItemsJSON(itens, caso.Operacao == 1);
        EXPECT_EQ(r.Codigo, 202);
        EXPECT_EQ(r.Json, R"({"ok":true})");
        // On success Mensagem carries the same raw body as Json, while the fields not concerned
        // with ingestion keep their neutral values.
        EXPECT_EQ(r.Mensagem, r.Json);
        EXPECT_EQ(r.RetryAfterSeconds, 0);
        EXPECT_EQ(r.StatusLojaTitle, "");
        EXPECT_FALSE(r.StatusLojaAberta);
        ASSERT_EQ(FServidor.Quantidade(), 1u);
        TRequisicaoGravada req = FServidor.Ultima();
        EXPECT_EQ(req.Metodo, caso.Metodo);
        EXPECT_EQ(req.Alvo, caso.Alvo);
        // The item list must reach the server byte for byte, in the POST cases as in the PATCH
        // one.
        EXPECT_EQ(req.Corpo, itens);
        EXPECT_EQ(req.Cabecalho("Authorization"), "Bearer tok");
        EXPECT_EQ(req.Cabecalho("Content-Type"), "application/json");
    }
}

// Ingestion hands HTTP errors back in the result record instead of raising, so the caller decides
// on a retry from Codigo and RetryAfterSeconds.
TEST_F(Ingestao, StatusDeErroVoltaSemExcecao) {
    struct {
        int Status;
        const char* RetryAfter;
        int32_t Segundos;
    } casos[] = {{429, "60", 60}, {401, "", 0}, {400, "", 0}, {404, "", 0}, {500, "", 0}};
    for (const auto& caso : casos) {
        FServidor.LimparRequisicoes();
        TRespostaRoteiro resposta{.Status = caso.Status, .Corpo = R"({"message":"x"})"};
        // The header is added only when the case has a text for it, so the four cases with "" also
        // cover an answer without Retry-After, which must read as 0 seconds.
        if (*caso.RetryAfter) resposta.Cabecalhos.emplace_back("Retry-After", caso.RetryAfter);
        FServidor.Enfileirar(resposta);
        TVeltoIfoodRetorno r;
        EXPECT_NO_THROW(r = FIfood.PatchItemsJSON("[]"));
        EXPECT_EQ(r.Codigo, caso.Status);
        EXPECT_EQ(r.Json, R"({"message":"x"})");
        EXPECT_EQ(r.RetryAfterSeconds, caso.Segundos);
        // A 401 is handed back: no token request follows by itself.
        EXPECT_EQ(FServidor.Quantidade(), 1u);
    }
}

TEST_F(Ingestao, RenovaAntesQuandoPertoDeExpirar) {
    FIfood.SetTokenExpiration(IncSegundos(Agora(), 100));
    // The token path has its own route, so the renewal does not use up the answer queued below for
    // the ingestion.
    FServidor.Rota("/authentication/v1.0/oauth/token", [](const TRequisicaoGravada&) {
        return TRespostaRoteiro{.Corpo = R"({"accessToken":"novo","expiresIn":21600})"};
    });
    FServidor.Enfileirar({.Status = 200, .Corpo = "{}"});
    EXPECT_EQ(FIfood.IngestItemsJSON("[]", false).Codigo, 200);
    std::vector<TRequisicaoGravada> r = FServidor.Requisicoes();
    ASSERT_EQ(r.size(), 2u);
    // The renewal comes first and uses the stored refresh token; the ingestion that follows must
    // already carry the new access token.
    EXPECT_EQ(r[0].Corpo, "grantType=refresh_token&clientId=app&clientSecret=s&refreshToken=ref");
    EXPECT_EQ(r[1].Cabecalho("Authorization"), "Bearer novo");
    // The token answer brings no refreshToken, so the client has to keep the old one or it could
    // not renew again.
    EXPECT_EQ(FIfood.RefreshToken(), "ref");
}

TEST_F(Ingestao, RenovacaoRecusadaImpedeOEnvio) {
    FIfood.SetTokenExpiration(IncSegundos(Agora(), 100));
    FServidor.Rota("/authentication/v1.0/oauth/token", [](const TRequisicaoGravada&) {
        return TRespostaRoteiro{.Status = 400, .Corpo = R"({"error":"invalid_grant"})"};
    });
    try {
        FIfood.IngestItemsJSON("[]", false);
        FAIL() << "esperava a falha da renovacao";
    } catch (const Exception& e) {
        // The message gives only the size of the refused answer, not its text:
        // {"error":"invalid_grant"} is 25 bytes long.
        EXPECT_EQ(e.Message(), "Atualizar token falhou. HTTP 400 (resposta de 25 bytes, nao mostrada)");
    }
    // A single recorded request, the one for the token, shows that the items were not sent after
    // the refusal.
    ASSERT_EQ(FServidor.Quantidade(), 1u);
    EXPECT_EQ(FServidor.Ultima().Caminho, "/authentication/v1.0/oauth/token");
    EXPECT_EQ(FIfood.Retorno().Codigo, 400);
}

TEST_F(Ingestao, SemRespostaLevantaErroDoClienteHttp) {
    std::string fechado;
    {
        // The temporary server exists just to obtain an address; once the block ends and it is
        // destroyed, nothing should answer there.
        TServidorHttpTeste temporario;
        fechado = temporario.Url();
    }
    FIfood.SetBaseURL(fechado);
    EXPECT_THROW(FIfood.PatchItemsJSON("[]"), EHttpClientError);
    // With no HTTP answer there is no status to report, so the code is 0 and the failure travels
    // as EHttpClientError.
    EXPECT_EQ(FIfood.Retorno().Codigo, 0);
}

}  // namespace
