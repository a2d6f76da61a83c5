// Merchant operations against a real HTTP server on loopback: requests, the merchant listing
// and the store status.
#include "RespostasIfood.h"
#include "common/OperacoesIfoodTeste.h"

namespace {

using Merchant = OperacoesIfood;

// Runs the operations that hand back their answer through a JSON text and a status, comparing the
// method, target and body of each request. They take the merchant id as an argument, so "m-9" must
// appear in the path even though the client may have another one configured.
TEST_F(Merchant, RequisicoesDeCadaOperacao) {
    VerificarRequisicoes(
        FServidor, FIfood,
        {
            {"ListarMerchantsJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.ListarMerchantsJson(j, s); }, "GET",
             "/merchant/v1.0/merchants", ""},
            {"GetMerchantJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.GetMerchantJson("m-9", j, s); }, "GET",
             "/merchant/v1.0/merchants/m-9", ""},
            {"StatusMerchantJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.StatusMerchantJson("m-9", j, s); }, "GET",
             "/merchant/v1.0/merchants/m-9/status", ""},
            {"ListarInterrupcoesJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.ListarInterrupcoesJson("m-9", j, s); }, "GET",
             "/merchant/v1.0/merchants/m-9/interruptions", ""},
            {"CriarInterrupcaoJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) {
                 return c.CriarInterrupcaoJson("m-9", "Manutenção", "2026-01-10T10:00:00-03:00",
                                               "2026-01-10T12:00:00-03:00", j, s);
             },
             "POST", "/merchant/v1.0/merchants/m-9/interruptions",
             R"({"description":"Manuten\u00E7\u00E3o","start":"2026-01-10T10:00:00-03:00",)"
             R"("end":"2026-01-10T12:00:00-03:00"})"},
            {"ListarHorariosJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.ListarHorariosJson("m-9", j, s); }, "GET",
             "/merchant/v1.0/merchants/m-9/opening-hours", ""},
            {"AtualizarHorariosJson",
             [](TVeltoIfood& c, std::string& j, int32_t& s) {
                 // The caller's JSON is passed on untouched. The blanks around it are there to
                 // show that it is neither trimmed nor parsed and written again.
                 return c.AtualizarHorariosJson("m-9", R"( {"shifts": []} )", j, s);
             },
             "PUT", "/merchant/v1.0/merchants/m-9/opening-hours", R"( {"shifts": []} )"},
            // An empty id is an empty segment; iFood's answer decides.
            {"GetMerchantJson vazio",
             [](TVeltoIfood& c, std::string& j, int32_t& s) { return c.GetMerchantJson("", j, s); }, "GET",
             "/merchant/v1.0/merchants/", ""},
        });

    // Removing an interruption has no output text or status, so it does not fit the table and is
    // checked by hand, with a 204 and an empty request body.
    FServidor.LimparRequisicoes();
    FServidor.Enfileirar({.Status = 204});
    EXPECT_TRUE(FIfood.RemoverInterrupcao("m-9", "int-1"));
    EXPECT_EQ(FServidor.Ultima().Metodo, "DELETE");
    EXPECT_EQ(FServidor.Ultima().Alvo, "/merchant/v1.0/merchants/m-9/interruptions/int-1");
    EXPECT_EQ(FServidor.Ultima().Corpo, "");
}

// Two ways of reporting an HTTP error live side by side: the Json operations return false with the
// status and body filled in, while the others raise an exception with their label.
TEST_F(Merchant, ErroHttpNaoLevantaNasJsonELevantaNasOutras) {
    FServidor.Enfileirar({.Status = 503, .Corpo = "fora"});
    std::string json;
    int32_t status = 0;
    EXPECT_FALSE(FIfood.ListarHorariosJson("m-9", json, status));
    EXPECT_EQ(status, 503);
    // The body comes back even on an error and even when it is not JSON, so a caller can log or
    // show it.
    EXPECT_EQ(json, "fora");

    VerificarRotulos(FServidor, FIfood,
                     {
                         {"Listar merchants", [](TVeltoIfood& c) { c.ListarMerchants(); }, false},
                         {"Remover interrupcao", [](TVeltoIfood& c) { c.RemoverInterrupcao("m", "i"); }},
                     });
}

TEST_F(Merchant, ListarMerchantsLeOPrimeiroEPreencheMerchantIDSoQuandoVazio) {
    // The second merchant is there to be ignored: only the first one fills the returned record and
    // the client's merchant id.
    const std::string dois = R"([{"id":"a1","name":"Loja A","corporateName":"A Ltda"},{"id":"b2","name":"Loja B"}])";
    struct {
        const char* Nome;
        std::string Corpo;
        // The id configured before the call. It is replaced only when its length is zero: ""
        // becomes "a1", while "fixo" and even two blanks stay as they are.
        std::string MerchantAntes;
        TVeltoIfoodMerchant Esperado;
        std::string MerchantDepois;
    } casos[] = {
        {"dois merchants, id vazio", dois, "", {"a1", "Loja A", "A Ltda"}, "a1"},
        {"id ja informado", dois, "fixo", {"a1", "Loja A", "A Ltda"}, "fixo"},
        {"id de brancos nao e vazio", dois, "  ", {"a1", "Loja A", "A Ltda"}, "  "},
        {"lista vazia", "[]", "", {}, ""},
        {"membros ausentes e numero", R"([{"id":42}])", "", {"42", "", ""}, "42"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        FIfood.SetMerchantID(caso.MerchantAntes);
        // Stale values in the record show that the call overwrites it whole: an empty list must
        // leave empty fields, and a missing name must not keep "velho".
        FIfood.RetornoMerchant = {"velho", "velho", "velho"};
        FServidor.Enfileirar({.Corpo = caso.Corpo});
        TVeltoIfoodMerchant m = FIfood.ListarMerchants();
        // The id is read as text whatever its JSON type, so the number 42 gives "42"; absent
        // members give empty texts.
        EXPECT_EQ(m.id, caso.Esperado.id);
        EXPECT_EQ(m.name, caso.Esperado.name);
        EXPECT_EQ(m.corporateName, caso.Esperado.corporateName);
        EXPECT_EQ(FIfood.RetornoMerchant.id, caso.Esperado.id);
        // After an empty list the merchant id remains empty, since there is nothing to fill it
        // with.
        EXPECT_EQ(FIfood.MerchantID(), caso.MerchantDepois);
    }
}

TEST_F(Merchant, ListarMerchantsRecusaCorpoQueNaoELista) {
    // Three bodies that are not a list: a lone object, an empty text and something that is not
    // JSON. None counts as an empty list, which would be a valid answer.
    for (std::string corpo : {R"({"id":"a1"})", "", "nao json"}) {
        SCOPED_TRACE(corpo);
        FIfood.SetMerchantID("");
        FServidor.Enfileirar({.Corpo = corpo});
        // The message ends with the body received, so for the empty body it stops right after the
        // colon and the space.
        EXPECT_EQ(MensagemDe([&] { FIfood.ListarMerchants(); }), "Retorno de merchants invalido: " + corpo);
        EXPECT_EQ(FIfood.RetornoMerchant.id, "");
    }
    // A first element that is not an object fails without touching the merchant id.
    FIfood.SetMerchantID("");
    // The valid object in second place must not be used as a substitute for the bad first element.
    FServidor.Enfileirar({.Corpo = R"(["a1",{"id":"b2"}])"});
    EXPECT_THROW(FIfood.ListarMerchants(), Exception);
    EXPECT_EQ(FIfood.RetornoMerchant.id, "");
    EXPECT_EQ(FIfood.MerchantID(), "");
}

TEST_F(Merchant, StatusMerchantsGuardaOCorpoEAResposta) {
    FServidor.Enfileirar({.Corpo = R"([{"state":"OK","available":true}])"});
    EXPECT_TRUE(FIfood.StatusMerchants());
    // Unlike the Json variant, this call takes no merchant id and uses the one configured in the
    // client, "m-1".
    EXPECT_EQ(FServidor.Ultima().Alvo, "/merchant/v1.0/merchants/m-1/status");
    EXPECT_TRUE(FIfood.Retorno().StatusLojaAberta);
    // StatusLojaTitle holds the whole raw body, not a title taken from it.
    EXPECT_EQ(FIfood.Retorno().StatusLojaTitle, R"([{"state":"OK","available":true}])");

    FServidor.Enfileirar({.Status = 404, .Corpo = R"({"message":"not found"})"});
    // On an error status the call raises, but the result record is filled in before that: the flag
    // goes to false and the body of the 404 remains available.
    EXPECT_EQ(MensagemDe([&] { FIfood.StatusMerchants(); }),
              R"(Status merchant falhou. HTTP 404: {"message":"not found"})");
    EXPECT_FALSE(FIfood.Retorno().StatusLojaAberta);
    EXPECT_EQ(FIfood.Retorno().StatusLojaTitle, R"({"message":"not found"})");

    // Without a merchant id nothing is sent, not even a token request.
    FIfood.SetMerchantID("");
    // Clearing the access token as well proves the order of the checks: the merchant id is
    // examined before the client tries to obtain a token.
    FIfood.SetAccessToken("");
    FServidor.LimparRequisicoes();
    EXPECT_EQ(MensagemDe([&] { FIfood.StatusMerchants(); }),
              "MerchantID vazio. Execute ListarMerchants ou informe MerchantID.");
    EXPECT_EQ(FServidor.Quantidade(), 0u);
}

// A 2xx answer says that iFood answered, not that the store is open: the state, availability
// and validations of the operation asked for (or of the first one) come parsed in StatusLoja.
TEST_F(Merchant, StatusMerchantsLeEstadoEValidacoes) {
    // Two operations in the shape of the documented answer: delivery closed outside its hours.
    const std::string fechada =
        R"([{"operation":"DELIVERY","salesChannel":"IFOOD","available":false,"state":"CLOSED",)"
        R"("message":{"title":"Loja fechada","subtitle":"Fora do horario"},)"
        R"("validations":[{"id":"v-1","code":"is-connected","state":"OK","message":{"title":"Conectada"}},)"
        R"({"id":"v-2","code":"opening-hours","state":"CLOSED","message":{"title":"Fora do horario",)"
        R"("description":"Abre as 08:00"}}]},)"
        R"({"operation":"TAKEOUT","salesChannel":"IFOOD","available":true,"state":"WARNING","validations":[]}])";
    // The cases fix how an operation is chosen and read. The requested name matches without regard
    // to case, so "takeout" finds TAKEOUT; a name that is not listed, such as INDOOR, falls back
    // to the first operation. A lone object is accepted in place of a list, and "available" may
    // come as the text "true". An empty list or a body that is not JSON gives an empty status
    // without raising.
    struct {
        const char* Nome;
        std::string Corpo;
        std::string Operacao;
        TVeltoIfoodStatusLoja Esperado;
        std::vector<std::string> Validacoes;  // code=state:title:description, in order
    } casos[] = {
        {"exemplo da documentacao",
         RespostaIfood("status_loja_documentado.json"),
         "",
         {"DELIVERY",
          "MARKETPLACE",
          "OK",
          true,
          "Tienda En Línea",
          "Lista para recibir pedidos",
          "Todas las validaciones pasaron exitosamente",
          {}},
         {"is-connected=OK:Conectado:Polling recibido en los últimos 30 segundos"}},
        {"fechada: a primeira operacao",
         fechada,
         "",
         {"DELIVERY", "IFOOD", "CLOSED", false, "Loja fechada", "Fora do horario", "", {}},
         {"is-connected=OK:Conectada:", "opening-hours=CLOSED:Fora do horario:Abre as 08:00"}},
        {"a operacao pedida, sem caixa", fechada, "takeout", {"TAKEOUT", "IFOOD", "WARNING", true, "", "", "", {}}, {}},
        {"operacao que a resposta nao lista",
         fechada,
         "INDOOR",
         {"DELIVERY", "IFOOD", "CLOSED", false, "Loja fechada", "Fora do horario", "", {}},
         {"is-connected=OK:Conectada:", "opening-hours=CLOSED:Fora do horario:Abre as 08:00"}},
        {"resposta de uma so operacao",
         R"({"operation":"DELIVERY","state":"ERROR","available":"true"})",
         "",
         {"DELIVERY", "", "ERROR", true, "", "", "", {}},
         {}},
        {"lista vazia", "[]", "", {}, {}},
        {"nao e JSON", "fora do ar", "", {}, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        FServidor.Enfileirar({.Corpo = caso.Corpo});
        // An empty Operacao in the table stands for the call without arguments, so both ways of
        // calling are exercised.
        EXPECT_TRUE(caso.Operacao.empty() ? FIfood.StatusMerchants() : FIfood.StatusMerchants(caso.Operacao));
        // The flag is true even for the case whose store is CLOSED, so code that needs to know
        // whether orders are accepted must look at StatusLoja.available and state instead.
        EXPECT_TRUE(FIfood.Retorno().StatusLojaAberta);
        EXPECT_EQ(FIfood.Retorno().StatusLojaTitle, caso.Corpo);
        // The parsed status lives in the client and the next call rewrites it; the reference is
        // therefore taken anew in each round.
        const TVeltoIfoodStatusLoja& s = FIfood.StatusLoja;
        EXPECT_EQ(s.operation, caso.Esperado.operation);
        EXPECT_EQ(s.salesChannel, caso.Esperado.salesChannel);
        EXPECT_EQ(s.state, caso.Esperado.state);
        EXPECT_EQ(s.available, caso.Esperado.available);
        EXPECT_EQ(s.title, caso.Esperado.title);
        EXPECT_EQ(s.subtitle, caso.Esperado.subtitle);
        EXPECT_EQ(s.description, caso.Esperado.description);
        std::vector<std::string> validacoes;
        // Flattens each validation into one text so that number, order and content are compared at
        // once. A missing description leaves the final colon with nothing after it, as in
        // "is-connected=OK:Conectada:".
        for (const TVeltoIfoodValidacaoLoja& v : s.validations)
            validacoes.push_back(v.code + "=" + v.state + ":" + v.title + ":" + v.description);
        EXPECT_EQ(validacoes, caso.Validacoes);
    }

    // A refused request leaves no status of an earlier answer behind.
    FServidor.Enfileirar({.Status = 500, .Corpo = "erro"});
    // The exception must not prevent the reset: after a 500 both the state and the validations
    // read as empty.
    EXPECT_THROW(FIfood.StatusMerchants(), Exception);
    EXPECT_EQ(FIfood.StatusLoja.state, "");
    EXPECT_TRUE(FIfood.StatusLoja.validations.empty());
}

}  // namespace
