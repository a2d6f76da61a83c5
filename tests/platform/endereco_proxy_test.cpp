// The Proxy setting's address: what is read from it, what is refused, and that neither the
// reading nor its refusal ever shows the password.
#include <gtest/gtest.h>

#include <string>

#include "platform/EnderecoProxy.h"

TEST(EnderecoProxy, LidoComOuSemEsquemaCredenciaisEPorta) {
    const struct {
        const char* Texto;
        const char* Host;
        int Porta;
        const char* Usuario;
        const char* Senha;
    } casos[] = {
        {"http://proxy.loja.local:3128", "proxy.loja.local", 3128, "", ""},
        {"proxy.loja.local:3128", "proxy.loja.local", 3128, "", ""},
        {"HTTP://10.0.0.5:8080/", "10.0.0.5", 8080, "", ""},
        {"http://proxy.loja.local", "proxy.loja.local", 80, "", ""},
        {"http://[::1]:3128", "[::1]", 3128, "", ""},
        {"http://loja:segredo@proxy:3128", "proxy", 3128, "loja", "segredo"},
        {"loja@proxy:3128", "proxy", 3128, "loja", ""},
        // '@', ':' and '%' of a password go percent-encoded; the last '@' ends the credentials.
        {"http://DOM%5Cloja:s%40n%3Aha%25@proxy:3128", "proxy", 3128, "DOM\\loja", "s@n:ha%"},
        {"http://loja:a@b@proxy:3128", "proxy", 3128, "loja", "a@b"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Texto);
        std::string motivo;
        const auto endereco = LerEnderecoProxy(caso.Texto, &motivo);
        ASSERT_TRUE(endereco) << motivo;
        EXPECT_EQ(endereco->Host, caso.Host);
        EXPECT_EQ(endereco->Porta, caso.Porta);
        EXPECT_EQ(endereco->Usuario, caso.Usuario);
        EXPECT_EQ(endereco->Senha, caso.Senha);
        EXPECT_EQ(endereco->HostPorta(), std::string(caso.Host) + ":" + std::to_string(caso.Porta));
    }
}

TEST(EnderecoProxy, RecusadoComMotivoQueNaoCitaOTexto) {
    const struct {
        const char* Texto;
        const char* Motivo;
    } casos[] = {
        {"", "vazio"},
        {"https://loja:segredo@proxy:3128", "so proxy http:// e aceito"},
        {"socks5://loja:segredo@proxy:1080", "so proxy http:// e aceito"},
        {"http://loja:segredo@proxy:3128/caminho", "o endereco do proxy nao tem caminho"},
        {"http://loja:segredo@proxy:3128?x=1", "o endereco do proxy nao tem caminho"},
        {"http://loja:segredo@proxy:0", "porta invalida"},
        {"http://loja:segredo@proxy:65536", "porta invalida"},
        {"http://loja:segredo@proxy:", "porta invalida"},
        {"http://loja:segredo@proxy:31a", "porta invalida"},
        {"http://loja:segredo@:3128", "host invalido"},
        {"http://loja:segredo@pro xy:3128", "contem espacos ou caracteres de controle"},
        {"http://loja:seg\x01redo@proxy:3128", "contem espacos ou caracteres de controle"},
        {"http://loja:segredo@[::1:3128", "host IPv6 sem ']'"},
        {"http://loja:segredo@pro/xy:3128", "o endereco do proxy nao tem caminho"},
        {"http://loja:segr%GGedo@proxy:3128", "usuario ou senha com '%' invalido"},
        {"http://loja:segredo%4@proxy:3128", "usuario ou senha com '%' invalido"},
        {"http://:segredo@proxy:3128", "senha sem usuario"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Texto);
        std::string motivo;
        EXPECT_FALSE(LerEnderecoProxy(caso.Texto, &motivo));
        EXPECT_EQ(motivo, caso.Motivo);
        EXPECT_EQ(motivo.find("segredo"), std::string::npos);
    }
}
