// The HTTP transport through the Proxy setting, against a loopback proxy that passes requests on
// to a loopback server: every request goes through the proxy named, but to a loopback host, the
// proxy's credentials go to the proxy alone, and a 407 is the proxy's refusal, never an answer of
// the server's, with a message that names the proxy's host and never its password.
#include <gtest/gtest.h>

#include <string>

#include "common/ProxyHttpTeste.h"
#include "common/ServidorHttpTeste.h"
#include "platform/HttpCliente.h"

namespace {

constexpr const char* Senha = "s3nha-do-proxy";

std::string Proxy(const TProxyHttpTeste& AProxy, const std::string& ACredenciais) {
    return "http://" + ACredenciais + (ACredenciais.empty() ? "" : "@") + AProxy.HostPorta();
}

}  // namespace

TEST(HttpProxy, RequisicaoPassaPeloProxyEAsCredenciaisSoChegamAEle) {
    const struct {
        const char* Caso;
        std::string Usuario, SenhaExigida;  // what the proxy asks for; empty: nothing
        std::string Credenciais;            // in the setting
    } casos[] = {
        {"proxy aberto, sem credenciais", "", "", ""},
        {"proxy com senha, credenciais certas", "loja", Senha, std::string("loja:") + Senha},
        {"usuario e senha com caracteres codificados", "DOM\\loja", "s@nha:1%", "DOM%5Cloja:s%40nha%3A1%25"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Caso);
        TServidorHttpTeste servidor;
        servidor.Enfileirar({.Status = 201, .Corpo = R"({"ok":true})", .Cabecalhos = {{"X-Origem", "sim"}}});
        TProxyHttpTeste proxy;
        if (!caso.Usuario.empty()) proxy.ExigirCredenciais(caso.Usuario, caso.SenhaExigida);
        THttpCliente cliente(10000, "teste");
        cliente.DefinirCabecalho("Authorization", "Bearer token-do-ifood");
        cliente.DefinirProxy(Proxy(proxy, caso.Credenciais));
        const std::string corpo = R"([{"a":1}])";
        const std::string url = TProxyHttpTeste::UrlPeloProxy(servidor) + "/item/v1.0/ingestion/m1?reset=false";
        const TRespostaHttp resposta = cliente.Executar("PATCH", url, &corpo);

        EXPECT_EQ(resposta.Status, 201);
        EXPECT_EQ(resposta.Corpo, R"({"ok":true})");
        EXPECT_EQ(resposta.Cabecalho("X-Origem"), "sim");
        const auto noProxy = proxy.Requisicoes();
        ASSERT_FALSE(noProxy.empty());
        // The proxy is told where the request goes.
        EXPECT_EQ(TProxyHttpTeste::Destino(noProxy.back()), url);
        EXPECT_EQ(noProxy.back().Metodo, "PATCH");
        EXPECT_EQ(noProxy.back().Corpo, corpo);
        ASSERT_EQ(servidor.Quantidade(), 1u);
        const TRequisicaoGravada naOrigem = servidor.Ultima();
        EXPECT_EQ(naOrigem.Alvo, "/item/v1.0/ingestion/m1?reset=false");
        EXPECT_EQ(naOrigem.Corpo, corpo);
        EXPECT_EQ(naOrigem.Cabecalho("Authorization"), "Bearer token-do-ifood");
        EXPECT_FALSE(naOrigem.TemCabecalho("Proxy-Authorization"));
    }
}

TEST(HttpProxy, Resposta407EDoProxyENaoChegaAoServidor) {
    const struct {
        const char* Caso;
        std::string Credenciais;
    } casos[] = {
        {"nenhuma credencial no endereco", ""},
        {"senha errada", "loja:senha-errada"},
        {"usuario errado", std::string("outra:") + Senha},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Caso);
        TServidorHttpTeste servidor;
        servidor.Enfileirar({.Status = 200, .Corpo = "{}"});
        TProxyHttpTeste proxy;
        proxy.ExigirCredenciais("loja", Senha);
        THttpCliente cliente(10000, "teste");
        cliente.DefinirProxy(Proxy(proxy, caso.Credenciais));
        const std::string corpo = "[]";
        const std::string url = TProxyHttpTeste::UrlPeloProxy(servidor) + "/item";
        try {
            cliente.Executar("POST", url, &corpo);
            ADD_FAILURE() << "no error";
        } catch (const EHttpProxyAutenticacao& e) {
            EXPECT_EQ(e.Codigo(), 407);
            EXPECT_FALSE(e.TempoEsgotado());
            EXPECT_STREQ(e.ClassName(), "EHttpProxyAutenticacao");
            EXPECT_EQ(e.Message(), "O proxy " + proxy.HostPorta() +
                                       " exige autenticacao (HTTP 407): a requisicao POST " + url +
                                       " nao chegou ao servidor. Confira o usuario e a senha do proxy.");
            EXPECT_EQ(e.Message().find("senha-errada"), std::string::npos);
            EXPECT_EQ(e.Message().find(Senha), std::string::npos);
        }
        EXPECT_FALSE(proxy.Requisicoes().empty());
        EXPECT_EQ(servidor.Quantidade(), 0u);
    }
}

TEST(HttpProxy, EnderecoIlegivelRecusadoSemCitarASenhaEVazioVoltaAoDoSistema) {
    THttpCliente cliente(10000, "teste");
    for (const char* invalido : {"socks5://loja:segredo@127.0.0.1:1080", "http://loja:segredo@127.0.0.1:0"}) {
        try {
            cliente.DefinirProxy(invalido);
            ADD_FAILURE() << invalido;
        } catch (const EHttpClientError& e) {
            EXPECT_EQ(e.Message().find("segredo"), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().rfind("Endereco de proxy invalido: ", 0), 0u) << e.Message();
        }
    }
    // A proxy set, then taken away: the next request goes straight to the server again.
    TServidorHttpTeste servidor;
    servidor.Enfileirar({.Status = 204});
    TProxyHttpTeste proxy;
    cliente.DefinirProxy(Proxy(proxy, ""));
    cliente.DefinirProxy("");
    EXPECT_EQ(cliente.Executar("GET", servidor.Url() + "/direto", nullptr).Status, 204);
    EXPECT_TRUE(proxy.Requisicoes().empty());
    EXPECT_EQ(servidor.Ultima().Alvo, "/direto");
}

// A loopback host never goes through a proxy, named or not: the plain http meant to stay on the
// machine (the simulator's, the tests') would otherwise hand the secret and the tokens to whoever
// runs the proxy.
TEST(HttpProxy, LoopbackNuncaPassaPeloProxy) {
    TServidorHttpTeste servidor;
    TProxyHttpTeste proxy;
    THttpCliente cliente(10000, "teste");
    cliente.DefinirProxy("http://loja:" + std::string(Senha) + "@" + proxy.HostPorta());
    const std::string porta = std::to_string(servidor.Porta());
    for (const std::string& url :
         {servidor.Url() + "/a", "http://localhost:" + porta + "/b", "http://127.0.0.1:" + porta + "/c?x=1"}) {
        SCOPED_TRACE(url);
        servidor.Enfileirar({.Status = 200, .Corpo = "{}"});
        const std::string corpo = "client_secret=s";
        EXPECT_EQ(cliente.Executar("POST", url, &corpo).Status, 200);
        EXPECT_EQ(servidor.Ultima().Corpo, corpo);
        EXPECT_FALSE(servidor.Ultima().TemCabecalho("Proxy-Authorization"));
    }
    EXPECT_TRUE(proxy.Requisicoes().empty());
    // The same client still takes another host through the proxy.
    servidor.Enfileirar({.Status = 204});
    EXPECT_EQ(cliente.Executar("GET", TProxyHttpTeste::UrlPeloProxy(servidor) + "/d", nullptr).Status, 204);
    EXPECT_EQ(proxy.Requisicoes().size(), 1u);
}
