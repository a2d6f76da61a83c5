// iFood session storage against a real Firebird database: the IFOOD_CONFIG row into the client
// component and its tokens back, with the migration of a plain client secret.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/Erros.h"
#include "common/CapturaErro.h"
#include "common/FilaTeste.h"
#include "ifood_client/VeltoIfood.h"
#include "support/uProtecaoCredenciais.h"

namespace fs = std::filesystem;

namespace {

// Loads a row of IFOOD_CONFIG into a TVeltoIfood and writes its tokens back, against a real
// database. A case inserts rows with InserirConfig, chooses one with UsarConfig (cases that skip
// this use ID 1), then calls CarregarSessao or SalvarSessao through Banco() and compares both the
// component and the stored columns. The credential key lives in a temporary folder owned by the
// fixture and is found through an environment variable, so the constructor sets that variable
// before a secret is protected or opened.
class Sessao : public TFilaTeste {
protected:
    Sessao() {
        // mkdtemp overwrites the six X characters in place, so the template has to be a mutable
        // string rather than a literal. The unique folder keeps one run's key apart from
        // another's.
        std::string modelo = (fs::temp_directory_path() / "velto-sessao-XXXXXX").string();
        FPastaChave = ::mkdtemp(modelo.data());
        UsarChave("credential.key");
    }
    ~Sessao() override {
        ::unsetenv("SRVVELTOIFOOD_CREDENTIAL_KEY");
        // With an error_code, remove_all reports a failure there instead of throwing, and an
        // exception leaving a destructor would end the whole test program.
        std::error_code e;
        fs::remove_all(FPastaChave, e);
    }
    // Names a key file inside the test folder without creating it. The last argument of setenv
    // overwrites an earlier value, which lets a case change keys halfway through.
    void UsarChave(const std::string& ANome) {
        ::setenv("SRVVELTOIFOOD_CREDENTIAL_KEY", (FPastaChave / ANome).c_str(), 1);
    }
    // Values are SQL literals.
    void InserirConfig(int AID, const std::string& APlataforma, const std::string& AMerchant,
                       const std::string& AClientID, const std::string& ASecret) {
        // Values are pasted in as they come so that a case can store NULL as well as text; a
        // caller therefore brings the inner quotes itself, as in "'m'".
        Sql("INSERT INTO IFOOD_CONFIG (ID, PLATFORM, MERCHANT_ID, CLIENT_ID, CLIENT_SECRET) VALUES (" +
            std::to_string(AID) + ", " + APlataforma + ", " + AMerchant + ", " + AClientID + ", " + ASecret + ")");
    }
    // The ID goes into the configuration first, so that the database object made by RecriarBanco
    // works on the new row.
    void UsarConfig(int AID) {
        FConfig.ConfigID = AID;
        RecriarBanco();
    }
    // Reads the column directly, past CarregarSessao, so comparing it before and after a load
    // shows whether the load rewrote the secret.
    std::string Segredo(int AID) {
        return Texto("SELECT CLIENT_SECRET AS V FROM IFOOD_CONFIG WHERE ID=" + std::to_string(AID));
    }
    // A component whose properties all hold values the load must replace (or keep).
    static void Preencher(TVeltoIfood& AIfood) {
        AIfood.SetClientID("velho-id");
        AIfood.SetClientSecret("velho-segredo");
        AIfood.SetMerchantID("velho-merchant");
        AIfood.SetAccessToken("velho-at");
        AIfood.SetRefreshToken("velho-rt");
        AIfood.SetTokenExpiration(CodificarDataHora(2020, 1, 1));
        AIfood.SetAuthorizationCode("velho-code");
        AIfood.SetAuthorizationCodeVerifier("velho-verifier");
        // A successful load is expected to turn this into iafDistributed, and a secret that does
        // not open must leave it alone, so both outcomes can be told apart.
        AIfood.SetAuthFlow(iafCentralized);
        AIfood.SetPlatform(ipMercado);
    }

    fs::path FPastaChave;
};

}  // namespace

TEST_F(Sessao, CarregaALinhaAparadaComAPlataforma) {
    struct Caso {
        const char* plataforma;
        TIFoodPlatform esperada;
    };
    // The platform is compared trimmed and without regard to case. MARKETPLACE gives ipDelivery,
    // which shows that the whole word must match and a common beginning is not enough; NULL and
    // blank fall back to ipDelivery too.
    const Caso casos[] = {
        {"'  market '", ipMercado}, {"'Mercado'", ipMercado}, {"'MERCADO'", ipMercado},      {"'delivery'", ipDelivery},
        {"''", ipDelivery},         {"NULL", ipDelivery},     {"'MARKETPLACE'", ipDelivery},
    };
    int id = 10;
    for (const Caso& c : casos) {
        // The secret inserted here is replaced by the update below before the load reads the row;
        // the blanks around the other values must be gone from the component.
        InserirConfig(id, c.plataforma, "' m-1 '", "' c-1 '", "'DPAPI:v1:'");
        Sql("UPDATE IFOOD_CONFIG SET CLIENT_SECRET='" + ProtegerCredencial("s-1") +
            "', ACCESS_TOKEN=' at ', "
            "REFRESH_TOKEN=' rt ', TOKEN_EXPIRATION='2026-05-01 10:20:30.450', AUTHORIZATION_CODE=' code ', "
            "AUTHORIZATION_CODE_VERIFIER=' ver ' WHERE ID=" +
            std::to_string(id));
        UsarConfig(id);
        TVeltoIfood ifood;
        Preencher(ifood);
        ASSERT_NO_THROW(Banco().CarregarSessao(ifood)) << c.plataforma;
        EXPECT_EQ(ifood.Platform(), c.esperada) << c.plataforma;
        EXPECT_EQ(ifood.ClientID(), "c-1");
        EXPECT_EQ(ifood.ClientSecret(), "s-1");
        EXPECT_EQ(ifood.MerchantID(), "m-1");
        EXPECT_EQ(ifood.AccessToken(), "at");
        EXPECT_EQ(ifood.RefreshToken(), "rt");
        // The milliseconds must survive the trip: .450 goes in and .450 comes out.
        EXPECT_EQ(FormatarDataHora(ifood.TokenExpiration()), "2026-05-01 10:20:30.450");
        EXPECT_EQ(ifood.AuthorizationCode(), "code");
        EXPECT_EQ(ifood.AuthorizationCodeVerifier(), "ver");
        EXPECT_EQ(ifood.AuthFlow(), iafDistributed);
        ++id;
    }
}

TEST_F(Sessao, SegredoSimplesEProtegidoUmaVezSo) {
    // Two blanks on both sides: the load trims the secret before protecting it, so the stored form
    // opens to the trimmed text as well.
    InserirConfig(1, "NULL", "'m'", "'c'", "'  segredo antigo  '");
    TVeltoIfood ifood;
    Banco().CarregarSessao(ifood);
    EXPECT_EQ(ifood.ClientSecret(), "segredo antigo");
    const std::string protegido = Segredo(1);
    ASSERT_TRUE(CredencialProtegida(protegido)) << protegido;
    EXPECT_EQ(protegido.substr(0, 9), "DPAPI:v1:");
    EXPECT_EQ(DesprotegerCredencial(protegido), "segredo antigo");

    // A protected secret is opened and left as stored.
    TVeltoIfood outra;
    Banco().CarregarSessao(outra);
    EXPECT_EQ(outra.ClientSecret(), "segredo antigo");
    // Compares the stored text rather than the opened secret, so protecting it a second time shows
    // up whenever that yields a different text.
    EXPECT_EQ(Segredo(1), protegido);
}

TEST_F(Sessao, VerificacoesNaOrdemSemMigrarOSegredo) {
    struct Caso {
        int id;
        const char* merchant;
        const char* cliente;
        const char* segredo;
        const char* erro;
    };
    // The checks run in the order client ID, secret, merchant. Row 2 lacks all three and reports
    // the client ID; row 4 lacks secret and merchant and reports the secret. Rows 1 and 5 hold a
    // plain secret, which must not be protected when a check fails.
    const Caso casos[] = {
        {1, "'m'", "'  '", "' plano '", "Exception: CLIENT_ID nao configurado em IFOOD_CONFIG."},
        {2, "NULL", "NULL", "NULL", "Exception: CLIENT_ID nao configurado em IFOOD_CONFIG."},
        {3, "'m'", "'c'", "'   '", "Exception: CLIENT_SECRET nao configurado em IFOOD_CONFIG."},
        {4, "NULL", "'c'", "NULL", "Exception: CLIENT_SECRET nao configurado em IFOOD_CONFIG."},
        {5, "' '", "'c'", "'plano'", "Exception: MERCHANT_ID nao configurado em IFOOD_CONFIG."},
    };
    for (const Caso& c : casos) {
        InserirConfig(c.id, "'MERCADO'", c.merchant, c.cliente, c.segredo);
        Sql("UPDATE IFOOD_CONFIG SET ACCESS_TOKEN='novo-at' WHERE ID=" + std::to_string(c.id));
        const std::string antes = Segredo(c.id);
        UsarConfig(c.id);
        TVeltoIfood ifood;
        Preencher(ifood);
        EXPECT_EQ(DescricaoDe([&] { Banco().CarregarSessao(ifood); }), c.erro) << c.id;
        EXPECT_EQ(Segredo(c.id), antes) << c.id << ": the secret stays as stored";
        // The component keeps what was read before the check failed.
        EXPECT_EQ(ifood.AccessToken(), "novo-at") << c.id;
        EXPECT_EQ(ifood.Platform(), ipMercado) << c.id;
        // The inserted row has no expiry, and the NULL read as 0 replaces the 2020 date set by
        // Preencher.
        EXPECT_EQ(ifood.TokenExpiration(), 0) << c.id;
    }
}

TEST_F(Sessao, LinhaOuTabelaAusente) {
    TVeltoIfood ifood;
    // Dropped before any statement of the class has touched it (a prepared one would hold it).
    Sql("DROP TABLE IFOOD_CONFIG");
    EXPECT_EQ(DescricaoDe([&] { Banco().CarregarSessao(ifood); }), "Exception: Tabela IFOOD_CONFIG nao encontrada.");
    Sql("CREATE TABLE IFOOD_CONFIG (ID INTEGER NOT NULL PRIMARY KEY, PLATFORM VARCHAR(30), MERCHANT_ID VARCHAR(100), "
        "CLIENT_ID VARCHAR(200), CLIENT_SECRET BLOB SUB_TYPE TEXT, ACCESS_TOKEN BLOB SUB_TYPE TEXT, "
        "REFRESH_TOKEN BLOB SUB_TYPE TEXT, TOKEN_EXPIRATION TIMESTAMP, AUTHORIZATION_CODE VARCHAR(1000), "
        "AUTHORIZATION_CODE_VERIFIER VARCHAR(1000), DATA_ULTIMA_RENOVACAO TIMESTAMP)");
    InserirConfig(1, "NULL", "'m'", "'c'", "'s'");
    // Row 1 exists, so the message must come from the missing ID and not from an empty or missing
    // table.
    UsarConfig(9);
    EXPECT_EQ(DescricaoDe([&] { Banco().CarregarSessao(ifood); }), "Exception: IFOOD_CONFIG ID=9 nao encontrado.");
}

TEST_F(Sessao, SegredoQueNaoAbreDeixaOComponenteComoEstava) {
    const std::string mensagemOutro =
        "EProtecaoCredenciais: Nao foi possivel abrir a credencial. Ela pode ter sido gravada em outro computador. "
        "Erro do Windows: -2146893813.";
    InserirConfig(1, "'MARKET'", "'m'", "'c'", "'" + ProtegerCredencial("s") + "'");
    InserirConfig(2, "'MARKET'", "'m'", "'c'", "'DPAPI:v1:QUJD'");   // 3 bytes: no blob
    InserirConfig(3, "'MARKET'", "'m'", "'c'", "'DPAPI:v1:QUJDR'");  // a character over
    UsarChave("outra.key");  // as if the database had been copied to another machine
    // Protecting any text under the new name brings the second key into being, so row 1 fails
    // because its key is a different one.
    ProtegerCredencial("cria a outra chave");

    struct Caso {
        int id;
        std::string erro;
    };
    // Row 3 is refused as malformed text, since five characters are no whole number of Base64
    // groups. Rows 1 and 2 decode and fail at the opening step, hence their shared wording with
    // different error numbers.
    const Caso casos[] = {
        {1, mensagemOutro},
        {2,
         "EProtecaoCredenciais: Nao foi possivel abrir a credencial. Ela pode ter sido gravada em outro "
         "computador. Erro do Windows: 13."},
        {3, "EProtecaoCredenciais: A credencial criptografada armazenada no banco e invalida."},
    };
    for (const Caso& c : casos) {
        const std::string antes = Segredo(c.id);
        UsarConfig(c.id);
        TVeltoIfood ifood;
        Preencher(ifood);
        EXPECT_EQ(DescricaoDe([&] { Banco().CarregarSessao(ifood); }), c.erro) << c.id;
        EXPECT_EQ(Segredo(c.id), antes) << c.id;
        // Unlike a missing client ID or merchant, where the token and expiry have already been
        // replaced, a secret that does not open must stop the load before it assigns anything.
        EXPECT_EQ(ifood.ClientID(), "velho-id");
        EXPECT_EQ(ifood.ClientSecret(), "velho-segredo");
        EXPECT_EQ(ifood.MerchantID(), "velho-merchant");
        EXPECT_EQ(ifood.AccessToken(), "velho-at");
        EXPECT_EQ(ifood.RefreshToken(), "velho-rt");
        EXPECT_EQ(ifood.TokenExpiration(), CodificarDataHora(2020, 1, 1));
        EXPECT_EQ(ifood.AuthorizationCode(), "velho-code");
        EXPECT_EQ(ifood.AuthorizationCodeVerifier(), "velho-verifier");
        EXPECT_EQ(ifood.AuthFlow(), iafCentralized);
        EXPECT_EQ(ifood.Platform(), ipMercado);
    }
}

TEST_F(Sessao, SalvarGravaOsTokensComoEstao) {
    InserirConfig(1, "NULL", "'m'", "'c'", "'s'");
    InserirConfig(2, "NULL", "'m2'", "'c2'", "'s2'");
    // 5002 characters with a blank at both ends: saving must neither cut nor trim the token,
    // although loading trims it.
    const std::string longo = " " + std::string(5000, 'T') + " ";

    TVeltoIfood ifood;
    Banco().CarregarSessao(ifood);
    EXPECT_EQ(ifood.TokenExpiration(), 0);
    ifood.SetAccessToken(longo);
    ifood.SetRefreshToken("rt");
    Banco().SalvarSessao(ifood);  // expiry 0: NULL again
    EXPECT_TRUE(Nulo("SELECT TOKEN_EXPIRATION AS V FROM IFOOD_CONFIG WHERE ID=1"));
    // Saving also stamps the renewal time, even though the token has no expiry.
    EXPECT_FALSE(Nulo("SELECT DATA_ULTIMA_RENOVACAO AS V FROM IFOOD_CONFIG WHERE ID=1"));
    EXPECT_EQ(Texto("SELECT ACCESS_TOKEN AS V FROM IFOOD_CONFIG WHERE ID=1"), longo);
    EXPECT_EQ(Texto("SELECT REFRESH_TOKEN AS V FROM IFOOD_CONFIG WHERE ID=1"), "rt");

    const TDateTime expira = CodificarDataHora(2026, 7, 8, 9, 10, 11, 120);
    ifood.SetTokenExpiration(expira);
    ifood.SetAccessToken("at2");
    Banco().SalvarSessao(ifood);
    EXPECT_EQ(FormatarDataHora(DataHora("SELECT TOKEN_EXPIRATION AS V FROM IFOOD_CONFIG WHERE ID=1")),
              "2026-07-08 09:10:11.120");
    // A fresh component shows that the values come from the database and not from what the first
    // one still held.
    TVeltoIfood relida;
    Banco().CarregarSessao(relida);
    EXPECT_EQ(relida.AccessToken(), "at2");
    EXPECT_EQ(relida.TokenExpiration(), expira);

    // Only the configured row changes; a missing row is no error.
    EXPECT_TRUE(Nulo("SELECT DATA_ULTIMA_RENOVACAO AS V FROM IFOOD_CONFIG WHERE ID=2"));
    EXPECT_TRUE(Nulo("SELECT ACCESS_TOKEN AS V FROM IFOOD_CONFIG WHERE ID=2"));
    // No row has ID 77, so the save changes nothing and must stay silent, whereas a load of a
    // missing row raises an error.
    UsarConfig(77);
    EXPECT_NO_THROW(Banco().SalvarSessao(ifood));
}
