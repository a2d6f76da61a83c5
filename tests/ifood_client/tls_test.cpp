// The client over real TLS on loopback: without its CA the request and the token request fail as
// transport errors before the server sees anything (no bearer token, no client secret), and with
// CertificadosCA set they go through.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/CertificadosTeste.h"
#include "common/ServidorHttpTeste.h"
#include "common/VeltoIfoodTeste.h"
#include "platform/HttpCliente.h"

namespace {

class ClienteTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FCertificados = std::make_unique<TCertificadosTeste>(); }
    static void TearDownTestSuite() { FCertificados.reset(); }
    static std::unique_ptr<TCertificadosTeste> FCertificados;

    TServidorHttpTeste FServidor{FCertificados->Loopback()};
    TVeltoIfoodTeste FIfood;

    void SetUp() override {
        FIfood.SetBaseURL(FServidor.Url());
        FIfood.SetClientID("cliente-tls");
        FIfood.SetClientSecret("segredo-tls");
        FIfood.SetRefreshToken("refresh-tls");
        FServidor.Rota("/authentication/v1.0/oauth/token", [](const TRequisicaoGravada&) {
            return TRespostaRoteiro{.Corpo = R"({"accessToken":"acesso-tls","expiresIn":21600})"};
        });
        FServidor.Rota("/merchant/v1.0/merchants",
                       [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Corpo = R"([{"id":"m1"}])"}; });
    }
};
std::unique_ptr<TCertificadosTeste> ClienteTls::FCertificados;

}  // namespace

TEST_F(ClienteTls, SemACaNadaChegaAoServidor) {
    std::string json;
    int32_t status = 7;
    // No access token yet: the renewal comes first, and it is the one refused.
    EXPECT_THROW(FIfood.SendJson("GET", "/merchant/v1.0/merchants", "", json, status), EHttpClientError);
    // With an access token, the authenticated request itself.
    FIfood.SetAccessToken("acesso-guardado");
    FIfood.SetTokenExpiration(IncSegundos(Agora(), 3600));
    EXPECT_THROW(FIfood.SendJson("GET", "/merchant/v1.0/merchants", "", json, status), EHttpClientError);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(json, "");
    EXPECT_EQ(FIfood.Retorno().Codigo, 0);
    EXPECT_EQ(FServidor.Quantidade(), 0u);
}

TEST_F(ClienteTls, ComCertificadosCAOTokenEARequisicaoPassam) {
    FIfood.SetCertificadosCA(FCertificados->CA());
    std::string json;
    int32_t status = 0;
    EXPECT_TRUE(FIfood.SendJson("GET", "/merchant/v1.0/merchants", "", json, status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(json, R"([{"id":"m1"}])");
    auto requisicoes = FServidor.Requisicoes();
    ASSERT_EQ(requisicoes.size(), 2u);
    EXPECT_EQ(requisicoes[0].Caminho, "/authentication/v1.0/oauth/token");
    EXPECT_NE(requisicoes[0].Corpo.find("clientSecret=segredo-tls"), std::string::npos);
    EXPECT_EQ(requisicoes[1].Cabecalho("Authorization"), "Bearer acesso-tls");
}
