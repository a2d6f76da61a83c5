// The operator's reads and writes against a real Firebird database: the queue by status and type,
// the control row, when the volume window opens again, the given-up rows, queueing them again,
// and the application's credentials in the session row.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "catalog_db/FilaCatalogo.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/CapturaErro.h"
#include "common/FilaTeste.h"
#include "ifood_client/VeltoIfood.h"
#include "support/uProtecaoCredenciais.h"

namespace fs = std::filesystem;

namespace {

class Operador : public TFilaTeste {
protected:
    // Whole seconds between two times (the server's and ours differ by milliseconds at most).
    static int64_t Segundos(TDateTime AInicio, TDateTime AFim) { return std::llround((AFim - AInicio) * 86400.0); }

    // A row sent AMinutosAtras minutes ago with HTTP AHttp.
    void Enviado(const std::string& ASku, int AMinutosAtras, int AHttp = 200) {
        InserirFila(ASku, "PRECO", ", STATUS, HTTP_STATUS, DATA_ENVIO",
                    ", 'S', " + std::to_string(AHttp) + ", DATEADD(-" + std::to_string(AMinutosAtras) +
                        " MINUTE TO CURRENT_TIMESTAMP)");
    }

    // A given-up row, attempted AMinutosAtras minutes ago.
    int64_t Desistido(const std::string& ASku, const std::string& ATipo, int AMinutosAtras, int AHttp = 400,
                      const std::string& AErro = "barcode invalido") {
        return InserirFila(ASku, ATipo, ", STATUS, TENTATIVAS, HTTP_STATUS, ERRO_MSG, DATA_PROCESSAMENTO",
                           ", 'X', 8, " + std::to_string(AHttp) + ", '" + AErro + "', DATEADD(-" +
                               std::to_string(AMinutosAtras) + " MINUTE TO CURRENT_TIMESTAMP)");
    }

    // (SKU, TIPO, STATUS, ORIGEM) of every row, in order of ID.
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> Linhas() {
        std::vector<std::tuple<std::string, std::string, std::string, std::string>> linhas;
        TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& query = unidade.Consulta("SELECT SKU, TIPO, STATUS, ORIGEM FROM IFOOD_CAT_FILA ORDER BY ID");
        query.Abrir();
        for (; !query.Fim(); query.Proximo())
            linhas.emplace_back(query.LerTexto("SKU"), query.LerTexto("TIPO"), query.LerTexto("STATUS"),
                                query.LerTexto("ORIGEM"));
        return linhas;
    }
};

TEST_F(Operador, ContaAFilaPorStatusETipo) {
    InserirFila("1", "PRECO");
    InserirFila("2", "PRECO");
    InserirFila("3", "novo");  // as the ERP may have written it
    InserirFila("4", "NOVO", ", STATUS", ", 'R'");
    InserirFila("5", "ESTOQUE", ", STATUS", ", 'S'");
    Desistido("6", "NOVO", 1);
    Desistido("7", "NOVO", 1);

    std::map<std::pair<char, std::string>, int64_t> contagem;
    for (const auto& c : Banco().ContarFilaPorStatusETipo()) contagem[{c.Status, c.Tipo}] += c.Quantidade;
    const std::map<std::pair<char, std::string>, int64_t> esperado = {
        {{'P', "PRECO"}, 2}, {{'P', "NOVO"}, 1}, {{'R', "NOVO"}, 1}, {{'S', "ESTOQUE"}, 1}, {{'X', "NOVO"}, 2}};
    EXPECT_EQ(contagem, esperado);
}

TEST_F(Operador, LeALinhaDeControleComNulosComoZero) {
    TControleCatalogo vazio = Banco().LerControle();
    EXPECT_EQ(vazio.PrimeiraCargaEm, 0);
    EXPECT_EQ(vazio.UltimaExecucao, 0);
    EXPECT_EQ(vazio.UltimoSucesso, 0);
    EXPECT_EQ(vazio.BloqueadoAte, 0);
    EXPECT_EQ(vazio.UltimoErro, "");

    Banco().RegistrarExecucao(false, "Erro no banco");
    Banco().BloquearEnvios(600);
    TControleCatalogo c = Banco().LerControle();
    const TDateTime agora = AgoraServidor();
    EXPECT_NEAR(Segundos(agora, c.UltimaExecucao), 0, 2);
    EXPECT_EQ(c.UltimoSucesso, 0);
    EXPECT_EQ(c.UltimoErro, "HTTP 429 - envios temporariamente bloqueados");
    EXPECT_NEAR(Segundos(agora, c.BloqueadoAte), 600, 2);
}

TEST_F(Operador, JanelaCheiaAbreQuandoOEnvioMaisAntigoQueContaSai) {
    // Counted: 30, 20 and 10 minutes ago. Not counted: older than the window, or not a 2xx.
    Enviado("A", 30);
    Enviado("B", 20);
    Enviado("C", 10);
    Enviado("D", 40);
    Enviado("E", 5, 400);

    struct TCaso {
        int Limite;
        int64_t SegundosAteLiberar;  // -1: room now
    } casos[] = {
        {4, -1},                     // 3 of 4 used
        {3, 5 * 60},                 // full: the send of 30 minutes ago leaves in 5
        {2, 15 * 60},                // two over: the second oldest (20 minutes ago) must leave too
        {1, 25 * 60}, {0, 25 * 60},  // a limit below 1 counts as 1
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE("limit " + std::to_string(caso.Limite));
        const TDateTime libera = Banco().ProximaLiberacaoJanela(35, caso.Limite);
        if (caso.SegundosAteLiberar < 0)
            EXPECT_EQ(libera, 0);
        else
            EXPECT_NEAR(Segundos(AgoraServidor(), libera), caso.SegundosAteLiberar, 2);
    }
}

TEST_F(Operador, UltimosDesistidosDoMaisRecenteAoMaisAntigo) {
    Desistido("VELHO", "NOVO", 60);
    Desistido("NOVO1", "PRECO", 1, 400, "prices.price: must be above 0");
    Desistido("MEIO", "CATALOGO", 30, 0, "Produto nao localizado");
    InserirFila("ESPERA", "PRECO");
    // Given up without a reservation time: dated by its creation.
    InserirFila("SEM_DATA", "NOVO", ", STATUS, DATA_CRIACAO", ", 'X', DATEADD(-45 MINUTE TO CURRENT_TIMESTAMP)");

    auto linhas = Banco().UltimosDesistidos(3);
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0].SKU, "NOVO1");
    EXPECT_EQ(linhas[0].Tipo, "PRECO");
    EXPECT_EQ(linhas[0].HttpStatus, 400);
    EXPECT_EQ(linhas[0].Erro, "prices.price: must be above 0");
    EXPECT_NEAR(Segundos(AgoraServidor(), linhas[0].Data), -60, 2);
    EXPECT_EQ(linhas[1].SKU, "MEIO");
    EXPECT_EQ(linhas[1].HttpStatus, 0);
    EXPECT_EQ(linhas[2].SKU, "SEM_DATA");

    EXPECT_EQ(Banco().UltimosDesistidos(10).size(), 4u);
    EXPECT_TRUE(Banco().UltimosDesistidos(0).empty());
}

TEST_F(Operador, ReenfileiraOsDesistidosDosProdutosNomeados) {
    Desistido("111", "PRECO", 30);
    Desistido("111", "PRECO", 20);  // twice given up: queued once
    Desistido("111", "NOVO", 10);
    Desistido("222", "ESTOQUE", 10);
    Desistido("333", "CATALOGO", 10);
    InserirFila("333", "CATALOGO");  // waits already: not doubled
    Desistido("444", "DETALHES", 10);
    const size_t antes = Linhas().size();

    // Named with blanks around, as typed; an unknown product queues nothing.
    EXPECT_EQ(Banco().ReenfileirarDesistidos({" 111 ", "333", "999"}), 2);
    auto linhas = Linhas();
    ASSERT_EQ(linhas.size(), antes + 2);
    std::map<std::string, std::string> novos;  // type -> status and origin of the new rows of 111
    for (size_t i = antes; i < linhas.size(); ++i) {
        EXPECT_EQ(std::get<0>(linhas[i]), "111");
        novos[std::get<1>(linhas[i])] = std::get<2>(linhas[i]) + "/" + std::get<3>(linhas[i]);
    }
    const std::string esperado = std::string(1, StatusAguardando) + "/" + std::string(OrigemOperador);
    EXPECT_EQ(novos, (std::map<std::string, std::string>{{"PRECO", esperado}, {"NOVO", esperado}}));
    // The given-up rows stay, as the history of what failed.
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE STATUS='X'"), 6);

    // Queued again once only: the new rows wait now.
    EXPECT_EQ(Banco().ReenfileirarDesistidos({"111"}), 0);

    // The new rows are due at once, with every attempt left: the next batches claim them.
    FConfig.MaxTentativas = 1;
    RecriarBanco();
    auto patch = Banco().ReservarLote(std::string(GrupoPatch), 10);
    auto completo = Banco().ReservarLote(std::string(GrupoCompleto), 10);
    ASSERT_EQ(patch.size(), 1u);
    EXPECT_EQ(patch[0].SKU + "/" + patch[0].Tipo, "111/PRECO");
    // The full group also holds the row of 333 that waited before.
    std::map<std::string, std::string> reservados;
    for (const auto& item : completo) reservados[item.SKU] = item.Tipo;
    EXPECT_EQ(reservados, (std::map<std::string, std::string>{{"111", "NOVO"}, {"333", "CATALOGO"}}));
}

TEST_F(Operador, SemProdutoNomeadoReenfileiraTodosOsDesistidos) {
    Desistido("111", "PRECO", 30);
    Desistido("222", "ESTOQUE", 10);
    Desistido("222", "ESTOQUE", 5);
    InserirFila("333", "NOVO", ", STATUS", ", 'S'");
    EXPECT_EQ(Banco().ReenfileirarDesistidos({}), 2);
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE STATUS='P' AND ORIGEM='OPERADOR'"), 2);
    EXPECT_EQ(Banco().ReenfileirarDesistidos({}), 0);
}

TEST_F(Operador, ResumoDaSessaoSemTextoDeToken) {
    EXPECT_FALSE(Banco().LerResumoSessao().Existe);

    Sql("INSERT INTO IFOOD_CONFIG (ID, MERCHANT_ID, CLIENT_ID, ACCESS_TOKEN, REFRESH_TOKEN, TOKEN_EXPIRATION) "
        "VALUES (1, ' m-1 ', 'c', '   ', 'r-tok', DATEADD(3 HOUR TO CURRENT_TIMESTAMP))");
    TResumoSessao s = Banco().LerResumoSessao();
    EXPECT_TRUE(s.Existe);
    EXPECT_EQ(s.MerchantID, "m-1");
    EXPECT_FALSE(s.TemAccessToken);  // blanks only
    EXPECT_TRUE(s.TemRefreshToken);
    EXPECT_NEAR(Segundos(AgoraServidor(), s.TokenExpiration), 3 * 3600, 2);
    EXPECT_EQ(s.UltimaRenovacao, 0);
}

class OperadorCredenciais : public Operador {
protected:
    OperadorCredenciais() {
        std::string modelo = (fs::temp_directory_path() / "velto-operador-XXXXXX").string();
        FPastaChave = ::mkdtemp(modelo.data());
        ::setenv("SRVVELTOIFOOD_CREDENTIAL_KEY", (FPastaChave / "credential.key").c_str(), 1);
    }
    ~OperadorCredenciais() override {
        ::unsetenv("SRVVELTOIFOOD_CREDENTIAL_KEY");
        std::error_code e;
        fs::remove_all(FPastaChave, e);
    }
    fs::path FPastaChave;
};

TEST_F(OperadorCredenciais, GravaCredenciaisComOSegredoProtegidoCriandoALinha) {
    EXPECT_FALSE(Banco().LerCredenciais().Existe);

    Banco().GravarCredenciais(" cid ", " s3gr3do ", " m-1 ");
    TCredenciaisIfood c = Banco().LerCredenciais();
    EXPECT_TRUE(c.Existe);
    EXPECT_EQ(c.ClientID, "cid");
    EXPECT_EQ(c.MerchantID, "m-1");
    EXPECT_TRUE(CredencialProtegida(c.ClientSecretArmazenado));
    EXPECT_EQ(c.ClientSecretArmazenado.find("s3gr3do"), std::string::npos);
    EXPECT_EQ(DesprotegerCredencial(c.ClientSecretArmazenado), "s3gr3do");

    // Over an existing row: the credentials change, the tokens stay, and the worker's load reads it.
    Sql("UPDATE IFOOD_CONFIG SET REFRESH_TOKEN='r-tok', PLATFORM='MERCADO' WHERE ID=1");
    Banco().GravarCredenciais("cid2", "outro", "m-2");
    TVeltoIfood ifood;
    Banco().CarregarSessao(ifood);
    EXPECT_EQ(ifood.ClientID(), "cid2");
    EXPECT_EQ(ifood.ClientSecret(), "outro");
    EXPECT_EQ(ifood.MerchantID(), "m-2");
    EXPECT_EQ(ifood.RefreshToken(), "r-tok");
    EXPECT_EQ(ifood.Platform(), ipMercado);
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CONFIG"), 1);
}

TEST_F(OperadorCredenciais, ConferirEstruturaNaoInstalaNemInsereNada) {
    Sql("DELETE FROM IFOOD_CAT_CONTROLE");
    Banco().ConferirEstrutura();
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_CONTROLE"), 0);
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME='AU_PRODUTOS_IFOOD_CAT'"), 0);
    Sql("DROP TABLE IFOOD_CAT_LOG");
    EXPECT_EQ(DescricaoDe([&] { Banco().ConferirEstrutura(); }),
              "Exception: Estrutura obrigatoria ausente: tabela IFOOD_CAT_LOG. Execute o script de instalacao do "
              "catalogo manualmente.");
}

}  // namespace
