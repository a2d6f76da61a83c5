// OAuth flows against a real HTTP server on loopback: form bodies, token reading and expiry,
// the order in which GarantirToken picks a flow, and when the browser is asked to open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "base/Erros.h"
#include "common/CapturaErro.h"
#include "common/ServidorHttpTeste.h"
#include "common/VeltoIfoodTeste.h"

namespace {

// These two paths key the routes set with Rota, and they have to match the paths the client
// requests exactly.
const std::string CaminhoToken = "/authentication/v1.0/oauth/token";
const std::string CaminhoUserCode = "/authentication/v1.0/oauth/userCode";

// Builds one scripted answer. The body goes out exactly as given and nothing checks that it is
// JSON, so the tests also use this for cut-off and non-JSON bodies.
TRespostaRoteiro Json(std::string ACorpo, int AStatus = 200) {
    return TRespostaRoteiro{.Status = AStatus, .Corpo = std::move(ACorpo)};
}

// A stand-in "xdg-open" first on PATH that writes each address it is given to a file, so the
// real opener runs (posix_spawnp) but no browser does.
class TAbridorFalso {
public:
    TAbridorFalso() {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal. A folder of its own for each fixture keeps the openings
        // of one test out of the next.
        char modelo[] = "/tmp/velto-abridor-XXXXXX";
        FPasta = mkdtemp(modelo);
        FArquivo = FPasta + "/aberturas.txt";
        std::string script = FPasta + "/xdg-open";
        // The stream is a temporary, destroyed at the end of this statement, so the script is
        // flushed and closed before it gets run. printf with %s writes the address literally, and
        // the append keeps earlier openings, one per line.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << FArquivo << "'\n";
        // Without the execute bit the PATH search would pass over this script and go on to the
        // next xdg-open.
        chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        // getenv returns null for an unset PATH, which a std::string cannot be built from. The
        // copy is also needed because the setenv below may invalidate the returned pointer.
        FPathAntigo = path ? path : "";
        // The folder goes in front, so this script is found before an installed xdg-open. The old
        // entries stay behind it because other programs are still looked up there.
        setenv("PATH", (FPasta + ":" + FPathAntigo).c_str(), 1);
    }
    ~TAbridorFalso() {
        // PATH goes back first, so it does not point at a folder that is being removed.
        setenv("PATH", FPathAntigo.c_str(), 1);
        std::error_code erro;
        // The overload with an error code is used because an exception leaving a destructor would
        // end the whole test program.
        std::filesystem::remove_all(FPasta, erro);
    }
    // Before the first opening the file does not exist. The read then adds nothing and the result
    // is an empty string, which is how a test sees that no browser was asked for.
    std::string Aberturas() const {
        std::ifstream arquivo(FArquivo);
        std::stringstream texto;
        texto << arquivo.rdbuf();
        return texto.str();
    }
    // Waits until the opener has written at least one line; gives up after a generous while so a
    // missing opening fails instead of hanging.
    std::string EsperarAbertura() const {
        // 1000 rounds of 10 ms give the opener about 10 seconds.
        for (int i = 0; i < 1000; ++i) {
            std::string texto = Aberturas();
            // The script runs in another process, so a read can fall in the middle of its write.
            // The final newline shows that the line is complete.
            if (!texto.empty() && texto.back() == '\n') return texto;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // After the time is up, whatever is there is returned, so the failing comparison shows the
        // partial or empty text.
        return Aberturas();
    }

private:
    std::string FPasta, FArquivo, FPathAntigo;
};

// Members are built in declaration order and destroyed in reverse. PATH is therefore already
// changed when the client is created, and is restored only after the client and the server are
// gone. Keep FAbridor first.
class OAuth : public ::testing::Test {
protected:
    TAbridorFalso FAbridor;
    TServidorHttpTeste FServidor;
    TVeltoIfoodTeste FIfood;

    void SetUp() override {
        // The id holds a space and the secret an ampersand, so the expected bodies show form
        // encoding: "app id" becomes app+id and "s&gredo" becomes s%26gredo. Sent raw, the
        // ampersand would split the secret into two fields.
        FIfood.SetBaseURL(FServidor.Url());
        FIfood.SetClientID("app id");
        FIfood.SetClientSecret("s&gredo");
    }

    // Filters the recorded requests by exact path and keeps their order, so a test can show that
    // one endpoint was left alone while another was called.
    std::vector<TRequisicaoGravada> Requisicoes(const std::string& ACaminho) const {
        std::vector<TRequisicaoGravada> lista;
        for (auto& r : FServidor.Requisicoes())
            if (r.Caminho == ACaminho) lista.push_back(r);
        return lista;
    }
};

TEST_F(OAuth, FormulariosDeCadaConcessao) {
    // The slash and the plus are there for the encoding: they must arrive as %2F and %2B. A raw
    // plus in a form body would be read back as a space.
    FIfood.SetRefreshToken("ref/1");
    FIfood.SetAuthorizationCode("COD");
    FIfood.SetAuthorizationCodeVerifier("ver+1");
    FServidor.Rota(CaminhoToken, [](const TRequisicaoGravada&) { return Json(R"({"accessToken":"A"})"); });
    FServidor.Rota(CaminhoUserCode, [](const TRequisicaoGravada&) { return Json(R"({"userCode":"U"})"); });

    // The order of these four calls matters. The renewal needs the refresh token, so it comes
    // before the code exchange, whose answer has no refreshToken and empties the stored one. The
    // bodies below are indexed in this same order.
    EXPECT_TRUE(FIfood.AtualizarToken());
    EXPECT_TRUE(FIfood.ObterTokenClientCredentials());
    // An empty argument falls back to the stored code, so COD is what appears in the body.
    EXPECT_TRUE(FIfood.AutorizarComCodigo(""));
    EXPECT_TRUE(FIfood.SolicitarCodigoUsuario(false));

    std::vector<TRequisicaoGravada> r = FServidor.Requisicoes();
    // An ASSERT, because the lines below index four entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].Corpo, "grantType=refresh_token&clientId=app+id&clientSecret=s%26gredo&refreshToken=ref%2F1");
    EXPECT_EQ(r[1].Corpo, "grantType=client_credentials&clientId=app+id&clientSecret=s%26gredo");
    // The code exchange got no refresh token back: the stored one is gone.
    EXPECT_EQ(r[2].Corpo,
              "grantType=authorization_code&clientId=app+id&clientSecret=s%26gredo&authorizationCode=COD&"
              "authorizationCodeVerifier=ver%2B1");
    EXPECT_EQ(r[3].Corpo, "clientId=app+id");
    for (const auto& req : r) {
        EXPECT_EQ(req.Metodo, "POST");
        EXPECT_EQ(req.Cabecalho("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(req.Cabecalho("Accept"), "application/json");
        // The first call already stored access token A, and the calls after it still send no
        // Authorization header: these endpoints identify the app through the form fields.
        EXPECT_FALSE(req.TemCabecalho("Authorization"));
    }
}

TEST_F(OAuth, ExpiracaoDoToken) {
    // An expiresIn above 120 loses 60 seconds as a margin; 120 or less is kept whole. So 21600
    // gives 21540 and 121 gives 61, while 120 stays 120. Whole numbers are accepted as digits or
    // as quoted text. Zero, negative, fractional, exponent, null, absent, non-numeric and very
    // large values leave the expiration at 0.
    struct {
        const char* ExpiresIn;  // member text as sent, or nullptr for absent
        int64_t Segundos;       // expected offset from now; -1 means TokenExpiration 0
        bool Valido;
    } casos[] = {
        {"21600", 21540, true},   {"121", 61, false},     {"3600", 3540, true},
        {"\"3600\"", 3540, true}, {"120", 120, false},    {"100", 100, false},
        {"1", 1, false},          {"0", -1, false},       {"-5", -1, false},
        {nullptr, -1, false},     {"\"abc\"", -1, false}, {"3600.5", -1, false},
        {"1e3", -1, false},       {"null", -1, false},    {"99999999999", -1, false},
    };
    for (const auto& caso : casos) {
        std::string corpo = R"({"accessToken":"A")";
        // The text is pasted in unquoted, so the table can send strings and null as well as
        // numbers. The entry "3600" with its quotes yields {"accessToken":"A","expiresIn":"3600"}.
        if (caso.ExpiresIn) corpo += std::string(R"(,"expiresIn":)") + caso.ExpiresIn;
        corpo += "}";
        FServidor.Enfileirar(Json(corpo));
        // A value other than 0 is set beforehand, so an expected 0 proves that the answer reset
        // the expiration and did not just leave it alone.
        FIfood.SetTokenExpiration(12345);
        // The client reads the clock somewhere between these two readings, so the expiration is
        // checked against a range and not a single instant.
        int64_t antes = ParaMilissegundos(Agora());
        ASSERT_TRUE(FIfood.ObterTokenClientCredentials()) << corpo;
        int64_t depois = ParaMilissegundos(Agora());
        if (caso.Segundos < 0) {
            EXPECT_EQ(FIfood.TokenExpiration(), 0) << corpo;
        } else {
            int64_t expira = ParaMilissegundos(FIfood.TokenExpiration());
            // For 3600 the expiration must lie between antes + 3540000 and depois + 3540000
            // milliseconds. The extra millisecond at each end leaves room for rounding in the
            // conversion.
            EXPECT_GE(expira, antes + caso.Segundos * 1000 - 1) << corpo;
            EXPECT_LE(expira, depois + caso.Segundos * 1000 + 1) << corpo;
        }
        // An expiration of 0 counts as not valid even though the access token A was just stored.
        // The 121 case is not valid either, since only 61 seconds remain after the margin.
        EXPECT_EQ(FIfood.TokenValido(), caso.Valido) << corpo;
    }
}

TEST_F(OAuth, TokenValidoExigeMaisDe120Segundos) {
    // The limit is probed at 125 and 115 seconds, five on each side, so the time that passes
    // between setting and checking does not tip the result. A blank token is not valid even with
    // an hour left.
    struct {
        const char* Token;
        int64_t Segundos;  // from now; -1 means TokenExpiration 0
        bool Valido;
    } casos[] = {{"A", 3600, true}, {"A", 125, true},  {"A", 115, false},
                 {"A", -1, false},  {"", 3600, false}, {" \t", 3600, false}};
    for (const auto& caso : casos) {
        FIfood.SetAccessToken(caso.Token);
        // The -1 marker becomes a plain 0, not a moment one second ago.
        FIfood.SetTokenExpiration(caso.Segundos < 0 ? 0 : IncSegundos(Agora(), caso.Segundos));
        EXPECT_EQ(FIfood.TokenValido(), caso.Valido) << caso.Token << " " << caso.Segundos;
    }
}

TEST_F(OAuth, RefreshTokenMantidoSoNaRenovacao) {
    // The two flows treat an answer without a refresh token differently. A renewal keeps the old
    // one, also when the answer holds an empty string, while a code exchange empties it. A new
    // refresh token replaces the old one in both.
    struct {
        const char* Resposta;
        bool PorCodigo;       // AutorizarComCodigo, else AtualizarToken
        const char* Refresh;  // RefreshToken afterwards
    } casos[] = {
        {R"({"accessToken":"A"})", false, "antigo"},
        {R"({"accessToken":"A","refreshToken":""})", false, "antigo"},
        {R"({"accessToken":"A","refreshToken":"novo"})", false, "novo"},
        {R"({"accessToken":"A"})", true, ""},
        {R"({"accessToken":"A","refreshToken":"novo"})", true, "novo"},
    };
    for (const auto& caso : casos) {
        // State is set again in each round because the previous case may have replaced or emptied
        // the refresh token.
        FIfood.SetRefreshToken("antigo");
        FIfood.SetAuthorizationCode("COD");
        FIfood.SetAuthorizationCodeVerifier("V");
        FServidor.Enfileirar(Json(caso.Resposta));
        EXPECT_TRUE(caso.PorCodigo ? FIfood.AutorizarComCodigo("") : FIfood.AtualizarToken());
        EXPECT_EQ(FIfood.RefreshToken(), caso.Refresh) << caso.Resposta;
        EXPECT_EQ(FIfood.AccessToken(), "A");
    }
}

TEST_F(OAuth, CodigoEmBrancoOuComEspacos) {
    FIfood.SetAuthorizationCodeVerifier("V");
    FIfood.SetAuthorizationCode("GUARDADO");
    FServidor.Rota(CaminhoToken, [](const TRequisicaoGravada&) { return Json(R"({"accessToken":"A"})"); });

    // An argument of only blanks counts as not given: the stored code is sent and stays stored.
    EXPECT_TRUE(FIfood.AutorizarComCodigo(" \t "));
    EXPECT_NE(FServidor.Ultima().Corpo.find("authorizationCode=GUARDADO&"), std::string::npos);
    EXPECT_EQ(FIfood.AuthorizationCode(), "GUARDADO");

    // Spaces and line ends around a pasted code are cut off. The trimmed code is both sent and
    // stored, replacing the old one.
    EXPECT_TRUE(FIfood.AutorizarComCodigo("  NOVO \r\n"));
    // The ampersand closes the searched text, so the code has to match to its end; a leftover
    // encoded space or line break would make the search fail.
    EXPECT_NE(FServidor.Ultima().Corpo.find("authorizationCode=NOVO&"), std::string::npos);
    EXPECT_EQ(FIfood.AuthorizationCode(), "NOVO");

    // LiberarLoja takes no code and sends the one stored by the previous call. Each of the three
    // calls made exactly one request.
    EXPECT_TRUE(FIfood.LiberarLoja());
    EXPECT_NE(FServidor.Ultima().Corpo.find("authorizationCode=NOVO&"), std::string::npos);
    EXPECT_EQ(FServidor.Quantidade(), 3u);
}

TEST_F(OAuth, VerificacoesAntesDoPedido) {
    // Each case prepares a client, makes one call and names the full message expected. A blank
    // value such as " " is refused like an empty one. With a verifier set the complaint is about
    // the code, and with a code given it is about the verifier.
    struct {
        std::function<void(TVeltoIfood&)> Preparar;
        std::function<void(TVeltoIfood&)> Chamar;
        const char* Mensagem;
    } casos[] = {
        {[](TVeltoIfood& i) { i.SetClientID(" "); }, [](TVeltoIfood& i) { i.SolicitarCodigoUsuario(false); },
         "ClientID vazio. Informe o ClientID do app iFood."},
        {[](TVeltoIfood& i) { i.SetClientSecret(""); }, [](TVeltoIfood& i) { i.ObterTokenClientCredentials(); },
         "ClientSecret vazio. Informe o ClientSecret do app iFood."},
        {[](TVeltoIfood& i) {
             i.SetClientSecret("");
             i.SetRefreshToken("R");
         },
         [](TVeltoIfood& i) { i.AtualizarToken(); }, "ClientSecret vazio. Informe o ClientSecret do app iFood."},
        {[](TVeltoIfood& i) { i.SetRefreshToken("  "); }, [](TVeltoIfood& i) { i.AtualizarToken(); },
         "RefreshToken vazio. Autorize a loja novamente."},
        {[](TVeltoIfood& i) { i.SetAuthorizationCodeVerifier("V"); }, [](TVeltoIfood& i) { i.AutorizarComCodigo(" "); },
         "AuthorizationCode vazio. Informe o codigo gerado no Portal do Parceiro."},
        {[](TVeltoIfood&) {}, [](TVeltoIfood& i) { i.AutorizarComCodigo("C"); },
         "AuthorizationCodeVerifier vazio. Execute SolicitarCodigoUsuario antes."},
        {[](TVeltoIfood&) {}, [](TVeltoIfood& i) { i.GetToken(); },
         "Sem token valido. Execute SolicitarCodigoUsuario, informe AuthorizationCode e chame AutorizarComCodigo."},
    };
    for (const auto& caso : casos) {
        // A fresh client per case, so that a code or verifier from one row cannot satisfy the
        // check that the next row expects to fail.
        TVeltoIfood ifood;
        ifood.SetBaseURL(FServidor.Url());
        ifood.SetClientID("app");
        ifood.SetClientSecret("s");
        caso.Preparar(ifood);
        EXPECT_EQ(MensagemDe([&] { caso.Chamar(ifood); }), caso.Mensagem);
    }
    // The checks run before anything is sent: after all the rows the server has seen no request.
    EXPECT_EQ(FServidor.Quantidade(), 0u);
    // A code given before the verifier check failed is kept.
    TVeltoIfood ifood;
    ifood.SetClientID("app");
    ifood.SetClientSecret("s");
    // No base URL is set on this client, as the call throws before it would need one. The argument
    // is trimmed and stored before the verifier is checked, so " C1 " is kept as C1.
    EXPECT_THROW(ifood.AutorizarComCodigo(" C1 "), Exception);
    EXPECT_EQ(ifood.AuthorizationCode(), "C1");
}

TEST_F(OAuth, RespostaRecusadaNaoMudaOsTokens) {
    // Known values to be found unchanged after each refused answer.
    FIfood.SetAccessToken("velho");
    FIfood.SetRefreshToken("ref");
    FIfood.SetTokenExpiration(45000);
    // Two kinds of refusal are covered: an HTTP error status, even with a complete token object in
    // the body, and a 200 whose body is not exactly one JSON object. Text after the object is
    // enough to refuse it: 27 bytes of object plus 5 of trailing text give the 32 in the message.
    // Messages carry the status and the byte count in place of the body.
    struct {
        TRespostaRoteiro Resposta;
        const char* Mensagem;
    } casos[] = {
        {Json(R"({"error":"invalid_grant"})", 400),
         "Atualizar token falhou. HTTP 400 (resposta de 25 bytes, nao mostrada)"},
        // A token answer that is refused, or is not an object, is still a token answer: its text
        // would carry the tokens into ERRO_MSG and the logs.
        {Json(R"({"accessToken":"SEGREDO-A","refreshToken":"SEGREDO-R"})", 502),
         "Atualizar token falhou. HTTP 502 (resposta de 54 bytes, nao mostrada)"},
        {Json("<html>SEGREDO</html>"),
         "Retorno OAuth invalido (HTTP 200, resposta de 20 bytes que nao e um objeto JSON)"},
        {Json(R"(["SEGREDO-A"])"), "Retorno OAuth invalido (HTTP 200, resposta de 13 bytes que nao e um objeto JSON)"},
        {Json(R"({"accessToken":"SEGREDO-A"} lixo)"),
         "Retorno OAuth invalido (HTTP 200, resposta de 32 bytes que nao e um objeto JSON)"},
        {Json(""), "Retorno OAuth invalido (HTTP 200, resposta de 0 bytes que nao e um objeto JSON)"},
    };
    for (const auto& caso : casos) {
        FServidor.Enfileirar(caso.Resposta);
        const std::string mensagem = MensagemDe([&] { FIfood.AtualizarToken(); });
        EXPECT_EQ(mensagem, caso.Mensagem);
        EXPECT_EQ(mensagem.find("SEGREDO"), std::string::npos) << mensagem;
        EXPECT_EQ(FIfood.AccessToken(), "velho");
        EXPECT_EQ(FIfood.RefreshToken(), "ref");
        EXPECT_EQ(FIfood.TokenExpiration(), 45000);
        // Only the exception message leaves the body out. After a direct AtualizarToken call,
        // Retorno still holds the real status and the full text.
        EXPECT_EQ(FIfood.Retorno().Codigo, caso.Resposta.Status);
        EXPECT_EQ(FIfood.Retorno().Json, caso.Resposta.Corpo);
    }
}

// The renewal a request makes for itself leaves none of the token answer as the request's answer:
// a caller keeps that one (a queue row's RETORNO), and this one may hold the tokens.
TEST_F(OAuth, RenovacaoAntesDaRequisicaoNaoDeixaARespostaDoToken) {
    const struct {
        TRespostaRoteiro Resposta;
    } casos[] = {
        {Json(R"({"accessToken":"SEGREDO-A","refreshToken":"SEGREDO-R")")},  // cut short
        {Json(R"({"refreshToken":"SEGREDO-R","error":"x"})", 400)},
        {Json(R"({"accessToken":"","refreshToken":"SEGREDO-R","expiresIn":21600})")},  // no token: refused later
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Resposta.Corpo);
        FIfood.SetAccessToken("velho");
        FIfood.SetRefreshToken("ref");
        // 30 seconds left is under the 120 that TokenValido asks for, so SendJson renews the token
        // before its own request. That renewal receives the queued answer.
        FIfood.SetTokenExpiration(IncSegundos(Agora(), 30));
        FServidor.Enfileirar(caso.Resposta);
        std::string json;
        int32_t status = 0;
        // The three answers fail at different points, so this asks only for some message and does
        // not pin its wording.
        EXPECT_NE(MensagemDe([&] { FIfood.SendJson("GET", "/merchant/v1.0/merchants", "", json, status); }), "");
        // Unlike a direct AtualizarToken, a renewal made inside SendJson must not leave the token
        // text in Retorno or in the caller's output string.
        EXPECT_EQ(FIfood.Retorno().Json.find("SEGREDO"), std::string::npos) << FIfood.Retorno().Json;
        EXPECT_EQ(json, "");
    }
}

TEST_F(OAuth, ObjetoSemAccessTokenDaFalsoEEsvazia) {
    // In the centralized flow the token comes from the client id and secret alone, so GetToken
    // makes a request here without a refresh token or a code.
    FIfood.SetAuthFlow(iafCentralized);
    FIfood.SetAccessToken("velho");
    FServidor.Enfileirar(Json(R"({"expiresIn":21600})"));
    // A valid object without accessToken is no exception: the call returns false, and the old
    // token is emptied rather than kept.
    EXPECT_FALSE(FIfood.GetToken());
    EXPECT_EQ(FIfood.AccessToken(), "");
    // The request that follows reports the missing token; the token call is made again first.
    FServidor.Enfileirar(Json(R"({"accessToken":"  "})"));
    std::string json;
    int32_t status = 0;
    // With the token now empty, SendJson asks for one again and receives only blanks, which count
    // as no token. It then throws before contacting the merchants endpoint.
    EXPECT_EQ(MensagemDe([&] { FIfood.SendJson("GET", "/merchant/v1.0/merchants", "", json, status); }),
              "AccessToken vazio. Faca a autenticacao antes de chamar a API.");
    // Both requests are token calls, one from GetToken and one from SendJson; the merchants path
    // was not reached.
    EXPECT_EQ(FServidor.Quantidade(), 2u);
    EXPECT_EQ(Requisicoes("/merchant/v1.0/merchants").size(), 0u);
}

TEST_F(OAuth, GarantirTokenOrdemDeDecisao) {
    // The order under test: a valid token ends the decision with no request. Otherwise the
    // centralized flow uses client_credentials even when a refresh token and a code are stored.
    // The distributed flow prefers the refresh token and turns to the code only when that token is
    // blank.
    struct {
        const char* Caso;
        TVeltoIfoodAuthFlow Fluxo;
        bool TokenValido;
        const char* Refresh;
        const char* Codigo;
        const char* Concessao;  // grantType of the one request expected; nullptr: no request
    } casos[] = {
        {"valido distribuido", iafDistributed, true, "R", "C", nullptr},
        {"valido centralizado", iafCentralized, true, "R", "C", nullptr},
        {"centralizado mesmo com refresh", iafCentralized, false, "R", "C", "client_credentials"},
        {"refresh antes do codigo", iafDistributed, false, "R", "C", "refresh_token"},
        {"codigo sem refresh", iafDistributed, false, " ", "C", "authorization_code"},
    };
    for (const auto& caso : casos) {
        // Each case gets its own server and client, so the request count starts at zero and no
        // token is carried over.
        TServidorHttpTeste servidor;
        servidor.Rota(CaminhoToken, [](const TRequisicaoGravada&) {
            return Json(R"({"accessToken":"NOVO","refreshToken":"R2","expiresIn":21600})");
        });
        TVeltoIfoodTeste ifood;
        ifood.SetBaseURL(servidor.Url());
        ifood.SetClientID("app");
        ifood.SetClientSecret("s");
        ifood.SetAuthFlow(caso.Fluxo);
        ifood.SetAccessToken("ATUAL");
        // 60 seconds from now is still in the future but under the 120 second limit, so it stands
        // for a token that must be replaced.
        ifood.SetTokenExpiration(caso.TokenValido ? IncSegundos(Agora(), 3600) : IncSegundos(Agora(), 60));
        ifood.SetRefreshToken(caso.Refresh);
        ifood.SetAuthorizationCode(caso.Codigo);
        ifood.SetAuthorizationCodeVerifier("V");
        ifood.GarantirToken();
        std::vector<TRequisicaoGravada> r = servidor.Requisicoes();
        if (!caso.Concessao) {
            EXPECT_TRUE(r.empty()) << caso.Caso;
            EXPECT_EQ(ifood.AccessToken(), "ATUAL");
            continue;
        }
        ASSERT_EQ(r.size(), 1u) << caso.Caso;
        // rfind with position 0 can match only at the start of the body, which makes this a prefix
        // test.
        EXPECT_EQ(r[0].Corpo.rfind(std::string("grantType=") + caso.Concessao + "&", 0), 0u) << caso.Caso;
        EXPECT_EQ(ifood.AccessToken(), "NOVO") << caso.Caso;
        // The new token has 21600 - 60 = 21540 seconds left, so a second call finds it valid.
        EXPECT_TRUE(ifood.GetToken());
        EXPECT_EQ(servidor.Quantidade(), 1u) << caso.Caso;  // now valid: nothing more asked
    }
}

TEST_F(OAuth, RenovacaoRecusadaNaoTentaOCodigo) {
    // Both ways to a token are prepared, so the single request recorded below shows that a refused
    // renewal throws and does not go on to spend the code.
    FIfood.SetRefreshToken("R");
    FIfood.SetAuthorizationCode("C");
    FIfood.SetAuthorizationCodeVerifier("V");
    // A route, not one queued answer, so that a second attempt would be answered too and show up
    // in the count.
    FServidor.Rota(CaminhoToken, [](const TRequisicaoGravada&) { return Json(R"({"error":"x"})", 401); });
    EXPECT_EQ(MensagemDe([&] { FIfood.GetToken(); }),
              "Atualizar token falhou. HTTP 401 (resposta de 13 bytes, nao mostrada)");
    ASSERT_EQ(FServidor.Quantidade(), 1u);
    EXPECT_EQ(FServidor.Ultima().Corpo.rfind("grantType=refresh_token&", 0), 0u);
}

TEST_F(OAuth, CodigoDeUsuario) {
    // The result depends on userCode alone: without it the call returns false, yet the other
    // fields are still stored. The complete address is preferred, then the plain verificationUrl,
    // then an empty string.
    struct {
        const char* Resposta;
        bool Resultado;
        const char* UserCode;
        const char* Verifier;
        const char* Url;
    } casos[] = {
        {R"({"userCode":"U1","authorizationCodeVerifier":"V1","verificationUrl":"https://a","verificationUrlComplete":"https://a?c=U1"})",
         true, "U1", "V1", "https://a?c=U1"},
        {R"({"userCode":"U2","authorizationCodeVerifier":"V2","verificationUrl":"https://b"})", true, "U2", "V2",
         "https://b"},
        {R"({"userCode":"U3"})", true, "U3", "", ""},
        {R"({"authorizationCodeVerifier":"V4","verificationUrlComplete":"https://d"})", false, "", "V4", "https://d"},
    };
    for (const auto& caso : casos) {
        // Old values are set first, so an empty result proves that an absent member clears the
        // field.
        FIfood.SetAuthorizationCodeVerifier("anterior");
        FIfood.SetCompleteURL("anterior");
        FServidor.Enfileirar(Json(caso.Resposta));
        EXPECT_EQ(FIfood.SolicitarCodigoUsuario(false), caso.Resultado) << caso.Resposta;
        EXPECT_EQ(FIfood.UserCode(), caso.UserCode);
        EXPECT_EQ(FIfood.AuthorizationCodeVerifier(), caso.Verifier);
        EXPECT_EQ(FIfood.CompleteURL(), caso.Url);
    }
    // The user code and its verifier are secrets too: an answer that is not usable is not quoted.
    FServidor.Enfileirar(Json(R"(["SEGREDO"])"));
    EXPECT_EQ(MensagemDe([&] { FIfood.SolicitarCodigoUsuario(false); }),
              "Retorno userCode invalido (HTTP 200, resposta de 11 bytes que nao e um objeto JSON)");
    FServidor.Enfileirar(Json(R"({"userCode":"SEGREDO"})", 403));
    EXPECT_EQ(MensagemDe([&] { FIfood.SolicitarCodigoUsuario(false); }),
              "Solicitar codigo de usuario falhou. HTTP 403 (resposta de 22 bytes, nao mostrada)");
}

TEST_F(OAuth, NavegadorSoComAsDuasChavesLigadas) {
    // The address is pasted into the JSON without escaping. That lets the newline case below write
    // a JSON escape, which becomes a real line break when the client reads the answer.
    auto resposta = [](const std::string& AUserCode, const std::string& AUrl) {
        return Json(R"({"userCode":")" + AUserCode + R"(","verificationUrlComplete":")" + AUrl + R"("})");
    };
    // The cases that must not open anything run first; then one that must, so the file shows
    // whether anything else was opened before it.
    FServidor.Enfileirar(resposta("U", "https://nao/1"));
    EXPECT_TRUE(FIfood.SolicitarCodigoUsuario(false));
    // Opening takes both this property and the argument: here the argument asks for it and the
    // property forbids it.
    FIfood.SetAutoOpenBrowser(false);
    FServidor.Enfileirar(resposta("U", "https://nao/2"));
    EXPECT_TRUE(FIfood.SolicitarCodigoUsuario(true));
    FServidor.Enfileirar(resposta("U", "https://nao/3"));
    // GetFirstToken asks for the browser by itself, as its last use below shows, but it still
    // obeys the property.
    EXPECT_TRUE(FIfood.GetFirstToken());
    FIfood.SetAutoOpenBrowser(true);
    FServidor.Enfileirar(resposta("", "https://nao/4"));
    // Both switches are on from here, but there is no user code, so the call returns false and the
    // address is not opened.
    EXPECT_FALSE(FIfood.SolicitarCodigoUsuario(true));
    FServidor.Enfileirar(resposta("U", "file:///etc/passwd"));
    // A file address and, below, one with a line break are not handed to the opener. The request
    // for the code still succeeds and returns true.
    EXPECT_TRUE(FIfood.SolicitarCodigoUsuario(true));
    FServidor.Enfileirar(resposta("U", "https://nao/6\\n-x"));
    EXPECT_TRUE(FIfood.SolicitarCodigoUsuario(true));
    EXPECT_EQ(FAbridor.Aberturas(), "");

    FServidor.Enfileirar(resposta("U", "https://sim/5?code=U&x=1"));
    EXPECT_TRUE(FIfood.GetFirstToken());
    // The opener runs as a separate process, so the test has to wait for its line. The ampersand
    // arrives intact because the address is passed as one argument and not through a shell.
    // Comparing the whole file also shows that this is the one address recorded.
    EXPECT_EQ(FAbridor.EsperarAbertura(), "https://sim/5?code=U&x=1\n");
}

}  // namespace
