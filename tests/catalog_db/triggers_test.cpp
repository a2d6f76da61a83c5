// The two change triggers on a real database: each case resets a small catalogue, prepares
// the queue, runs one ERP statement and compares the queue rows that statement added.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Erros.h"
#include "base/Texto.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "catalog_db/uCatalogoBanco.h"
#include "common/BancoTeste.h"

namespace {

// Runs ERP statements on PRODUTOS and SUBSECAO and checks which rows the triggers add to
// IFOOD_CAT_FILA. The fixture installs the triggers through GarantirEstrutura. For the
// table-driven cases Verificar resets the data, runs the preparation, notes the highest queue ID
// with UltimoId, runs the action and reads the newer rows with LinhasApos, so the method relies on
// queue IDs that grow. Other cases install altered triggers and start again, count index reads, or
// let the ERP statement fail.
struct TLinhaFila {
    std::string SKU, EAN, TIPO, ORIGEM, ENVIADO, STATUS;
};

// One ERP statement per case, as the ERP would run it: its own transaction.
void Executar(TFbConexao& AConn, const std::string& ASql) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(ASql, false);
    q.Executar();
}

// MAX over an empty queue is NULL, which COALESCE turns into 0. After the queue has been cleared
// the mark is therefore 0, and any row added later lies above it.
int64_t UltimoId(TFbConexao& AConn) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL("SELECT COALESCE(MAX(ID), 0) AS N FROM IFOOD_CAT_FILA");
    q.Abrir();
    return q.LerInteiro("N");
}

// Returns rows strictly above AId, so a mark taken just before an action leaves out what was there
// already. The order by ID lets unsorted comparisons follow the order of insertion.
std::vector<TLinhaFila> LinhasApos(TFbConexao& AConn, int64_t AId) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL("SELECT SKU, EAN, TIPO, ORIGEM, ENVIADO, STATUS FROM IFOOD_CAT_FILA WHERE ID > :ID ORDER BY ID");
    q.ParamInteiro("ID", AId);
    q.Abrir();
    std::vector<TLinhaFila> linhas;
    for (; !q.Fim(); q.Proximo())
        linhas.push_back({q.LerTexto("SKU"), q.LerTexto("EAN"), q.LerTexto("TIPO"), q.LerTexto("ORIGEM"),
                          q.LerTexto("ENVIADO"), q.LerTexto("STATUS")});
    return linhas;
}

// ACodigo is an SQL literal ("'B'", "NULL"), as are the other values.
std::string ProdutoComCodigo(const std::string& ACodigo, const std::string& ASubsecao, const std::string& AVenda,
                             const std::string& AWeb, const std::string& AEstoque, const std::string& AFlag) {
    // Name and presentation are fixed, so a case that changes them must use other values, such as
    // 'NOVALGINA', for the trigger to see a difference.
    return "INSERT INTO PRODUTOS (CODIGO, SUBSECAO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA, PRECOWEB, "
           "IFOOD_NAOENVIARITEM) VALUES (" +
           ACodigo + ", " + ASubsecao + ", 'DIPIRONA', '500MG', " + AEstoque + ", " + AVenda + ", " + AWeb + ", " +
           AFlag + ")";
}

// Quotes the code only. The other arguments stay SQL literals, so a flag is passed as "'N'" or as
// "NULL".
std::string Produto(const std::string& ACodigo, const std::string& ASubsecao, const std::string& AVenda,
                    const std::string& AWeb, const std::string& AEstoque, const std::string& AFlag) {
    return ProdutoComCodigo("'" + ACodigo + "'", ASubsecao, AVenda, AWeb, AEstoque, AFlag);
}

// Writes a queue row directly, without a trigger, to give a product a history or a waiting row.
// AHttp is pasted unquoted so that it can be NULL. Origin and ENVIADO differ from what Verificar
// expects of trigger rows, which does no harm because these rows go in before the mark is taken.
std::string Fila(const std::string& ASku, const std::string& ATipo, const std::string& AStatus,
                 const std::string& AHttp) {
    return "INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, ENVIADO, STATUS, HTTP_STATUS) VALUES ('" + ASku +
           "', '" + ASku + "', '" + ATipo + "', 'PRIMEIRA_CARGA', 'S', '" + AStatus + "', " + AHttp + ")";
}

// Product A (group 1, priced, in stock, not blocked) once sent in full with success.
const std::string kAIntegrado = Fila("A", "CATALOGO", "S", "200");
// Used in preparations to drop the rows that the preparation itself queued. Its place matters: put
// after kAIntegrado it also wipes the full-send history, and a later price change would then queue
// NOVO instead of PRECO.
const std::string kLimparFila = "DELETE FROM IFOOD_CAT_FILA";

// One row of a test table for Verificar. An empty Esperado is a real expectation: the action must
// queue nothing.
struct TCaso {
    std::string Nome;
    std::vector<std::string> Preparo;   // run after the reset; the rows they queue stay
    std::string Acao;                   // the ERP statement under test
    std::vector<std::string> Esperado;  // "SKU TIPO" of the rows the action queued
};

class TriggersTest : public ::testing::Test {
protected:
    void SetUp() override {
        FConn = FBanco.NovaConexao();
        TCatalogoConfig config;
        // Stated outright because the cases depend on the triggers being installed. They live in
        // the database, so they outlast the local TCatalogoBanco.
        config.CriarTriggerProdutos = true;
        TCatalogoBanco banco(FConn.get(), config);
        banco.GarantirEstrutura();
    }

    // Groups 1 (not blocked), 2 ("S"), 3 (NULL), 4 ("s"); product A in group 1; empty queue.
    void Reiniciar() {
        Executar(*FConn, "DELETE FROM PRODUTOS");
        Executar(*FConn, "DELETE FROM SUBSECAO");
        Executar(*FConn, "INSERT INTO SUBSECAO (CODIGO, NAOENVIAIFOOD) VALUES (1, 'N')");
        Executar(*FConn, "INSERT INTO SUBSECAO (CODIGO, NAOENVIAIFOOD) VALUES (2, 'S')");
        Executar(*FConn, "INSERT INTO SUBSECAO (CODIGO, NAOENVIAIFOOD) VALUES (3, NULL)");
        Executar(*FConn, "INSERT INTO SUBSECAO (CODIGO, NAOENVIAIFOOD) VALUES (4, 's')");
        Executar(*FConn, Produto("A", "1", "10", "0", "5", "'N'"));
        // Comes last because the deletes and inserts above fire the product trigger themselves. A
        // leftover "A NOVO" would wait in the queue and keep a case from queueing its own NOVO.
        Executar(*FConn, kLimparFila);
    }

    // Runs every case and checks the rows its action queued. Rows of the group trigger come
    // from a product loop without order, so both sides are compared sorted.
    void Verificar(const std::vector<TCaso>& ACasos, const std::string& AOrigem, bool AOrdenar) {
        for (const auto& caso : ACasos) {
            SCOPED_TRACE(caso.Nome);
            Reiniciar();
            for (const auto& sql : caso.Preparo) Executar(*FConn, sql);
            // Taken after the preparation, so rows queued by it can influence the trigger but are
            // not counted as results of the action.
            const int64_t antes = UltimoId(*FConn);
            Executar(*FConn, caso.Acao);

            std::vector<std::string> obtido;
            for (const auto& linha : LinhasApos(*FConn, antes)) {
                obtido.push_back(linha.SKU + " " + linha.TIPO);
                // The trigger writes the product's code into both columns, and a new row must be
                // unsent and waiting whatever its type.
                EXPECT_EQ(linha.EAN, linha.SKU);
                EXPECT_EQ(linha.ORIGEM, AOrigem);
                EXPECT_EQ(linha.ENVIADO, "N");
                EXPECT_EQ(linha.STATUS, "P");
            }
            // A copy, because the case is const and sorting would change its list.
            std::vector<std::string> esperado = caso.Esperado;
            if (AOrdenar) {
                std::sort(obtido.begin(), obtido.end());
                std::sort(esperado.begin(), esperado.end());
            }
            EXPECT_EQ(obtido, esperado);
        }
    }

    TBancoTeste FBanco;
    // Declared after FBanco so that it is destroyed first: the connection closes before the test
    // database goes away.
    std::unique_ptr<TFbConexao> FConn;
};

TEST_F(TriggersTest, ProdutoInseridoOuExcluido) {
    // The expected SKU is the whole code, so a queue column or trigger variable that cut it would
    // fail the case.
    const std::string codigo80(80, 'C');
    // An insert queues NOVO whatever the price, stock, item flag or group flag. A row of the same
    // code and type that already waits suppresses the new one, for inserts and deletes alike.
    Verificar(
        {
            {"insert", {}, Produto("B", "1", "10", "0", "5", "'N'"), {"B NOVO"}},
            {"insert without price, blocked, in a blocked group",
             {},
             Produto("B", "2", "0", "0", "0", "'S'"),
             {"B NOVO"}},
            {"insert with an 80-character code",
             {},
             Produto(codigo80, "1", "10", "0", "5", "'N'"),
             {codigo80 + " NOVO"}},
            {"insert while a NOVO row of the same code waits",
             {Fila("B", "NOVO", "P", "NULL")},
             Produto("B", "1", "10", "0", "5", "'N'"),
             {}},
            {"delete queues under the old code", {}, "DELETE FROM PRODUTOS WHERE CODIGO = 'A'", {"A INATIVO"}},
            {"delete while INATIVO waits",
             {Fila("A", "INATIVO", "P", "NULL")},
             "DELETE FROM PRODUTOS WHERE CODIGO = 'A'",
             {}},
        },
        "TRIGGER_PRODUTOS", false);
}

TEST_F(TriggersTest, ProdutoSemCodigoNaoEntraNaFila) {
    // A row without a code could never be sent: the product trigger queues nothing for it, on
    // any path. A product that gets a code is queued under it as usual.
    std::vector<TCaso> casos;
    // NULL, one blank and three blanks: the trigger must treat a blank code like a missing one.
    for (const std::string codigo : {"NULL", "' '", "'   '"}) {
        const std::string semCodigo = ProdutoComCodigo(codigo, "1", "10", "0", "5", "'N'");
        // IS NOT DISTINCT FROM also matches NULL. With a plain equals sign the NULL statements
        // would touch no row, and their cases would pass without having fired the trigger.
        const std::string onde = " WHERE CODIGO IS NOT DISTINCT FROM " + codigo;
        // Inserting the product first and then clearing the queue leaves the action alone to be
        // judged. In the last case the product gains the code B, which has no full send behind it,
        // so the price change is queued as NOVO and not as PRECO.
        const std::vector<TCaso> porCodigo = {
            {"insert", {}, semCodigo, {}},
            {"insert without price", {}, ProdutoComCodigo(codigo, "1", "0", "0", "0", "'N'"), {}},
            {"price", {semCodigo, kLimparFila}, "UPDATE PRODUTOS SET PRECOVENDA = 12" + onde, {}},
            {"both prices to 0", {semCodigo, kLimparFila}, "UPDATE PRODUTOS SET PRECOVENDA = 0" + onde, {}},
            {"item flag", {semCodigo, kLimparFila}, "UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM = 'S'" + onde, {}},
            {"group move", {semCodigo, kLimparFila}, "UPDATE PRODUTOS SET SUBSECAO = 2" + onde, {}},
            {"delete", {semCodigo, kLimparFila}, "DELETE FROM PRODUTOS" + onde, {}},
            {"code taken away with a price change",
             {kAIntegrado},
             "UPDATE PRODUTOS SET CODIGO = " + codigo + ", PRECOVENDA = 12 WHERE CODIGO = 'A'",
             {}},
            {"code given with a price change",
             {semCodigo, kLimparFila},
             "UPDATE PRODUTOS SET CODIGO = 'B', PRECOVENDA = 12" + onde,
             {"B NOVO"}},
        };
        // Taken by value because the source table is const; the code goes into the name so that a
        // failure tells which of the three variants it came from.
        for (TCaso caso : porCodigo) {
            caso.Nome = "code " + codigo + ": " + caso.Nome;
            casos.push_back(std::move(caso));
        }
    }
    Verificar(casos, "TRIGGER_PRODUTOS", false);
}

// Rules for a change of columns: with neither price above zero the type is INATIVO, whatever else
// changed. Otherwise price alone gives PRECO, stock alone ESTOQUE, both PRECO_ESTOQUE, name or
// presentation alone DETALHES, and either of these together with price or stock ATUALIZACAO.
// Values are compared with NULL read as zero or empty text, so 10 to 10.00 is no change. A new
// code alone queues nothing.
TEST_F(TriggersTest, AlteracaoDeColunasEscolheOTipo) {
    // Product A starts with a web price of 0, so setting the sale price to 0 leaves it without a
    // price, while a web price of 8 keeps it priced. In the two priceless stock cases the
    // preparation queues an INATIVO through the trigger: marked as sent it lets the stock change
    // queue another, left waiting it blocks it.
    Verificar(
        {
            {"sale price", {kAIntegrado}, "UPDATE PRODUTOS SET PRECOVENDA = 12 WHERE CODIGO = 'A'", {"A PRECO"}},
            {"web price", {kAIntegrado}, "UPDATE PRODUTOS SET PRECOWEB = 9 WHERE CODIGO = 'A'", {"A PRECO"}},
            {"stock", {kAIntegrado}, "UPDATE PRODUTOS SET ESTOQUEATUAL = 4 WHERE CODIGO = 'A'", {"A ESTOQUE"}},
            {"price and stock",
             {kAIntegrado},
             "UPDATE PRODUTOS SET PRECOVENDA = 12, ESTOQUEATUAL = 4 WHERE CODIGO = 'A'",
             {"A PRECO_ESTOQUE"}},
            {"name", {kAIntegrado}, "UPDATE PRODUTOS SET PRODUTO = 'NOVALGINA' WHERE CODIGO = 'A'", {"A DETALHES"}},
            {"presentation to NULL",
             {kAIntegrado},
             "UPDATE PRODUTOS SET APRESENTACAO = NULL WHERE CODIGO = 'A'",
             {"A DETALHES"}},
            {"name and price",
             {kAIntegrado},
             "UPDATE PRODUTOS SET PRODUTO = 'NOVALGINA', PRECOVENDA = 12 WHERE CODIGO = 'A'",
             {"A ATUALIZACAO"}},
            {"presentation, price and stock",
             {kAIntegrado},
             "UPDATE PRODUTOS SET APRESENTACAO = '1G', PRECOVENDA = 12, ESTOQUEATUAL = 1 WHERE CODIGO = 'A'",
             {"A ATUALIZACAO"}},
            {"both prices to 0", {kAIntegrado}, "UPDATE PRODUTOS SET PRECOVENDA = 0 WHERE CODIGO = 'A'", {"A INATIVO"}},
            {"both prices to 0, never sent",
             {},
             "UPDATE PRODUTOS SET PRECOVENDA = 0 WHERE CODIGO = 'A'",
             {"A INATIVO"}},
            {"sale price negative, web price NULL",
             {kAIntegrado},
             "UPDATE PRODUTOS SET PRECOVENDA = -1, PRECOWEB = NULL WHERE CODIGO = 'A'",
             {"A INATIVO"}},
            {"stock change while priceless, earlier INATIVO sent",
             {kAIntegrado, "UPDATE PRODUTOS SET PRECOVENDA = 0 WHERE CODIGO = 'A'",
              "UPDATE IFOOD_CAT_FILA SET STATUS = 'S', HTTP_STATUS = 200 WHERE TIPO = 'INATIVO'"},
             "UPDATE PRODUTOS SET ESTOQUEATUAL = 2 WHERE CODIGO = 'A'",
             {"A INATIVO"}},
            {"stock change while priceless, INATIVO waits",
             {kAIntegrado, "UPDATE PRODUTOS SET PRECOVENDA = 0 WHERE CODIGO = 'A'"},
             "UPDATE PRODUTOS SET ESTOQUEATUAL = 2 WHERE CODIGO = 'A'",
             {}},
            {"web price alone keeps it priced",
             {kAIntegrado},
             "UPDATE PRODUTOS SET PRECOVENDA = 0, PRECOWEB = 8 WHERE CODIGO = 'A'",
             {"A PRECO"}},
            {"nothing tracked changed",
             {kAIntegrado},
             "UPDATE PRODUTOS SET PRODUTO = PRODUTO, PRECOVENDA = 10.00 WHERE CODIGO = 'A'",
             {}},
            {"NULL read as empty text and as zero",
             {kAIntegrado, "UPDATE PRODUTOS SET APRESENTACAO = '', ESTOQUEATUAL = 0 WHERE CODIGO = 'A'", kLimparFila,
              kAIntegrado},
             "UPDATE PRODUTOS SET APRESENTACAO = NULL, ESTOQUEATUAL = NULL WHERE CODIGO = 'A'",
             {}},
            {"code alone", {kAIntegrado}, "UPDATE PRODUTOS SET CODIGO = 'A2' WHERE CODIGO = 'A'", {}},
            {"code and price: new code only, which has no full send",
             {kAIntegrado},
             "UPDATE PRODUTOS SET CODIGO = 'A2', PRECOVENDA = 12 WHERE CODIGO = 'A'",
             {"A2 NOVO"}},
        },
        "TRIGGER_PRODUTOS", false);
}

// A partial type such as PRECO stands only if the same product has a sent row (STATUS S) of a full
// type with an HTTP status from 200 to 299; otherwise NOVO takes its place. So 201 and 299 count,
// while 300, NULL, a reserved or given-up row, a sent PRECO and another product's row do not.
TEST_F(TriggersTest, TiposParciaisExigemEnvioCompletoComSucesso) {
    const std::string preco = "UPDATE PRODUTOS SET PRECOVENDA = 12 WHERE CODIGO = 'A'";
    // The check for a waiting row applies to the type after conversion: PRECO becomes NOVO, finds
    // a NOVO waiting and queues nothing. INATIVO and REATIVAR need no history and keep their type.
    Verificar(
        {
            {"no history", {}, preco, {"A NOVO"}},
            {"NOVO sent with 201", {Fila("A", "NOVO", "S", "201")}, preco, {"A PRECO"}},
            {"REATIVAR sent with 299", {Fila("A", "REATIVAR", "S", "299")}, preco, {"A PRECO"}},
            {"ATIVO sent with 200", {Fila("A", "ATIVO", "S", "200")}, preco, {"A PRECO"}},
            {"full send marked sent without HTTP status", {Fila("A", "CATALOGO", "S", "NULL")}, preco, {"A NOVO"}},
            {"full send with status 300", {Fila("A", "CATALOGO", "S", "300")}, preco, {"A NOVO"}},
            {"full send given up", {Fila("A", "CATALOGO", "X", "200")}, preco, {"A NOVO"}},
            {"full send still reserved", {Fila("A", "CATALOGO", "R", "200")}, preco, {"A NOVO"}},
            {"only a partial send succeeded", {Fila("A", "PRECO", "S", "200")}, preco, {"A NOVO"}},
            {"another product's full send", {Fila("Z", "CATALOGO", "S", "200")}, preco, {"A NOVO"}},
            {"never sent, NOVO already waits", {Fila("A", "NOVO", "P", "NULL")}, preco, {}},
            {"INATIVO is not converted", {}, "UPDATE PRODUTOS SET PRECOVENDA = 0 WHERE CODIGO = 'A'", {"A INATIVO"}},
            {"REATIVAR is not converted", {}, "UPDATE PRODUTOS SET SUBSECAO = 3 WHERE CODIGO = 'A'", {"A REATIVAR"}},
        },
        "TRIGGER_PRODUTOS", false);
}

// Precedence for one update: a changed item flag decides first, then a change of group, then the
// price, stock and text rules. So one statement gives one row: flag S with a new price is a single
// INATIVO, and a move into a blocked group with a new price is too.
TEST_F(TriggersTest, FlagDoItemEMudancaDeGrupo) {
    // This update queues an INATIVO of its own. Cases that use it clear the queue afterwards, as
    // that waiting row would suppress the INATIVO expected when S becomes s.
    const std::string bloquearA = "UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM = 'S' WHERE CODIGO = 'A'";
    // A change of the flag is judged on the stored letter, with NULL read as N: S to s counts as a
    // change, N to NULL does not. Whether the new flag blocks is judged without regard to case.
    // For a move the target group's flag decides: S or s gives INATIVO, while NULL, no group and
    // the missing group 99 give REATIVAR, even for a product whose own flag is S.
    Verificar(
        {
            {"flag N to S with a price change: one INATIVO",
             {kAIntegrado},
             "UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM = 'S', PRECOVENDA = 12 WHERE CODIGO = 'A'",
             {"A INATIVO"}},
            {"flag S to N",
             {kAIntegrado, bloquearA, kLimparFila},
             "UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM = 'N' WHERE CODIGO = 'A'",
             {"A REATIVAR"}},
            {"flag N to lower-case y",
             {kAIntegrado},
             "UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM = 'y' WHERE CODIGO = 'A'",
             {"A INATIVO"}},
            {"flag S to lower-case s is a change",
             {kAIntegrado, bloquearA, kLimparFila},
             "UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM = 's' WHERE CODIGO = 'A'",
             {"A INATIVO"}},
            {"flag N to NULL is no change",
             {kAIntegrado},
             "UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM = NULL WHERE CODIGO = 'A'",
             {}},
            {"flag NULL to N with a price change: later rules decide",
             {"UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM = NULL WHERE CODIGO = 'A'", kLimparFila, kAIntegrado},
             "UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM = 'N', PRECOVENDA = 12 WHERE CODIGO = 'A'",
             {"A PRECO"}},
            {"flag wins over a group move",
             {kAIntegrado},
             "UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM = 'S', SUBSECAO = 3 WHERE CODIGO = 'A'",
             {"A INATIVO"}},
            {"into a group flagged S",
             {kAIntegrado},
             "UPDATE PRODUTOS SET SUBSECAO = 2 WHERE CODIGO = 'A'",
             {"A INATIVO"}},
            {"into a group flagged lower-case s",
             {kAIntegrado},
             "UPDATE PRODUTOS SET SUBSECAO = 4 WHERE CODIGO = 'A'",
             {"A INATIVO"}},
            {"into a group whose flag is NULL",
             {kAIntegrado},
             "UPDATE PRODUTOS SET SUBSECAO = 3 WHERE CODIGO = 'A'",
             {"A REATIVAR"}},
            {"into no group", {kAIntegrado}, "UPDATE PRODUTOS SET SUBSECAO = NULL WHERE CODIGO = 'A'", {"A REATIVAR"}},
            {"from no group into a blocked one",
             {"UPDATE PRODUTOS SET SUBSECAO = NULL WHERE CODIGO = 'A'", kLimparFila, kAIntegrado},
             "UPDATE PRODUTOS SET SUBSECAO = 2 WHERE CODIGO = 'A'",
             {"A INATIVO"}},
            {"into a group that does not exist",
             {kAIntegrado},
             "UPDATE PRODUTOS SET SUBSECAO = 99 WHERE CODIGO = 'A'",
             {"A REATIVAR"}},
            {"blocked product into an open group",
             {kAIntegrado, bloquearA, kLimparFila},
             "UPDATE PRODUTOS SET SUBSECAO = 3 WHERE CODIGO = 'A'",
             {"A REATIVAR"}},
            {"group move wins over a price change",
             {kAIntegrado},
             "UPDATE PRODUTOS SET SUBSECAO = 2, PRECOVENDA = 12 WHERE CODIGO = 'A'",
             {"A INATIVO"}},
        },
        "TRIGGER_PRODUTOS", false);
}

TEST_F(TriggersTest, SoUmaLinhaAguardandoPorProdutoETipo) {
    const std::string preco12 = "UPDATE PRODUTOS SET PRECOVENDA = 12 WHERE CODIGO = 'A'";
    // A second, different price is needed: repeating 12 would be no change, and the case with a
    // waiting PRECO would pass without reaching the check for duplicates.
    const std::string preco13 = "UPDATE PRODUTOS SET PRECOVENDA = 13 WHERE CODIGO = 'A'";
    // Only a row with status P, the same product and the same type blocks a new one. A reserved or
    // given-up PRECO, a waiting ESTOQUE of A and a waiting PRECO of Z all let the second price
    // change queue its row.
    Verificar(
        {
            {"PRECO waiting", {kAIntegrado, preco12}, preco13, {}},
            {"PRECO reserved",
             {kAIntegrado, preco12, "UPDATE IFOOD_CAT_FILA SET STATUS = 'R' WHERE TIPO = 'PRECO'"},
             preco13,
             {"A PRECO"}},
            {"PRECO given up",
             {kAIntegrado, preco12, "UPDATE IFOOD_CAT_FILA SET STATUS = 'X' WHERE TIPO = 'PRECO'"},
             preco13,
             {"A PRECO"}},
            {"other type waiting stands beside it",
             {kAIntegrado, "UPDATE PRODUTOS SET ESTOQUEATUAL = 1 WHERE CODIGO = 'A'"},
             preco12,
             {"A PRECO"}},
            {"other product's PRECO waiting", {kAIntegrado, Fila("Z", "PRECO", "P", "NULL")}, preco12, {"A PRECO"}},
        },
        "TRIGGER_PRODUTOS", false);
}

TEST_F(TriggersTest, FlagDoGrupo) {
    // Group 1 holds A, G1..G6 and two products without a code; X sits in group 2 and must never
    // be touched by group 1.
    const std::vector<std::string> grupo = {
        Produto("G1", "1", "10", "0", "0", "'N'"),             // no stock: not looked at
        Produto("G2", "1", "0", "0", "5", "'N'"),              // no price
        Produto("G3", "1", "10", "0", "5", "'S'"),             // blocked
        Produto("G4", "1", "10", "0", "5", "'s'"),             // lower case: not blocking as stored
        Produto("G5", "1", "0", "5", "5", "NULL"),             // web price only
        Produto("G6", "1", "10", "0", "5", "'Y'"),             // blocked
        ProdutoComCodigo("NULL", "1", "10", "0", "5", "'N'"),  // no code: never queued
        ProdutoComCodigo("' '", "1", "10", "0", "5", "'N'"),   // blank code: never queued
        Produto("X", "2", "10", "0", "5", "'N'"),
    };
    // The group, then AAntes, then an empty queue, then ADepois.
    auto preparo = [&](std::vector<std::string> AAntes, std::vector<std::string> ADepois = {}) {
        // Inserting the products and running AAntes queue rows too, and the clearing in the middle
        // removes them. Rows that must be in the queue when the action runs therefore belong in
        // ADepois.
        std::vector<std::string> r = grupo;
        r.insert(r.end(), AAntes.begin(), AAntes.end());
        r.push_back(kLimparFila);
        r.insert(r.end(), ADepois.begin(), ADepois.end());
        return r;
    };
    const std::string bloquear1 = "UPDATE SUBSECAO SET NAOENVIAIFOOD = 'S' WHERE CODIGO = 1";
    // Blocking the group takes out its products without looking at price, stock or item flag, so
    // G1, G2 and G3 are here as well. The two products without a code and X of group 2 are missing
    // on purpose.
    const std::vector<std::string> todos = {"A INATIVO",  "G1 INATIVO", "G2 INATIVO", "G3 INATIVO",
                                            "G4 INATIVO", "G5 INATIVO", "G6 INATIVO"};
    // Opening the group is selective: G2 has no price, and G3 and G6 are blocked by their own
    // flags. G4 still comes back, because the item flag is compared as stored and 's' is not 'S',
    // whereas the group's own flag is upper-cased. In the last case A alone has an INATIVO
    // waiting; G4 waits with another type, so six of the seven products are queued.
    Verificar(
        {
            {"flag on: every product of the group", preparo({}), bloquear1, todos},
            {"flag to lower-case y: upper-cased", preparo({}),
             "UPDATE SUBSECAO SET NAOENVIAIFOOD = 'y' WHERE CODIGO = 1", todos},
            {"flag S to lower-case s is a change", preparo({bloquear1}),
             "UPDATE SUBSECAO SET NAOENVIAIFOOD = 's' WHERE CODIGO = 1", todos},
            {"flag off: priced products not blocked as stored",
             preparo({bloquear1}),
             "UPDATE SUBSECAO SET NAOENVIAIFOOD = 'N' WHERE CODIGO = 1",
             {"A REATIVAR", "G1 REATIVAR", "G4 REATIVAR", "G5 REATIVAR"}},
            {"flag N to NULL is no change",
             preparo({}),
             "UPDATE SUBSECAO SET NAOENVIAIFOOD = NULL WHERE CODIGO = 1",
             {}},
            {"flag NULL to N is no change",
             preparo({"UPDATE SUBSECAO SET NAOENVIAIFOOD = NULL WHERE CODIGO = 1"}),
             "UPDATE SUBSECAO SET NAOENVIAIFOOD = 'N' WHERE CODIGO = 1",
             {}},
            // A reserved row may have read the product before the flag changed: it does not
            // stand for the change.
            {"waiting rows block, reserved, sent and given-up ones do not",
             preparo({}, {Fila("A", "INATIVO", "P", "NULL"), Fila("G1", "INATIVO", "R", "NULL"),
                          Fila("G2", "INATIVO", "S", "200"), Fila("G3", "INATIVO", "X", "400"),
                          Fila("G4", "REATIVAR", "P", "NULL")}),
             bloquear1,
             {"G1 INATIVO", "G2 INATIVO", "G3 INATIVO", "G4 INATIVO", "G5 INATIVO", "G6 INATIVO"}},
        },
        "TRIGGER_SUBSECAO", true);
}

TEST_F(TriggersTest, InstalacaoSubstituiOCorpoAnterior) {
    TCatalogoConfig config;
    TCatalogoBanco banco(FConn.get(), config);
    // Puts an inactive, empty trigger in an unusual position under the real name, so that the
    // start below has to correct the state, the position and the body.
    Executar(*FConn,
             "CREATE OR ALTER TRIGGER AU_PRODUTOS_IFOOD_CAT FOR PRODUTOS INACTIVE AFTER UPDATE "
             "POSITION 5 AS BEGIN END");
    banco.GarantirEstrutura();
    {
        TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
        // The server may hold NULL for an active trigger, which COALESCE reads as 0. Sorting by
        // name puts the product trigger first and the group trigger second.
        TFbConsulta& q = unidade.Consulta(
            "SELECT RDB$RELATION_NAME AS TABELA, RDB$TRIGGER_SEQUENCE AS POSICAO, "
            "COALESCE(RDB$TRIGGER_INACTIVE, 0) AS INATIVA FROM RDB$TRIGGERS "
            "WHERE RDB$TRIGGER_NAME IN ('AU_PRODUTOS_IFOOD_CAT', 'AU_SUBSECAO_IFOOD_CAT') "
            "ORDER BY RDB$TRIGGER_NAME");
        q.Abrir();
        ASSERT_EQ(q.QuantidadeLinhas(), 2u);
        // Firebird pads names in its system tables with blanks, so the value is trimmed before the
        // comparison.
        EXPECT_EQ(Trim(q.LerTexto("TABELA")), "PRODUTOS");
        EXPECT_EQ(q.LerInteiro("POSICAO"), 100);
        EXPECT_EQ(q.LerInteiro("INATIVA"), 0);
        q.Proximo();
        EXPECT_EQ(Trim(q.LerTexto("TABELA")), "SUBSECAO");
        EXPECT_EQ(q.LerInteiro("POSICAO"), 100);
    }

    // The new body answers to inserts and deletes as well.
    Reiniciar();
    const int64_t antes = UltimoId(*FConn);
    // The trigger put in above reacted to updates only, so a row queued by a delete shows that the
    // set of events was replaced as well.
    Executar(*FConn, "DELETE FROM PRODUTOS WHERE CODIGO = 'A'");
    auto linhas = LinhasApos(*FConn, antes);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].TIPO, "INATIVO");
}

TEST_F(TriggersTest, GatilhoDoGrupoDaVersaoAnteriorESubstituidoNaPartida) {
    // The group trigger of the earlier version let a reserved row block a new one; a start with
    // the triggers installed automatically brings it up to date.
    std::string antigo = TCatalogoBanco::SqlTriggerSubsecao();
    const std::string atual = "AND F.STATUS = 'P')) THEN";
    // If the trigger's wording changes, the search finds nothing and the replacement would throw;
    // this stops the case with a clear failure instead.
    ASSERT_NE(antigo.find(atual), std::string::npos);
    antigo.replace(antigo.find(atual), atual.size(), "AND F.STATUS IN ('P', 'R'))) THEN");
    Executar(*FConn, antigo);
    TCatalogoConfig config;
    // The configuration is left at its defaults here, so this makes sure that installing the
    // triggers is part of them.
    ASSERT_TRUE(config.CriarTriggerProdutos);
    TCatalogoBanco(FConn.get(), config).GarantirEstrutura();

    Reiniciar();
    // This reserved row is what separates the bodies: the older condition would find it and queue
    // nothing, the current one looks for waiting rows only and queues the INATIVO.
    Executar(*FConn, Fila("A", "INATIVO", "R", "NULL"));
    const int64_t antes = UltimoId(*FConn);
    Executar(*FConn, "UPDATE SUBSECAO SET NAOENVIAIFOOD = 'S' WHERE CODIGO = 1");
    auto linhas = LinhasApos(*FConn, antes);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].SKU, "A");
    EXPECT_EQ(linhas[0].TIPO, "INATIVO");
}

// The transaction that wrote each change trigger's catalogue row, by trigger name.
std::vector<int64_t> VersoesDosTriggers(TFbConexao& AConn) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(
        "SELECT RDB$RECORD_VERSION AS V FROM RDB$TRIGGERS "
        "WHERE RDB$TRIGGER_NAME IN ('AU_PRODUTOS_IFOOD_CAT', 'AU_SUBSECAO_IFOOD_CAT') ORDER BY RDB$TRIGGER_NAME");
    q.Abrir();
    std::vector<int64_t> versoes;
    // The order by name fixes the positions: index 0 is the product trigger and index 1 the group
    // trigger, as the caller assumes.
    for (; !q.Fim(); q.Proximo()) versoes.push_back(q.LerInteiro("V"));
    return versoes;
}

TEST_F(TriggersTest, PartidaSoRecriaOTriggerQueDifereDoInstalado) {
    // Every start used to re-create both triggers, changing the ERP's tables' metadata while the
    // ERP fired them (a Firebird 3 server crashed on it under load). A start leaves a trigger as
    // it is when table, kind, position, state and body all match, and re-creates it otherwise.
    struct TCasoInstalacao {
        std::string Nome;
        std::string Preparo;  // run on the installed triggers before the next start
        // Both flags are compared in each case, so a start that re-creates one trigger must also
        // leave the other as it was.
        bool ProdutosRecriado, SubsecaoRecriado;
    };
    // The "other kind" case joins a header for updates only to the installed body. The substr
    // starts two characters before the first line break, where the keyword AS must stand for the
    // statement to be valid, so the trigger's events are what differs.
    const std::vector<TCasoInstalacao> casos = {
        {"as installed", "", false, false},
        {"inactive", "ALTER TRIGGER AU_SUBSECAO_IFOOD_CAT INACTIVE", false, true},
        {"other position", "ALTER TRIGGER AU_PRODUTOS_IFOOD_CAT POSITION 7", true, false},
        {"other kind, same body",
         "CREATE OR ALTER TRIGGER AU_PRODUTOS_IFOOD_CAT FOR PRODUTOS ACTIVE AFTER UPDATE POSITION 100 " +
             TCatalogoBanco::SqlTriggerProdutos().substr(TCatalogoBanco::SqlTriggerProdutos().find('\n') - 2),
         true, false},
        {"other body",
         "CREATE OR ALTER TRIGGER AU_SUBSECAO_IFOOD_CAT FOR SUBSECAO ACTIVE AFTER UPDATE POSITION 100 "
         "AS BEGIN END",
         false, true},
    };
    TCatalogoConfig config;
    config.CriarTriggerProdutos = true;
    // The cases share one database and run in sequence. The start inside each case repairs what
    // its preparation changed, so the next one begins with both triggers as installed.
    for (const auto& caso : casos) {
        if (!caso.Preparo.empty()) Executar(*FConn, caso.Preparo);
        // Read after the preparation, since altering a trigger rewrites its row as well and would
        // otherwise be taken for the work of the start.
        const std::vector<int64_t> antes = VersoesDosTriggers(*FConn);
        TCatalogoBanco(FConn.get(), config).GarantirEstrutura();
        const std::vector<int64_t> depois = VersoesDosTriggers(*FConn);
        // The comparisons below index both lists, so a missing trigger has to stop the test here.
        ASSERT_EQ(antes.size(), 2u);
        ASSERT_EQ(depois.size(), 2u);
        EXPECT_EQ(depois[0] != antes[0], caso.ProdutosRecriado) << caso.Nome;
        EXPECT_EQ(depois[1] != antes[1], caso.SubsecaoRecriado) << caso.Nome;
        // Whatever was done, the next start finds both as installed.
        TCatalogoBanco(FConn.get(), config).GarantirEstrutura();
        // Guards against a comparison that never matches, for instance because the server returns
        // the body in a slightly different form: such a start would re-create the triggers each
        // time.
        EXPECT_EQ(VersoesDosTriggers(*FConn), depois) << caso.Nome;
    }
}

TEST_F(TriggersTest, InstalacaoCorrigeOCorpoQueEnfileiravaProdutoSemCodigo) {
    // A store that ran the earlier body, which tested the type twice instead of the code, gets
    // the current one at the next start.
    std::string antigo = TCatalogoBanco::SqlTriggerProdutos();
    const std::string condicao = "TRIM(COALESCE(V_SKU, '')) <> ''";
    const size_t onde = antigo.find(condicao);
    ASSERT_NE(onde, std::string::npos);
    // On an insert the type is filled in, so testing it twice is always true and a product without
    // a code gets through to the queue.
    antigo.replace(onde, condicao.size(), "TRIM(COALESCE(V_TIPO, '')) <> ''");
    Executar(*FConn, antigo);

    const std::string semCodigo = ProdutoComCodigo("NULL", "1", "10", "0", "5", "'N'");
    Reiniciar();
    int64_t antes = UltimoId(*FConn);
    Executar(*FConn, semCodigo);
    // Shows that the altered body really is active. Without this check the empty result at the end
    // could come from a replacement that had no effect.
    ASSERT_EQ(LinhasApos(*FConn, antes).size(), 1u) << "the earlier body is in place";

    TCatalogoConfig config;
    config.CriarTriggerProdutos = true;
    TCatalogoBanco(FConn.get(), config).GarantirEstrutura();
    // Removes the product and the queue row left by the first half, so both halves start from the
    // same data and the mark is taken afresh.
    Reiniciar();
    antes = UltimoId(*FConn);
    Executar(*FConn, semCodigo);
    EXPECT_TRUE(LinhasApos(*FConn, antes).empty());
}

// Index reads done so far by this connection, from the server's own counters.
int64_t LeiturasIndexadas(TFbConexao& AConn) {
    // Firebird's monitoring tables show a snapshot that stays fixed within a transaction, so each
    // reading needs a unit of work of its own; a shared one would return the same number twice.
    // The counter runs for the whole connection, and callers subtract two readings.
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(
        "SELECT R.MON$RECORD_IDX_READS AS N FROM MON$ATTACHMENTS A "
        "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
        "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    q.Abrir();
    return q.LerInteiro("N");
}

TEST_F(TriggersTest, ContagensDoTriggerLeemSoAsLinhasDoProduto) {
    // Index statistics of a queue created empty are zero; with them the optimizer once chose
    // the STATUS-led send index for the full-send count and read every sent row of the queue
    // for each product changed. A price change must read only the product's own rows.
    Reiniciar();
    // Adds 3000 products, H0 to H2999, with a successful full send. They share type, status and
    // HTTP status with A's own history row and differ in the SKU, so a plan that does not start
    // from the SKU has to walk through them.
    Executar(*FConn,
             "EXECUTE BLOCK AS DECLARE VARIABLE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
             "INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, ENVIADO, STATUS, HTTP_STATUS, DATA_ENVIO) "
             "VALUES ('H' || :I, 'H' || :I, 'CATALOGO', 'PRIMEIRA_CARGA', 'S', 'S', 200, CURRENT_TIMESTAMP); "
             "I = I + 1; END END");
    // Gives A its own full send, without which the price change would be queued as NOVO and the
    // last check would fail.
    Executar(*FConn, kAIntegrado);

    const int64_t antes = LeiturasIndexadas(*FConn);
    Executar(*FConn, "UPDATE PRODUTOS SET PRECOVENDA = 12 WHERE CODIGO = 'A'");
    const int64_t lidas = LeiturasIndexadas(*FConn) - antes;
    // Reading every sent row would cost at least 3000 reads, so 300 tells the two plans apart and
    // still leaves room for the trigger's other lookups and for the measuring query itself.
    EXPECT_LT(lidas, 300) << "index reads for one product update";
    // One below the highest ID, so the strict comparison in LinhasApos returns just the newest
    // row, which is the one queued by the price change.
    auto linhas = LinhasApos(*FConn, UltimoId(*FConn) - 1);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].TIPO, "PRECO");
}

TEST_F(TriggersTest, ErroNoComandoDoErpDesfazAFila) {
    // The queue row belongs to the ERP's transaction: when the ERP statement fails after the
    // update, the row goes with it.
    Reiniciar();
    const int64_t antes = UltimoId(*FConn);
    // The update fires the trigger and the division by zero then fails the same block, so the
    // server undoes the update together with the queue row. Catching EFirebirdError shows that the
    // failure reaches the caller as a database error.
    EXPECT_THROW(Executar(*FConn,
                          "EXECUTE BLOCK AS DECLARE VARIABLE X INTEGER; BEGIN "
                          "UPDATE PRODUTOS SET PRECOVENDA = 12 WHERE CODIGO = 'A'; "
                          "X = 1 / 0; END"),
                 EFirebirdError);
    EXPECT_TRUE(LinhasApos(*FConn, antes).empty());
}

}  // namespace
