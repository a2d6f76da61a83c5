// Catalogue reads against a real HTTP server on loopback: requests, the merchant-id check, and
// the catalogue and legacy product parsers.
#include "common/OperacoesIfoodTeste.h"

namespace {

using Catalogo = OperacoesIfood;

// No row passes the merchant: m-1 comes from the state the client already holds. The products
// listing uses the v1.0 path while the other operations use v2.0. PutItemJson must send its text
// untouched, including the blank after "item":.
TEST_F(Catalogo, RequisicoesDeCadaOperacao) {
    VerificarRequisicoes(
        FServidor, FIfood,
        {
            {"GetCatalogsJson", [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.GetCatalogsJson(j, s); },
             "GET", "/catalog/v2.0/merchants/m-1/catalogs", ""},
            {"GetCategoriesJson com itens",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.GetCategoriesJson("cat-1", j, s, true); }, "GET",
             "/catalog/v2.0/merchants/m-1/catalogs/cat-1/categories?include_items=true", ""},
            {"GetCategoriesJson sem itens",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.GetCategoriesJson("cat-1", j, s, false); },
             "GET", "/catalog/v2.0/merchants/m-1/catalogs/cat-1/categories?include_items=false", ""},
            {"GetItemsJson", [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.GetItemsJson("g-7", j, s); },
             "GET", "/catalog/v2.0/merchants/m-1/categories/g-7/items", ""},
            {"PutItemJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.PutItemJson(R"({"item": {"id":"x"}})", j, s); },
             "PUT", "/catalog/v2.0/merchants/m-1/items", R"({"item": {"id":"x"}})"},
            {"GetProductsJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.GetProductsJson(j, s, 3, 50); }, "GET",
             "/catalog/v1.0/merchants/m-1/products?page=3&limit=50", ""},
        });

    FServidor.LimparRequisicoes();
    FServidor.Enfileirar({.Status = 400, .Corpo = "ruim"});
    // GetCategories hands back status and body together and does not raise on 400, so it has no
    // row in the label table below. Leaving out the second argument asks for categories without
    // items.
    TVeltoIfoodRetorno r = FIfood.GetCategories("cat-2");
    EXPECT_EQ(r.Codigo, 400);
    EXPECT_EQ(r.Json, "ruim");
    EXPECT_EQ(FServidor.Ultima().Alvo, "/catalog/v2.0/merchants/m-1/catalogs/cat-2/categories?include_items=false");

    FServidor.Enfileirar({.Corpo = "[]"});
    // Called without arguments, it asks for page 1 with a limit of 100.
    FIfood.GetProducts();
    EXPECT_EQ(FServidor.Ultima().Alvo, "/catalog/v1.0/merchants/m-1/products?page=1&limit=100");
}

TEST_F(Catalogo, RotulosDosErros) {
    VerificarRotulos(FServidor, FIfood,
                     {
                         {"Listar catalogos", [](TVeltoIfood& c) { c.GetCatalogs(); }},
                         {"Listar produtos legado", [](TVeltoIfood& c) { c.GetProducts(); }},
                     });
}

// The merchant check has to come before token renewal as well as before the catalogue request,
// otherwise a call that cannot succeed would still reach the network.
TEST_F(Catalogo, ListagemDeCatalogosExigeMerchantIDAntesDeQualquerRequisicao) {
    FIfood.SetMerchantID("");
    FIfood.SetAccessToken("");  // a token request would be the first thing sent
    // The refresh token and client credentials are filled in so that a missing credential cannot
    // be what stops the call; only the empty merchant id is left to do so.
    FIfood.SetRefreshToken("r");
    FIfood.SetClientID("app");
    FIfood.SetClientSecret("s");
    // The outputs start with junk to show that they are reset before the exception leaves: json
    // goes from "lixo" to empty and status from 7 to 0, so a caller that catches the error sees no
    // stale answer.
    std::string json = "lixo";
    int32_t status = 7;
    EXPECT_EQ(MensagemDe([&] { FIfood.GetCatalogsJson(json, status); }), "MerchantID vazio.");
    EXPECT_EQ(json, "");
    EXPECT_EQ(status, 0);
    // The raising twin gives the same message, without the "Listar catalogos" label.
    EXPECT_EQ(MensagemDe([&] { FIfood.GetCatalogs(); }), "MerchantID vazio.");
    EXPECT_EQ(FServidor.Quantidade(), 0u);
}

// The list has four elements and yields three catalogues: the 7 is skipped because it is not an
// object, and it leaves no gap in the positions. "id" serves only as a substitute, so the last
// element, which has both names, keeps c3.
TEST_F(Catalogo, GetCatalogsLeOsObjetosDaLista) {
    FServidor.Enfileirar({.Corpo = R"([{"catalogId":"c1","name":"Principal","status":"AVAILABLE","groupId":"g1",)"
                                   R"("context":["DEFAULT"]}, 7, {"id":"c2","name":"Só id"},)"
                                   R"({"catalogId":"c3","id":"ignorado"}])"});
    // The result points at the first entry, which Catalogos owns through a unique_ptr. Callers
    // must not delete it, and it stops being valid once another reading replaces the list.
    TCatalogo* primeiro = FIfood.GetCatalogs();
    ASSERT_EQ(FIfood.Catalogos.size(), 3u);
    EXPECT_EQ(primeiro, FIfood.Catalogos[0].get());
    const TCatalogo& c1 = *FIfood.Catalogos[0];
    EXPECT_EQ(c1.Catalogid, "c1");
    EXPECT_EQ(c1.Name, "Principal");
    EXPECT_EQ(c1.Status, "AVAILABLE");
    EXPECT_EQ(c1.Groupid, "g1");
    // rawJson keeps members that have no field of their own, such as "context".
    EXPECT_EQ(c1.rawJson, R"({"catalogId":"c1","name":"Principal","status":"AVAILABLE","groupId":"g1",)"
                          R"("context":["DEFAULT"]})");
    EXPECT_EQ(FIfood.Catalogos[1]->Catalogid, "c2");  // id when catalogId is absent
    EXPECT_EQ(FIfood.Catalogos[1]->Name, "Só id");
    EXPECT_EQ(FIfood.Catalogos[1]->rawJson, R"({"id":"c2","name":"S\u00F3 id"})");
    EXPECT_EQ(FIfood.Catalogos[1]->Status, "");
    EXPECT_EQ(FIfood.Catalogos[2]->Catalogid, "c3");
}

// The two readers accept different roots. Catalogues are read only from a bare array; products are
// read from a bare array, from "elements", or from "items" when "elements" is not a list.
TEST_F(Catalogo, FormasQueNaoSaoListaDeixamAListaVazia) {
    struct {
        const char* Corpo;
        size_t Catalogos;
        size_t Produtos;
    } casos[] = {
        {R"({"catalogId":"c1"})", 0, 0},
        {"", 0, 0},
        {"nao json", 0, 0},
        {"[1,\"x\",null]", 0, 0},
        {R"([{"id":"a"},{"id":"b"}])", 2, 2},
        {R"({"elements":[{"id":"a"}]})", 0, 1},
        {R"({"elements":{"id":"a"},"items":[{"id":"a"},{"id":"b"}]})", 0, 2},  // items when elements is no list
        {R"({"elements":[],"items":[{"id":"a"}]})", 0, 0},                     // an empty elements list wins
        {R"({"items":"x"})", 0, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Corpo);
        // One stale entry goes into each list before every reading. Without it, a reader that
        // returned early on bad text would still show the expected 0; with it, the two-object
        // array must give 2 and not 3, so the old content is replaced.
        FIfood.Catalogos.push_back(std::make_unique<TCatalogo>());
        FIfood.Produtos.push_back(std::make_unique<TProducts>());
        FIfood.LerCatalogos(caso.Corpo);
        FIfood.LerProdutos(caso.Corpo);
        EXPECT_EQ(FIfood.Catalogos.size(), caso.Catalogos);
        EXPECT_EQ(FIfood.Produtos.size(), caso.Produtos);
    }
    // An object root gives no catalogues even on status 200, and the method must then return null,
    // as there is no first entry to point at.
    FServidor.Enfileirar({.Corpo = R"({"catalogs":[]})"});
    EXPECT_EQ(FIfood.GetCatalogs(), nullptr);
}

// A numeric externalCode is read as text, so 789 becomes "789", and a missing name gives an empty
// string. Members without a field, even a null one such as "extra", survive in rawJson.
TEST_F(Catalogo, GetProductsLeOsCamposLegados) {
    FServidor.Enfileirar({.Corpo = R"({"elements":[{"id":"p1","name":"Dipirona 500mg","description":"10 comp.",)"
                                   R"("externalCode":789,"status":"AVAILABLE","extra":null},{"id":"p2"}],"page":1})"});
    TProducts* p = FIfood.GetProducts();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(FIfood.Produtos.size(), 2u);
    EXPECT_EQ(p->id, "p1");
    EXPECT_EQ(p->Nome, "Dipirona 500mg");
    EXPECT_EQ(p->Descricao, "10 comp.");
    EXPECT_EQ(p->ExternalCode, "789");
    EXPECT_EQ(p->Status, "AVAILABLE");
    EXPECT_EQ(p->rawJson, R"({"id":"p1","name":"Dipirona 500mg","description":"10 comp.","externalCode":789,)"
                          R"("status":"AVAILABLE","extra":null})");
    EXPECT_EQ(FIfood.Produtos[1]->Nome, "");

    // A refused second call leaves the list of the first.
    FServidor.Enfileirar({.Status = 500, .Corpo = "x"});
    // The status has to be checked before the list is touched: clearing first would leave the host
    // with no products after a failed refresh.
    EXPECT_THROW(FIfood.GetProducts(), Exception);
    EXPECT_EQ(FIfood.Produtos.size(), 2u);
}

}  // namespace
