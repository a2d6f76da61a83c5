// Batch reservation, product loading and outcome marking against a real Firebird database,
// including a claim lost to another transaction between the select and the claim.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/Erros.h"
#include "base/Texto.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/CapturaErro.h"
#include "common/FilaTeste.h"

namespace {

// The batch's order is kept, so comparing the result with a list checks the order of the claim as
// well as its content.
std::vector<std::string> Skus(const TListaFilaCatalogo& ALote) {
    std::vector<std::string> skus;
    for (const auto& item : ALote) skus.push_back(item.SKU);
    return skus;
}

// Adds to the base fixture what the tests need to look at one queue row and its history in the
// database itself. Item values returned by a reservation are thus compared with what was stored,
// and the marking tests can start from rows inserted directly as reserved, without a reservation
// before them.
class LoteFila : public TFilaTeste {
protected:
    // Queues a waiting row created AMinutos minutes ago (ties broken by ID).
    int64_t Pendente(const std::string& ASku, const std::string& ATipo, int AMinutos) {
        // The last two arguments are pieces of an INSERT, one of column names and one of values.
        // Each starts with a comma and both must list the same columns in the same order. A larger
        // AMinutos makes an older row: 60 gives DATEADD(-60 MINUTE TO CURRENT_TIMESTAMP).
        return InserirFila(ASku, ATipo, ",STATUS,DATA_CRIACAO",
                           ",'P',DATEADD(-" + std::to_string(AMinutos) + " MINUTE TO CURRENT_TIMESTAMP)");
    }
    // Builds from the stored row the item a reservation would have returned, for rows inserted
    // with STATUS 'R' that ReservarLote would pass over. The row must exist before the call, and
    // the values are those it has at that moment.
    TFilaCatalogoItem Item(int64_t AID) {
        TFilaCatalogoItem item;
        item.ID = AID;
        item.SKU = CampoFila(AID, "SKU");
        item.EAN = CampoFila(AID, "EAN");
        item.Tipo = CampoFila(AID, "TIPO");
        return item;
    }
    // The history is tied to the queue by FILA_ID, so this count shows both a missing record and
    // one written twice.
    int64_t LinhasLog(int64_t AID) {
        return Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_LOG WHERE FILA_ID=" + std::to_string(AID));
    }
    // Reads the newest history record of the row, the one with the highest ID. ACampo is pasted
    // into the SELECT as it stands.
    std::string CampoLog(int64_t AID, const std::string& ACampo) {
        return Texto("SELECT FIRST 1 " + ACampo + " AS V FROM IFOOD_CAT_LOG WHERE FILA_ID=" + std::to_string(AID) +
                     " ORDER BY ID DESC");
    }
    // Asks for NULL as such, so that a test can tell a NULL column from one that holds empty text.
    bool NuloFila(int64_t AID, const std::string& ACampo) {
        return Nulo("SELECT " + ACampo + " AS V FROM IFOOD_CAT_FILA WHERE ID=" + std::to_string(AID));
    }
    // Uses the same order as CampoLog, so that both look at the same history record when a row has
    // several.
    bool NuloLog(int64_t AID, const std::string& ACampo) {
        return Nulo("SELECT FIRST 1 " + ACampo + " AS V FROM IFOOD_CAT_LOG WHERE FILA_ID=" + std::to_string(AID) +
                    " ORDER BY ID DESC");
    }
};

// By age alone DETALHES, at 60 minutes, would leave first and INATIVO, at 10, last; the expected
// order is the reverse because the type ranks before the age. The two ESTOQUE rows have the same
// rank, so between them the age decides: the one of 20 minutes goes before the one of 15.
TEST_F(LoteFila, ParcialSaiPorPrioridadeDoTipoDepoisIdade) {
    // The partial group's types, newest first, so only the priority can put them in order.
    Pendente("DETALHES", "DETALHES", 60);
    Pendente("ATUALIZACAO", "ATUALIZACAO", 50);
    Pendente("PRECO", "PRECO", 40);
    Pendente("PRECO_ESTOQUE", "PRECO_ESTOQUE", 30);
    Pendente("ESTOQUE_VELHO", "ESTOQUE", 20);
    Pendente("ESTOQUE_NOVO", "ESTOQUE", 15);
    Pendente("INATIVO", "INATIVO", 10);
    Pendente("NOVO", "NOVO", 90);  // full group: never in a partial batch

    // A limit of 0 sets no limit of its own, so the configured batch size is the bound, and it has
    // to hold the seven partial rows.
    auto lote = Banco().ReservarLote("PATCH", 0);
    EXPECT_EQ(Skus(lote), (std::vector<std::string>{"INATIVO", "ESTOQUE_VELHO", "ESTOQUE_NOVO", "PRECO_ESTOQUE",
                                                    "PRECO", "ATUALIZACAO", "DETALHES"}));
    // A claim is three changes to the row: STATUS 'R', ENVIADO 'P' and a processing time.
    for (const auto& item : lote) {
        EXPECT_EQ(CampoFila(item.ID, "STATUS"), "R") << item.SKU;
        EXPECT_EQ(CampoFila(item.ID, "ENVIADO"), "P") << item.SKU;
        EXPECT_FALSE(NuloFila(item.ID, "DATA_PROCESSAMENTO")) << item.SKU;
    }
    // Claimed rows are not handed out twice.
    EXPECT_TRUE(Banco().ReservarLote("PATCH", 0).empty());
}

// The full group has no ranking by type: ATIVO at 40 minutes goes before REATIVAR at 30, and the
// two rows inserted without a date come last, being the newest.
TEST_F(LoteFila, CompletoSaiPorIdadeComEmpatePorID) {
    const int64_t a = Pendente("REATIVAR", "REATIVAR", 30);
    const int64_t b = Pendente("ATIVO", "ATIVO", 40);
    const int64_t c = InserirFila("EMPATE_1", "CATALOGO");
    const int64_t d = InserirFila("EMPATE_2", "NOVO");
    // Two inserts cannot be relied on to get the same creation time. Copying the date of one row
    // to both makes an exact tie, which leaves the ID as the one thing that can order them.
    Sql("UPDATE IFOOD_CAT_FILA SET DATA_CRIACAO=(SELECT DATA_CRIACAO FROM IFOOD_CAT_FILA WHERE ID=" +
        std::to_string(c) + ") WHERE ID IN (" + std::to_string(c) + "," + std::to_string(d) + ")");
    Pendente("PRECO", "PRECO", 100);  // partial group: never in a full batch

    auto lote = Banco().ReservarLote("COMPLETO", 0);
    ASSERT_EQ(lote.size(), 4u);
    EXPECT_EQ(lote[0].ID, b);
    EXPECT_EQ(lote[1].ID, a);
    // The smaller ID is worked out here, so the test does not depend on IDs growing in the order
    // of the inserts.
    EXPECT_EQ(lote[2].ID, std::min(c, d));
    EXPECT_EQ(lote[3].ID, std::max(c, d));
}

// Both rows have the same age, so the group text alone decides which one leaves. The text is
// compared in any case but with its blanks: "COMPLETO " with a trailing blank is not the full
// group, and it takes the partial row like any unknown text.
TEST_F(LoteFila, GrupoCompletoEmQualquerCaixaOutroTextoEParcial) {
    struct Caso {
        const char* grupo;
        const char* esperado;
    };
    const Caso casos[] = {{"COMPLETO", "NOVO"}, {"completo", "NOVO"}, {"CoMpLeTo", "NOVO"},   {"PATCH", "PRECO"},
                          {"patch", "PRECO"},   {"", "PRECO"},        {"COMPLETO ", "PRECO"}, {"QUALQUER", "PRECO"}};
    for (const auto& c : casos) {
        // Each case leaves the row of the other group waiting. Without this delete, the first
        // "PATCH" case would find four PRECO rows, three left by the full cases and its own, where
        // one is expected.
        Sql("DELETE FROM IFOOD_CAT_FILA");
        Pendente("NOVO", "NOVO", 5);
        Pendente("PRECO", "PRECO", 5);
        auto lote = Banco().ReservarLote(c.grupo, 0);
        EXPECT_EQ(Skus(lote), std::vector<std::string>{c.esperado}) << "'" << c.grupo << "'";
    }
}

// The size is the smaller of BatchSize and the limit, and a limit of 0 or below does not count: 5
// with 3 gives 3, while 5 with -1 gives 5. With 50 and 20 the bound is 20, but the seven rows that
// exist are all that comes.
TEST_F(LoteFila, TamanhoEOMenorEntreBatchSizeELimitePositivo) {
    struct Caso {
        int batchSize;
        int limite;
        size_t esperado;
    };
    const Caso casos[] = {{5, 3, 3}, {5, 0, 5}, {5, -1, 5}, {5, 9, 5}, {5, 5, 5}, {50, 20, 7}, {1, 0, 1}};
    for (int i = 0; i < 7; ++i) Pendente("S" + std::to_string(i), "ESTOQUE", 10 - i);
    for (const auto& c : casos) {
        // Puts the rows claimed by the case before back to waiting. Otherwise the second case
        // would find 4 of the 7 rows, after the first took 3, and could not fill its batch of 5.
        Sql("UPDATE IFOOD_CAT_FILA SET STATUS='P'");
        FConfig.BatchSize = c.batchSize;
        // Comes after the change to FConfig and before the reservation, so that Banco() works with
        // the new batch size.
        RecriarBanco();
        auto lote = Banco().ReservarLote("PATCH", c.limite);
        EXPECT_EQ(lote.size(), c.esperado) << "BatchSize " << c.batchSize << ", ALimite " << c.limite;
        // Counts in the table as well as in the returned list: a row marked 'R' but not returned
        // would be sent by nobody.
        EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE STATUS='R'"),
                  static_cast<int64_t>(c.esperado));
    }
}

TEST_F(LoteFila, TamanhoZeroNaoTocaNoBanco) {
    // A batch size of 0 is a real bound, unlike a limit of 0: with BatchSize 0 and limit 10 the
    // batch is empty, and the positive limit does not bring it back.
    FConfig.BatchSize = 0;
    TCatalogoBanco semConexao(nullptr, FConfig);  // any database access would raise
    EXPECT_TRUE(semConexao.ReservarLote("PATCH", 10).empty());
    EXPECT_TRUE(semConexao.ReservarLote("COMPLETO", 0).empty());
}

// A row is claimed when it is waiting, its attempts are below the maximum and its next attempt is
// unset or already past. NULL attempts count as none; with a maximum of 3, a row with 2 is still
// taken and one with 3 is not. The stored type is compared as written, so "preco" stays out
// although the group's name is accepted in any case.
TEST_F(LoteFila, SoReservaPendentesVencidosAbaixoDoMaximo) {
    FConfig.MaxTentativas = 3;
    RecriarBanco();
    struct Caso {
        const char* sku;
        const char* tipo;
        const char* colunas;
        const char* valores;
        bool reservado;
    };
    const Caso casos[] = {
        {"NULO", "PRECO", ",TENTATIVAS", ",NULL", true},
        {"DUAS", "PRECO", ",TENTATIVAS", ",2", true},
        {"TRES", "PRECO", ",TENTATIVAS", ",3", false},
        {"VENCIDA", "PRECO", ",PROXIMA_TENTATIVA", ",DATEADD(-1 MINUTE TO CURRENT_TIMESTAMP)", true},
        {"FUTURA", "PRECO", ",PROXIMA_TENTATIVA", ",DATEADD(10 MINUTE TO CURRENT_TIMESTAMP)", false},
        {"ENVIADA", "PRECO", ",STATUS", ",'S'", false},
        {"DESISTIDA", "PRECO", ",STATUS", ",'X'", false},
        {"RESERVADA", "PRECO", ",STATUS", ",'R'", false},
        {"MINUSCULA", "preco", "", "", false},
    };
    std::vector<std::string> esperado;
    for (const auto& c : casos) {
        InserirFila(c.sku, c.tipo, c.colunas, c.valores);
        if (c.reservado) esperado.push_back(c.sku);
    }
    auto lote = Banco().ReservarLote("PATCH", 0);
    // Both lists are sorted because this test is about which rows are claimed; the order has tests
    // of its own.
    auto obtido = Skus(lote);
    std::sort(obtido.begin(), obtido.end());
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(obtido, esperado);
}

// Blanks on both sides are removed from the item, so the code used later to find the product and
// to send it is the bare one. The table keeps the padded text.
TEST_F(LoteFila, ItemReservadoVemAparadoEComTipoEmMaiusculas) {
    // Firebird compares text ignoring trailing blanks, so a padded type is still in the group.
    const int64_t id = InserirFila("  SKU1  ", "PRECO  ");
    Sql("UPDATE IFOOD_CAT_FILA SET EAN=' 789 ' WHERE ID=" + std::to_string(id));
    auto lote = Banco().ReservarLote("PATCH", 0);
    ASSERT_EQ(lote.size(), 1u);
    EXPECT_EQ(lote[0].ID, id);
    EXPECT_EQ(lote[0].SKU, "SKU1");
    EXPECT_EQ(lote[0].EAN, "789");
    EXPECT_EQ(lote[0].Tipo, "PRECO");
}

// Another transaction takes a candidate row after the select and before its claim: claiming
// the first candidate fires a trigger whose autonomous transaction (committed on its own, like
// another process) marks the second candidate sent.
TEST_F(LoteFila, ReservaPerdidaParaOutraTransacaoDeixaOLoteUmItemMenor) {
    // The ages fix the order A, B, C, D. A batch of 3 selects the first three as candidates and
    // leaves D outside, which makes it the row to watch for a replacement.
    const int64_t a = Pendente("A", "ESTOQUE", 40);
    const int64_t b = Pendente("B", "ESTOQUE", 30);
    const int64_t c = Pendente("C", "ESTOQUE", 20);
    Pendente("D", "ESTOQUE", 10);
    // The condition holds just for row A going from 'P' to 'R', so the trigger's own update of B
    // does not set it off again. The autonomous transaction has committed B as 'S' by the time the
    // batch comes to claim it, and the IDs are pasted in because they are known only after the
    // inserts.
    Sql("CREATE TRIGGER TESTE_OUTRO_PROCESSO FOR IFOOD_CAT_FILA ACTIVE AFTER UPDATE POSITION 50 AS "
        "BEGIN "
        "  IF (OLD.STATUS='P' AND NEW.STATUS='R' AND NEW.ID=" +
        std::to_string(a) +
        ") THEN "
        "    IN AUTONOMOUS TRANSACTION DO "
        "      UPDATE IFOOD_CAT_FILA SET STATUS='S' WHERE ID=" +
        std::to_string(b) +
        "; "
        "END");

    auto lote = Banco().ReservarLote("PATCH", 3);
    ASSERT_EQ(lote.size(), 2u) << "no replacement is fetched for the lost row";
    EXPECT_EQ(lote[0].ID, a);
    EXPECT_EQ(lote[1].ID, c);
    EXPECT_EQ(CampoFila(b, "STATUS"), "S");
    // D is still waiting: a lost claim makes this batch smaller, and the row is left for the next
    // reservation.
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE SKU='D' AND STATUS='P'"), 1);
}

// An isql session holding an uncommitted update of one queue row: a second attachment of the
// server, as another reserving process would be.
class TSessaoIsqlAberta {
public:
    // Starts isql with its standard input tied to a pipe and sends it the command. The session,
    // and with it the uncommitted update, lasts as long as the pipe's writing end stays open. The
    // constructor returns without waiting for the update to run, so the caller has to find out by
    // other means when the row is locked.
    TSessaoIsqlAberta(const TBancoTeste& ABanco, const std::string& AComando) {
        int entrada[2];
        if (pipe(entrada) != 0) throw std::runtime_error("pipe");
        FPid = fork();
        if (FPid == 0) {
            // Standard input is replaced before the original descriptors are closed; the copy
            // keeps the pipe's reading end open across the exec.
            dup2(entrada[0], 0);
            int nulo = open("/dev/null", O_WRONLY);
            dup2(nulo, 1);
            dup2(nulo, 2);
            close(entrada[0]);
            // The child must not keep a writing end of its own: while one is open, isql would not
            // see the end of its input when the parent closes the other.
            close(entrada[1]);
            // isql takes the user and password from these variables, which keeps the password out
            // of its command line. They are set in the child, so the test process's own
            // environment does not change.
            setenv("ISC_USER", "SYSDBA", 1);
            setenv("ISC_PASSWORD", TBancoTeste::SenhaSysdba().c_str(), 1);
            const auto par = ABanco.Parametros();
            const std::string banco = par.Server + "/" + std::to_string(par.Port) + ":" + ABanco.Caminho();
            execlp("isql-fb", "isql-fb", "-q", banco.c_str(), static_cast<char*>(nullptr));
            // Reached only when isql could not be started. _exit ends the child without running
            // the exit handlers or flushing the buffers it inherited from the test process, and
            // Viva then reports the session as ended.
            _exit(127);
        }
        // With the parent's reading end closed, a write after isql has ended fails at once, as no
        // reader is left.
        close(entrada[0]);
        FEntrada = entrada[1];
        Enviar(AComando + "\n");
    }
    // The rollback frees the row without changing it. Closing the pipe ends the input even if QUIT
    // was not read, and the wait makes sure isql has ended before the scope is left, so what
    // follows finds no lock of this session.
    ~TSessaoIsqlAberta() {
        Enviar("ROLLBACK;\nQUIT;\n");
        close(FEntrada);
        int estado = 0;
        waitpid(FPid, &estado, 0);
    }
    // waitpid with WNOHANG gives 0 while the child runs. Once it has ended the call gives its pid,
    // and later calls give -1; both read as not alive, and the destructor's own wait then returns
    // at once.
    bool Viva() { return waitpid(FPid, nullptr, WNOHANG) == 0; }

private:
    // A failed write raises nothing, since the destructor writes through here too. A session that
    // died is noticed through Viva.
    void Enviar(const std::string& ATexto) {
        if (write(FEntrada, ATexto.data(), ATexto.size()) < 0) {
        }
    }
    pid_t FPid = -1;
    int FEntrada = -1;
};

TEST_F(LoteFila, LinhaTravadaPorOutraConexaoEPuladaSemPerderAsJaReservadas) {
    // Writing to an isql that has already ended would raise SIGPIPE and kill the whole test
    // process. Ignored, the signal becomes an error returned by write; this has to be in place
    // before the session is opened.
    signal(SIGPIPE, SIG_IGN);
    const int64_t a = Pendente("A", "ESTOQUE", 40);
    const int64_t b = Pendente("B", "ESTOQUE", 30);
    const int64_t c = Pendente("C", "ESTOQUE", 20);
    Pendente("D", "ESTOQUE", 10);
    {
        TSessaoIsqlAberta outra(FBancoTeste,
                                "UPDATE IFOOD_CAT_FILA SET STATUS='S' WHERE ID=" + std::to_string(b) + ";");
        // Wait until the other session has updated the row. Only the monitoring tables are read:
        // touching the row here could make the other session's update fail instead.
        bool travada = false;
        // Waits at most 600 times 50 ms, about 30 seconds, and stops early when the row is updated
        // or isql has ended.
        for (int i = 0; i < 600 && !travada && outra.Viva(); ++i) {
            // Looks for any transaction of another connection that has updated a record. The isql
            // session is the one expected to do so, which is why a count above 0 is enough.
            travada = Inteiro(
                          "SELECT COUNT(*) AS V FROM MON$TRANSACTIONS T JOIN MON$RECORD_STATS R ON "
                          "R.MON$STAT_ID=T.MON$STAT_ID WHERE T.MON$ATTACHMENT_ID<>CURRENT_CONNECTION AND "
                          "R.MON$RECORD_UPDATES>0") > 0;
            if (!travada) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(travada) << "the isql session never locked the row";

        // A, B and C are the candidates and B is locked. The claim of B has to give up without
        // waiting: the lock is released at the end of this block, so a claim that waited for it
        // would never return. A, claimed before the conflict, stays in the batch, and D does not
        // take B's place.
        auto lote = Banco().ReservarLote("PATCH", 3);
        ASSERT_EQ(lote.size(), 2u);
        EXPECT_EQ(lote[0].ID, a);
        EXPECT_EQ(lote[1].ID, c);
    }
    // The other session rolled back: the skipped row is waiting again, not stranded.
    EXPECT_EQ(CampoFila(b, "STATUS"), "P");
    // The conflict on B undid neither the claim made before it nor the one made after it.
    EXPECT_EQ(CampoFila(a, "STATUS"), "R");
    EXPECT_EQ(CampoFila(c, "STATUS"), "R");
}

// Adds products to the queue fixture, for the tests of how a product is read. The inserted columns
// are those that decide its price, stock and visibility.
class ProdutoCatalogo : public LoteFila {
protected:
    // Values are SQL literals; ADesconto "" means no promotion row.
    void InserirProduto(const std::string& ACodigo, const std::string& AVenda, const std::string& AWeb,
                        const std::string& ADesconto, const std::string& AEstoque = "5",
                        const std::string& AFlagItem = "'N'", const std::string& ASubsecao = "NULL") {
        // ACodigo gets its quotes here; the other values are pasted as they come, so a text needs
        // its own quotes and NULL is written as the bare word. A discount of "0" is not the same
        // as "": it does insert a promotion row, with nothing taken off.
        Sql("INSERT INTO PRODUTOS (CODIGO,SUBSECAO,PRODUTO,APRESENTACAO,ESTOQUEATUAL,PRECOVENDA,PRECOWEB,"
            "IFOOD_NAOENVIARITEM) VALUES ('" +
            ACodigo + "'," + ASubsecao + ",'DIPIRONA','500MG'," + AEstoque + "," + AVenda + "," + AWeb + "," +
            AFlagItem + ")");
        if (!ADesconto.empty())
            Sql("INSERT INTO PROMOCAO_FIXTURE (CODIGO,VALORDESCONTOVISTA) VALUES ('" + ACodigo + "'," + ADesconto +
                ")");
    }
};

// A web price above 0 wins, even when it is higher than the sale price. Otherwise the promotional
// price is the sale price less the discount, and it is used when it is above 0 and below the sale
// price, or when there is no sale price. So 10.00 less 1.50 gives 8.5; 10.00 less 12.00 gives -2,
// which is refused, and 10 stays; 0 less -5.00 gives 5. With 1.555 the result 8.445 is rounded to
// 8.45.
TEST_F(ProdutoCatalogo, PrecoPublicadoSegueWebDepoisPromocaoDepoisVenda) {
    struct Caso {
        const char* venda;
        const char* web;
        const char* desconto;
        const char* esperado;
    };
    const Caso casos[] = {
        {"10.00", "12.00", "1.50", "12"},                                 // the web price wins whatever the discount
        {"10.00", "9.00", "", "9"},       {"10.00", "0", "1.50", "8.5"},  // cash discount
        {"10.00", "NULL", "1.50", "8.5"}, {"10.00", "0", "", "10"},       // no promotion
        {"10.00", "0", "0", "10"},        {"10.00", "0", "10.00", "10"},  // promotional price 0
        {"10.00", "0", "12.00", "10"},                                    // promotional price below 0
        {"10.00", "0", "-2.00", "10"},                                    // a surcharge is not a promotion
        {"0", "0", "-5.00", "5"},  // no regular price: a positive promotional one stands in
        {"NULL", "NULL", "1.00", "0"},    {"10.00", "0", "1.555", "8.45"},  // promotional price kept to cents
    };
    int n = 0;
    for (const auto& c : casos) {
        const std::string codigo = "P" + std::to_string(++n);
        InserirProduto(codigo, c.venda, c.web, c.desconto);
        const TProdutoCatalogo p = Banco().CarregarProduto(codigo);
        SCOPED_TRACE(std::string("sale ") + c.venda + ", web " + c.web + ", discount " + c.desconto);
        EXPECT_TRUE(p.Valido);
        EXPECT_EQ(p.Venda.Texto(), c.esperado);
        // The promotion is already part of Venda, so the separate field stays at 0 whichever price
        // was chosen.
        EXPECT_EQ(p.Promocao.Valor, 0);
        EXPECT_FALSE(p.Medicamento);
    }
}

// A product is hidden by 'S' or 'Y' in its own flag or in its group's, or by stock that is NULL, 0
// or below when InativarSemEstoque is on. A group that is NULL or does not exist, such as 77,
// blocks nothing and does not keep the product from being read.
TEST_F(ProdutoCatalogo, LeCodigoDescricaoEstoqueEBloqueios) {
    Sql("INSERT INTO SUBSECAO (CODIGO,NAOENVIAIFOOD) VALUES (1,'N')");
    Sql("INSERT INTO SUBSECAO (CODIGO,NAOENVIAIFOOD) VALUES (2,'S')");
    Sql("INSERT INTO SUBSECAO (CODIGO,NAOENVIAIFOOD) VALUES (3,'Y')");
    Sql("INSERT INTO SUBSECAO (CODIGO,NAOENVIAIFOOD) VALUES (4,'s')");
    struct Caso {
        const char* codigo;
        const char* estoque;
        const char* flagItem;
        const char* subsecao;
        bool inativarSemEstoque;
        bool ativo;
    };
    const Caso casos[] = {
        {"LIVRE", "5", "'N'", "1", false, true},        {"ITEM_NULO", "5", "NULL", "NULL", false, true},
        {"ITEM_S", "5", "'S'", "1", false, false},      {"ITEM_Y", "5", "'Y'", "1", false, false},
        {"ITEM_s", "5", "'s'", "1", false, true},  // only the stored upper case blocks
        {"GRUPO_S", "5", "'N'", "2", false, false},     {"GRUPO_Y", "5", "'N'", "3", false, false},
        {"GRUPO_s", "5", "'N'", "4", false, true},      {"SEM_GRUPO", "5", "'N'", "77", false, true},
        {"ZERADO", "0", "'N'", "1", false, true},  // stock only matters when asked
        {"ZERADO_INAT", "0", "'N'", "1", true, false},  {"NEGATIVO_INAT", "-2", "'N'", "1", true, false},
        {"NULO_INAT", "NULL", "'N'", "1", true, false}, {"COM_ESTOQUE_INAT", "0.5", "'N'", "1", true, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        InserirProduto(c.codigo, "10.00", "0", "", c.estoque, c.flagItem, c.subsecao);
        FConfig.InativarSemEstoque = c.inativarSemEstoque;
        RecriarBanco();
        const TProdutoCatalogo p = Banco().CarregarProduto(c.codigo);
        EXPECT_EQ(p.Ativo, c.ativo);
        // Being hidden does not make a product invalid: Ativo and Valido are separate answers, and
        // the blocked cases still carry their code and description.
        EXPECT_TRUE(p.Valido);
        EXPECT_EQ(p.SKU, c.codigo);
        EXPECT_EQ(p.EAN, c.codigo);
        EXPECT_EQ(p.Descricao, "DIPIRONA 500MG");
    }
    // The fraction survives the reading. Cut to a whole number, 0.5 would be 0 and the product
    // would have been hidden in the last case.
    EXPECT_EQ(Banco().CarregarProduto("COM_ESTOQUE_INAT").Estoque.Texto(), "0.5");
}

TEST_F(ProdutoCatalogo, AlteracaoAindaAbertaNoErpNaoELidaAteOCommit) {
    // The ERP's change may have left the product's waiting row to carry it: read before the
    // commit, the row would be sent with the old values and the change never would.
    Sql("INSERT INTO SUBSECAO (CODIGO,NAOENVIAIFOOD) VALUES (1,'N')");
    InserirProduto("A", "10.00", "0", "", "5", "'N'", "1");
    InserirProduto("B", "10.00", "0", "", "5", "'N'", "1");
    struct Caso {
        const char* nome;
        const char* mudanca;
        bool bloqueia;
        std::string (*lido)(const TProdutoCatalogo&);
        const char* depois;
    };
    const Caso casos[] = {
        {"estoque do produto", "UPDATE PRODUTOS SET ESTOQUEATUAL=9 WHERE CODIGO='A'", true,
         [](const TProdutoCatalogo& P) { return P.Estoque.Texto(); }, "9"},
        {"flag do grupo", "UPDATE SUBSECAO SET NAOENVIAIFOOD='S' WHERE CODIGO=1", true,
         [](const TProdutoCatalogo& P) { return std::string(P.Ativo ? "ativo" : "oculto"); }, "oculto"},
        {"outro produto", "UPDATE PRODUTOS SET PRECOVENDA=3 WHERE CODIGO='B'", false,
         [](const TProdutoCatalogo& P) { return P.Venda.Texto(); }, "10"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The change needs a connection other than the one behind Banco(), so that the read meets
        // it as the uncommitted work of someone else.
        auto erp = FBancoTeste.NovaConexao();
        {
            TFbUnidadeTrabalho transacaoErp(*erp);
            TFbConsulta& mudanca = transacaoErp.Consulta();
            mudanca.DefinirSQL(c.mudanca);
            mudanca.Executar();
            if (c.bloqueia) {
                const EProdutoEmAlteracao e =
                    ErroDe<EProdutoEmAlteracao>([&] { Banco().CarregarProduto("A"); }, EProdutoEmAlteracao(""));
                EXPECT_NE(e.Message().find("concurrent"), std::string::npos) << e.Message();
            } else {
                // By this case A is hidden, through the group flag committed in the case before,
                // but it is still valid. The open change belongs to B and does not hold up the
                // read of A.
                EXPECT_TRUE(Banco().CarregarProduto("A").Valido);
            }
            // Committed after the blocked read and before the next one, so the same call is seen
            // first to refuse and then to return the new value.
            transacaoErp.Confirmar();
        }
        // For the change to B this reads the price of A, which is still 10.
        EXPECT_EQ(c.lido(Banco().CarregarProduto("A")), c.depois);
    }
}

// The two parts are trimmed first and joined by one blank only when both have text. "  PÃO  " with
// a blank presentation therefore gives "PÃO", with no blank at the end, and two NULLs give an
// empty text.
TEST_F(ProdutoCatalogo, DescricaoJuntaNomeEApresentacaoAparada) {
    // nullptr: NULL column
    struct Caso {
        const char* produto;
        const char* apresentacao;
        const char* descricao;
    };
    const Caso casos[] = {
        {"DIPIRONA", "500MG", "DIPIRONA 500MG"},
        {"DIPIRONA", nullptr, "DIPIRONA"},
        {nullptr, "500MG", "500MG"},
        {nullptr, nullptr, ""},
        {"  PÃO  ", "  ", "PÃO"},
    };
    int n = 0;
    for (const auto& c : casos) {
        const std::string codigo = "D" + std::to_string(++n);
        {
            // In this mode the insert needs no Confirmar: the row is there for the read that
            // follows the block.
            TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
            TFbConsulta& insercao = unidade.Consulta(
                "INSERT INTO PRODUTOS (CODIGO,PRODUTO,APRESENTACAO,ESTOQUEATUAL,PRECOVENDA) "
                "VALUES (:C,:P,:A,1,1)");
            insercao.ParamTexto("C", codigo);
            c.produto ? insercao.ParamTexto("P", c.produto) : insercao.ParamNulo("P");
            c.apresentacao ? insercao.ParamTexto("A", c.apresentacao) : insercao.ParamNulo("A");
            insercao.Executar();
        }
        EXPECT_EQ(Banco().CarregarProduto(codigo).Descricao, c.descricao) << codigo;
    }
}

// A blank code is refused even when a row with that code exists. The row inserted here has a sale
// price, a web price and a discount, so nothing but its code can be the reason.
TEST_F(ProdutoCatalogo, CodigoSemProdutoOuEmBrancoNaoEValido) {
    InserirProduto("   ", "10.00", "12.00", "1.00");
    for (const char* codigo : {"NAO_EXISTE", "   "}) {
        SCOPED_TRACE(std::string("'") + codigo + "'");
        const TProdutoCatalogo p = Banco().CarregarProduto(codigo);
        EXPECT_FALSE(p.Valido);
        EXPECT_EQ(p.SKU, "");
        EXPECT_EQ(p.EAN, "");
    }
    // A missing product is reported through Valido and empty values, not through an exception, so
    // a caller has to look at Valido before using the rest.
    const TProdutoCatalogo ausente = Banco().CarregarProduto("NAO_EXISTE");
    EXPECT_EQ(ausente.Descricao, "");
    EXPECT_EQ(ausente.Estoque.Valor, 0);
    EXPECT_EQ(ausente.Venda.Valor, 0);
    EXPECT_EQ(ausente.Promocao.Valor, 0);
    EXPECT_FALSE(ausente.Ativo);
    EXPECT_FALSE(ausente.Medicamento);
}

// Every value the ERP's columns can hold is read: codes and names at their full width (80 and
// 100 characters, accented ones taking two bytes in UTF-8), prices up to the largest of
// NUMERIC(15,2) with and without a cash discount, and negative stock down to the smallest of
// NUMERIC(15,3). A price from about 10^12 up once overflowed the promotional price's arithmetic
// when the product had a discount, and the product could not be read at all.
TEST_F(ProdutoCatalogo, ValoresNaLarguraMaximaDasColunasSaoLidos) {
    std::string nome, apresentacao;
    // Four characters 25 times make the 100 of the column, in 150 bytes of UTF-8. The presentation
    // reaches the same figures with two characters 50 times, so a buffer counted in characters
    // would be too small for either.
    for (int i = 0; i < 25; ++i) nome += "Açaí";
    for (int i = 0; i < 50; ++i) apresentacao += "ém";
    struct Caso {
        std::string codigo;
        const char* venda;
        const char* web;
        const char* desconto;  // "": no promotion row
        const char* estoque;
        const char* precoLido;
        const char* estoqueLido;
    };
    // The expected prices follow the ordinary rule at the ends of the range: T2 is 1000000000000
    // less 1.50, or 999999999998.5, and T3 loses one cent. T4 has a surcharge, so its sale price
    // stays. T6 has no sale price, and the promotional 100000000000 stands in. The third code has
    // 80 characters but 82 bytes.
    const Caso casos[] = {
        {std::string(80, '7'), "10.00", "0", "", "5", "10", "5"},
        {std::string(80, 'C'), "10.00", "0", "", "5", "10", "5"},
        {"Ç" + std::string(78, 'x') + "Ç", "10.00", "0", "", "5", "10", "5"},
        {"T1", "1000000000000", "0", "", "1", "1000000000000", "1"},
        {"T2", "1000000000000", "0", "1.50", "1", "999999999998.5", "1"},
        {"T3", "9999999999999.99", "0", "0.01", "1", "9999999999999.98", "1"},
        {"T4", "9999999999999.99", "NULL", "-5.00", "1", "9999999999999.99", "1"},
        {"T5", "10.00", "9999999999999.99", "1.00", "1", "9999999999999.99", "1"},
        {"T6", "0", "0", "-100000000000", "1", "100000000000", "1"},
        {"E1", "10.00", "0", "", "-5", "10", "-5"},
        {"E2", "10.00", "0", "1.00", "-999999999999.999", "9", "-999999999999.999"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        {
            TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
            // Code, name and presentation go as parameters because they hold accented text; the
            // numbers are pasted as literals so that the server reads every digit as written.
            TFbConsulta& insercao = unidade.Consulta(
                "INSERT INTO PRODUTOS (CODIGO,PRODUTO,APRESENTACAO,ESTOQUEATUAL,PRECOVENDA,PRECOWEB) "
                "VALUES (:C,:P,:A," +
                std::string(c.estoque) + "," + c.venda + "," + c.web + ")");
            insercao.ParamTexto("C", c.codigo);
            insercao.ParamTexto("P", nome);
            insercao.ParamTexto("A", apresentacao);
            insercao.Executar();
            if (*c.desconto) {
                TFbConsulta& promocao =
                    unidade.Consulta("INSERT INTO PROMOCAO_FIXTURE (CODIGO,VALORDESCONTOVISTA) VALUES (:C," +
                                     std::string(c.desconto) + ")");
                promocao.ParamTexto("C", c.codigo);
                promocao.Executar();
            }
        }
        // An exception is turned into a failure of this case alone, so one value that cannot be
        // read does not hide the result of those after it.
        try {
            const TProdutoCatalogo p = Banco().CarregarProduto(c.codigo);
            EXPECT_TRUE(p.Valido);
            EXPECT_EQ(p.SKU, c.codigo);
            EXPECT_EQ(p.EAN, c.codigo);
            EXPECT_EQ(p.Descricao, nome + " " + apresentacao);
            EXPECT_EQ(p.Venda.Texto(), c.precoLido);
            EXPECT_EQ(p.Estoque.Texto(), c.estoqueLido);
        } catch (const std::exception& e) {
            ADD_FAILURE() << DescreverErro(e);
        }
    }
}

TEST_F(LoteFila, MarcarSucessoFechaCadaLinhaEGravaUmLogPorItem) {
    // Row A brings an old error and two attempts, to show which of them a success clears.
    const int64_t a = InserirFila("A", "PRECO", ",STATUS,ERRO_MSG,TENTATIVAS", ",'R','falha antiga',2");
    const int64_t b = InserirFila("B", "ESTOQUE", ",STATUS", ",'R'");
    // The call sends one body and one answer for the whole batch, and both texts are stored in
    // full on every row of it.
    Banco().MarcarSucesso({Item(a), Item(b)}, 200, "[{\"barcode\":\"A\"}]", "{\"ok\":true}");
    for (int64_t id : {a, b}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(CampoFila(id, "STATUS"), "S");
        EXPECT_EQ(CampoFila(id, "ENVIADO"), "S");
        EXPECT_EQ(CampoFila(id, "HTTP_STATUS"), "200");
        EXPECT_FALSE(NuloFila(id, "DATA_ENVIO"));
        EXPECT_TRUE(NuloFila(id, "ERRO_MSG"));
        EXPECT_EQ(CampoFila(id, "JSON_ENVIADO"), "[{\"barcode\":\"A\"}]");
        EXPECT_EQ(CampoFila(id, "RETORNO"), "{\"ok\":true}");
        EXPECT_EQ(LinhasLog(id), 1);
        EXPECT_EQ(CampoLog(id, "SUCESSO"), "S");
        EXPECT_EQ(CampoLog(id, "SKU"), CampoFila(id, "SKU"));
        EXPECT_EQ(CampoLog(id, "EAN"), CampoFila(id, "EAN"));
        EXPECT_EQ(CampoLog(id, "TIPO"), CampoFila(id, "TIPO"));
        EXPECT_EQ(CampoLog(id, "HTTP_STATUS"), "200");
        EXPECT_EQ(CampoLog(id, "JSON_ENVIADO"), "[{\"barcode\":\"A\"}]");
        EXPECT_TRUE(NuloLog(id, "ERRO_MSG"));
    }
    // Success clears the old error but leaves the attempts alone: they count failures, and 2 stays
    // 2.
    EXPECT_EQ(CampoFila(a, "TENTATIVAS"), "2");
}

TEST_F(LoteFila, DesfechoGravaLinhaEHistoricoJuntosEGravarDeNovoNaoSomaNada) {
    // The history insert of the second row fails: nothing of the call may stay, or the first row
    // would have its attempt counted (or its success) without the record of it. Recording the
    // same outcome again, as after a commit whose answer was lost, adds nothing.
    Sql("CREATE EXCEPTION E_TESTE_LOG 'historico recusado'");
    // A switch kept in a table lets the same trigger refuse the history at one moment and accept
    // it at another, without being dropped in between.
    Sql("CREATE TABLE T_TESTE_FALHA (ATIVA INTEGER)");
    Sql("INSERT INTO T_TESTE_FALHA VALUES (0)");
    // Only the record of B is refused, so in the calls that take the whole batch A has been
    // through without error when the failure comes. That makes the test show whether A's changes
    // are undone.
    Sql("CREATE TRIGGER T_TESTE_LOG FOR IFOOD_CAT_LOG BEFORE INSERT AS BEGIN "
        "IF (EXISTS (SELECT 1 FROM T_TESTE_FALHA WHERE ATIVA=1) AND NEW.SKU='B') THEN EXCEPTION E_TESTE_LOG; END");
    struct Caso {
        const char* nome;
        std::function<void(const TListaFilaCatalogo&)> gravar;
        const char* status;
        const char* tentativas;
    };
    // Each row starts with one attempt. Success leaves it at 1, an error makes it 2, and an
    // invalid item goes straight to the configured maximum, 8.
    const Caso casos[] = {
        {"sucesso", [&](const TListaFilaCatalogo& L) { Banco().MarcarSucesso(L, 200, "[]", "{}"); }, "S", "1"},
        {"erro", [&](const TListaFilaCatalogo& L) { Banco().MarcarErro(L, 500, "[]", "{}", "falha"); }, "P", "2"},
        {"item invalido",
         [&](const TListaFilaCatalogo& L) {
             // One row per call: the failing one first, so that its call is the one that fails.
             Banco().MarcarItemInvalido(L[1], "sem EAN");
             Banco().MarcarItemInvalido(L[0], "sem EAN");
         },
         "X", "8"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Sql("DELETE FROM IFOOD_CAT_LOG");
        Sql("DELETE FROM IFOOD_CAT_FILA");
        // The same two items serve the failed call and both repeats, as a caller that tries again
        // would still hold them. A is at index 0 and B at index 1, which the invalid item case
        // relies on.
        const TListaFilaCatalogo lote{Item(InserirFila("A", "PRECO", ",STATUS,TENTATIVAS", ",'R',1")),
                                      Item(InserirFila("B", "PRECO", ",STATUS,TENTATIVAS", ",'R',1"))};
        Sql("UPDATE T_TESTE_FALHA SET ATIVA=1");
        // For each outcome the rows must be found as they were before the call: still reserved,
        // with one attempt and no history.
        EXPECT_ANY_THROW(c.gravar(lote));
        for (const auto& item : lote) {
            EXPECT_EQ(CampoFila(item.ID, "STATUS"), "R") << item.SKU;
            EXPECT_EQ(CampoFila(item.ID, "TENTATIVAS"), "1") << item.SKU;
            EXPECT_EQ(LinhasLog(item.ID), 0) << item.SKU;
        }
        Sql("UPDATE T_TESTE_FALHA SET ATIVA=0");
        // The first call records the outcome and the second repeats it. A repeat that counted
        // again would leave an error with 3 attempts instead of 2, and two history records instead
        // of one.
        c.gravar(lote);
        c.gravar(lote);
        for (const auto& item : lote) {
            EXPECT_EQ(CampoFila(item.ID, "STATUS"), c.status) << item.SKU;
            EXPECT_EQ(CampoFila(item.ID, "TENTATIVAS"), c.tentativas) << item.SKU;
            EXPECT_EQ(LinhasLog(item.ID), 1) << item.SKU;
        }
    }
    Sql("DROP TRIGGER T_TESTE_LOG");
}

// An empty body is stored as NULL, each of the two on its own. The euro sign has no place in
// Latin-1 and becomes "?", while "ã" has one and is kept; queue and history hold the same text.
TEST_F(LoteFila, CorpoVazioViraNuloEOutroTextoPassaPeloLatin1) {
    struct Caso {
        const char* json;
        const char* retorno;
        const char* jsonGuardado;
        const char* retornoGuardado;
    };
    const Caso casos[] = {
        {"", "", nullptr, nullptr},
        {"[]", "", "[]", nullptr},
        {"", "Pão €", nullptr, "Pão ?"},
    };
    for (const auto& c : casos) {
        const int64_t id = InserirFila("A", "PRECO", ",STATUS", ",'R'");
        Banco().MarcarSucesso({Item(id)}, 201, c.json, c.retorno);
        for (const auto& [campo, esperado] :
             {std::pair{"JSON_ENVIADO", c.jsonGuardado}, std::pair{"RETORNO", c.retornoGuardado}}) {
            SCOPED_TRACE(std::string(campo) + " of '" + c.json + "', '" + c.retorno + "'");
            // NULL is checked first, because a case that expects it has no text to compare.
            EXPECT_EQ(NuloFila(id, campo), esperado == nullptr);
            EXPECT_EQ(NuloLog(id, campo), esperado == nullptr);
            if (esperado) {
                EXPECT_EQ(CampoFila(id, campo), esperado);
                EXPECT_EQ(CampoLog(id, campo), esperado);
            }
        }
    }
}

// The attempts go up by one, NULL counting as 0. HTTP 400 gives up at once with no next attempt;
// other statuses give up when the new count reaches the maximum and wait otherwise. The next
// attempt is 35 minutes away after 429 and 10 after the rest, and it is written even on a row
// given up for its count. With a maximum of 3, two attempts and 429, the row ends as 'X', with 3
// and 35 minutes.
TEST_F(LoteFila, MarcarErroSegueATabelaDeStatusETentativas) {
    struct Caso {
        int maxTentativas;
        const char* tentativas;  // before the call (SQL literal)
        int http;
        const char* status;
        int tentativasDepois;
        int minutosAteProxima;  // -1: NULL
    };
    const Caso casos[] = {
        {8, "NULL", 400, "X", 1, -1}, {8, "0", 400, "X", 1, -1}, {8, "0", 429, "P", 1, 35},
        {8, "0", 500, "P", 1, 10},    {8, "0", 0, "P", 1, 10},   {8, "5", 404, "P", 6, 10},
        {3, "1", 500, "P", 2, 10},    {3, "2", 500, "X", 3, 10}, {3, "2", 429, "X", 3, 35},
        {3, "2", 0, "X", 3, 10},      {3, "7", 503, "X", 8, 10}, {1, "NULL", 200, "X", 1, 10},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE("max " + std::to_string(c.maxTentativas) + ", before " + c.tentativas + ", HTTP " +
                     std::to_string(c.http));
        FConfig.MaxTentativas = c.maxTentativas;
        RecriarBanco();
        const int64_t id = InserirFila("A", "PRECO", ",STATUS,ENVIADO,TENTATIVAS,DATA_PROCESSAMENTO",
                                       std::string(",'R','P',") + c.tentativas + ",TIMESTAMP '2024-05-06 07:08:09'");
        // The server's clock is read before and after the call, since the next attempt is also
        // checked as a server time. A difference between the clocks of the two machines then does
        // not matter.
        const TDateTime antes = AgoraServidor();
        Banco().MarcarErro({Item(id)}, c.http, "[1]", "{\"erro\":1}", "Resposta HTTP fora da faixa 2xx.");
        const TDateTime depois = AgoraServidor();

        EXPECT_EQ(CampoFila(id, "STATUS"), c.status);
        EXPECT_EQ(CampoFila(id, "TENTATIVAS"), std::to_string(c.tentativasDepois));
        // ENVIADO returns from 'P' to 'N' whether the row waits again or is given up.
        EXPECT_EQ(CampoFila(id, "ENVIADO"), "N");
        EXPECT_EQ(CampoFila(id, "HTTP_STATUS"), std::to_string(c.http));
        EXPECT_EQ(CampoFila(id, "JSON_ENVIADO"), "[1]");
        EXPECT_EQ(CampoFila(id, "RETORNO"), "{\"erro\":1}");
        EXPECT_EQ(CampoFila(id, "ERRO_MSG"), "Resposta HTTP fora da faixa 2xx.");
        // The fixed time given at the insert must come back unchanged: a failure does not touch
        // when the row was claimed. The CAST can be passed as a field because the text goes into
        // the SELECT as it is.
        EXPECT_EQ(CampoFila(id, "CAST(DATA_PROCESSAMENTO AS VARCHAR(30))"), "2024-05-06 07:08:09.0000");
        if (c.minutosAteProxima < 0) {
            EXPECT_TRUE(NuloFila(id, "PROXIMA_TENTATIVA"));
        } else {
            const int64_t proxima = ParaMilissegundos(
                DataHora("SELECT PROXIMA_TENTATIVA AS V FROM IFOOD_CAT_FILA WHERE ID=" + std::to_string(id)));
            // The exact moment of the call is unknown, so the time must lie between the two
            // readings plus the delay. For 429 that is from antes + 35 minutes to depois + 35
            // minutes.
            EXPECT_GE(proxima, ParaMilissegundos(IncMinutos(antes, c.minutosAteProxima)));
            EXPECT_LE(proxima, ParaMilissegundos(IncMinutos(depois, c.minutosAteProxima)));
        }
        EXPECT_EQ(LinhasLog(id), 1);
        EXPECT_EQ(CampoLog(id, "SUCESSO"), "N");
        EXPECT_EQ(CampoLog(id, "HTTP_STATUS"), std::to_string(c.http));
        EXPECT_EQ(CampoLog(id, "ERRO_MSG"), "Resposta HTTP fora da faixa 2xx.");
        EXPECT_EQ(CampoLog(id, "RETORNO"), "{\"erro\":1}");
    }
}

// Goes through the whole cycle of reservation and failure instead of setting the count by hand.
// The count reaches 1, 2 and 3, and the kind of failure makes no difference to it: 500, 429 and 0
// each use one attempt.
TEST_F(LoteFila, TerceiraFalhaComMaximoTresDesisteDaLinha) {
    FConfig.MaxTentativas = 3;
    RecriarBanco();
    const int64_t id = Pendente("A", "PRECO", 5);
    const int statuses[] = {500, 429, 0};
    for (int i = 0; i < 3; ++i) {
        auto lote = Banco().ReservarLote("PATCH", 0);
        ASSERT_EQ(lote.size(), 1u) << "attempt " << i + 1;
        Banco().MarcarErro(lote, statuses[i], "[]", "", "falha");
        EXPECT_EQ(CampoFila(id, "STATUS"), i < 2 ? "P" : "X");
        // Each failure puts the next attempt 10 or 35 minutes ahead, which would keep the row out
        // of the next reservation. Clearing the time makes it due at once, and after the third
        // failure it leaves the status and the count to keep the row out.
        Sql("UPDATE IFOOD_CAT_FILA SET PROXIMA_TENTATIVA=NULL WHERE ID=" + std::to_string(id));
    }
    EXPECT_TRUE(Banco().ReservarLote("PATCH", 0).empty());
    EXPECT_EQ(LinhasLog(id), 3);
}

TEST_F(LoteFila, ErroLongoGuardaSoMilCaracteresNaFilaENoLog) {
    std::string longo;
    // One character in three takes two bytes, so the text has 1500 characters in 2000 bytes. The
    // first 1000 characters take 1334 bytes; a cut made at 1000 bytes would be shorter and fail
    // the comparison.
    for (int i = 0; i < 1500; ++i) longo += (i % 3 ? "x" : "é");
    const int64_t id = InserirFila("A", "PRECO", ",STATUS", ",'R'");
    Banco().MarcarErro({Item(id)}, 500, "", "", longo);
    EXPECT_EQ(CampoFila(id, "ERRO_MSG"), CortarCaracteres(longo, 1000));
    EXPECT_EQ(CampoLog(id, "ERRO_MSG"), CortarCaracteres(longo, 1000));
    EXPECT_TRUE(NuloFila(id, "JSON_ENVIADO"));
    EXPECT_TRUE(NuloLog(id, "RETORNO"));
}

// An invalid item was never sent, so its HTTP status is 0 and both bodies are NULL. The count
// jumps from 0 to the maximum of 5, which by itself keeps the row out of a reservation, and the
// failure still gets its history record.
TEST_F(LoteFila, ItemInvalidoDesisteComContagemNoMaximo) {
    FConfig.MaxTentativas = 5;
    RecriarBanco();
    const int64_t id = InserirFila("A", "NOVO", ",STATUS,TENTATIVAS", ",'R',0");
    Banco().MarcarItemInvalido(Item(id), "Produto sem EAN/GTIN valido.");
    EXPECT_EQ(CampoFila(id, "STATUS"), "X");
    EXPECT_EQ(CampoFila(id, "TENTATIVAS"), "5");
    EXPECT_EQ(CampoFila(id, "HTTP_STATUS"), "0");
    EXPECT_EQ(CampoFila(id, "ERRO_MSG"), "Produto sem EAN/GTIN valido.");
    EXPECT_TRUE(NuloFila(id, "JSON_ENVIADO"));
    EXPECT_TRUE(NuloFila(id, "RETORNO"));
    EXPECT_EQ(LinhasLog(id), 1);
    EXPECT_EQ(CampoLog(id, "SUCESSO"), "N");
    EXPECT_EQ(CampoLog(id, "HTTP_STATUS"), "0");
    EXPECT_TRUE(NuloLog(id, "JSON_ENVIADO"));
    EXPECT_TRUE(NuloLog(id, "RETORNO"));
    EXPECT_EQ(CampoLog(id, "ERRO_MSG"), "Produto sem EAN/GTIN valido.");
}

TEST_F(LoteFila, ConversaoParaPostCompletoVoltaComoReativarEmUmMinutoSoComTentativasSobrando) {
    FConfig.MaxTentativas = 3;
    RecriarBanco();
    const int64_t viva = Pendente("VIVA", "PRECO", 5);
    // Inserted as already reserved and one failure short of the maximum of 3, so the reservation
    // below returns VIVA alone.
    const int64_t esgotada = InserirFila("ESGOTADA", "PRECO", ",STATUS,TENTATIVAS", ",'R',2");
    auto lote = Banco().ReservarLote("PATCH", 0);
    ASSERT_EQ(lote.size(), 1u);
    // Added by hand so that both rows go through the same two calls, one with attempts to spare
    // and one without.
    lote.push_back(Item(esgotada));

    // Has to come before the conversion: this is the call that counts the attempt. VIVA goes to 1
    // and waits again, while ESGOTADA goes from 2 to 3 and is given up, and the conversion acts on
    // that difference.
    Banco().MarcarErro(lote, 404, "[]", "{}", "Resposta HTTP fora da faixa 2xx.");
    const TDateTime antes = AgoraServidor();
    Banco().ConverterParaPostCompleto(lote);
    const TDateTime depois = AgoraServidor();

    EXPECT_EQ(CampoFila(viva, "TIPO"), "REATIVAR");
    EXPECT_EQ(CampoFila(viva, "STATUS"), "P");
    EXPECT_EQ(CampoFila(viva, "ENVIADO"), "N");
    EXPECT_EQ(CampoFila(viva, "ERRO_MSG"), "Item nao encontrado no PATCH; sera reenviado por POST");
    const int64_t proxima = ParaMilissegundos(
        DataHora("SELECT PROXIMA_TENTATIVA AS V FROM IFOOD_CAT_FILA WHERE ID=" + std::to_string(viva)));
    // The conversion replaces the 10 minutes set by the 404 with one minute, counted from its own
    // call.
    EXPECT_GE(proxima, ParaMilissegundos(IncMinutos(antes, 1)));
    EXPECT_LE(proxima, ParaMilissegundos(IncMinutos(depois, 1)));
    // The conversion costs no attempt; the 1 is the failure recorded before it.
    EXPECT_EQ(CampoFila(viva, "TENTATIVAS"), "1");
    // The row whose 404 used up its attempts stays given up with that failure: turned back into
    // a waiting row it would never be claimed nor given up, waiting for ever.
    EXPECT_EQ(CampoFila(esgotada, "TIPO"), "PRECO");
    EXPECT_EQ(CampoFila(esgotada, "STATUS"), "X");
    EXPECT_EQ(CampoFila(esgotada, "TENTATIVAS"), "3");
    EXPECT_EQ(CampoFila(esgotada, "ERRO_MSG"), "Resposta HTTP fora da faixa 2xx.");
    for (int64_t id : {viva, esgotada}) EXPECT_EQ(LinhasLog(id), 1) << id << ": only the failure is logged";

    // Once due, the live row is sent in full.
    Sql("UPDATE IFOOD_CAT_FILA SET PROXIMA_TENTATIVA=DATEADD(-1 SECOND TO CURRENT_TIMESTAMP)");
    // REATIVAR belongs to the full group, so the row that left in a partial batch now comes in a
    // full one. ESGOTADA is absent, still given up.
    auto completo = Banco().ReservarLote("COMPLETO", 0);
    ASSERT_EQ(completo.size(), 1u);
    EXPECT_EQ(completo[0].ID, viva);
    EXPECT_EQ(completo[0].Tipo, "REATIVAR");
}

}  // namespace
