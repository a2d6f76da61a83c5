// The iFood simulator as a program: started as a child process, driven over loopback through its
// API and admin paths.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "base/Json.h"
#include "common/SimuladorIfoodProcesso.h"

namespace {

// The fixture passes no --merchant-id, so this id has to equal the one the simulator takes by
// default; the merchant list test compares the two. Merchant must stay above Ingestao, because
// objects of one file are initialised from top to bottom and the path is built by copying its
// text.
const std::string Merchant = "00000000-0000-4000-8000-000000000001";
const std::string Ingestao = "/item/v1.0/ingestion/" + Merchant;
const std::string Token = "/authentication/v1.0/oauth/token";
const char* const Formulario = "application/x-www-form-urlencoded";

std::string ItemCompleto(const std::string& ABarcode, const std::string& ANome = "Dipirona 500mg",
                         const std::string& APreco = "12.5") {
    return R"({"barcode":")" + ABarcode + R"(","name":")" + ANome + R"(","active":true,"plu":"1001",)" +
           R"("channels":["ifood-app"],"prices":{"price":)" + APreco +
           R"(,"promotionPrice":null},"inventory":{"stock":3}})";
}

// Turns an answer into a JSON value and records a test failure when there was no answer or the
// body does not parse. The checks are EXPECT because gtest's fatal ASSERT needs a function
// returning void, so the caller goes on with a default value after a failure. Asking that value
// for a member and following the pointer is not protected here.
TJsonValor Json(const httplib::Result& AResposta) {
    EXPECT_TRUE(AResposta) << "no answer";
    if (!AResposta) return TJsonValor();
    std::optional<TJsonValor> valor = LerJson(AResposta->body);
    EXPECT_TRUE(valor) << "not JSON: " << AResposta->body;
    return valor ? *valor : TJsonValor();
}

// An httplib::Result is false when no HTTP answer came, for instance after a dropped connection,
// and reading its status then would follow a null pointer. Zero is no HTTP status, so a comparison
// with an expected code fails normally instead of crashing the test program.
int Status(const httplib::Result& AResposta) { return AResposta ? AResposta->status : 0; }

// gtest builds a new fixture for each test, so each one starts its own simulator process with no
// items, tokens or faults left from another. Tests act on it through two doors: the API paths,
// which want a token, and the /_admin paths, which these tests call without one to set up state
// and read it back.
class SimuladorTest : public ::testing::Test {
protected:
    // Sim has to be declared before Cli: members are initialised in this order, and Cli is made by
    // the running process object. Destruction goes the other way, so the client is gone before the
    // simulator is. The 3600 given here is the lifetime the token test later finds in expiresIn.
    TSimuladorIfoodProcesso Sim{{"--client-id", "cid", "--client-secret", "s3gredo", "--expires-in", "3600"}};
    httplib::Client Cli = Sim.Cliente();

    // Admin POSTs: cpp-httplib answers 400 to a POST without Content-Length, so send an empty body.
    httplib::Result Admin(const std::string& ACaminho, const std::string& ACorpo = "") {
        // Parameters travel in the query part of ACaminho, as in "/clock?seconds=61", which
        // becomes /_admin/clock?seconds=61. Values are not encoded here, so a caller with special
        // characters must percent-encode them first.
        return Cli.Post(("/_admin" + ACaminho).c_str(), ACorpo, "application/json");
    }

    // Goes through the real client credentials grant, not the admin shortcut, so a test that
    // starts with it also depends on that grant working. The token has the 3600 s lifetime of the
    // fixture, counted on the simulator's clock, which tests may move.
    std::string NovoToken() {
        auto r = Cli.Post(Token.c_str(), "grantType=client_credentials&clientId=cid&clientSecret=s3gredo", Formulario);
        // The parsed document is a temporary that ends with this statement, so the text must be
        // taken out in the same expression. Keeping the pointer from Membro in a variable for
        // later use could leave it dangling.
        return Json(r).Membro("accessToken")->TextoBruto();
    }

    // One entry for the API calls, so that tables of cases can name the method as text. ACorpo is
    // sent with PATCH and POST and ignored for GET and DELETE.
    httplib::Result Enviar(const std::string& AMetodo, const std::string& ACaminho, const std::string& ACorpo,
                           const std::string& AToken) {
        httplib::Headers cabecalhos = {{"Accept", "application/json"}};
        // An empty token leaves the Authorization header out altogether, which is how the tests
        // make a request without credentials. It is a different case from a header carrying an
        // unknown token.
        if (!AToken.empty()) cabecalhos.emplace("Authorization", "Bearer " + AToken);
        if (AMetodo == "GET") return Cli.Get(ACaminho.c_str(), cabecalhos);
        if (AMetodo == "PATCH") return Cli.Patch(ACaminho.c_str(), cabecalhos, ACorpo, "application/json");
        if (AMetodo == "DELETE") return Cli.Delete(ACaminho.c_str(), cabecalhos);
        // Whatever is not GET, PATCH or DELETE goes out as POST. A table that needs another verb,
        // such as PUT, needs its own branch above, otherwise the request would be sent as a POST
        // under the wrong name.
        return Cli.Post(ACaminho.c_str(), cabecalhos, ACorpo, "application/json");
    }

    // Reads the count over the admin path, which takes no token and is not hit by injected faults.
    // It therefore still works after a reset has dropped the tokens, and can be called between API
    // requests without using up an armed fault.
    int64_t ItensGuardados() {
        return static_cast<int64_t>(*Json(Cli.Get("/_admin/items")).Membro("count")->ComoDouble());
    }
};

TEST_F(SimuladorTest, ConcedeTokensPelasTresFormasEConfereOCliente) {
    // The distributed flow: user code, the merchant's confirmation on the portal, code exchange.
    TJsonValor codigo = Json(Cli.Post("/authentication/v1.0/oauth/userCode", "clientId=cid", Formulario));
    // The flow hands over two separate values: the user code goes to the merchant's portal, while
    // the verifier stays with the client and is needed again at the exchange. Neither one alone is
    // enough to get a token.
    std::string userCode = codigo.Membro("userCode")->TextoBruto();
    std::string verificador = codigo.Membro("authorizationCodeVerifier")->TextoBruto();
    EXPECT_EQ(codigo.Membro("verificationUrlComplete")->TextoBruto(),
              Sim.Url() + "/_admin/portal?userCode=" + userCode);
    // Opening the portal address plays the merchant's confirmation: the answer carries the
    // authorization code that a person would copy back into the client.
    TJsonValor portal = Json(Cli.Get(("/_admin/portal?userCode=" + userCode).c_str()));
    std::string autorizacao = portal.Membro("authorizationCode")->TextoBruto();
    // The text ends right after "authorizationCodeVerifier=", so each use appends the verifier it
    // wants to try and everything else stays equal between the attempts.
    const std::string trocaCodigo =
        "grantType=authorization_code&clientId=cid&clientSecret=s3gredo&authorizationCode=" + autorizacao +
        "&authorizationCodeVerifier=";
    // The order of the three exchanges matters. The wrong verifier comes first and must get 400
    // without using up the code, because the next request succeeds with that same code; the third
    // repeats the good request and gets 400, since the code has now been spent.
    EXPECT_EQ(Status(Cli.Post(Token.c_str(), trocaCodigo + "errado", Formulario)), 400);
    TJsonValor tokens = Json(Cli.Post(Token.c_str(), trocaCodigo + verificador, Formulario));
    // TextoBruto gives a number as its JSON text, so numbers are compared as strings throughout
    // these tests. For prices and coordinates, such as 9.9 or -23.5505, that avoids any floating
    // point rounding in the comparison.
    EXPECT_EQ(tokens.Membro("expiresIn")->TextoBruto(), "3600");
    const std::string refresh = tokens.Membro("refreshToken")->TextoBruto();
    ASSERT_FALSE(refresh.empty());
    ASSERT_FALSE(tokens.Membro("accessToken")->TextoBruto().empty());
    EXPECT_EQ(Status(Cli.Post(Token.c_str(), trocaCodigo + verificador, Formulario)), 400) << "code is single-use";

    // A refresh gives a new pair; the used refresh token stops working.
    const std::string renovar = "grantType=refresh_token&clientId=cid&clientSecret=s3gredo&refreshToken=";
    // The first renewal must come before the repeat below: the same request body gives a pair once
    // and 400 the second time. A client that does not store the new refresh token has therefore
    // lost its session.
    TJsonValor renovados = Json(Cli.Post(Token.c_str(), renovar + refresh, Formulario));
    EXPECT_NE(renovados.Membro("refreshToken")->TextoBruto(), refresh);
    EXPECT_EQ(Status(Cli.Post(Token.c_str(), renovar + refresh, Formulario)), 400);

    // The table fixes which status goes with which mistake. A wrong or missing client id or secret
    // gives 401; with a good client, a missing or unknown grantType, or a missing or invented
    // refresh token or code, gives 400. A client that retries or asks for new credentials by
    // status depends on this split.
    struct {
        const char* Formulario;
        int Status;
    } casos[] = {
        {"grantType=client_credentials&clientId=cid&clientSecret=s3gredo", 200},
        {"grantType=client_credentials&clientId=cid&clientSecret=outro", 401},
        {"grantType=client_credentials&clientId=outro&clientSecret=s3gredo", 401},
        {"grantType=client_credentials&clientId=cid", 401},
        {"clientId=cid&clientSecret=s3gredo", 400},
        {"grantType=password&clientId=cid&clientSecret=s3gredo", 400},
        {"grantType=refresh_token&clientId=cid&clientSecret=s3gredo&refreshToken=rt-inventado", 400},
        {"grantType=refresh_token&clientId=cid&clientSecret=s3gredo", 400},
        {"grantType=authorization_code&clientId=cid&clientSecret=s3gredo&authorizationCode=ac-x"
         "&authorizationCodeVerifier=v",
         400},
    };
    for (const auto& caso : casos) {
        // The two names differ in scope: caso.Formulario is the request body of the case, while
        // the plain Formulario is the content type constant of this file. Swapping them would
        // still compile, since both are character pointers.
        auto r = Cli.Post(Token.c_str(), caso.Formulario, Formulario);
        EXPECT_EQ(Status(r), caso.Status) << caso.Formulario;
        if (caso.Status == 200) {
            // Client credentials also bring a refresh token here, so a client may renew with it as
            // in the code flow.
            EXPECT_NE(Json(r).Membro("refreshToken"), nullptr);
        }
    }
    EXPECT_EQ(Status(Cli.Post("/authentication/v1.0/oauth/userCode", "clientId=outro", Formulario)), 401);
    // Placed after all the token requests so that the log searched covers accepted and refused
    // ones alike, in each grant type. The check has meaning because the fixture does not pass
    // --quiet, so requests are in fact logged.
    EXPECT_EQ(Sim.Log().find("s3gredo"), std::string::npos) << "the secret must never be logged";
}

TEST_F(SimuladorTest, Recusa401SemTokenOuComTokenDesconhecidoExpiradoOuRevogado) {
    // All three tokens must be issued before the clock is moved. After 61 s the short one, good
    // for 60 s, is 1 s past its end, while the other two still have about 3539 of their 3600 s.
    // The revoked token is thus refused for being revoked and not for its age.
    const std::string valido = NovoToken();
    const std::string revogado = NovoToken();
    ASSERT_EQ(Status(Admin("/tokens/revoke?token=" + revogado)), 200);
    const std::string curto = Json(Admin("/tokens?expiresIn=60")).Membro("accessToken")->TextoBruto();
    ASSERT_EQ(Status(Admin("/clock?seconds=61")), 200);

    struct {
        const char* Nome;
        std::string Token;
        int Status;
    } casos[] = {
        {"valido", valido, 200},     {"ausente", "", 401},     {"desconhecido", "at-inventado", 401},
        {"revogado", revogado, 401}, {"expirado", curto, 401},
    };
    // The POST has to stand before the PATCH in this list, and the valid token first among the
    // cases. The PATCH changes the item that the POST has just stored; without it the answer would
    // be 404 for an unknown item and not the expected 200.
    const std::vector<std::pair<std::string, std::string>> caminhos = {
        {"GET", "/merchant/v1.0/merchants"},
        {"GET", "/events/v1.0/events:polling?categories=ALL"},
        {"POST", Ingestao + "?reset=false"},
        {"PATCH", Ingestao},
    };
    for (const auto& caso : casos)
        for (const auto& [metodo, caminho] : caminhos) {
            std::string corpo = "[" + ItemCompleto("7891000000014") + "]";
            auto r = Enviar(metodo, caminho, corpo, caso.Token);
            // A valid token does not give 200 everywhere: no event has been created in this test,
            // so polling answers 204. The expected status is changed only for the valid case, a
            // GET, and a path containing "events"; a refused token gives 401 on that path as on
            // the others.
            int esperado = caso.Status == 200 && metodo == "GET" && caminho.find("events") != std::string::npos
                               ? 204
                               : caso.Status;
            EXPECT_EQ(Status(r), esperado) << caso.Nome << " " << metodo << " " << caminho;
            // The error code is read only when 401 came back, because a 204 has no body to parse
            // and would add a second, misleading failure.
            if (Status(r) == 401) {
                EXPECT_EQ(Json(r).Membro("code")->TextoBruto(), "Unauthorized");
            }
        }

    // Revoking every access token leaves refresh tokens usable: the holder renews and goes on.
    TJsonValor par = Json(Admin("/tokens"));
    // This revokes the access tokens given out so far, not only the one of this pair, so tokens
    // taken earlier in the test are of no use after it. That is why the final request uses the
    // access token that came from the renewal.
    ASSERT_EQ(Status(Admin("/tokens/revoke?scope=access")), 200);
    EXPECT_EQ(Status(Enviar("GET", "/merchant/v1.0/merchants", "", par.Membro("accessToken")->TextoBruto())), 401);
    auto renovado = Cli.Post(Token.c_str(),
                             "grantType=refresh_token&clientId=cid&clientSecret=s3gredo&refreshToken=" +
                                 par.Membro("refreshToken")->TextoBruto(),
                             Formulario);
    EXPECT_EQ(Status(Enviar("GET", "/merchant/v1.0/merchants", "", Json(renovado).Membro("accessToken")->TextoBruto())),
              200);
}

TEST_F(SimuladorTest, PostValidaCadaItemERecusaOLoteInteiroCom400) {
    const std::string token = NovoToken();
    // The four barcodes cover the accepted lengths: 13, 8, 12 and 14 digits, each with a right
    // check digit. For 7891000000014 the weights 1 and 3 alternate over the first twelve digits:
    // 7+24+9+3+3 = 46, and 4 more reach 50, hence the last digit 4.
    auto aceito = Enviar("POST", Ingestao + "?reset=false",
                         "[" + ItemCompleto("7891000000014") + "," + ItemCompleto("96385074") + "," +
                             ItemCompleto("036000291452") + "," + ItemCompleto("17891234567892") + "]",
                         token);
    ASSERT_EQ(Status(aceito), 200) << aceito->body;
    // This count of 4 is the baseline for the table below: each refused batch must leave it as it
    // is.
    ASSERT_EQ(ItensGuardados(), 4);

    // A good item that is not stored yet. Put in front of a bad one, it would raise the count to 5
    // if the simulator stored items one by one and stopped at the first error.
    const std::string bom = ItemCompleto("7891000000021");
    // Each row breaks one rule and leaves the rest valid, so the field named in the answer points
    // to that rule. "00000000" needs a check of its own: its weighted sum is 0 and its check digit
    // 0 is right, so the digit test alone would let it pass. 78910000000 fails already by its
    // length of 11.
    struct {
        const char* Nome;
        std::string Corpo;
        std::string Campo;  // expected in the details; empty when the body itself is refused
    } casos[] = {
        {"digito verificador errado", "[" + bom + "," + ItemCompleto("7891000000015") + "]", "barcode"},
        {"11 digitos", "[" + ItemCompleto("78910000000") + "]", "barcode"},
        {"so zeros", "[" + ItemCompleto("00000000") + "]", "barcode"},
        {"letra", "[" + ItemCompleto("789100000001X") + "]", "barcode"},
        {"barcode numero", R"([{"barcode":7891000000038,"name":"X","prices":{"price":1}}])", "barcode"},
        {"sem name", R"([{"barcode":"7891000000038","prices":{"price":1}}])", "name"},
        {"name vazio", "[" + ItemCompleto("7891000000038", " ") + "]", "name"},
        {"sem prices", R"([{"barcode":"7891000000038","name":"X"}])", "prices"},
        {"preco zero", "[" + ItemCompleto("7891000000038", "X", "0") + "]", "prices.price"},
        {"preco texto", "[" + ItemCompleto("7891000000038", "X", "\"12.5\"") + "]", "prices.price"},
        {"estoque negativo",
         R"([{"barcode":"7891000000038","name":"X","prices":{"price":1},"inventory":{"stock":-2}}])",
         "inventory.stock"},
        {"active texto", R"([{"barcode":"7891000000038","name":"X","prices":{"price":1},"active":"S"}])", "active"},
        {"elemento nao objeto", "[" + bom + ",5]", ""},
        {"objeto em vez de lista", bom, ""},
        {"lista vazia", "[]", ""},
        {"JSON malformado", "[" + bom, ""},
    };
    for (const auto& caso : casos) {
        auto r = Enviar("POST", Ingestao + "?reset=false", caso.Corpo, token);
        // ASSERT stops the test here because the lines below read the error body, which makes no
        // sense for an accepted batch. An accepted batch would also spoil the count for all the
        // later rows.
        ASSERT_EQ(Status(r), 400) << caso.Nome;
        TJsonValor erro = Json(r);
        EXPECT_EQ(erro.Membro("code")->TextoBruto(), "BadRequest") << caso.Nome;
        if (!caso.Campo.empty()) {
            const TJsonValor* detalhes = erro.Membro("details");
            ASSERT_TRUE(detalhes && detalhes->Tamanho() >= 1) << caso.Nome << ": " << r->body;
            // The last entry of the details is the one compared, so a row that yields more than
            // one detail passes when its final detail names the field.
            EXPECT_EQ(detalhes->Elementos().back().Membro("field")->TextoBruto(), caso.Campo) << caso.Nome;
        }
        EXPECT_EQ(ItensGuardados(), 4) << caso.Nome << ": a refused batch stores nothing";
    }

    // The batch is good in these three requests, so the refusal comes from the address: a reset
    // value that is neither true nor false is a bad request, while another merchant's id or an
    // empty one is an unknown path, 404.
    EXPECT_EQ(Status(Enviar("POST", Ingestao + "?reset=talvez", "[" + bom + "]", token)), 400);
    EXPECT_EQ(Status(Enviar("POST", "/item/v1.0/ingestion/outra-loja?reset=false", "[" + bom + "]", token)), 404);
    EXPECT_EQ(Status(Enviar("POST", "/item/v1.0/ingestion/?reset=false", "[" + bom + "]", token)), 404);

    // reset=true replaces the catalogue with the batch.
    ASSERT_EQ(Status(Enviar("POST", Ingestao + "?reset=true", "[" + bom + "]", token)), 200);
    TJsonValor dump = Json(Cli.Get("/_admin/items"));
    ASSERT_EQ(dump.Membro("count")->TextoBruto(), "1");
    EXPECT_EQ(dump.Membro("items")->Elementos()[0].Membro("barcode")->TextoBruto(), "7891000000021");
}

TEST_F(SimuladorTest, PatchMesclaOsMembrosEResponde404ParaItemQueNaoTem) {
    const std::string token = NovoToken();
    ASSERT_EQ(Status(Enviar("POST", Ingestao + "?reset=false",
                            "[" + ItemCompleto("7891000000014", "P\\u00E3o / 1") + "," + ItemCompleto("96385074") + "]",
                            token)),
              200);

    // A lot holding an unknown item is refused whole: the known item is not changed either.
    auto ausente =
        Enviar("PATCH", Ingestao,
               R"([{"barcode":"96385074","active":false},{"barcode":"7891000000021","active":false}])", token);
    ASSERT_EQ(Status(ausente), 404);
    TJsonValor erro = Json(ausente);
    const TJsonValor* detalhes = erro.Membro("details");
    // Only the unknown barcode is listed, although the lot has two items. A client can take that
    // list as the items it must send again in full with a POST.
    ASSERT_TRUE(detalhes && detalhes->Tamanho() == 1);
    EXPECT_EQ(detalhes->Elementos()[0].Membro("barcode")->TextoBruto(), "7891000000021");

    // Partial updates as the service sends them: price, stock, inactivation; no name needed.
    for (const char* corpo :
         {R"([{"barcode":"7891000000014","prices":{"price":9.9,"promotionPrice":null},"active":true}])",
          R"([{"barcode":"7891000000014","inventory":{"stock":0},"active":true}])",
          R"([{"barcode":"96385074","active":false}])"})
        ASSERT_EQ(Status(Enviar("PATCH", Ingestao, corpo, token)), 200) << corpo;
    // Leaving the name out of a PATCH is fine, but a name that is present must not be empty:
    // members are validated when they are given, and required only on POST.
    EXPECT_EQ(Status(Enviar("PATCH", Ingestao, R"([{"barcode":"96385074","name":""}])", token)), 400);

    TJsonValor item = Json(Cli.Get("/_admin/items/7891000000014"));
    // The stored item is the POST with two changes merged in: price 12.5 became 9.9 and stock 3
    // became 0, while name, plu and channels stayed. The comparison is on the whole text, so it
    // also holds the order of the members and the writer's escapes for the slash and the accented
    // letter.
    EXPECT_EQ(EscreverJson(*item.Membro("item")),
              R"({"barcode":"7891000000014","name":"P\u00E3o \/ 1","active":true,"plu":"1001",)"
              R"("channels":["ifood-app"],"prices":{"price":9.9,"promotionPrice":null},"inventory":{"stock":0}})");
    EXPECT_EQ(item.Membro("posts")->TextoBruto(), "1");
    // Two of the three accepted PATCHes named this item, the price one and the stock one; the
    // third was for 96385074. The counter is kept per item, so requests about other barcodes do
    // not show here.
    EXPECT_EQ(item.Membro("patches")->TextoBruto(), "2");
    EXPECT_EQ(Json(Cli.Get("/_admin/items/96385074")).Membro("item")->Membro("active")->ComoBooleano(), false);
    EXPECT_EQ(Status(Cli.Get("/_admin/items/7891000000021")), 404);

    // An item the simulator was made to forget is unknown to the next PATCH, until a POST brings it back.
    ASSERT_EQ(Status(Cli.Delete("/_admin/items/96385074")), 204);
    EXPECT_EQ(Status(Enviar("PATCH", Ingestao, R"([{"barcode":"96385074","active":true}])", token)), 404);
    EXPECT_EQ(Status(Enviar("POST", Ingestao, "[" + ItemCompleto("96385074") + "]", token)), 200);
    EXPECT_EQ(Status(Enviar("PATCH", Ingestao, R"([{"barcode":"96385074","active":true}])", token)), 200);
}

TEST_F(SimuladorTest, JanelaDeVolumeResponde429ComRetryAfterAteOPeriodoPassar) {
    const std::string token = NovoToken();
    // 10 x 0.3 = 3 items per 100 s.
    ASSERT_EQ(Status(Admin("/settings?catalogSize=10&windowShare=0.3&windowSeconds=100")), 200);
    ASSERT_EQ(Status(Enviar("POST", Ingestao,
                            "[" + ItemCompleto("7891000000014") + "," + ItemCompleto("96385074") + "]", token)),
              200);
    ASSERT_EQ(Status(Admin("/clock?seconds=40")), 200);
    ASSERT_EQ(Status(Enviar("PATCH", Ingestao, R"([{"barcode":"96385074","active":false}])", token)), 200);

    // Full: 3 of 3. Room for one comes back when the first batch (2 items) leaves the window.
    auto cheio = Enviar("PATCH", Ingestao, R"([{"barcode":"96385074","active":true}])", token);
    ASSERT_EQ(Status(cheio), 429);
    EXPECT_EQ(Json(cheio).Membro("code")->TextoBruto(), "TooManyRequests");
    // The wait must reach from 40 s to 100 s, so it is 60 at most. It may come out slightly lower
    // because real time also passes during the test, which is why a range is checked and not one
    // number.
    int retryAfter = std::stoi(cheio->get_header_value("Retry-After"));
    EXPECT_GE(retryAfter, 1);
    EXPECT_LE(retryAfter, 60) << "the first batch leaves the window 100 s after it came, 40 s have passed";
    EXPECT_FALSE(Json(Cli.Get("/_admin/items/96385074")).Membro("item")->Membro("active")->ComoBooleano())
        << "a 429 stores nothing";

    // A batch larger than the whole window never fits: it is told to wait a full period.
    const std::string grandeCorpo = "[" + ItemCompleto("7891000000021") + "," + ItemCompleto("7891000000038") + "," +
                                    ItemCompleto("036000291452") + "," + ItemCompleto("17891234567892") + "]";
    // Four items against a limit of 3 cannot fit even into an empty window, so the answer is the
    // full 100 s and not the time until the next batch leaves.
    auto grande = Enviar("POST", Ingestao, grandeCorpo, token);
    EXPECT_EQ(Status(grande), 429);
    EXPECT_EQ(grande->get_header_value("Retry-After"), "100");

    // The clock is moved by the exact number the server gave, on top of the earlier 40 s. This
    // proves that the promise in Retry-After holds: a client that waits that long gets in at once.
    ASSERT_EQ(Status(Admin("/clock?seconds=" + std::to_string(retryAfter))), 200);
    EXPECT_EQ(Status(Enviar("PATCH", Ingestao, R"([{"barcode":"96385074","active":true}])", token)), 200);
    TJsonValor ajustes = Json(Cli.Get("/_admin/settings"));
    EXPECT_EQ(ajustes.Membro("windowLimit")->TextoBruto(), "3");
    // The first batch of 2 has left, the item from 40 s is still inside and the new PATCH adds
    // one: 1 + 1 = 2. The refused requests are not in the sum, so being told 429 does not use up
    // volume.
    EXPECT_EQ(ajustes.Membro("windowUsed")->TextoBruto(), "2");

    // Catalogue size 0 turns the window off.
    ASSERT_EQ(Status(Admin("/settings?catalogSize=0")), 200);
    EXPECT_EQ(Status(Enviar("POST", Ingestao, grandeCorpo, token)), 200);
}

TEST_F(SimuladorTest, FalhasInjetadasAtingemAsProximasRequisicoesQueCasam) {
    const std::string token = NovoToken();
    ASSERT_EQ(Status(Enviar("POST", Ingestao, "[" + ItemCompleto("7891000000014") + "]", token)), 200);

    // Two PATCHes answered 503 with Retry-After; a GET in between is not hit, nor is the third PATCH.
    ASSERT_EQ(Status(Admin("/faults?status=503&count=2&method=PATCH&path=/item/&retryAfter=30")), 201);
    const std::string patch = R"([{"barcode":"7891000000014","active":false}])";
    for (int i = 0; i < 2; ++i) {
        auto r = Enviar("PATCH", Ingestao, patch, token);
        EXPECT_EQ(Status(r), 503);
        EXPECT_EQ(r->get_header_value("Retry-After"), "30");
        EXPECT_EQ(Status(Enviar("GET", "/merchant/v1.0/merchants", "", token)), 200);
    }
    EXPECT_EQ(Status(Enviar("PATCH", Ingestao, patch, token)), 200);

    // A fault answers before the token check, and its body may be given.
    ASSERT_EQ(Status(Admin("/faults?status=500&body=%7B%22x%22%3A1%7D")), 201);
    auto comCorpo = Enviar("GET", "/merchant/v1.0/merchants", "", "");
    EXPECT_EQ(Status(comCorpo), 500);
    EXPECT_EQ(comCorpo->body, R"({"x":1})");

    // A dropped connection gives the client no answer at all; a delay still answers normally.
    ASSERT_EQ(Status(Admin("/faults?drop=1&path=/item/")), 201);
    auto derrubada = Enviar("PATCH", Ingestao, patch, token);
    EXPECT_FALSE(derrubada);
    ASSERT_EQ(Status(Admin("/faults?delayMs=50")), 201);
    EXPECT_EQ(Status(Enviar("GET", "/merchant/v1.0/merchants", "", token)), 200);

    // Armed faults can be listed and cleared; admin paths are never hit.
    ASSERT_EQ(Status(Admin("/faults?status=502&count=5")), 201);
    // One entry, although it stands for five hits. The faults armed earlier are no longer listed,
    // because each was used up by the requests above. Clearing it before it is spent is what lets
    // the GET below answer 200 and not 502.
    EXPECT_EQ(Json(Cli.Get("/_admin/faults")).Tamanho(), 1u);
    EXPECT_EQ(Status(Cli.Get("/_admin/items")), 200);
    EXPECT_EQ(Status(Cli.Delete("/_admin/faults")), 204);
    EXPECT_EQ(Status(Enviar("GET", "/merchant/v1.0/merchants", "", token)), 200);

    // Refused settings: no effect given at all, a status that is not a number, a status together
    // with a drop, a status out of range and a negative delay. A rejected fault must not be armed
    // halfway.
    for (const char* invalida : {"/faults?count=1", "/faults?status=abc", "/faults?status=503&drop=1",
                                 "/faults?status=700", "/faults?delayMs=-1"})
        EXPECT_EQ(Status(Admin(invalida)), 400) << invalida;

    // The counters saw each request by method, path and status; the log has one line per request.
    TJsonValor contadores = Json(Cli.Get("/_admin/counters"));
    // Looks up one row of the counter snapshot by method, path and status. A missing row gives
    // "0", so a wrong expectation shows up as a plain difference of numbers. The snapshot was
    // taken once, so later requests would not change the result.
    auto contagem = [&](const std::string& AMetodo, const std::string& ACaminho, int AStatus) -> std::string {
        for (const TJsonValor& r : contadores.Membro("requests")->Elementos())
            if (r.Membro("method")->TextoBruto() == AMetodo && r.Membro("path")->TextoBruto() == ACaminho &&
                r.Membro("status")->TextoBruto() == std::to_string(AStatus))
                return r.Membro("count")->TextoBruto();
        return "0";
    };
    EXPECT_EQ(contagem("PATCH", Ingestao, 503), "2");
    EXPECT_EQ(contagem("PATCH", Ingestao, 200), "1");
    // A dropped connection is counted under status 0, since no HTTP status was sent.
    EXPECT_EQ(contagem("PATCH", Ingestao, 0), "1");
    // The four are the two GETs inside the loop, the delayed one and the one after the faults were
    // cleared. The GET that met the injected 500 is counted in its own row.
    EXPECT_EQ(contagem("GET", "/merchant/v1.0/merchants", 200), "4");
    EXPECT_EQ(contagem("GET", "/merchant/v1.0/merchants", 500), "1");
    EXPECT_EQ(contadores.Membro("itemsAcceptedPatch")->TextoBruto(), "1");
    const std::string log = Sim.Log();
    // The newline is part of the searched text, so nothing may follow on the line. An accepted
    // batch shows its number of items; a request stopped by a fault shows "-", because its items
    // were not taken, followed by the reason in parentheses.
    EXPECT_NE(log.find("POST " + Ingestao + " 200 itens=1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("PATCH " + Ingestao + " 503 itens=- (falha injetada)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("PATCH " + Ingestao + " 0 itens=- (conexao derrubada)\n"), std::string::npos) << log;
}

TEST_F(SimuladorTest, LojaCatalogoEventosEPedidosParaOComponenteCliente) {
    const std::string token = NovoToken();
    ASSERT_EQ(Status(Enviar("POST", Ingestao,
                            "[" + ItemCompleto("7891000000014") + "," + ItemCompleto("96385074") + "]", token)),
              200);

    TJsonValor merchants = Json(Enviar("GET", "/merchant/v1.0/merchants", "", token));
    ASSERT_EQ(merchants.Tamanho(), 1u);
    EXPECT_EQ(merchants.Elementos()[0].Membro("id")->TextoBruto(), Merchant);
    const std::string loja = "/merchant/v1.0/merchants/" + Merchant;
    // Availability is read before and after the interruption is created, so the change from true
    // to false can only come from it. The id needed to remove the interruption is taken from the
    // creation's answer.
    EXPECT_TRUE(Json(Enviar("GET", loja + "/status", "", token)).Elementos()[0].Membro("available")->ComoBooleano());
    auto interrupcao =
        Enviar("POST", loja + "/interruptions",
               R"({"description":"Pausa","start":"2024-01-01T10:00:00","end":"2024-01-01T11:00:00"})", token);
    ASSERT_EQ(Status(interrupcao), 201);
    EXPECT_FALSE(Json(Enviar("GET", loja + "/status", "", token)).Elementos()[0].Membro("available")->ComoBooleano());
    EXPECT_EQ(Status(Cli.Delete((loja + "/interruptions/" + Json(interrupcao).Membro("id")->TextoBruto()).c_str(),
                                {{"Authorization", "Bearer " + token}})),
              204);
    EXPECT_EQ(Status(Enviar("GET", "/merchant/v1.0/merchants/outra/status", "", token)), 404);

    // Catalogue reads show the ingested items.
    TJsonValor catalogos = Json(Enviar("GET", "/catalog/v2.0/merchants/" + Merchant + "/catalogs", "", token));
    const std::string catalogo = catalogos.Elementos()[0].Membro("catalogId")->TextoBruto();
    TJsonValor categorias = Json(Enviar(
        "GET", "/catalog/v2.0/merchants/" + Merchant + "/catalogs/" + catalogo + "/categories?include_items=true", "",
        token));
    EXPECT_EQ(categorias.Elementos()[0].Membro("items")->Tamanho(), 2u);
    // With one item per page, page 2 holds the second item, so pages are counted from 1. The count
    // of 2 is the total over all pages and not the length of this page. 96385074 comes second both
    // by arrival and by text order of the barcodes.
    TJsonValor produtos =
        Json(Enviar("GET", "/catalog/v1.0/merchants/" + Merchant + "/products?page=2&limit=1", "", token));
    EXPECT_EQ(produtos.Membro("count")->TextoBruto(), "2");
    ASSERT_EQ(produtos.Membro("elements")->Tamanho(), 1u);
    EXPECT_EQ(produtos.Membro("elements")->Elementos()[0].Membro("id")->TextoBruto(), "item-96385074");

    // Events: nothing to poll (204) until an order arrives; acknowledged events go away.
    const std::string polling = "/events/v1.0/events:polling?categories=ALL";
    EXPECT_EQ(Status(Enviar("GET", polling, "", token)), 204);
    // The admin call plays a customer's order and returns two ids: orderId to read the order, and
    // eventId for the event that announces it. The polling above must run first, while the queue
    // is still empty.
    TJsonValor pedido = Json(Admin("/orders"));
    const std::string idPedido = pedido.Membro("orderId")->TextoBruto();
    TJsonValor eventos = Json(Enviar("GET", polling, "", token));
    ASSERT_EQ(eventos.Tamanho(), 1u);
    EXPECT_EQ(eventos.Elementos()[0].Membro("code")->TextoBruto(), "PLC");
    EXPECT_EQ(eventos.Elementos()[0].Membro("orderId")->TextoBruto(), idPedido);
    TJsonValor detalhes = Json(Enviar("GET", "/order/v1.0/orders/" + idPedido, "", token));
    EXPECT_EQ(detalhes.Membro("items")->Tamanho(), 2u);
    EXPECT_EQ(Status(Enviar("GET", "/order/v1.0/orders/ord-inexistente", "", token)), 404);

    const std::string id = pedido.Membro("eventId")->TextoBruto();
    // The events path takes only the id-object form; the orders path takes the id list.
    EXPECT_EQ(Status(Enviar("POST", "/events/v1.0/events/acknowledgment", R"({"acknowledgedEventIds":[")" + id + "\"]}",
                            token)),
              400);
    EXPECT_EQ(Status(Enviar("POST", "/events/v1.0/events/acknowledgment", R"([{"id":")" + id + "\"}]", token)), 202);
    EXPECT_EQ(Status(Enviar("GET", polling, "", token)), 204);
    // Two events are queued and one is acknowledged, so the last polling shows that an
    // acknowledgment takes away the named event and leaves the other.
    ASSERT_EQ(Status(Admin("/events", R"([{"id":"e1","code":"CFM"},{"id":"e2","code":"CAN"}])")), 201);
    EXPECT_EQ(Status(Enviar("POST", "/order/v1.0/orders:acknowledgment", R"({"acknowledgedEventIds":["e1"]})", token)),
              202);
    TJsonValor restantes = Json(Enviar("GET", polling, "", token));
    ASSERT_EQ(restantes.Tamanho(), 1u);
    EXPECT_EQ(restantes.Elementos()[0].Membro("id")->TextoBruto(), "e2");

    // Reset: back to the start, tokens included.
    ASSERT_EQ(Status(Admin("/reset")), 200);
    EXPECT_EQ(ItensGuardados(), 0);
    EXPECT_EQ(Status(Enviar("GET", "/merchant/v1.0/merchants", "", token)), 401);
}

// What a merchant does to an order reaches the paths iFood serves today: status actions and
// cancellation under /order, separation and item edits under /picking, disputes and their
// alternatives; the sample order and the store status come in iFood's current shape.
TEST_F(SimuladorTest, AcoesDoPedidoNosCaminhosDoIfood) {
    const std::string token = NovoToken();
    const std::string pedido = Json(Admin("/orders")).Membro("orderId")->TextoBruto();
    const std::string o = "/order/v1.0/orders/" + pedido;
    const std::string p = "/picking/v1.0/orders/" + pedido;
    // The rows run in order against the same order, and the separation steps after the accepted
    // cancellation request still succeed: that request does not close the order. Note the
    // differing member names: adding an item wants "ean", replacing one wants "barcode". The
    // cancellation code must be text, so "501" passes and the number 501 gives 400.
    struct {
        const char* Metodo;
        std::string Caminho;
        std::string Corpo;
        int Status;
    } casos[] = {
        {"POST", o + "/confirm", "", 202},
        {"POST", o + "/startPreparation", "", 202},
        {"POST", o + "/dispatch", "", 202},
        {"POST", o + "/readyToPickup", "", 202},
        {"POST", o + "/requestCancellation", R"({"cancellationCode":"501","reason":"Problemas de sistema"})", 202},
        {"POST", o + "/requestCancellation", R"({"cancellationCode":501,"reason":"x"})", 400},
        {"POST", o + "/requestCancellation", R"({"reason":"x"})", 400},
        {"GET", o + "/cancellationReasons", "", 200},
        {"POST", p + "/startSeparation", "", 202},
        {"POST", p + "/items", R"({"quantity":2,"ean":"7891234567895"})", 204},
        {"POST", p + "/items", R"({"quantity":2,"barcode":"7891234567895"})", 400},
        {"POST", p + "/items", R"({"quantity":0,"ean":"7891234567895"})", 400},
        {"PATCH", p + "/items/u-1", R"({"quantity":1})", 204},
        {"POST", p + "/items/u-1/replace", R"({"barcode":"7890000000017","quantity":1})", 204},
        {"DELETE", p + "/items/u-1", "", 204},
        {"POST", p + "/endSeparation", "", 202},
        {"POST", "/picking/v1.0/orders/ord-inexistente/items", R"({"quantity":1,"ean":"1"})", 404},
        {"POST", "/order/v1.0/orders/ord-inexistente/confirm", "", 404},
        // Item edits are no longer served under /order.
        {"POST", o + "/items", R"({"quantity":1,"ean":"1"})", 404},
        {"POST", "/order/v1.0/disputes/d-1/accept", R"({"reason":"ok"})", 201},
        {"POST", "/order/v1.0/disputes/d-1/reject", R"({"reason":"nao"})", 201},
        {"POST", "/order/v1.0/disputes/d-1/alternatives/a-1",
         R"({"type":"REFUND","metadata":{"amount":{"value":"800","currency":"BRL"}}})", 201},
        {"POST", "/order/v1.0/disputes/d-1/alternatives/a-1", R"({"metadata":{}})", 400},
        {"POST", "/order/v1.0/disputes/d-1/alternative", R"({"type":"REFUND"})", 404},
    };
    // EXPECT lets the loop go on after a failure, and the message carries method, path and body,
    // since several rows share one path and differ only in the body.
    for (const auto& caso : casos) {
        auto r = Enviar(caso.Metodo, caso.Caminho, caso.Corpo, token);
        EXPECT_EQ(Status(r), caso.Status) << caso.Metodo << " " << caso.Caminho << " " << caso.Corpo;
    }
    // The table checks only the status, so the request is sent again to read the body. Nothing in
    // this test creates dispute d-1; the simulator answers for the id it finds in the path and
    // returns it as disputeId.
    TJsonValor alternativa =
        Json(Enviar("POST", "/order/v1.0/disputes/d-1/alternatives/a-1", R"({"type":"REFUND"})", token));
    EXPECT_EQ(alternativa.Membro("status")->TextoBruto(), "ALTERNATIVE_REPLIED");
    EXPECT_EQ(alternativa.Membro("disputeId")->TextoBruto(), "d-1");
    // The first reason offered is the same 501 that the table sends as a cancellation code, so a
    // client that picks from this list sends a code the simulator accepts.
    EXPECT_EQ(
        Json(Enviar("GET", o + "/cancellationReasons", "", token)).Elementos()[0].Membro("cancelCodeId")->TextoBruto(),
        "501");

    // The sample order carries its members where iFood puts them.
    TJsonValor detalhes = Json(Enviar("GET", o, "", token));
    // The coordinates must sit one level down, and the check for a missing latitude directly on
    // the address keeps the sample from carrying both shapes. With both, a client that reads the
    // wrong place would pass unnoticed.
    const TJsonValor* endereco = detalhes.Membro("delivery")->Membro("deliveryAddress");
    EXPECT_EQ(endereco->Membro("coordinates")->Membro("latitude")->TextoBruto(), "-23.5505");
    EXPECT_EQ(endereco->Membro("latitude"), nullptr);
    EXPECT_EQ(detalhes.Membro("customer")->Membro("ordersCountOnMerchant")->TextoBruto(), "3");
    const TJsonValor* metodos = detalhes.Membro("payments")->Membro("methods");
    EXPECT_EQ(metodos->Elementos()[0].Membro("card")->Membro("brand")->TextoBruto(), "VISA");
    EXPECT_EQ(metodos->Elementos()[1].Membro("cash")->Membro("changeFor")->TextoBruto(), "50");

    // The store status lists the two validations iFood always sends.
    TJsonValor status = Json(Enviar("GET", "/merchant/v1.0/merchants/" + Merchant + "/status", "", token));
    const TJsonValor* validacoes = status.Elementos()[0].Membro("validations");
    ASSERT_NE(validacoes, nullptr);
    ASSERT_EQ(validacoes->Tamanho(), 2u);
    EXPECT_EQ(validacoes->Elementos()[0].Membro("code")->TextoBruto(), "is-connected");
    EXPECT_EQ(validacoes->Elementos()[1].Membro("code")->TextoBruto(), "opening-hours");
}

TEST(SimuladorLinhaDeComando, RecusaArgumentosInvalidosEEncerraLimpoComSigterm) {
    // Each row ends in exit code 2 with the option at fault named on stderr. They cover a missing
    // required option, a port above 65535, a window share of zero, an option whose value is
    // missing at the end of the line, and an unknown option.
    struct {
        std::vector<std::string> Argumentos;
        const char* Trecho;
    } casos[] = {
        {{"--client-secret", "s"}, "--client-id"},
        {{"--client-id", "c"}, "--client-secret"},
        {{"--client-id", "c", "--client-secret", "s", "--port", "70000"}, "--port"},
        {{"--client-id", "c", "--client-secret", "s", "--window-share", "0"}, "--window-share"},
        {{"--client-id", "c", "--client-secret", "s", "--expires-in"}, "--expires-in"},
        {{"--client-id", "c", "--client-secret", "s", "--nada"}, "--nada"},
    };
    for (const auto& caso : casos) {
        TSimuladorIfoodProcesso::TSaida saida = TSimuladorIfoodProcesso::Executar(caso.Argumentos);
        EXPECT_EQ(saida.Codigo, 2) << caso.Trecho;
        EXPECT_NE(saida.Stderr.find(caso.Trecho), std::string::npos) << saida.Stderr;
        EXPECT_TRUE(saida.Stdout.empty());
    }
    EXPECT_EQ(TSimuladorIfoodProcesso::Executar({"--help"}).Codigo, 0);

    TSimuladorIfoodProcesso sim({"--client-id", "c", "--client-secret", "s", "--quiet"});
    httplib::Client cliente = sim.Cliente();
    // This request is there to give the log something to hold: without --quiet it would leave a
    // line, so the empty log at the end is a real result.
    EXPECT_EQ(Status(cliente.Get("/merchant/v1.0/merchants")), 401);
    int status = sim.Parar();
    // The value is a wait status, not an exit code, and a negative one means that there is none to
    // decode. WIFEXITED is false for a process ended by a signal, so the simulator must handle
    // SIGTERM and return by itself; only then does WEXITSTATUS mean anything.
    ASSERT_TRUE(status >= 0 && WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(sim.Log(), "") << "--quiet logs no request";
}

}  // namespace
