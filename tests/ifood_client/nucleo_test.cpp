// The client's life cycle, properties, result record, checks and JSON helpers.
#include <gtest/gtest.h>

#include <string>

#include "base/Erros.h"
#include "common/CapturaErro.h"
#include "common/VeltoIfoodTeste.h"

namespace {

// Fixes what a client holds before anything is configured. Callers that set only part of the
// properties depend on these defaults.
TEST(VeltoIfoodNucleo, ValoresIniciais) {
    TVeltoIfood ifood;
    EXPECT_EQ(ifood.TimeoutMS(), 30000);
    EXPECT_TRUE(ifood.AutoOpenBrowser());
    EXPECT_EQ(ifood.AuthFlow(), iafDistributed);
    EXPECT_EQ(ifood.Platform(), ipDelivery);
    EXPECT_EQ(ifood.Empresa(), "VELTO SYSTEM");
    EXPECT_EQ(ifood.Version(), "2026.06-iFood-API-Atual");
    const TVeltoIfoodRetorno& r = ifood.Retorno();
    EXPECT_EQ(r.Codigo, 0);
    EXPECT_EQ(r.RetryAfterSeconds, 0);
    EXPECT_TRUE(r.Mensagem.empty() && r.Json.empty() && r.StatusLojaTitle.empty());
    EXPECT_FALSE(r.StatusLojaAberta);
    // Taking the addresses works because these accessors return references to stored texts;
    // changing one to return by value would stop this list from compiling.
    for (const std::string* texto :
         {&ifood.ClientID(), &ifood.ClientSecret(), &ifood.AuthorizationCode(), &ifood.AuthorizationCodeVerifier(),
          &ifood.AccessToken(), &ifood.RefreshToken(), &ifood.MerchantID(), &ifood.UserCode(), &ifood.CompleteURL(),
          &ifood.ClientUserName(), &ifood.ClientPassWord(), &ifood.BaseURL()})
        EXPECT_TRUE(texto->empty());
    // Zero is the expiration of a client that has not received a token yet.
    EXPECT_EQ(ifood.TokenExpiration(), 0);
    EXPECT_FALSE(ifood.AceitaPedidoAuto() || ifood.AdcComoProd() || ifood.ImprimeViaEntregadorAuto());
    EXPECT_TRUE(ifood.RetornoPooling.empty() && ifood.Pagamento.empty() && ifood.ListaProdutos.empty() &&
                ifood.ListaAdicionais.empty() && ifood.Produtos.empty() && ifood.Catalogos.empty());
    // A client declared on its own, outside TComponent::Criar, has no owner to destroy it.
    EXPECT_EQ(ifood.Owner(), nullptr);
}

// Both names reach one stored value, so writing through either must be visible through the other.
TEST(VeltoIfoodNucleo, TokenEOutroNomeDeAccessToken) {
    TVeltoIfood ifood;
    ifood.SetToken("abc");
    EXPECT_EQ(ifood.AccessToken(), "abc");
    ifood.SetAccessToken("xyz");
    EXPECT_EQ(ifood.Token(), "xyz");
}

TEST(VeltoIfoodNucleo, DefinirRetornoPreservaOsDemaisCampos) {
    TVeltoIfoodTeste ifood;
    TVeltoIfoodRetorno anterior;
    // The three fields that DefinirRetorno does not receive get values other than their defaults,
    // otherwise a reset would go unnoticed.
    anterior.RetryAfterSeconds = 30;
    anterior.StatusLojaTitle = "t";
    anterior.StatusLojaAberta = true;
    ifood.SetRetorno(anterior);
    // The second argument goes to both Mensagem and Json; only these two and the code change.
    ifood.DefinirRetorno(404, "nao achei");
    EXPECT_EQ(ifood.Retorno().Codigo, 404);
    EXPECT_EQ(ifood.Retorno().Mensagem, "nao achei");
    EXPECT_EQ(ifood.Retorno().Json, "nao achei");
    EXPECT_EQ(ifood.Retorno().RetryAfterSeconds, 30);
    EXPECT_EQ(ifood.Retorno().StatusLojaTitle, "t");
    EXPECT_TRUE(ifood.Retorno().StatusLojaAberta);
}

TEST(VeltoIfoodNucleo, ValidarHttpAceitaSo2xx) {
    // The accepted range is 200 to 299 with both ends included; 199 and 300 below are the nearest
    // values outside it.
    for (int status : {200, 204, 299})
        EXPECT_EQ(MensagemDe([&] { TVeltoIfoodTeste::ValidarHttp("X", status, ""); }), "");
    EXPECT_EQ(MensagemDe([] { TVeltoIfoodTeste::ValidarHttp("Listar merchants", 401, "{}"); }),
              "Listar merchants falhou. HTTP 401: {}");
    EXPECT_EQ(MensagemDe([] { TVeltoIfoodTeste::ValidarHttp("Op", 199, "a"); }), "Op falhou. HTTP 199: a");
    EXPECT_EQ(MensagemDe([] { TVeltoIfoodTeste::ValidarHttp("Op", 300, ""); }), "Op falhou. HTTP 300: ");
    // Status 0, which means that no HTTP answer came, is refused like any other. With an empty
    // body the message keeps its final space.
    EXPECT_EQ(MensagemDe([] { TVeltoIfoodTeste::ValidarHttp("Op", 0, ""); }), "Op falhou. HTTP 0: ");
}

TEST(VeltoIfoodNucleo, ValidarCredenciais) {
    const std::string semId = "ClientID vazio. Informe o ClientID do app iFood.";
    const std::string semSecret = "ClientSecret vazio. Informe o ClientSecret do app iFood.";
    struct {
        std::string Id, Secret;
        // When false, an empty secret is accepted; the id is required in both cases. Texts made
        // only of blanks, tabs or line breaks count as empty.
        bool ExigirSecret;
        std::string Mensagem;
    } casos[] = {
        {"   ", "s", false, semId}, {"\t\r\n", "s", true, semId}, {"", "", true, semId},  // the id is checked first
        {"app", "", false, ""},     {"app", "", true, semSecret}, {"app", "  ", true, semSecret},
        {"app", "s", true, ""},
    };
    for (const auto& caso : casos) {
        TVeltoIfoodTeste ifood;
        ifood.SetClientID(caso.Id);
        ifood.SetClientSecret(caso.Secret);
        EXPECT_EQ(MensagemDe([&] { ifood.ValidarCredenciais(caso.ExigirSecret); }), caso.Mensagem)
            << "id='" << caso.Id << "' secret='" << caso.Secret << "' exigir=" << caso.ExigirSecret;
    }
}

// One document shared by the member-reading tests. It has a value of each JSON type, a repeated
// name, numbers written as text, and decimals that fall on or near a rounding tie.
const char* const DocumentoMembros =
    R"({"s":"a\"b","n":7,"d":12.50,"t":true,"f":false,"z":null,"o":{"x":1},"a":[1],)"
    R"("dup":"1","dup":"2","vs":"10.5","vv":"10,5","big":1e20,"e":12.345,"par":0.00125,"impar":0.00135,)"
    R"("s5":"1.00005","s6":"1.23456","exp":"1e2","neg":-3.25})";

TEST(VeltoIfoodNucleo, JsonStrLeTextoDeCadaTipo) {
    std::unique_ptr<TJsonValor> doc = TVeltoIfoodTeste::ParseJson(DocumentoMembros);
    ASSERT_TRUE(doc);
    // Numbers keep the text they were written with, so 12.50 does not become 12.5, and null reads
    // as "null", not as the default. Objects and arrays give an empty text. The first of two
    // repeated names wins, and names are case-sensitive: "S" does not find "s".
    struct {
        const char* Nome;
        const char* Esperado;
    } casos[] = {
        {"s", "a\"b"}, {"n", "7"}, {"d", "12.50"}, {"t", "true"},         {"f", "false"},  {"z", "null"},
        {"o", ""},     {"a", ""},  {"dup", "1"},   {"ausente", "padrao"}, {"S", "padrao"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(TVeltoIfoodTeste::JsonStr(doc.get(), caso.Nome, "padrao"), caso.Esperado) << caso.Nome;
    // A null pointer is accepted and gives the default, so the result of a failed parse can be
    // passed on directly.
    EXPECT_EQ(TVeltoIfoodTeste::JsonStr(nullptr, "s", "padrao"), "padrao");
    // A value that is not an object has no members.
    std::unique_ptr<TJsonValor> matriz = TVeltoIfoodTeste::ParseJson("[1]");
    EXPECT_EQ(TVeltoIfoodTeste::JsonStr(matriz.get(), "s", "padrao"), "padrao");
}

TEST(VeltoIfoodNucleo, JsonCurrNumerosTextosEPadrao) {
    std::unique_ptr<TJsonValor> doc = TVeltoIfoodTeste::ParseJson(DocumentoMembros);
    ASSERT_TRUE(doc);
    // The default is -0.0001, a value that none of the members holds, so a result of -1 can only
    // mean that the default was used.
    const Currency padrao = Currency::DeValorBruto(-1);
    struct {
        const char* Nome;
        int64_t Esperado;  // x 10000
    } casos[] = {
        {"d", 125000},                    // number 12.50
        {"n", 70000},    {"vs", 105000},  // string "10.5"
        {"vv", -1},                       // "10,5" is not a number: the default
        {"z", -1},                        // null
        {"t", -1},       {"o", -1},       // an object reads as empty text
        {"ausente", -1}, {"e", 123450},   // 12.345 x 10000 is 123449.99999999999 in binary: rounds to 123450
        {"par", 12},                      // 12.5 ties to the even 12
        {"impar", 14},                    // 13.5 ties to the even 14
        {"s5", 10000},                    // text: ties to even on the decimal digits
        {"s6", 12346},   {"exp", 1000000}, {"neg", -32500},
    };
    // Values are compared in raw form, which makes the rounding to four decimals visible: the text
    // "1.23456" is 12345.6 ten-thousandths and becomes 12346, while "1.00005" is 10000.5 and goes
    // to the even 10000.
    for (const auto& caso : casos)
        EXPECT_EQ(TVeltoIfoodTeste::JsonCurr(doc.get(), caso.Nome, padrao).Valor, caso.Esperado) << caso.Nome;
    EXPECT_EQ(TVeltoIfoodTeste::JsonCurr(nullptr, "d", padrao), padrao);
    // A number too large for the type raises instead of giving the default: 1e20 x 10000 is 1e24,
    // far above the 64-bit limit of about 9.2e18.
    EXPECT_THROW(TVeltoIfoodTeste::JsonCurr(doc.get(), "big", padrao), Exception);
}

// These helpers return null for a member of another type, for a JSON null, for an absent name and
// for a null parent, so one null check covers every case tried here.
TEST(VeltoIfoodNucleo, JsonObjEJsonArrExigemOTipo) {
    std::unique_ptr<TJsonValor> doc = TVeltoIfoodTeste::ParseJson(DocumentoMembros);
    ASSERT_TRUE(doc);
    EXPECT_NE(TVeltoIfoodTeste::JsonObj(doc.get(), "o"), nullptr);
    EXPECT_EQ(TVeltoIfoodTeste::JsonObj(doc.get(), "a"), nullptr);
    EXPECT_EQ(TVeltoIfoodTeste::JsonObj(doc.get(), "z"), nullptr);
    EXPECT_NE(TVeltoIfoodTeste::JsonArr(doc.get(), "a"), nullptr);
    EXPECT_EQ(TVeltoIfoodTeste::JsonArr(doc.get(), "o"), nullptr);
    EXPECT_EQ(TVeltoIfoodTeste::JsonArr(doc.get(), "ausente"), nullptr);
    EXPECT_EQ(TVeltoIfoodTeste::JsonObj(nullptr, "o"), nullptr);
    EXPECT_EQ(TVeltoIfoodTeste::JsonArr(nullptr, "a"), nullptr);
}

// Broken input gives a null pointer rather than an exception, so callers have to test the result
// before using it.
TEST(VeltoIfoodNucleo, ParseJsonSemExcecao) {
    EXPECT_EQ(TVeltoIfoodTeste::ParseJson(""), nullptr);
    EXPECT_EQ(TVeltoIfoodTeste::ParseJson("{\"a\":"), nullptr);
    EXPECT_EQ(TVeltoIfoodTeste::ParseJson("<html>"), nullptr);
    // An empty array is valid JSON and must be distinguishable from a failed parse.
    ASSERT_NE(TVeltoIfoodTeste::ParseJson("[]"), nullptr);
}

TEST(VeltoIfoodNucleo, CurrToJsonNumberMaisCurto) {
    // The number is written without trailing zeros or a needless decimal point: raw 100000 is "10"
    // and 125000 is "12.5", while the smallest step, raw 1, still comes out as 0.0001 and not in
    // exponent form.
    struct {
        int64_t Valor;
        const char* Texto;
    } casos[] = {{125000, "12.5"}, {100000, "10"}, {1, "0.0001"}, {-32500, "-3.25"}, {0, "0"}, {99000, "9.9"}};
    for (const auto& caso : casos)
        EXPECT_EQ(EscreverJson(TVeltoIfoodTeste::CurrToJsonNumber(Currency::DeValorBruto(caso.Valor))), caso.Texto);
}

// Counts its destructions, to show an owner frees what it owns exactly once.
class TComponenteContado : public TComponent {
public:
    // Keeps a reference to the caller's counter, so the counter must outlive the component.
    explicit TComponenteContado(int& AContador) : FContador(AContador) {}
    ~TComponenteContado() override { ++FContador; }

private:
    int& FContador;
};

TEST(VeltoIfoodNucleo, DonoDestroiOsComponentesQueCriou) {
    // Declared outside the block because the components still write to it while their owner is
    // being destroyed at the closing brace.
    int destruidos = 0;
    {
        TComponent dono;
        // Criar returns a reference and the owner keeps the object, so nobody here deletes the
        // client.
        TVeltoIfood& ifood = TComponent::Criar<TVeltoIfood>(dono);
        EXPECT_EQ(ifood.Owner(), &dono);
        // Items in every list: the owner's destruction must free each exactly once (the sanitizer
        // build reports a leak or a double free).
        ifood.RetornoPooling.push_back(std::make_unique<TPooling>());
        ifood.Pagamento.push_back(std::make_unique<TPagamento>());
        ifood.ListaProdutos.push_back(std::make_unique<TProdutos>());
        ifood.ListaAdicionais.push_back(std::make_unique<TSubProdutos>());
        ifood.Produtos.push_back(std::make_unique<TProducts>());
        ifood.Catalogos.push_back(std::make_unique<TCatalogo>());
        // Ownership nests: a component owned by the client goes with it.
        TComponent::Criar<TComponenteContado>(ifood, destruidos);
        // This one belongs directly to the outer owner, to be released by hand before the owner
        // goes away.
        TComponenteContado& solto = TComponent::Criar<TComponenteContado>(dono, destruidos);
        // Only direct children are counted: the client and the loose component. The one owned by
        // the client does not enter this count.
        EXPECT_EQ(dono.ComponentCount(), 2u);
        // Liberar destroys the component at once, hence the counter at 1 while the owner is still
        // alive.
        EXPECT_TRUE(dono.Liberar(&solto));
        EXPECT_EQ(destruidos, 1);
        // The owner no longer has this component, so a second release returns false and destroys
        // nothing.
        EXPECT_FALSE(dono.Liberar(&solto));
        EXPECT_EQ(dono.ComponentCount(), 1u);
    }
    // One destruction came from Liberar and the other from the nested component, which went with
    // the client when the outer owner was destroyed. A higher number would mean a double
    // destruction.
    EXPECT_EQ(destruidos, 2);
}

TEST(VeltoIfoodNucleo, LimparListaLiberaEZeraCapacidade) {
    TVeltoIfood ifood;
    for (int i = 0; i < 3; ++i) ifood.Catalogos.push_back(std::make_unique<TCatalogo>());
    TVeltoIfoodTeste::LimparLista(ifood.Catalogos);
    EXPECT_EQ(ifood.Catalogos.size(), 0u);
    // A plain clear() would empty the vector but keep its buffer; a capacity of 0 shows that the
    // memory is given back too.
    EXPECT_EQ(ifood.Catalogos.capacity(), 0u);
}

TEST(VeltoIfoodNucleo, BaseURLAceitaHttpsEHttpSoLocal) {
    struct {
        const char* Entrada;
        // The stored text equals the input except for a final slash, which is removed; the case of
        // the scheme and host is kept.
        const char* Guardado;
    } aceitos[] = {
        {"", ""},
        {"https://merchant-api.ifood.com.br", "https://merchant-api.ifood.com.br"},
        {"https://exemplo.com.br:8443/api/", "https://exemplo.com.br:8443/api"},
        {"HTTPS://Exemplo.com", "HTTPS://Exemplo.com"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.10.20.30", "http://127.10.20.30"},
        {"http://localhost:9000/", "http://localhost:9000"},
        {"http://LocalHost", "http://LocalHost"},
        {"http://[::1]:8080", "http://[::1]:8080"},
    };
    // A new client per address keeps one accepted value from hiding a failure to store the next.
    for (const auto& caso : aceitos) {
        TVeltoIfood ifood;
        EXPECT_NO_THROW(ifood.SetBaseURL(caso.Entrada)) << caso.Entrada;
        EXPECT_EQ(ifood.BaseURL(), caso.Guardado);
    }
    // Besides plain http to other machines, the list has hosts that merely begin like a local one,
    // such as 127.0.0.1.evil.com, addresses with a user name, other schemes, and ports outside 1
    // to 65535. A query, a fragment, or blanks and line breaks are refused as well, since request
    // paths are appended to this text.
    const char* recusados[] = {
        "http://merchant-api.ifood.com.br",  // plain http off the machine would expose the token
        "http://10.0.0.1",
        "http://128.0.0.1",
        "http://127.0.0.1.evil.com",
        "http://0127.0.0.1",
        "http://localhost.evil.com",
        "http://[::2]",
        "http://user@127.0.0.1",
        "https://user:pw@host",
        "ftp://127.0.0.1",
        "file:///etc/passwd",
        "127.0.0.1:8080",
        "https://",
        "https:///x",
        "https://host:0",
        "https://host:70000",
        "https://host:",
        "https://host/a b",
        "https://host?x=1",
        "https://host#f",
        "https://ho\nst",
        " https://host",
    };
    for (const char* url : recusados) {
        TVeltoIfood ifood;
        // Starting from a valid address lets the last check show that a refused one leaves the
        // earlier setting in force, not an empty or half-written value.
        ifood.SetBaseURL("https://antes.example");
        std::string mensagem = MensagemDe([&] { ifood.SetBaseURL(url); });
        // Only the fixed part of the message is searched for, and the whole text is printed if it
        // is missing.
        EXPECT_NE(mensagem.find("BaseURL invalida"), std::string::npos) << url << " -> " << mensagem;
        EXPECT_EQ(ifood.BaseURL(), "https://antes.example") << url;
    }
}

TEST(VeltoIfoodNucleo, EnderecosBase) {
    TVeltoIfoodTeste ifood;
    // With BaseURL empty the client falls back to the public iFood address, and the authentication
    // address is derived from the same base.
    EXPECT_EQ(ifood.ApiBaseURL(), "https://merchant-api.ifood.com.br");
    EXPECT_EQ(ifood.AuthBaseURL(), "https://merchant-api.ifood.com.br/authentication/v1.0/oauth");
    // Setting BaseURL moves both addresses together. The final slash is dropped, so adding a path
    // does not produce a double one.
    ifood.SetBaseURL("http://127.0.0.1:1234/");
    EXPECT_EQ(ifood.ApiBaseURL(), "http://127.0.0.1:1234");
    EXPECT_EQ(ifood.AuthBaseURL(), "http://127.0.0.1:1234/authentication/v1.0/oauth");
    ifood.SetAccessToken(" \t tok \r\n");
    // The blanks, tab and line break around the token are trimmed when it is read for use; left in
    // place, they would end up inside the Authorization header.
    EXPECT_EQ(ifood.AccessTokenAtual(), "tok");
}

}  // namespace
