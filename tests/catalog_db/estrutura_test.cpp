// Structure check, trigger installation switch, control row and the shared query helpers of
// TCatalogoBanco, on throw-away databases of the local server.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Erros.h"
#include "base/Texto.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "catalog_db/uCatalogoBanco.h"
#include "common/BancoTeste.h"
#include "common/CapturaErro.h"
#include "common/CatalogoBancoTeste.h"

namespace {

using TAcesso = TCatalogoBancoTeste;

// Checks TCatalogoBanco against throw-away Firebird databases. The tests adjust or damage the
// schema, some through isql, then call GarantirEstrutura or a helper reached through TAcesso, and
// compare the error text, the trigger state or the rows left behind. Config sets the switch that
// decides whether the product triggers are installed. Contar and Retrato read the result back over
// the connection the catalogue uses, so they also depend on that connection being usable after
// each run.
TCatalogoConfig Config(bool ACriarTriggers) {
    TCatalogoConfig config;
    config.CriarTriggerProdutos = ACriarTriggers;
    return config;
}

// The SQL must name its count N, because that is the column read. There is no test for an empty
// result: COUNT(*) without grouping returns exactly one row, even on an empty table.
int64_t Contar(TFbConexao& AConn, const std::string& ASql) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(ASql);
    q.Abrir();
    return q.LerInteiro("N");
}

// Everything one run of the check may leave behind: user triggers with their state, and the
// control and queue tables.
std::string Retrato(TFbConexao& AConn) {
    std::string r;
    {
        // The block ends this unit and its query before Contar opens units of its own on the same
        // connection.
        TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
        // Both flags may be NULL in the system table, so COALESCE makes NULL count as 0: a user
        // trigger, and an active one. The fixed order by name lets two snapshots be compared as
        // plain text.
        TFbConsulta& q = unidade.Consulta(
            "SELECT RDB$TRIGGER_NAME AS NOME, RDB$RELATION_NAME AS TABELA, RDB$TRIGGER_SEQUENCE AS POSICAO, "
            "COALESCE(RDB$TRIGGER_INACTIVE, 0) AS INATIVA FROM RDB$TRIGGERS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$TRIGGER_NAME");
        q.Abrir();
        // Trim removes the blanks that pad system names. A trigger at position 7 that is switched
        // off gives "AU_PRODUTOS_IFOOD_CAT@PRODUTOS/7 inativa"; an active one has nothing after
        // the position.
        for (; !q.Fim(); q.Proximo())
            r += Trim(q.LerTexto("NOME")) + "@" + Trim(q.LerTexto("TABELA")) + "/" +
                 std::to_string(q.LerInteiro("POSICAO")) + (q.LerInteiro("INATIVA") ? " inativa" : "") + "\n";
    }
    r += "controle=" + std::to_string(Contar(AConn, "SELECT COUNT(*) AS N FROM IFOOD_CAT_CONTROLE"));
    r += " fila=" + std::to_string(Contar(AConn, "SELECT COUNT(*) AS N FROM IFOOD_CAT_FILA"));
    return r;
}

// Closes each structure error expected below. Messages are compared whole, so a change of wording
// in the check must be made here too.
const std::string kSufixo = ". Execute o script de instalacao do catalogo manualmente.";

TEST(EstruturaTest, BancoCompletoInstalaTriggersECriaControleUmaSoVez) {
    TBancoTeste banco;
    auto conn = banco.NovaConexao();
    TCatalogoBanco catalogo(conn.get(), Config(true));

    catalogo.GarantirEstrutura();
    EXPECT_TRUE(TAcesso::TriggerAtiva(catalogo, "AU_PRODUTOS_IFOOD_CAT"));
    EXPECT_TRUE(TAcesso::TriggerAtiva(catalogo, "AU_SUBSECAO_IFOOD_CAT"));
    EXPECT_EQ(Contar(*conn, "SELECT COUNT(*) AS N FROM IFOOD_CAT_CONTROLE WHERE ID = 1"), 1);
    // Taken after the first run, so it already holds the installed triggers and the single control
    // row. The second run must reproduce this text exactly.
    const std::string depoisDaPrimeira = Retrato(*conn);

    // A control row already in use keeps its values; a second run changes nothing else.
    {
        TFbUnidadeTrabalho unidade(*conn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& q = unidade.Consulta();
        // Gives two columns values that a freshly created row is not expected to have, so a second
        // run that deleted and recreated the row, or reset it, would show.
        q.DefinirSQL(
            "UPDATE IFOOD_CAT_CONTROLE SET PRIMEIRA_CARGA_EM = CURRENT_TIMESTAMP, ULTIMO_ERRO = 'x' "
            "WHERE ID = 1");
        q.Executar();
    }
    catalogo.GarantirEstrutura();
    EXPECT_EQ(Retrato(*conn), depoisDaPrimeira);
    // Retrato only counts the control rows, so the values inside the row need this separate query.
    EXPECT_EQ(Contar(*conn,
                     "SELECT COUNT(*) AS N FROM IFOOD_CAT_CONTROLE "
                     "WHERE ID = 1 AND PRIMEIRA_CARGA_EM IS NOT NULL AND ULTIMO_ERRO = 'x'"),
              1);
}

// Each case breaks one database before the catalogue connects to it. When two things are missing,
// the object named in the message reveals which was checked first: with IFOOD_CAT_LOG and
// SUBSECAO.NAOENVIAIFOOD both gone, the table is reported and the column is not.
TEST(EstruturaTest, ObjetoAusenteParaNoPrimeiroComAMensagemDele) {
    struct Caso {
        const char* Nome;
        std::string Ddl;  // isql text that breaks the installed structure
        std::string Erro;
    };
    // The quoted lower-case case relies on Firebird folding unquoted names to upper case:
    // "ifood_cat_controle" is then a different table from IFOOD_CAT_CONTROLE and must not satisfy
    // the check.
    const Caso casos[] = {
        // A later table's column is missing too: the check must stop at the table first.
        {"log table missing", "DROP TABLE IFOOD_CAT_LOG; ALTER TABLE SUBSECAO DROP NAOENVIAIFOOD;",
         "Exception: Estrutura obrigatoria ausente: tabela IFOOD_CAT_LOG" + kSufixo},
        {"queue column missing", "ALTER TABLE IFOOD_CAT_FILA DROP ERRO_MSG;",
         "Exception: Estrutura obrigatoria ausente: campo IFOOD_CAT_FILA.ERRO_MSG" + kSufixo},
        {"last column of the last table", "ALTER TABLE SUBSECAO DROP NAOENVIAIFOOD;",
         "Exception: Estrutura obrigatoria ausente: campo SUBSECAO.NAOENVIAIFOOD" + kSufixo},
        {"table under a quoted lower-case name",
         "DROP TABLE IFOOD_CAT_CONTROLE; CREATE TABLE \"ifood_cat_controle\" (ID INTEGER, PRIMEIRA_CARGA_EM "
         "TIMESTAMP, ULTIMA_EXECUCAO TIMESTAMP, ULTIMO_SUCESSO TIMESTAMP, ULTIMO_ERRO VARCHAR(1000), "
         "BLOQUEADO_ATE TIMESTAMP);",
         "Exception: Estrutura obrigatoria ausente: tabela IFOOD_CAT_CONTROLE" + kSufixo},
        // Generators are checked before the before-insert triggers.
        {"log generator missing", "DROP TRIGGER BI_IFOOD_CAT_LOG; DROP SEQUENCE GEN_IFOOD_CAT_LOG_ID;",
         "Exception: Estrutura obrigatoria ausente: generator GEN_IFOOD_CAT_LOG_ID" + kSufixo},
        {"queue before-insert trigger inactive", "ALTER TRIGGER BI_IFOOD_CAT_FILA INACTIVE;",
         "Exception: Trigger obrigatoria ausente ou inativa: BI_IFOOD_CAT_FILA" + kSufixo},
        {"log before-insert trigger missing", "DROP TRIGGER BI_IFOOD_CAT_LOG;",
         "Exception: Trigger obrigatoria ausente ou inativa: BI_IFOOD_CAT_LOG" + kSufixo},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // A new database for each case, since the DDL of one case would otherwise still be in
        // force in the next and change which object is found missing first.
        TBancoTeste banco;
        banco.ExecutarIsql(caso.Ddl + "\nCOMMIT;\n");
        auto conn = banco.NovaConexao();
        TCatalogoBanco catalogo(conn.get(), Config(true));

        // DescricaoDe gives the exception's class and message as one text, so a different
        // exception type fails the comparison as well.
        EXPECT_EQ(DescricaoDe([&] { catalogo.GarantirEstrutura(); }), caso.Erro);
        // Stopped before the later steps: nothing installed.
        EXPECT_FALSE(TAcesso::TriggerAtiva(catalogo, "AU_PRODUTOS_IFOOD_CAT"));
    }
}

// Takes one database through three states in order: no product triggers, an older inactive one,
// then the installed ones. Each step starts from what the previous one left, so the order of the
// blocks matters.
TEST(EstruturaTest, TriggersDeProdutoSoComAConfiguracaoLigada) {
    TBancoTeste banco;
    auto conn = banco.NovaConexao();

    // Off and absent: start-up goes on without them.
    TCatalogoBanco desligado(conn.get(), Config(false));
    // An empty description means nothing was thrown: with the switch off, missing product triggers
    // are not an error.
    EXPECT_EQ(DescricaoDe([&] { desligado.GarantirEstrutura(); }), "");
    EXPECT_FALSE(TAcesso::TriggerAtiva(desligado, "AU_PRODUTOS_IFOOD_CAT"));
    EXPECT_FALSE(TAcesso::TriggerAtiva(desligado, "AU_SUBSECAO_IFOOD_CAT"));
    // The control row does not depend on the switch; it is created even when no trigger is
    // installed.
    EXPECT_EQ(Contar(*conn, "SELECT COUNT(*) AS N FROM IFOOD_CAT_CONTROLE WHERE ID = 1"), 1);

    // Off with an older, inactive body in place: left exactly as it is.
    banco.ExecutarIsql(
        "SET TERM ^;\nCREATE TRIGGER AU_PRODUTOS_IFOOD_CAT FOR PRODUTOS INACTIVE AFTER UPDATE "
        "POSITION 7 AS BEGIN END^\nSET TERM ;^\nCOMMIT;\n");
    const std::string antes = Retrato(*conn);
    desligado.GarantirEstrutura();
    EXPECT_EQ(Retrato(*conn), antes);

    // On: the older body is replaced and active.
    TCatalogoBanco ligado(conn.get(), Config(true));
    ligado.GarantirEstrutura();
    EXPECT_TRUE(TAcesso::TriggerAtiva(ligado, "AU_PRODUTOS_IFOOD_CAT"));
    EXPECT_TRUE(TAcesso::TriggerAtiva(ligado, "AU_SUBSECAO_IFOOD_CAT"));
    // The position tells the two triggers apart: the older one was created at 7, the installed one
    // sits at 100. Merely activating the old trigger would leave this count at 0.
    EXPECT_EQ(Contar(*conn,
                     "SELECT COUNT(*) AS N FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = "
                     "'AU_PRODUTOS_IFOOD_CAT' AND RDB$TRIGGER_SEQUENCE = 100"),
              1);
}

TEST(EstruturaTest, TestesDeExistenciaUsamONomeEmMaiusculas) {
    TBancoTeste banco;
    auto conn = banco.NovaConexao();
    TCatalogoBanco catalogo(conn.get(), Config(true));
    // Prepares the negative cases: a table and column stored in lower case, and a trigger that
    // exists but is inactive.
    banco.ExecutarIsql(
        "CREATE TABLE \"tabela_minuscula\" (\"campo\" INTEGER);\n"
        "ALTER TRIGGER BI_IFOOD_CAT_LOG INACTIVE;\nCOMMIT;\n");

    struct Caso {
        const char* Nome;
        std::function<bool()> Teste;
        bool Esperado;
    };
    // Lookups turn the name into upper case first. "ifood_cat_fila" therefore finds
    // IFOOD_CAT_FILA, while "tabela_minuscula" is sought as TABELA_MINUSCULA and misses the table
    // stored in lower case. AU_PRODUTOS_IFOOD_CAT is unknown because GarantirEstrutura is not run
    // in this test.
    const Caso casos[] = {
        {"table in lower case", [&] { return TAcesso::TabelaExiste(catalogo, "ifood_cat_fila"); }, true},
        {"quoted lower-case table", [&] { return TAcesso::TabelaExiste(catalogo, "tabela_minuscula"); }, false},
        {"system table", [&] { return TAcesso::TabelaExiste(catalogo, "RDB$RELATIONS"); }, false},
        {"unknown table", [&] { return TAcesso::TabelaExiste(catalogo, "NAO_EXISTE"); }, false},
        {"column in lower case", [&] { return TAcesso::CampoExiste(catalogo, "produtos", "precoweb"); }, true},
        {"column of another table", [&] { return TAcesso::CampoExiste(catalogo, "SUBSECAO", "PRECOWEB"); }, false},
        {"quoted lower-case column", [&] { return TAcesso::CampoExiste(catalogo, "tabela_minuscula", "campo"); },
         false},
        {"generator in lower case", [&] { return TAcesso::GeneratorExiste(catalogo, "gen_ifood_cat_log_id"); }, true},
        {"system generator", [&] { return TAcesso::GeneratorExiste(catalogo, "RDB$PROCEDURES"); }, false},
        {"active trigger in lower case", [&] { return TAcesso::TriggerAtiva(catalogo, "bi_ifood_cat_fila"); }, true},
        {"inactive trigger", [&] { return TAcesso::TriggerAtiva(catalogo, "BI_IFOOD_CAT_LOG"); }, false},
        {"unknown trigger", [&] { return TAcesso::TriggerAtiva(catalogo, "AU_PRODUTOS_IFOOD_CAT"); }, false},
    };
    for (const auto& caso : casos) EXPECT_EQ(caso.Teste(), caso.Esperado) << caso.Nome;
}

TEST(EstruturaTest, ConsultaExigeConexaoEConectaQuandoPreciso) {
    // Constructing with a null connection is accepted; the error comes at the first use, from the
    // helper and from GarantirEstrutura alike.
    TCatalogoBanco semConexao(nullptr, Config(true));
    EXPECT_EQ(DescricaoDe([&] { TAcesso::NovaUnidade(semConexao); }), "Exception: Conexao FireDAC nao informada.");
    EXPECT_EQ(DescricaoDe([&] { semConexao.GarantirEstrutura(); }), "Exception: Conexao FireDAC nao informada.");

    TBancoTeste banco;
    auto conn = banco.NovaConexao();
    conn->Desconectar();
    TCatalogoBanco catalogo(conn.get(), Config(true));
    TFbUnidadeTrabalho unidade = TAcesso::NovaUnidade(catalogo);
    // Checked before any statement runs, so it is the creation of the unit that attaches again.
    EXPECT_TRUE(conn->Conectado());
    TFbConsulta* q = &unidade.Consulta();
    q->DefinirSQL("SELECT 1 AS N FROM RDB$DATABASE");
    q->Abrir();
    EXPECT_EQ(q->LerInteiro("N"), 1);
}

TEST(EstruturaTest, MemoELeituraDeMoeda) {
    TBancoTeste banco;
    auto conn = banco.NovaConexao();
    TCatalogoBanco catalogo(conn.get(), Config(true));

    // Empty text is NULL; other text goes as long text, past the length of a plain parameter,
    // and Latin-1 letters survive the round trip.
    const std::string longo = "{\"nome\":\"ação\"," + std::string(40000, 'x') + "}";
    {
        TFbUnidadeTrabalho unidade = TAcesso::NovaUnidade(catalogo);
        TFbConsulta* q = &unidade.Consulta();
        q->DefinirSQL(
            "INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, JSON_ENVIADO, RETORNO) "
            "VALUES ('M', 'M', 'NOVO', 'PRIMEIRA_CARGA', :JSON, :RETORNO)");
        TAcesso::DefinirParametroMemo(*q, "JSON", "");
        TAcesso::DefinirParametroMemo(*q, "RETORNO", longo);
        q->Executar();
        // Commits the insert, so that the separate unit opened below reads stored data.
        unidade.Confirmar();
    }
    TFbUnidadeTrabalho unidade = TAcesso::NovaUnidade(catalogo);
    TFbConsulta* q = &unidade.Consulta();
    q->DefinirSQL("SELECT JSON_ENVIADO, RETORNO FROM IFOOD_CAT_FILA WHERE SKU = 'M'");
    q->Abrir();
    EXPECT_TRUE(q->CampoNulo("JSON_ENVIADO"));
    EXPECT_EQ(q->LerTexto("RETORNO"), longo);

    q->DefinirSQL(
        "SELECT CAST(12.3456 AS NUMERIC(15,4)) AS V, CAST(-0.5 AS NUMERIC(15,2)) AS NEG, "
        "CAST(NULL AS NUMERIC(15,2)) AS NULO, 7 AS INTEIRO FROM RDB$DATABASE");
    q->Abrir();
    struct Caso {
        const char* Coluna;
        // Expected amount in ten-thousandths: 12.3456 is 123456, -0.5 is -5000 and the integer 7
        // is 70000, whatever the column's own scale. NULL and a column absent from the result both
        // read as 0.
        int64_t Bruto;
    };
    for (const Caso& c :
         {Caso{"V", 123456}, Caso{"NEG", -5000}, Caso{"NULO", 0}, Caso{"INTEIRO", 70000}, Caso{"AUSENTE", 0}})
        EXPECT_EQ(TAcesso::LerMoeda(*q, c.Coluna).Valor, c.Bruto) << c.Coluna;
}

}  // namespace

TEST(EstruturaTest, AvisoQuandoOServidorLeAlemDeUmaAlteracaoAberta) {
    // Debian's server is 3.0, so the branches of 4.0 and later are decided on the values alone.
    struct Caso {
        const char* versao;
        std::optional<bool> consistencia;
        bool avisa;
    };
    // From 4.0 on, the warning is given unless the setting is known to be off: 5.0.1 with no value
    // warns, 4.0.2 with false does not. 3.0 stays silent even with true, and so does an unknown,
    // empty version.
    const Caso casos[] = {
        {"3.0.11", std::nullopt, false}, {"3.0.11", true, false},       {"4.0.2", false, false},
        {"4.0.2", true, true},           {"5.0.1", std::nullopt, true}, {"", std::nullopt, false},
    };
    for (const Caso& c : casos) {
        const std::string aviso = TCatalogoBanco::AvisoLeituraConsistente(c.versao, c.consistencia);
        EXPECT_EQ(!aviso.empty(), c.avisa) << c.versao;
        if (c.avisa) {
            // rfind from position 0 returns 0 only when the text starts with the prefix; what
            // follows "ReadConsistency " is left open.
            EXPECT_EQ(aviso.rfind(std::string("Servidor Firebird ") + c.versao + " com ReadConsistency ", 0), 0u)
                << aviso;
            EXPECT_NE(aviso.find("Defina ReadConsistency = 0 no firebird.conf"), std::string::npos) << aviso;
        }
    }
    TBancoTeste banco;
    auto conn = banco.NovaConexao();
    TCatalogoBanco catalogo(conn.get(), Config(true));
    // The form without arguments takes its values from the connected server, here a 3.0 one, hence
    // no warning.
    EXPECT_EQ(catalogo.AvisoLeituraConsistente(), "");
}
