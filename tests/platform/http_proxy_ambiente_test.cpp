// Without the Proxy setting, libcurl's usual environment variables choose the proxy (a systemd
// drop-in's Environment= lines, say); with it, the setting alone decides, no_proxy included. A
// loopback host goes through neither.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ProxyHttpTeste.h"
#include "common/ServidorHttpTeste.h"
#include "platform/HttpCliente.h"

namespace {

// Sets (or, with nullopt, removes) environment variables for its lifetime, then puts them back.
class TAmbienteTemporario {
public:
    void Definir(const char* ANome, std::optional<std::string> AValor) {
        if (const char* antes = ::getenv(ANome)) {
            FAntes.emplace_back(ANome, std::string(antes));
        } else {
            FAntes.emplace_back(ANome, std::nullopt);
        }
        if (AValor)
            ::setenv(ANome, AValor->c_str(), 1);
        else
            ::unsetenv(ANome);
    }
    ~TAmbienteTemporario() {
        for (auto it = FAntes.rbegin(); it != FAntes.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FAntes;
};

}  // namespace

TEST(HttpProxyAmbiente, VariaveisValemSoSemAConfiguracao) {
    const struct {
        const char* Caso;
        bool PeloAmbiente;  // http_proxy names the environment's proxy
        const char* NoProxy;
        bool PelaConfiguracao;  // the setting names the other proxy
        int Esperado;           // 0: straight to the server; 1: the environment's; 2: the setting's
    } casos[] = {
        {"nenhum proxy", false, nullptr, false, 0},
        {"http_proxy do ambiente", true, nullptr, false, 1},
        {"no_proxy do ambiente desvia do http_proxy", true, "ifood.localhost", false, 0},
        {"configuracao no lugar do ambiente", true, nullptr, true, 2},
        {"configuracao vale mesmo com no_proxy", true, "ifood.localhost", true, 2},
        // A loopback host goes straight, whatever the environment says.
        {"loopback nunca pelo http_proxy", true, nullptr, false, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Caso);
        TServidorHttpTeste servidor;
        servidor.Enfileirar({.Status = 200, .Corpo = "{}"});
        TProxyHttpTeste doAmbiente, daConfiguracao;
        TAmbienteTemporario ambiente;
        const std::optional<std::string> nenhum;
        for (const char* nome : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            ambiente.Definir(nome, nenhum);
        if (caso.PeloAmbiente) ambiente.Definir("http_proxy", "http://" + doAmbiente.HostPorta());
        if (caso.NoProxy) ambiente.Definir("no_proxy", std::string(caso.NoProxy));
        THttpCliente cliente(10000, "teste");
        if (caso.PelaConfiguracao) cliente.DefinirProxy("http://" + daConfiguracao.HostPorta());

        const bool loopback = std::string(caso.Caso).starts_with("loopback");
        const std::string url = (loopback ? servidor.Url() : TProxyHttpTeste::UrlPeloProxy(servidor)) + "/x";
        EXPECT_EQ(cliente.Executar("GET", url, nullptr).Status, 200);
        EXPECT_EQ(servidor.Quantidade(), 1u);
        EXPECT_EQ(doAmbiente.Requisicoes().size(), caso.Esperado == 1 ? 1u : 0u);
        EXPECT_EQ(daConfiguracao.Requisicoes().size(), caso.Esperado == 2 ? 1u : 0u);
    }
}
