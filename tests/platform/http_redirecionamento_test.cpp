// The HTTP transport never follows a redirect: the caller gets the 3xx itself, and the server the
// redirect points to receives nothing, so headers such as the bearer token go nowhere else.
#include <gtest/gtest.h>

#include <string>

#include "common/ServidorHttpTeste.h"
#include "platform/HttpCliente.h"

TEST(HttpRedirecionamento, TresXxVoltaAoChamadorEODestinoNaoRecebeNada) {
    TServidorHttpTeste destino;
    for (int status : {301, 302, 303, 307, 308}) {
        for (const char* metodo : {"GET", "POST", "PATCH"}) {
            SCOPED_TRACE(std::to_string(status) + " " + metodo);
            TServidorHttpTeste origem;
            const std::string local = destino.Url() + "/capturado";
            origem.Enfileirar({.Status = status, .Corpo = "{}", .Cabecalhos = {{"Location", local}}});
            THttpCliente cliente(10000, "teste");
            cliente.DefinirCabecalho("Authorization", "Bearer token-que-nao-segue");
            const std::string corpo = "[]";
            TRespostaHttp resposta =
                cliente.Executar(metodo, origem.Url() + "/item", std::string(metodo) == "GET" ? nullptr : &corpo);
            EXPECT_EQ(resposta.Status, status);
            EXPECT_EQ(resposta.Cabecalho("Location"), local);
            EXPECT_EQ(origem.Quantidade(), 1u);
            EXPECT_EQ(destino.Quantidade(), 0u);
        }
    }
}
