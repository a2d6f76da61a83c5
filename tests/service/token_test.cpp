// Token upkeep around a batch: the 120-second margin measured on the worker's clock, renewal with
// the refresh token and its write-back, the failures that stop a batch, and the single retry
// after HTTP 401 that takes over a token stored meanwhile by the configuration program.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "base/Erros.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/WorkerTeste.h"

namespace {

const char* const RenovadoComSucesso = "Token OAuth renovado com sucesso.";

TRespostaRoteiro TokenNovo() {
    return {.Status = 200, .Corpo = R"({"accessToken":"TOKEN_NOVO","refreshToken":"REFRESH_NOVO","expiresIn":21600})"};
}

class Token : public TWorkerTeste {
protected:
    Token() { Produto(Codigo, "Dipirona", "12.5"); }

    // Queues one partial update and sends the "PATCH" group; the error text when it raised.
    std::optional<std::string> EnviarUm(int& AResultado, int& AStatus) {
        FServidor.LimparRequisicoes();
        LimparLog();
        Sql("DELETE FROM IFOOD_CAT_LOG");
        Sql("DELETE FROM IFOOD_CAT_FILA");
        FLinha = Fila(Codigo, "PRECO");
        AResultado = -1;
        AStatus = -1;
        try {
            AResultado = TCatalogoWorkerTeste::EnviarLote(WorkerIniciado(), "PATCH", 10, AStatus);
        } catch (const std::exception& e) {
            return DescreverErro(e);
        }
        return std::nullopt;
    }

    std::vector<std::string> Bearers() {
        std::vector<std::string> tokens;
        for (const auto& r : Requisicoes()) tokens.push_back(r.Cabecalho("Authorization"));
        return tokens;
    }

    std::string RefreshGravado() { return Texto("SELECT REFRESH_TOKEN AS V FROM IFOOD_CONFIG WHERE ID=1"); }

    static constexpr const char* Codigo = "7891000000014";
    int64_t FLinha = 0;
};

}  // namespace

TEST_F(Token, RenovaAntesDoLoteSoDentroDaMargemDe120Segundos) {
    struct Caso {
        const char* nome;
        const char* access;
        std::optional<int> expiraEm;  // seconds after the worker's now; nothing stores NULL
        bool renova;
    };
    const Caso casos[] = {
        {"119 s left", "TOKEN_A", 119, true},  {"120 s left", "TOKEN_A", 120, true},
        {"121 s left", "TOKEN_A", 121, false}, {"a day left", "TOKEN_A", 86400, false},
        {"expired", "TOKEN_A", -60, true},     {"expiry not set", "TOKEN_A", std::nullopt, true},
        {"no access token", "", 86400, true},
    };
    FServidor.Rota(CaminhoToken, [](const TRequisicaoGravada&) { return TokenNovo(); });
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Status = 200}; });
    for (const auto& c : casos) {
        GravarTokens(c.access, "REFRESH_A", c.expiraEm ? IncSegundos(FAgora, *c.expiraEm) : 0);
        int resultado = 0, status = 0;
        EXPECT_EQ(EnviarUm(resultado, status), std::nullopt) << c.nome;
        EXPECT_EQ(resultado, 1) << c.nome;

        const auto refresh = Requisicoes(CaminhoToken);
        ASSERT_EQ(refresh.size(), c.renova ? 1u : 0u) << c.nome;
        if (c.renova) {
            EXPECT_NE(refresh[0].Corpo.find("grantType=refresh_token"), std::string::npos) << refresh[0].Corpo;
            EXPECT_NE(refresh[0].Corpo.find("refreshToken=REFRESH_A"), std::string::npos) << refresh[0].Corpo;
        }
        const std::string usado = c.renova ? "TOKEN_NOVO" : c.access;
        EXPECT_EQ(Bearers(), std::vector<std::string>{"Bearer " + usado}) << c.nome;
        EXPECT_EQ(AccessTokenGravado(), usado) << c.nome;
        EXPECT_EQ(RefreshGravado(), c.renova ? "REFRESH_NOVO" : "REFRESH_A") << c.nome;
        EXPECT_EQ(ContarLog(RenovadoComSucesso), c.renova ? 1 : 0) << c.nome;
    }
}

TEST_F(Token, SemTokenUtilNadaEReservadoEOErroSobe) {
    struct Caso {
        const char* nome;
        const char* refresh;
        TRespostaRoteiro respostaRefresh;
        const char* erro;
    };
    const Caso casos[] = {
        {"no refresh token", "", TokenNovo(),
         "Exception: Token expirado e REFRESH_TOKEN vazio. Autorize novamente pela VCL."},
        {"refresh gives no token",
         "REFRESH_A",
         {.Status = 200, .Corpo = R"({"accessToken":"","expiresIn":3600})"},
         "Exception: O iFood não retornou um token válido."},
        {"refresh refused",
         "REFRESH_A",
         {.Status = 500, .Corpo = R"({"erro":"interno"})"},
         "Exception: Atualizar token falhou. HTTP 500 (resposta de 18 bytes, nao mostrada)"},
        {"refresh token revoked",
         "REFRESH_A",
         {.Status = 400, .Corpo = R"({"error":"invalid_grant"})"},
         "Exception: Atualizar token falhou. HTTP 400 (resposta de 25 bytes, nao mostrada)"},
    };
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) {
        return TRespostaRoteiro{.Status = 200, .Corpo = R"({"lote":"anterior"})"};
    });
    for (const auto& c : casos) {
        // An earlier request answered 200: nothing of it may end up on this batch's rows.
        GravarTokens("TOKEN_A", "REFRESH_A", IncSegundos(FAgora, 3600));
        TCatalogoWorkerTeste::Sessao(WorkerIniciado())->RenovarTokenSeNecessario();
        ASSERT_EQ(TCatalogoWorkerTeste::Sessao(WorkerIniciado())->EnviarJsonGrupo("PATCH", "[]").Codigo, 200);

        GravarTokens("TOKEN_A", c.refresh, IncSegundos(FAgora, 30));
        FServidor.Rota(CaminhoToken, [&](const TRequisicaoGravada&) { return c.respostaRefresh; });
        int resultado = 0, status = 0;
        EXPECT_EQ(EnviarUm(resultado, status), std::optional<std::string>(c.erro)) << c.nome;
        EXPECT_EQ(status, 0) << c.nome;
        EXPECT_TRUE(Requisicoes().empty()) << c.nome;
        EXPECT_EQ(CampoFila(FLinha, "HTTP_STATUS"), "") << c.nome;
        EXPECT_EQ(CampoFila(FLinha, "RETORNO"), "") << c.nome;
        EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_CONTROLE WHERE BLOQUEADO_ATE IS NOT NULL"), 0) << c.nome;
        // Never reserved: the row waits as it was, with no attempt charged and no history.
        EXPECT_EQ(CampoFila(FLinha, "STATUS"), "P") << c.nome;
        EXPECT_EQ(CampoFila(FLinha, "TENTATIVAS"), "0") << c.nome;
        EXPECT_EQ(CampoFila(FLinha, "DATA_PROCESSAMENTO"), "") << c.nome;
        EXPECT_EQ(LinhasHistorico(FLinha), 0) << c.nome;
        EXPECT_EQ(AccessTokenGravado(), "TOKEN_A") << c.nome;
        EXPECT_EQ(ContarLog(RenovadoComSucesso), 0) << c.nome;
    }
}

TEST_F(Token, SemLinhaDevidaNenhumTokenEPedido) {
    // An expired token and rows that are not due (or not of the group): no request at all.
    GravarTokens("TOKEN_A", "REFRESH_A", IncSegundos(FAgora, 30));
    FServidor.Rota(CaminhoToken, [](const TRequisicaoGravada&) { return TokenNovo(); });
    Sql("DELETE FROM IFOOD_CAT_FILA");
    Fila(Codigo, "NOVO");
    const int64_t adiada = Fila(Codigo, "PRECO");
    Sql("UPDATE IFOOD_CAT_FILA SET PROXIMA_TENTATIVA=DATEADD(10 MINUTE TO CURRENT_TIMESTAMP) WHERE ID=" +
        std::to_string(adiada));
    int status = -1;
    EXPECT_EQ(TCatalogoWorkerTeste::EnviarLote(WorkerIniciado(), "PATCH", 10, status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(FServidor.Requisicoes().empty());
    EXPECT_EQ(AccessTokenGravado(), "TOKEN_A");
}

TEST_F(Token, Http401RecarregaRenovaSeNecessarioEReenviaUmaVez) {
    enum class TAcao { Nenhuma, TokenFresco, TokenQuaseVencido };
    struct Caso {
        const char* nome;
        const char* refresh;
        TAcao acao;  // what the configuration program does during the first send
        TRespostaRoteiro respostaRefresh;
        std::vector<int> respostas;  // the ingestion's answers, in order
        size_t renovacoes;
        std::vector<std::string> bearers;  // of the ingestion requests
        const char* erro;                  // raised, or nullptr
        int resultado;
        int httpLinha;
        const char* tokenGravado;
    };
    const Caso casos[] = {
        {"fresh token stored meanwhile",
         "REFRESH_A",
         TAcao::TokenFresco,
         TokenNovo(),
         {401, 200},
         0,
         {"Bearer TOKEN_A", "Bearer TOKEN_FRESCO"},
         nullptr,
         1,
         200,
         "TOKEN_FRESCO"},
        {"same token still valid",
         "REFRESH_A",
         TAcao::Nenhuma,
         TokenNovo(),
         {401, 200},
         1,
         {"Bearer TOKEN_A", "Bearer TOKEN_NOVO"},
         nullptr,
         1,
         200,
         "TOKEN_NOVO"},
        {"other token about to expire",
         "REFRESH_A",
         TAcao::TokenQuaseVencido,
         TokenNovo(),
         {401, 200},
         1,
         {"Bearer TOKEN_A", "Bearer TOKEN_NOVO"},
         nullptr,
         1,
         200,
         "TOKEN_NOVO"},
        {"second 401 stands",
         "REFRESH_A",
         TAcao::Nenhuma,
         TokenNovo(),
         {401, 401},
         1,
         {"Bearer TOKEN_A", "Bearer TOKEN_NOVO"},
         nullptr,
         0,
         401,
         "TOKEN_NOVO"},
        {"no refresh token",
         "",
         TAcao::Nenhuma,
         TokenNovo(),
         {401},
         0,
         {"Bearer TOKEN_A"},
         "Exception: HTTP 401 e refresh token vazio. Autorize novamente pela VCL.",
         -1,
         401,
         "TOKEN_A"},
        {"refresh gives no token",
         "REFRESH_A",
         TAcao::Nenhuma,
         {.Status = 200, .Corpo = R"({"accessToken":" ","expiresIn":3600})"},
         {401},
         1,
         {"Bearer TOKEN_A"},
         "Exception: Nao foi possivel renovar o token apos HTTP 401.",
         -1,
         200,
         "TOKEN_A"},
    };
    // The configuration program's own connection, used only from the server's handler thread.
    std::unique_ptr<TFbConexao> programa = FBancoTeste.NovaConexao();
    programa->Conectar();
    for (const auto& c : casos) {
        GravarTokens("TOKEN_A", c.refresh, IncSegundos(FAgora, 86400));
        std::atomic<size_t> atendidas{0};
        FServidor.Rota(CaminhoToken, [&](const TRequisicaoGravada&) { return c.respostaRefresh; });
        FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada&) {
            size_t n = atendidas++;
            if (n == 0 && c.acao != TAcao::Nenhuma) {
                TFbUnidadeTrabalho unidade(*programa, TFbUnidadeTrabalho::TModo::CadaComando);
                TFbConsulta& query = unidade.Consulta();
                query.DefinirSQL("UPDATE IFOOD_CONFIG SET ACCESS_TOKEN=:A, TOKEN_EXPIRATION=:E WHERE ID=1");
                query.ParamMemo("A", c.acao == TAcao::TokenFresco ? "TOKEN_FRESCO" : "TOKEN_VENCENDO");
                query.ParamDataHora("E", IncSegundos(FAgora, c.acao == TAcao::TokenFresco ? 86400 : 60));
                query.Executar();
            }
            return TRespostaRoteiro{.Status = n < c.respostas.size() ? c.respostas[n] : 599, .Corpo = R"({"r":1})"};
        });

        int resultado = 0, status = 0;
        const std::optional<std::string> erro = EnviarUm(resultado, status);
        EXPECT_EQ(erro, c.erro ? std::optional<std::string>(c.erro) : std::nullopt) << c.nome;
        if (!c.erro) {
            EXPECT_EQ(resultado, c.resultado) << c.nome;
            EXPECT_EQ(status, c.respostas.back()) << c.nome;
        }
        EXPECT_EQ(Requisicoes(CaminhoToken).size(), c.renovacoes) << c.nome;
        EXPECT_EQ(Bearers(), c.bearers) << c.nome;
        EXPECT_EQ(CampoFila(FLinha, "STATUS"), c.resultado == 1 ? "S" : "P") << c.nome;
        EXPECT_EQ(AccessTokenGravado(), c.tokenGravado) << c.nome;
        if (c.erro) {
            // No token after the 401: the row goes back to waiting, uncharged, with the reason.
            EXPECT_EQ(CampoFila(FLinha, "TENTATIVAS"), "0") << c.nome;
            EXPECT_EQ(CampoFila(FLinha, "ERRO_MSG"), c.erro) << c.nome;
            EXPECT_EQ(LinhasHistorico(FLinha), 0) << c.nome;
            EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE STATUS='R'"), 0) << c.nome;
        } else {
            EXPECT_EQ(CampoFila(FLinha, "HTTP_STATUS"), std::to_string(c.httpLinha)) << c.nome;
            // A 401 that stands after the renewal refuses the caller, not the item: uncharged.
            EXPECT_EQ(CampoFila(FLinha, "TENTATIVAS"), "0") << c.nome;
            if (c.resultado == 1)
                ExigirRegistroUnico({FLinha});
            else
                ExigirSemHistorico({FLinha});
        }
        // A renewal after a 401 writes no line of its own.
        EXPECT_EQ(ContarLog(RenovadoComSucesso), 0) << c.nome;
    }
}

TEST_F(Token, GrupoCompletoSaiPorPostOsDemaisPorPatch) {
    struct Caso {
        const char* grupo;
        const char* metodo;
    };
    const Caso casos[] = {{"COMPLETO", "POST"}, {"completo", "POST"}, {"PATCH", "PATCH"}, {"OUTRO", "PATCH"}};
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) {
        return TRespostaRoteiro{.Status = 207, .Corpo = "{}", .Cabecalhos = {{"Retry-After", "7"}}};
    });
    TCatalogoWorker& worker = WorkerIniciado();
    TCatalogoWorkerTeste::Sessao(worker)->RenovarTokenSeNecessario();
    for (const auto& c : casos) {
        FServidor.LimparRequisicoes();
        TVeltoIfoodRetorno r = TCatalogoWorkerTeste::Sessao(worker)->EnviarJsonGrupo(c.grupo, R"([{"barcode":"1"}])");
        EXPECT_EQ(r.Codigo, 207) << c.grupo;
        EXPECT_EQ(r.Json, "{}") << c.grupo;
        EXPECT_EQ(r.RetryAfterSeconds, 7) << c.grupo;
        ASSERT_EQ(Requisicoes().size(), 1u) << c.grupo;
        EXPECT_EQ(Requisicoes()[0].Metodo, c.metodo) << c.grupo;
        EXPECT_EQ(Requisicoes()[0].Corpo, R"([{"barcode":"1"}])") << c.grupo;
    }
}

// A stop waits for the request in hand, never for the next: a stop asked during the renewal
// before a batch claims nothing, and after a 401 it leaves the renewal and the resend undone; the
// row waits again uncharged.
TEST_F(Token, ParadaNaoFazARequisicaoSeguinte) {
    enum class TQuando { RenovacaoAntesDoLote, EnvioCom401, RenovacaoApos401 };
    struct Caso {
        const char* nome;
        TQuando quando;
        size_t envios, renovacoes;
        const char* erro;  // the row's ERRO_MSG
    };
    const char* const adiado = "Envio adiado porque o servico esta parando.";
    const Caso casos[] = {{"stop during the renewal before the batch", TQuando::RenovacaoAntesDoLote, 0, 1, ""},
                          {"stop during the send answered 401", TQuando::EnvioCom401, 1, 0, adiado},
                          {"stop during the renewal after a 401", TQuando::RenovacaoApos401, 1, 1, adiado}};
    for (const auto& c : casos) {
        DestruirWorker();
        const bool vencido = c.quando == TQuando::RenovacaoAntesDoLote;
        GravarTokens("TOKEN_A", "REFRESH_A", IncSegundos(FAgora, vencido ? 60 : 86400));
        FServidor.Rota(CaminhoToken, [&](const TRequisicaoGravada&) {
            if (c.quando != TQuando::EnvioCom401) WorkerIniciado().Terminate();
            return TokenNovo();
        });
        FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada&) {
            if (c.quando == TQuando::EnvioCom401) WorkerIniciado().Terminate();
            return TRespostaRoteiro{.Status = 401, .Corpo = R"({"r":1})"};
        });

        int resultado = -1, status = -1;
        EXPECT_EQ(EnviarUm(resultado, status), std::nullopt) << c.nome;
        EXPECT_EQ(resultado, 0) << c.nome;
        EXPECT_EQ(Requisicoes(CaminhoIngestao).size(), c.envios) << c.nome;
        EXPECT_EQ(Requisicoes(CaminhoToken).size(), c.renovacoes) << c.nome;
        EXPECT_EQ(CampoFila(FLinha, "STATUS"), "P") << c.nome;
        EXPECT_EQ(CampoFila(FLinha, "TENTATIVAS"), "0") << c.nome;
        EXPECT_EQ(CampoFila(FLinha, "HTTP_STATUS"), "") << c.nome;
        EXPECT_EQ(CampoFila(FLinha, "ERRO_MSG"), c.erro) << c.nome;
        EXPECT_EQ(LinhasHistorico(FLinha), 0) << c.nome;
    }
}

TEST_F(Token, TokensRenovadosChegamAoBancoMesmoQuandoAGravacaoOuORequestFalham) {
    // iFood rotates the refresh token at every renewal and retires the one it replaces. Tokens a
    // renewal brought must never be lost to a reload of the older ones: the store would be
    // locked out until someone authorises again.
    std::atomic<int> geracao{0};
    FServidor.Rota(CaminhoToken, [&](const TRequisicaoGravada& ARequisicao) {
        const int n = geracao.load();
        if (ARequisicao.Corpo.find("refreshToken=R" + std::to_string(n)) == std::string::npos)
            return TRespostaRoteiro{.Status = 401, .Corpo = R"({"error":"invalid refresh token"})"};
        geracao = n + 1;
        return TRespostaRoteiro{.Status = 200,
                                .Corpo = R"({"accessToken":"A)" + std::to_string(n + 1) + R"(","refreshToken":"R)" +
                                         std::to_string(n + 1) + R"(","expiresIn":21600})"};
    });
    auto aceitar = [&] {
        FServidor.Rota(CaminhoIngestao,
                       [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Status = 200, .Corpo = "{}"}; });
    };
    int resultado = 0, status = 0;

    // The row refuses the new tokens: the batch goes out with them all the same, and the next
    // one does not reload the retired ones over them.
    GravarTokens("A0", "R0", IncSegundos(FAgora, -60));
    Sql("CREATE EXCEPTION E_TESTE_RECUSA 'gravacao recusada'");
    Sql("CREATE TRIGGER T_TESTE_RECUSA FOR IFOOD_CONFIG BEFORE UPDATE AS BEGIN IF (NEW.REFRESH_TOKEN IS DISTINCT FROM "
        "OLD.REFRESH_TOKEN) THEN EXCEPTION E_TESTE_RECUSA; END");
    aceitar();
    EXPECT_EQ(EnviarUm(resultado, status), std::nullopt);
    EXPECT_EQ(EnviarUm(resultado, status), std::nullopt);
    EXPECT_EQ(resultado, 1);
    EXPECT_EQ(Bearers(), std::vector<std::string>{"Bearer A1"});
    EXPECT_EQ(geracao.load(), 1);
    EXPECT_EQ(RefreshGravado(), "R0");
    // Once the row takes writes again, the next batch writes them first.
    Sql("DROP TRIGGER T_TESTE_RECUSA");
    EXPECT_EQ(EnviarUm(resultado, status), std::nullopt);
    EXPECT_EQ(RefreshGravado(), "R1");
    EXPECT_EQ(AccessTokenGravado(), "A1");

    // A 401 renews inside the request, and the resend then gets no answer: the renewed tokens are
    // written with the rows handed back, and the next batch goes with them, without a renewal.
    FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada& ARequisicao) {
        if (ARequisicao.Cabecalho("Authorization") == "Bearer A1")
            return TRespostaRoteiro{.Status = 401, .Corpo = "{}"};
        DerrubarConexoesDoServidor();
        return TRespostaRoteiro{.Status = 500};
    });
    EXPECT_NE(EnviarUm(resultado, status), std::nullopt);
    EXPECT_EQ(geracao.load(), 2);
    EXPECT_EQ(RefreshGravado(), "R2");
    aceitar();
    EXPECT_EQ(EnviarUm(resultado, status), std::nullopt);
    EXPECT_EQ(resultado, 1);
    EXPECT_EQ(Bearers(), std::vector<std::string>{"Bearer A2"});
    EXPECT_EQ(geracao.load(), 2);
}
