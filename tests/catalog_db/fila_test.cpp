// Queue control against a real Firebird database: recovery of abandoned reservations, the
// first load, the eligible count, the volume window, the HTTP 429 block and the cycle record.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "base/Texto.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/FilaTeste.h"

namespace {

// Tests seed the product, group, queue and control tables with plain SQL, call the operations of
// Banco() and read the tables back, so they check what was stored as well as what was returned.
// CriarCatalogo and kElegiveis form a pair: a product added to the one must be judged in the
// other. The control tests work on the single row of IFOOD_CAT_CONTROLE, which exists before a
// test begins and holds the first-load mark, the end of the block, the last error and the run
// times. PrimeiraCargaEmLotes builds on the same fixture with a catalogue too large for one
// statement.
class FilaControle : public TFilaTeste {
protected:
    // Values are SQL literals ("NULL", "'S'", "10.00").
    void InserirProduto(const std::string& ACodigo, const std::string& ASubsecao, const std::string& AEstoque,
                        const std::string& AVenda, const std::string& AWeb, const std::string& AFlagItem) {
        // ACodigo is quoted here, so callers pass it bare and its blanks reach the table. The
        // other values are pasted unchanged, which is why a flag brings its own quotes and NULL
        // can be passed.
        Sql("INSERT INTO PRODUTOS (CODIGO,SUBSECAO,PRODUTO,ESTOQUEATUAL,PRECOVENDA,PRECOWEB,IFOOD_NAOENVIARITEM) "
            "VALUES ('" +
            ACodigo + "'," + ASubsecao + ",'PRODUTO " + ACodigo + "'," + AEstoque + "," + AVenda + "," + AWeb + "," +
            AFlagItem + ")");
    }

    // A catalogue in which each product tests one eligibility rule. Eligible: the ones listed in
    // kElegiveis below.
    void CriarCatalogo() {
        // Group 1 blocks nothing, so its products are decided by their own stock, prices and flag.
        // Code 99, used by SEM_GRUPO, deliberately has no row here: a query that required a
        // matching group would lose that product.
        Sql("INSERT INTO SUBSECAO (CODIGO,NAOENVIAIFOOD) VALUES (1,'N')");
        Sql("INSERT INTO SUBSECAO (CODIGO,NAOENVIAIFOOD) VALUES (2,'S')");
        Sql("INSERT INTO SUBSECAO (CODIGO,NAOENVIAIFOOD) VALUES (3,'Y')");
        Sql("INSERT INTO SUBSECAO (CODIGO,NAOENVIAIFOOD) VALUES (4,'s')");  // lower case does not block
        Sql("INSERT INTO SUBSECAO (CODIGO,NAOENVIAIFOOD) VALUES (5,NULL)");
        // clang-format off
        //              code          group   stock   sale     web      item flag
        InserirProduto("OK",          "1",    "5",    "10.00", "0",     "'N'");
        // One price above zero is enough: the sale price is 0 but the web price is 12.00. The NULL
        // item flag does not block either.
        InserirProduto("SO_WEB",      "1",    "5",    "0",     "12.00", "NULL");
        // Both prices are good, so nothing but the zero stock can keep this one out.
        InserirProduto("SEM_ESTOQUE", "1",    "0",    "10.00", "12.00", "'N'");
        InserirProduto("ESTOQUE_NEG", "1",    "-1",   "10.00", "0",     "'N'");
        // Stock that is NULL excludes the product just as zero or a negative value does.
        InserirProduto("ESTOQUE_NULO", "1",   "NULL", "10.00", "0",     "'N'");
        InserirProduto("SEM_PRECO",   "1",    "5",    "0",     "0",     "'N'");
        InserirProduto("PRECO_NULO",  "1",    "5",    "NULL",  "NULL",  "'N'");
        InserirProduto("GRUPO_S",     "2",    "5",    "10.00", "0",     "'N'");
        InserirProduto("GRUPO_Y",     "3",    "5",    "10.00", "0",     "'N'");
        InserirProduto("GRUPO_s",     "4",    "5",    "10.00", "0",     "'N'");
        InserirProduto("GRUPO_NULO",  "5",    "5",    "10.00", "0",     "'N'");
        InserirProduto("SEM_GRUPO",   "99",   "5",    "10.00", "0",     "'N'");
        InserirProduto("GRUPO_VAZIO", "NULL", "5",    "10.00", "0",     "'N'");
        InserirProduto("ITEM_S",      "1",    "5",    "10.00", "0",     "'S'");
        InserirProduto("ITEM_Y",      "1",    "5",    "10.00", "0",     "'Y'");
        // The flag is compared by case: "S" and "Y" block the item, while this lower-case "y" lets
        // it through.
        InserirProduto("ITEM_y",      "1",    "5",    "10.00", "0",     "'y'");
        // Stored with blanks on both sides but queued as "BRANCOS", the form kElegiveis lists.
        InserirProduto("  BRANCOS  ", "1",    "5",    "10.00", "0",     "'N'");
        InserirProduto("   ",         "1",    "5",    "10.00", "0",     "'N'");   // counted, never queued
        // clang-format on
        // No code at all: neither counted nor queued.
        Sql("INSERT INTO PRODUTOS (CODIGO,SUBSECAO,PRODUTO,ESTOQUEATUAL,PRECOVENDA,PRECOWEB,IFOOD_NAOENVIARITEM) "
            "VALUES (NULL,1,'PRODUTO SEM CODIGO',5,10.00,0,'N')");
    }

    // Counts per SKU instead of collecting a set, so a product queued twice shows up as 2. The
    // filter on ORIGEM leaves out rows that a test put in the queue itself, and the loop also
    // checks the fixed fields of each row the load wrote.
    std::map<std::string, int> CatalogoNaFila() {
        std::map<std::string, int> contagem;
        TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& query = unidade.Consulta();
        query.DefinirSQL("SELECT SKU, EAN, STATUS, TIPO FROM IFOOD_CAT_FILA WHERE ORIGEM='PRIMEIRA_CARGA'");
        query.Abrir();
        for (; !query.Fim(); query.Proximo()) {
            EXPECT_EQ(query.LerTexto("EAN"), query.LerTexto("SKU"));
            EXPECT_EQ(query.LerTexto("TIPO"), "CATALOGO");
            EXPECT_EQ(query.LerTexto("STATUS"), "P");
            ++contagem[query.LerTexto("SKU")];
        }
        return contagem;
    }
};

// SKUs as the queue stores them, not as PRODUTOS does. Leaving one rule out of the eligibility
// query, or adding one, changes this set.
const std::set<std::string> kElegiveis = {"OK",        "SO_WEB",      "GRUPO_s", "GRUPO_NULO",
                                          "SEM_GRUPO", "GRUPO_VAZIO", "ITEM_y",  "BRANCOS"};

TEST_F(FilaControle, RecuperacaoDevolveSoReservasMaisVelhasQueOLimite) {
    struct Caso {
        int minutosRecuperar;
        const char* reservadoHa;  // minutes ago, or NULL reservation time
        const char* statusEsperado;
    };
    // With a limit of 10 minutes, a reservation 5 minutes old stays "R" and one 15 minutes old
    // returns to "P". A reservation without a time cannot be aged and is recovered. A limit of 0
    // recovers even a row reserved just now.
    const Caso casos[] = {
        {10, "5", "R"}, {10, "15", "P"}, {10, "NULL", "P"}, {0, "5", "P"}, {0, "0", "P"}, {0, "NULL", "P"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.minutosRecuperar) + " min, reserved " + c.reservadoHa);
        Sql("DELETE FROM IFOOD_CAT_FILA");
        const std::string quando = std::string(c.reservadoHa) == "NULL"
                                       ? "NULL"
                                       : "DATEADD(-" + std::string(c.reservadoHa) + " MINUTE TO CURRENT_TIMESTAMP)";
        // The columns get values unlike those a recovery writes, so the checks below can tell a
        // field that was kept from one that was reset.
        const int64_t reservado =
            InserirFila("A", "PRECO", ",STATUS,ENVIADO,TENTATIVAS,DATA_PROCESSAMENTO,PROXIMA_TENTATIVA,ERRO_MSG",
                        ",'R','P',3," + quando + ",TIMESTAMP '2030-01-02 03:04:05','antes'");
        // Sixty minutes is older than the limits tried, yet this row must stay "S": recovery
        // depends on the status, not on age alone.
        const int64_t enviado = InserirFila("B", "PRECO", ",STATUS,ENVIADO,DATA_PROCESSAMENTO",
                                            ",'S','S',DATEADD(-60 MINUTE TO CURRENT_TIMESTAMP)");

        FConfig.MinutosRecuperar = c.minutosRecuperar;
        RecriarBanco();
        Banco().RecuperarProcessamentosAbandonados();

        EXPECT_EQ(CampoFila(reservado, "STATUS"), c.statusEsperado);
        // Attempts and the next-attempt time survive a recovery.
        EXPECT_EQ(CampoFila(reservado, "TENTATIVAS"), "3");
        // The server's text form of a timestamp has four decimals of a second, hence the ".0000".
        EXPECT_EQ(CampoFila(reservado, "CAST(PROXIMA_TENTATIVA AS VARCHAR(30))"), "2030-01-02 03:04:05.0000");
        if (std::string(c.statusEsperado) == "P") {
            EXPECT_EQ(CampoFila(reservado, "ENVIADO"), "N");
            EXPECT_EQ(CampoFila(reservado, "ERRO_MSG"), "Processamento recuperado apos reinicio do servico");
            EXPECT_TRUE(
                Nulo("SELECT DATA_PROCESSAMENTO AS V FROM IFOOD_CAT_FILA WHERE ID=" + std::to_string(reservado)));
        } else {
            // A reservation still within the limit keeps its sending mark and its old message, so
            // the recovery must not touch the row at all.
            EXPECT_EQ(CampoFila(reservado, "ENVIADO"), "P");
            EXPECT_EQ(CampoFila(reservado, "ERRO_MSG"), "antes");
        }
        EXPECT_EQ(CampoFila(enviado, "STATUS"), "S");
    }
}

TEST_F(FilaControle, ElegiveisSeguemAsQuatroRegras) {
    CriarCatalogo();
    // The blank code counts here (it is not NULL) but is never queued by the first load.
    EXPECT_EQ(Banco().TotalProdutosElegiveis(), static_cast<int>(kElegiveis.size()) + 1);
    EXPECT_EQ(Banco().EnfileirarPrimeiraCarga(), static_cast<int>(kElegiveis.size()));

    // Comparing whole maps catches a missing product, an extra one and a repeated one in a single
    // check.
    std::map<std::string, int> esperado;
    for (const auto& sku : kElegiveis) esperado[sku] = 1;
    EXPECT_EQ(CatalogoNaFila(), esperado);
}

TEST_F(FilaControle, TotalSemProdutosEZero) { EXPECT_EQ(Banco().TotalProdutosElegiveis(), 0); }

TEST_F(FilaControle, PrimeiraCargaPulaCatalogoPendenteOuEnviadoEContaSoOInserido) {
    CriarCatalogo();
    // Of the eight eligible products, three are held back by a CATALOGO row in status "S", "R" or
    // "P". The other five are queued, which is the count expected below.
    InserirFila("OK", "CATALOGO", ",STATUS", ",'S'");         // already sent: skipped
    InserirFila("SO_WEB", "CATALOGO", ",STATUS", ",'R'");     // being sent: skipped
    InserirFila("GRUPO_s", "CATALOGO", ",STATUS", ",'P'");    // waiting: skipped
    InserirFila("SEM_GRUPO", "CATALOGO", ",STATUS", ",'X'");  // given up: queued again
    InserirFila("ITEM_y", "PRECO", ",STATUS", ",'P'");        // other type: no block
    InserirFila("BRANCOS", "NOVO", ",STATUS", ",'S'");

    EXPECT_FALSE(Banco().PrimeiraCargaJaExecutada());
    EXPECT_EQ(Banco().EnfileirarPrimeiraCarga(), 5);
    EXPECT_TRUE(Banco().PrimeiraCargaJaExecutada());

    auto fila = CatalogoNaFila();
    // Indexing with a missing SKU yields 0 and so fails the comparison. The next loop uses count
    // instead, which does not create the entry it is looking for.
    for (const char* sku : {"GRUPO_NULO", "SEM_GRUPO", "GRUPO_VAZIO", "ITEM_y", "BRANCOS"})
        EXPECT_EQ(fila[sku], 1) << sku;
    for (const char* sku : {"OK", "SO_WEB", "GRUPO_s"}) EXPECT_EQ(fila.count(sku), 0u) << sku;

    // A second run (the load restarted after a failure) inserts nothing.
    EXPECT_EQ(Banco().EnfileirarPrimeiraCarga(), 0);
    // Four CATALOGO rows were inserted by hand (OK, SO_WEB, GRUPO_s, SEM_GRUPO) and five by the
    // load. The PRECO and NOVO rows are of other types and do not count.
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE TIPO='CATALOGO'"), 9);
}

// The first load queues its rows by statements of N products, each committed by itself. A
// catalogue of 2.4 N eligible products takes three of them: the tests stop or break the load in
// the middle and check that the rows already queued stay, and that the next run adds each of the
// others exactly once.
class PrimeiraCargaEmLotes : public FilaControle {
protected:
    static constexpr int kPorComando = TCatalogoBanco::ProdutosPorComandoPrimeiraCarga;
    // Integer arithmetic: if a statement took 500 products this would be 1000 + 200 = 1200, queued
    // as 500, 500 and 200. The last statement must be partly filled so that the tests also cover
    // the end of the load.
    static constexpr int kProdutos = kPorComando * 2 + kPorComando * 2 / 5;

    void SetUp() override {
        FilaControle::SetUp();
        // The codes run from "L0000" upwards with four digits, so they stay distinct up to 10000
        // products; LPAD would cut a longer number and repeat a code. The group is left out, which
        // does not make a product ineligible.
        Sql("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kProdutos) +
            ") DO BEGIN INSERT INTO PRODUTOS (CODIGO,PRODUTO,ESTOQUEATUAL,PRECOVENDA,PRECOWEB) "
            "VALUES ('L' || LPAD(:I, 4, '0'), 'PRODUTO', 1, 10.00, 0); I = I + 1; END END");
    }

    // Every eligible product once and nothing else.
    void EsperarCadaProdutoUmaVez() {
        // Both counts are needed: the total alone would miss one product queued twice in place of
        // another, and the distinct count alone would miss extra copies.
        EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE TIPO='CATALOGO'"), kProdutos);
        EXPECT_EQ(Inteiro("SELECT COUNT(DISTINCT SKU) AS V FROM IFOOD_CAT_FILA WHERE TIPO='CATALOGO'"), kProdutos);
    }
};

TEST_F(PrimeiraCargaEmLotes, ParadaEntreComandosGuardaOQueEnfileirouEOProximoInicioTermina) {
    // Stop asked before the first statement, after the first, after the second.
    for (int comandosAntesDaParada : {0, 1, 2}) {
        SCOPED_TRACE(comandosAntesDaParada);
        // The products stay from SetUp, so clearing the queue and the mark is enough to give each
        // round a load that has not started.
        Sql("DELETE FROM IFOOD_CAT_FILA");
        Sql("UPDATE IFOOD_CAT_CONTROLE SET PRIMEIRA_CARGA_EM=NULL");
        int perguntas = 0;
        // Starts as the opposite of the expected result, so the check proves that the call wrote
        // it.
        bool concluida = true;
        // The question is asked before each statement. With comandosAntesDaParada = 1 the first
        // answer is 1 > 1, false, and one statement runs; the second is 2 > 1, true, and the load
        // stops there.
        const int antes =
            Banco().EnfileirarPrimeiraCarga([&] { return ++perguntas > comandosAntesDaParada; }, &concluida);
        EXPECT_EQ(antes, kPorComando * comandosAntesDaParada);
        EXPECT_FALSE(concluida);
        // A stopped load must not set the mark, or the next start would take the remaining
        // products as already queued.
        EXPECT_FALSE(Banco().PrimeiraCargaJaExecutada());
        EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA"), antes);

        // The return value covers this run alone. After a stop at two statements, it is just the
        // partly filled third one.
        EXPECT_EQ(Banco().EnfileirarPrimeiraCarga([] { return false; }, &concluida), kProdutos - antes);
        EXPECT_TRUE(concluida);
        EXPECT_TRUE(Banco().PrimeiraCargaJaExecutada());
        EsperarCadaProdutoUmaVez();
    }
}

TEST_F(PrimeiraCargaEmLotes, FalhaNoSegundoComandoGuardaOPrimeiroEAReexecucaoCompleta) {
    // A queue trigger refuses the first row of the second statement: that statement fails whole.
    Sql("CREATE EXCEPTION E_TESTE_CARGA 'carga recusada'");
    Sql("CREATE SEQUENCE G_TESTE_CARGA");
    // The sequence advances once per inserted row and is not undone by a rollback. The first
    // statement uses the values 1 to kPorComando, so the trigger refuses the very next row, and
    // the equality test lets the earlier ones pass.
    Sql("CREATE TRIGGER T_TESTE_CARGA FOR IFOOD_CAT_FILA BEFORE INSERT AS BEGIN "
        "IF (GEN_ID(G_TESTE_CARGA, 1) = " +
        std::to_string(kPorComando + 1) + ") THEN EXCEPTION E_TESTE_CARGA; END");
    bool concluida = true;
    // An empty function means there is nobody to ask for a stop. The output flag must be written
    // even though the call ends in an exception.
    EXPECT_THROW(Banco().EnfileirarPrimeiraCarga({}, &concluida), EFirebirdError);
    EXPECT_FALSE(concluida);
    EXPECT_FALSE(Banco().PrimeiraCargaJaExecutada());
    // The first statement was committed before the second began, so its rows outlive the failure.
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA"), kPorComando);

    Sql("DROP TRIGGER T_TESTE_CARGA");
    EXPECT_EQ(Banco().EnfileirarPrimeiraCarga({}, &concluida), kProdutos - kPorComando);
    EXPECT_TRUE(concluida);
    EsperarCadaProdutoUmaVez();
}

TEST_F(FilaControle, CodigosIguaisSemOsBrancosEntramUmaVezMesmoNoMesmoComando) {
    // Both name the queued code "DUP"; they go in one statement, whose duplicate test cannot
    // see its own rows.
    for (const char* codigo : {"DUP", "  DUP"}) InserirProduto(codigo, "NULL", "1", "10.00", "0", "'N'");
    // The two codes differ in PRODUTOS and become equal once their blanks are removed, so the load
    // has to compare the trimmed form. The result counts the row inserted, not the two products
    // that led to it.
    EXPECT_EQ(Banco().EnfileirarPrimeiraCarga(), 1);
    EXPECT_EQ(CatalogoNaFila(), (std::map<std::string, int>{{"DUP", 1}}));
}

TEST_F(FilaControle, PrimeiraCargaSemNadaElegivelAindaMarcaAExecucao) {
    InserirProduto("SEM_ESTOQUE", "NULL", "0", "10.00", "0", "'N'");
    EXPECT_FALSE(Banco().PrimeiraCargaJaExecutada());
    EXPECT_EQ(Banco().EnfileirarPrimeiraCarga(), 0);
    // The mark records that the load ran to its end, not that it queued something. Without it, an
    // empty catalogue would look like a load still to be done.
    EXPECT_TRUE(Banco().PrimeiraCargaJaExecutada());
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA"), 0);
}

TEST_F(FilaControle, PrimeiraCargaJaExecutadaLeALinhaDeControle) {
    Sql("UPDATE IFOOD_CAT_CONTROLE SET PRIMEIRA_CARGA_EM=NULL");
    EXPECT_FALSE(Banco().PrimeiraCargaJaExecutada());
    Sql("UPDATE IFOOD_CAT_CONTROLE SET PRIMEIRA_CARGA_EM=TIMESTAMP '2024-01-01 00:00:00'");
    EXPECT_TRUE(Banco().PrimeiraCargaJaExecutada());
    // A missing control row reads as "not run yet" and raises no error.
    Sql("DELETE FROM IFOOD_CAT_CONTROLE");
    EXPECT_FALSE(Banco().PrimeiraCargaJaExecutada());
}

TEST_F(FilaControle, JanelaContaItensEnviadosCom2xxNosUltimosMinutos) {
    // STATUS, HTTP_STATUS, DATA_ENVIO seconds ago (NULL: none)
    struct Linha {
        const char* status;
        const char* http;
        const char* haSegundos;
    };
    // The first four rows are countable and differ in age. The others each break one condition: a
    // status code outside 200 to 299 or NULL, no sending time, or a queue status other than "S"
    // despite the 200.
    const Linha linhas[] = {
        {"S", "201", "30"}, {"S", "200", "300"}, {"S", "299", "1200"}, {"S", "200", "2400"},
        {"S", "302", "30"}, {"S", "199", "30"},  {"S", "NULL", "30"},  {"S", "200", "NULL"},
        {"X", "200", "30"}, {"P", "200", "30"},  {"R", "200", "30"},
    };
    for (const auto& l : linhas) {
        const std::string envio = std::string(l.haSegundos) == "NULL"
                                      ? "NULL"
                                      : "DATEADD(-" + std::string(l.haSegundos) + " SECOND TO CURRENT_TIMESTAMP)";
        InserirFila("A", "PRECO", ",STATUS,HTTP_STATUS,DATA_ENVIO",
                    std::string(",'") + l.status + "'," + l.http + "," + envio);
    }
    struct Caso {
        int minutos;
        int esperado;
    };
    // Values below 1 act as one minute, which reaches just the row 30 seconds old. Ten minutes
    // (600 s) adds the one at 300 s, 35 minutes (2100 s) the one at 1200 s, and 60 minutes (3600
    // s) the one at 2400 s. No age lies near a limit, so a slow run does not change the counts.
    const Caso casos[] = {{-5, 1}, {0, 1}, {1, 1}, {10, 2}, {35, 3}, {60, 4}};
    for (const auto& c : casos)
        EXPECT_EQ(Banco().QuantidadeItensEnviadosJanela(c.minutos), c.esperado) << "AMinutos " << c.minutos;
}

TEST_F(FilaControle, BloqueioDuraOsSegundosPedidosComMinimoDeUm) {
    struct Caso {
        int segundos;
        int64_t esperado;
    };
    const Caso casos[] = {{0, 1}, {-30, 1}, {1, 1}, {2100, 2100}, {5, 5}};
    for (const auto& c : casos) {
        // The block must end ASegundos after a server time taken during the call.
        const TDateTime antes = AgoraServidor();
        Banco().BloquearEnvios(c.segundos);
        const TDateTime depois = AgoraServidor();
        const TDateTime fim = DataHora("SELECT BLOQUEADO_ATE AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1");
        // The two server readings bracket the call. For 2100 seconds the end must lie between
        // antes + 2100 s and depois + 2100 s, however long the call took, so no tolerance has to
        // be chosen.
        EXPECT_GE(ParaMilissegundos(fim), ParaMilissegundos(IncSegundos(antes, c.esperado))) << c.segundos;
        EXPECT_LE(ParaMilissegundos(fim), ParaMilissegundos(IncSegundos(depois, c.esperado))) << c.segundos;
        EXPECT_EQ(Texto("SELECT ULTIMO_ERRO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"),
                  "HTTP 429 - envios temporariamente bloqueados");
    }
}

TEST_F(FilaControle, IntegracaoBloqueadaDevolveOFimGuardadoMesmoPassado) {
    // An impossible value, so that the 0.0 expected below proves the call wrote the output even
    // when there is no block.
    TDateTime fim = -1;
    EXPECT_FALSE(Banco().IntegracaoBloqueada(fim));
    EXPECT_EQ(fim, 0.0) << "NULL block";

    Banco().BloquearEnvios(2100);
    const TDateTime guardado = DataHora("SELECT BLOQUEADO_ATE AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1");
    EXPECT_TRUE(Banco().IntegracaoBloqueada(fim));
    EXPECT_EQ(fim, guardado);

    // An expired block answers false but still hands back its end, so a caller must decide by the
    // return value and not by whether the time is filled in.
    Sql("UPDATE IFOOD_CAT_CONTROLE SET BLOQUEADO_ATE=DATEADD(-1 HOUR TO CURRENT_TIMESTAMP)");
    const TDateTime passado = DataHora("SELECT BLOQUEADO_ATE AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1");
    EXPECT_FALSE(Banco().IntegracaoBloqueada(fim));
    EXPECT_EQ(fim, passado);

    Sql("DELETE FROM IFOOD_CAT_CONTROLE");
    // Set again because the previous call left the expired time here.
    fim = -1;
    EXPECT_FALSE(Banco().IntegracaoBloqueada(fim));
    EXPECT_EQ(fim, 0.0) << "no control row";
}

TEST_F(FilaControle, NovoBloqueioSubstituiUmMaisLongo) {
    Banco().BloquearEnvios(2100);
    Banco().BloquearEnvios(60);
    // The last call wins even when it ends sooner; keeping the later of the two ends would give
    // about 2100 here. Time passes before this query runs, so an upper limit is the check that
    // holds.
    EXPECT_LE(Inteiro("SELECT DATEDIFF(SECOND FROM CURRENT_TIMESTAMP TO BLOQUEADO_ATE) AS V FROM IFOOD_CAT_CONTROLE"),
              60);
}

TEST_F(FilaControle, RegistrarExecucaoGuardaFalhaCortadaELimpaNoSucesso) {
    // 1500 two-byte characters: the cut counts characters, not bytes.
    std::string longa;
    // Plain "a" and two-byte "ç" alternate, so 1000 characters take 1500 bytes. A cut at 1000
    // bytes would leave 667 characters and fail the count below.
    for (int i = 0; i < 1500; ++i) longa += (i % 2 ? "ç" : "a");
    Banco().RegistrarExecucao(false, longa);
    const std::string guardado = Texto("SELECT ULTIMO_ERRO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1");
    EXPECT_EQ(ContarCaracteres(guardado), 1000u);
    EXPECT_EQ(guardado, CortarCaracteres(longa, 1000));
    EXPECT_FALSE(Nulo("SELECT ULTIMA_EXECUCAO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"));
    // A failed cycle records that it ran but must not claim a success.
    EXPECT_TRUE(Nulo("SELECT ULTIMO_SUCESSO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"));

    // A 429 note written earlier in the cycle is cleared by the successful end; the block stays.
    Banco().BloquearEnvios(600);
    const TDateTime bloqueio = DataHora("SELECT BLOQUEADO_ATE AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1");
    // The text passed along with a success is not stored: ULTIMO_ERRO becomes NULL.
    Banco().RegistrarExecucao(true, "ignorada");
    EXPECT_TRUE(Nulo("SELECT ULTIMO_ERRO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"));
    EXPECT_FALSE(Nulo("SELECT ULTIMO_SUCESSO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"));
    EXPECT_EQ(DataHora("SELECT BLOQUEADO_ATE AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"), bloqueio);
    // A successful cycle stores the same instant in both columns. If either were NULL the
    // comparison would not be true and IIF would give 0.
    EXPECT_EQ(Inteiro("SELECT IIF(ULTIMA_EXECUCAO=ULTIMO_SUCESSO,1,0) AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"), 1);
}

}  // namespace
