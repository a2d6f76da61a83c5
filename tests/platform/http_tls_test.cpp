// The HTTP transport against a real TLS server on loopback, with certificates made for the test:
// peer and host verification are on (an unknown CA or another host name is a transport error, and
// the server never sees the request), and a CA file given to the client is trusted.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "common/CertificadosTeste.h"
#include "common/ServidorHttpTeste.h"
#include "platform/HttpCliente.h"

namespace {

constexpr const char* Token = "Bearer token-secreto-tls";

class HttpTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FCertificados = std::make_unique<TCertificadosTeste>(); }
    static void TearDownTestSuite() { FCertificados.reset(); }
    static std::unique_ptr<TCertificadosTeste> FCertificados;
};
std::unique_ptr<TCertificadosTeste> HttpTls::FCertificados;

}  // namespace

TEST_F(HttpTls, SoServidorComCertificadoDeConfiancaEParaOHostRecebeARequisicao) {
    struct {
        const char* Caso;
        TCertificadoServidor Certificado;
        std::string CA;  // empty: the system's only
        std::string Host;
        bool Chega;
    } casos[] = {
        {"CA desconhecida do sistema", FCertificados->Loopback(), "", "127.0.0.1", false},
        {"CA do teste informada", FCertificados->Loopback(), FCertificados->CA(), "127.0.0.1", true},
        {"CA do teste, host por nome", FCertificados->Loopback(), FCertificados->CA(), "localhost", true},
        {"outra CA informada", FCertificados->Loopback(), FCertificados->OutraCA(), "127.0.0.1", false},
        {"certificado de outro host", FCertificados->OutroNome(), FCertificados->CA(), "127.0.0.1", false},
        {"arquivo de CA inexistente", FCertificados->Loopback(), FCertificados->Pasta() + "/nao-existe.pem",
         "127.0.0.1", false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Caso);
        TServidorHttpTeste servidor(caso.Certificado);
        servidor.Enfileirar({.Status = 200, .Corpo = R"({"ok":true})"});
        THttpCliente cliente(10000, "teste");
        cliente.DefinirCabecalho("Authorization", Token);
        if (!caso.CA.empty()) cliente.DefinirCertificadosCA(caso.CA);
        const std::string corpo = R"({"a":1})";
        const std::string url = "https://" + caso.Host + ":" + std::to_string(servidor.Porta()) + "/item";
        std::optional<TRespostaHttp> resposta;
        std::string erro;
        try {
            resposta = cliente.Executar("POST", url, &corpo);
        } catch (const EHttpClientError& e) {
            erro = e.what();
            EXPECT_NE(e.Codigo(), 0);
            EXPECT_FALSE(e.TempoEsgotado());
        }
        if (caso.Chega) {
            ASSERT_TRUE(resposta) << erro;
            EXPECT_EQ(resposta->Status, 200);
            EXPECT_EQ(resposta->Corpo, R"({"ok":true})");
            ASSERT_EQ(servidor.Quantidade(), 1u);
            EXPECT_EQ(servidor.Ultima().Cabecalho("Authorization"), Token);
            EXPECT_EQ(servidor.Ultima().Corpo, corpo);
        } else {
            EXPECT_FALSE(resposta) << "status " << resposta->Status;
            EXPECT_EQ(servidor.Quantidade(), 0u);
            EXPECT_NE(erro.find(url), std::string::npos) << erro;
            EXPECT_EQ(erro.find("token-secreto"), std::string::npos) << erro;
        }
    }
}

TEST_F(HttpTls, ACaValePorClienteENaoFicaParaOsOutros) {
    TServidorHttpTeste servidor(FCertificados->Loopback());
    servidor.Enfileirar({.Status = 204});
    THttpCliente comCA(10000, "teste");
    comCA.DefinirCertificadosCA(FCertificados->CA());
    EXPECT_EQ(comCA.Executar("GET", servidor.Url() + "/a", nullptr).Status, 204);
    // A client made afterwards trusts the system's store only again.
    THttpCliente semCA(10000, "teste");
    EXPECT_THROW(semCA.Executar("GET", servidor.Url() + "/b", nullptr), EHttpClientError);
    // An empty path is "none" again.
    comCA.DefinirCertificadosCA("");
    EXPECT_THROW(comCA.Executar("GET", servidor.Url() + "/c", nullptr), EHttpClientError);
    EXPECT_EQ(servidor.Quantidade(), 1u);
    EXPECT_TRUE(THttpCliente::AceitaCertificadosCA());
}
