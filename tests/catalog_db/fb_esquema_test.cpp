// The installation script and the ERP fixture: what the service relies on and no statement of
// its own provides (identities, defaults, widths), and the promotion procedure.
#include <gtest/gtest.h>

#include <string>

#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/BancoTeste.h"

namespace {

// Checks what the database itself guarantees once both scripts have run: values filled in at
// insertion, column widths, constraints and the result of the promotion procedure. Each test gets
// its own database and one connection, and works through units that commit every statement on its
// own. Rows are therefore kept even when a later statement is refused, and a query can go on being
// used after an expected error. The database is declared before the connection because the
// connection is created from it and must be released first.
class FbEsquemaTeste : public ::testing::Test {
protected:
    TBancoTeste FBanco;  // both scripts
    std::unique_ptr<TFbConexao> FConexao = FBanco.NovaConexao();
};

}  // namespace

TEST_F(FbEsquemaTeste, FilaPreencheIdentidadeEPadroesDaPrimeiraCarga) {
    TFbUnidadeTrabalho unidade(*FConexao, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    // The first load's insert names only these four columns.
    q.DefinirSQL("INSERT INTO IFOOD_CAT_FILA (SKU,EAN,TIPO,ORIGEM) VALUES (:SKU,:SKU,'CATALOGO','PRIMEIRA_CARGA')");
    // The statement uses :SKU twice, so this one value fills both SKU and EAN.
    q.ParamTexto("SKU", "789100");
    q.Executar();
    q.ParamTexto("SKU", "789200");
    q.Executar();
    // An explicit NULL is filled in the same way.
    q.DefinirSQL(
        "INSERT INTO IFOOD_CAT_FILA (ID,SKU,STATUS,ENVIADO,TENTATIVAS,DATA_CRIACAO) VALUES "
        "(NULL,'X',NULL,NULL,NULL,NULL)");
    q.Executar();

    // Subtracting two timestamps gives days, so IDADE is zero or negative for a row created before
    // this query ran.
    q.DefinirSQL(
        "SELECT ID, STATUS, ENVIADO, TENTATIVAS, DATA_CRIACAO, DATA_CRIACAO - CURRENT_TIMESTAMP AS IDADE "
        "FROM IFOOD_CAT_FILA ORDER BY ID");
    q.Abrir();
    ASSERT_EQ(q.QuantidadeLinhas(), 3u);
    int64_t anterior = 0;
    while (!q.Fim()) {
        // Starting from 0, this demands positive and strictly growing ids. A missing id would read
        // as 0 and fail too.
        EXPECT_GT(q.LerInteiro("ID"), anterior);
        anterior = q.LerInteiro("ID");
        EXPECT_EQ(q.LerTexto("STATUS"), "P");
        EXPECT_EQ(q.LerTexto("ENVIADO"), "N");
        // A NULL also reads as 0, so the next check alone would not prove that the default was
        // applied.
        EXPECT_FALSE(q.CampoNulo("TENTATIVAS"));
        EXPECT_EQ(q.LerInteiro("TENTATIVAS"), 0);
        EXPECT_FALSE(q.CampoNulo("DATA_CRIACAO"));
        // Set by the server at insertion, so not in the future.
        EXPECT_LE(q.LerDouble("IDADE"), 0.0);
        q.Proximo();
    }

    q.DefinirSQL(
        "INSERT INTO IFOOD_CAT_LOG (FILA_ID,SKU,EAN,TIPO,SUCESSO,HTTP_STATUS) VALUES (1,'A','A','NOVO','S',200)");
    q.Executar();
    q.DefinirSQL("SELECT ID, DATA_REGISTRO FROM IFOOD_CAT_LOG");
    q.Abrir();
    EXPECT_GT(q.LerInteiro("ID"), 0);
    EXPECT_FALSE(q.CampoNulo("DATA_REGISTRO"));
}

TEST_F(FbEsquemaTeste, ColunasGuardamAsLargurasQueOServicoEscreve) {
    struct Caso {
        const char* sql;
        std::string valor;
    };
    const std::string erro1000(1000, 'e');
    // Builds 1000 characters that take 2000 bytes in UTF-8. They fit ERRO_MSG only if its width
    // counts characters and the text is converted before it is stored.
    const std::string acentos1000 = [] {
        std::string s;
        for (int i = 0; i < 500; ++i) s += "çã";
        return s;
    }();
    const std::string token(4000, 't');
    // At 204800 bytes this is far beyond any VARCHAR, so both target columns have to be BLOBs.
    const std::string corpo(200 * 1024, 'j');
    const Caso casos[] = {
        {"INSERT INTO IFOOD_CAT_FILA (SKU, ERRO_MSG) VALUES ('A', :V)", erro1000},
        {"INSERT INTO IFOOD_CAT_FILA (SKU, ERRO_MSG) VALUES ('A', :V)", acentos1000},
        {"INSERT INTO IFOOD_CAT_FILA (SKU, JSON_ENVIADO, RETORNO) VALUES ('A', :V, :V)", corpo},
        {"INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM) VALUES (:V, :V, 'PRECO_ESTOQUE', 'TRIGGER_SUBSECAO')",
         std::string(80, '7')},
        {"INSERT INTO IFOOD_CAT_LOG (ERRO_MSG, JSON_ENVIADO) VALUES (:V, :V)", erro1000},
        {"UPDATE OR INSERT INTO IFOOD_CAT_CONTROLE (ID, ULTIMO_ERRO) VALUES (1, :V) MATCHING (ID)", erro1000},
        {"INSERT INTO IFOOD_CONFIG (ID, CLIENT_SECRET, ACCESS_TOKEN, REFRESH_TOKEN) VALUES (1, :V, :V, :V)", token},
    };
    for (const auto& c : casos) {
        TFbUnidadeTrabalho unidade(*FConexao, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& q = unidade.Consulta();
        q.DefinirSQL(c.sql);
        // Every statement names its parameter V, and those that repeat it write the same value to
        // several columns at once.
        q.ParamTexto("V", c.valor);
        EXPECT_NO_THROW(q.Executar()) << c.sql << " with " << c.valor.size() << " bytes";
    }
    // One character more than ERRO_MSG holds is refused, not cut silently.
    TFbUnidadeTrabalho unidade(*FConexao, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL("INSERT INTO IFOOD_CAT_FILA (SKU, ERRO_MSG) VALUES ('A', :V)");
    q.ParamTexto("V", erro1000 + "x");
    EXPECT_THROW(q.Executar(), EFirebirdError);
    // The control table keeps its single row.
    q.DefinirSQL("INSERT INTO IFOOD_CAT_CONTROLE (ID) VALUES (2)");
    try {
        q.Executar();
        ADD_FAILURE() << "a second control row was accepted";
    } catch (const EFirebirdError& e) {
        // The refusal must come from a constraint. Another kind of error, such as a missing table,
        // would not prove the rule.
        EXPECT_EQ(e.Tipo(), TFbTipoErro::Restricao) << e.Message();
    }
}

TEST_F(FbEsquemaTeste, ProcedimentoDePromocaoDevolveODescontoDoProduto) {
    TFbUnidadeTrabalho unidade(*FConexao, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(
        "INSERT INTO PRODUTOS (CODIGO, SUBSECAO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA, PRECOWEB, "
        "IFOOD_NAOENVIARITEM) VALUES (:C, 1, 'Dipirona', '500mg 10 comp', 5, 10.00, 0, 'N')");
    for (const char* codigo : {"7891", "7892", "7893"}) {
        q.ParamTexto("C", codigo);
        q.Executar();
    }
    // Only 7891 and 7893 get a row here, the latter with a NULL discount. 7892 is left out on
    // purpose to cover a product without promotion.
    q.DefinirSQL("INSERT INTO PROMOCAO_FIXTURE (CODIGO, VALORDESCONTOVISTA) VALUES (:C, :V)");
    q.ParamTexto("C", "7891");
    q.ParamMoeda("V", *Currency::Converter("1.5"));
    q.Executar();
    q.ParamTexto("C", "7893");
    q.ParamNulo("V");
    q.Executar();

    // Read the way the product query reads it: no row (or a NULL discount) means no promotion.
    q.DefinirSQL(
        "SELECT P.CODIGO, CAST(P.PRECOVENDA - COALESCE((SELECT VALORDESCONTOVISTA FROM "
        "PROC_CALCULAPRECOPROMOCAO(P.CODIGO, 1.000, 'N')) / 1.000, 0) AS NUMERIC(15,2)) AS PROMOCAO, "
        "(SELECT COUNT(*) FROM PROC_CALCULAPRECOPROMOCAO(P.CODIGO, 1.000, 'N')) AS LINHAS "
        "FROM PRODUTOS P ORDER BY P.CODIGO");
    q.Abrir();
    struct Esperado {
        const char* codigo;
        const char* promocao;
        int linhas;
    };
    // For 7891 the price is 10.00 - 1.5 = 8.5. The other two stay at 10 because COALESCE turns
    // both a missing row and a NULL discount into 0, and LINHAS tells those two situations apart.
    const Esperado esperados[] = {{"7891", "8.5", 1}, {"7892", "10", 0}, {"7893", "10", 1}};
    for (const auto& e : esperados) {
        ASSERT_FALSE(q.Fim());
        EXPECT_EQ(q.LerTexto("CODIGO"), e.codigo);
        EXPECT_EQ(q.LerMoeda("PROMOCAO"), *Currency::Converter(e.promocao)) << e.codigo;
        EXPECT_EQ(q.LerInteiro("LINHAS"), e.linhas) << e.codigo;
        q.Proximo();
    }

    // The discount is per quantity.
    q.DefinirSQL("SELECT VALORDESCONTOVISTA FROM PROC_CALCULAPRECOPROMOCAO('7891', 3.000, 'N')");
    q.Abrir();
    // Three units at 1.5 each give 4.5, which is why the product query divides the result by the
    // quantity it passed.
    EXPECT_EQ(q.LerMoeda("VALORDESCONTOVISTA"), *Currency::Converter("4.5"));
}

TEST_F(FbEsquemaTeste, ProdutosAceitamCodigoNuloEGrupoSemLinha) {
    TFbUnidadeTrabalho unidade(*FConexao, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    // Nothing in this test creates a group 99, so the insert also shows that a product may point
    // to a group that has no row.
    q.DefinirSQL("INSERT INTO PRODUTOS (CODIGO, SUBSECAO) VALUES (:C, 99)");
    q.ParamNulo("C");
    q.Executar();
    q.Executar();  // several products may lack a code
    q.ParamTexto("C", "1");
    q.Executar();
    try {
        // Repeats the previous insert with code "1" still bound. Uniqueness applies to real codes,
        // while the two NULL codes above were accepted.
        q.Executar();
        ADD_FAILURE() << "a repeated product code was accepted";
    } catch (const EFirebirdError& e) {
        EXPECT_EQ(e.Tipo(), TFbTipoErro::Restricao) << e.Message();
    }
}
