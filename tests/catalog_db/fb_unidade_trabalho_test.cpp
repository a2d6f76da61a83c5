// The unit of work against the real server: all or nothing, its statements reused while it lives
// and freed when it ends (so DDL elsewhere is not held up by them), and what a lost attachment
// does to it: the unit is over, never committed again by itself, and the next use attaches again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/BancoTeste.h"
#include "common/ErroFirebird.h"

namespace {

constexpr auto kCadaComando = TFbUnidadeTrabalho::TModo::CadaComando;

// A fresh empty database per test, the connection under test and another one beside it.
class FbUnidadeTrabalhoTeste : public ::testing::Test {
protected:
    TBancoTeste FBanco{{}};
    std::unique_ptr<TFbConexao> FConexao = FBanco.NovaConexao();
    std::unique_ptr<TFbConexao> FOutra = FBanco.NovaConexao();

    static void Executar(TFbConexao& AConexao, const std::string& ASql) {
        TFbUnidadeTrabalho unidade(AConexao, kCadaComando);
        unidade.Consulta(ASql).Executar();
    }
    // The IDs in table ATabela as the other connection sees them, "1,2".
    std::string Ids(const std::string& ATabela) {
        TFbUnidadeTrabalho unidade(*FOutra, kCadaComando);
        TFbConsulta& q =
            unidade.Consulta("SELECT COALESCE(LIST(ID), '') AS IDS FROM (SELECT ID FROM " + ATabela + " ORDER BY ID)");
        q.Abrir();
        return q.LerTexto("IDS");
    }
    // The server drops every attachment but the other connection's. It does so in the background:
    // this returns once it no longer lists them (or after many looks, leaving the test to fail).
    void DerrubarConexao() {
        TFbUnidadeTrabalho unidade(*FOutra, kCadaComando);
        TFbConsulta& q = unidade.Consulta("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
        q.Executar();
        ASSERT_GE(q.LinhasAfetadas(), 1);
        TFbConsulta& restantes = unidade.Consulta(
            "SELECT COUNT(*) AS N FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
            "AND MON$SYSTEM_FLAG = 0");
        for (int olhadas = 0; olhadas < 200; ++olhadas) {
            restantes.Abrir();
            if (restantes.LerInteiro("N") == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Statements of the connection under test whose text names ATabela, as the server counts them.
    int64_t Preparados(const std::string& ATabela) {
        TFbUnidadeTrabalho unidade(*FOutra, kCadaComando);
        TFbConsulta& q = unidade.Consulta(
            "SELECT COUNT(*) AS N FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
            "AND MON$SQL_TEXT CONTAINING :T");
        q.ParamTexto("T", ATabela);
        q.Abrir();
        return q.LerInteiro("N");
    }
};

void Inserir(TFbUnidadeTrabalho& AUnidade, const std::string& ATabela, int AId) {
    TFbConsulta& q = AUnidade.Consulta("INSERT INTO " + ATabela + " (ID) VALUES (:ID)");
    q.ParamInteiro("ID", AId);
    q.Executar();
}

}  // namespace

TEST_F(FbUnidadeTrabalhoTeste, GravaTudoOuNadaENaoSeAninha) {
    Executar(*FConexao, "CREATE TABLE U (ID INTEGER NOT NULL PRIMARY KEY)");
    {
        TFbUnidadeTrabalho unidade(*FConexao);
        Inserir(unidade, "U", 1);
        // Within the unit its own rows are seen; outside it, not before the commit.
        TFbConsulta& ler = unidade.Consulta("SELECT COUNT(*) AS N FROM U");
        ler.Abrir();
        EXPECT_EQ(ler.LerInteiro("N"), 1);
        EXPECT_EQ(Ids("U"), "");
        // A failed statement is undone alone; the unit goes on.
        EXPECT_EQ(ErroDe([&] { Inserir(unidade, "U", 1); }).Tipo(), TFbTipoErro::Restricao);
        Inserir(unidade, "U", 2);
        // Units do not nest: the inner one would commit apart from the outer one.
        for (auto modo : {TFbUnidadeTrabalho::TModo::UmaTransacao, kCadaComando})
            EXPECT_EQ(ErroDe([&] { TFbUnidadeTrabalho outra(*FConexao, modo); }).Tipo(), TFbTipoErro::Uso);
        unidade.Confirmar();
        // Over once confirmed: its statements and a second commit are mistakes of use.
        EXPECT_EQ(ErroDe([&] { ler.Abrir(); }).Tipo(), TFbTipoErro::Uso);
        EXPECT_EQ(ErroDe([&] { unidade.Confirmar(); }).Tipo(), TFbTipoErro::Uso);
    }
    EXPECT_EQ(Ids("U"), "1,2");

    // Ended without Confirmar, by an error on the way or not: rolled back.
    {
        TFbUnidadeTrabalho unidade(*FConexao);
        Inserir(unidade, "U", 3);
    }
    EXPECT_THROW(
        {
            TFbUnidadeTrabalho unidade(*FConexao);
            Inserir(unidade, "U", 4);
            Inserir(unidade, "NAO_EXISTE", 5);
            unidade.Confirmar();
        },
        EFirebirdError);
    EXPECT_EQ(Ids("U"), "1,2");
}

// A prepared statement keeps what it names in use: while it lives another attachment cannot drop
// the table. The unit reuses its statements, and however it ends, nothing it prepared is left:
// another program's DROP goes through while the connection stays attached.
TEST_F(FbUnidadeTrabalhoTeste, FimDaUnidadeLiberaSeusComandosEODropDeOutroProgramaPassa) {
    struct Caso {
        const char* nome;
        std::function<void(TFbUnidadeTrabalho&)> terminar;  // may raise
        const char* gravado;                                // the table's IDs after the unit
    };
    const Caso casos[] = {
        {"confirmada", [](TFbUnidadeTrabalho& u) { u.Confirmar(); }, "1,2"},
        {"sem confirmar", [](TFbUnidadeTrabalho&) {}, ""},
        {"por um erro", [](TFbUnidadeTrabalho&) { throw std::runtime_error("falha no caminho"); }, ""},
    };
    int n = 0;
    for (const auto& c : casos) {
        const std::string tabela = "T" + std::to_string(++n);
        Executar(*FConexao, "CREATE TABLE " + tabela + " (ID INTEGER)");
        try {
            TFbUnidadeTrabalho unidade(*FConexao);
            for (int id : {1, 2}) Inserir(unidade, tabela, id);
            TFbConsulta& ler = unidade.Consulta("SELECT COUNT(*) AS N FROM " + tabela);
            ler.Abrir();
            EXPECT_EQ(Preparados("INSERT INTO " + tabela), 1) << c.nome << ": prepared once and reused";
            c.terminar(unidade);
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(Ids(tabela), c.gravado) << c.nome;
        // As other programs change the schema: a transaction that waits for the objects it drops,
        // which the server asks the other attachments to let go of. A statement still prepared
        // would hold the table until the wait's end and fail the drop.
        EXPECT_EQ(DescricaoDe([&] {
                      FBanco.ExecutarIsql(
                          "SET AUTODDL OFF;\nSET TERM ^;\nSET TRANSACTION WAIT LOCK TIMEOUT 30^\n"
                          "DROP TABLE " +
                          tabela + "^\nCOMMIT^\n");
                  }),
                  "")
            << c.nome;
        EXPECT_TRUE(FConexao->Conectado()) << c.nome;
    }
}

// The commit's answer is lost with the attachment: the unit is over and reported so, nothing of
// it is committed again on a new attachment, and the next unit attaches again by itself.
TEST_F(FbUnidadeTrabalhoTeste, ConfirmarComConexaoPerdidaNaoRegravaEAProximaUnidadeReconecta) {
    Executar(*FConexao, "CREATE TABLE P (ID INTEGER)");
    {
        TFbUnidadeTrabalho unidade(*FConexao);
        Inserir(unidade, "P", 1);
        DerrubarConexao();
        try {
            unidade.Confirmar();
            FAIL() << "the commit on a dropped attachment went unnoticed";
        } catch (const EFirebirdConexaoPerdida& e) {
            EXPECT_EQ(e.Tipo(), TFbTipoErro::Conexao);
        }
        EXPECT_FALSE(FConexao->Conectado());
        // Its later statements would commit alone on a new attachment: they fail, attaching nothing.
        EXPECT_THROW(Inserir(unidade, "P", 2), EFirebirdConexaoPerdida);
        EXPECT_THROW(unidade.Confirmar(), EFirebirdConexaoPerdida);
        EXPECT_FALSE(FConexao->Conectado());
    }
    EXPECT_EQ(Ids("P"), "");

    // The same in the middle of a unit: the statement that meets the loss reports it.
    {
        TFbUnidadeTrabalho unidade(*FConexao);
        EXPECT_TRUE(FConexao->Conectado());
        Inserir(unidade, "P", 3);
        DerrubarConexao();
        EXPECT_THROW(Inserir(unidade, "P", 4), EFirebirdConexaoPerdida);
        EXPECT_THROW(unidade.Confirmar(), EFirebirdConexaoPerdida);
    }
    EXPECT_EQ(Ids("P"), "");

    TFbUnidadeTrabalho unidade(*FConexao);
    Inserir(unidade, "P", 5);
    unidade.Confirmar();
    EXPECT_EQ(Ids("P"), "5");
}

// Units that commit each statement: the loss fails the statement that meets it, the next one
// attaches again, and what was committed before stays.
TEST_F(FbUnidadeTrabalhoTeste, CadaComandoConfirmaSozinhoEReconectaNoComandoSeguinte) {
    Executar(*FConexao, "CREATE TABLE C (ID INTEGER)");
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    Inserir(unidade, "C", 1);
    EXPECT_EQ(Ids("C"), "1");  // committed already
    DerrubarConexao();
    EXPECT_THROW(Inserir(unidade, "C", 2), EFirebirdConexaoPerdida);
    Inserir(unidade, "C", 3);
    unidade.Confirmar();  // nothing left to commit
    EXPECT_EQ(Ids("C"), "1,3");
}
