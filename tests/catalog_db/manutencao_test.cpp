// Housekeeping against a real Firebird database: which queue and history rows lose their bodies
// or go, by age and by state, for each setting; each product's last successful whole send staying,
// so the change trigger still chooses a partial update; commits of bounded size that a stop ends;
// and the figures -STATUS shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/FilaTeste.h"

namespace {

// What a pass leaves of a row.
enum class TFim {
    Intacta,  // row and bodies as they were
    Limpa,    // row kept, request and answer bodies cleared
    Apagada   // row deleted
};

struct TLinhaCaso {
    const char* Nome;
    const char* Tabela;  // "FILA" or "LOG"
    // Queue: SKU, TIPO, STATUS, HTTP_STATUS, then days ago of DATA_ENVIO, DATA_PROCESSAMENTO and
    // DATA_CRIACAO (-1: NULL). History: only DATA_REGISTRO's (the first of the three).
    const char* Sku;
    const char* Tipo;
    char Status;
    int Http;
    int DiasEnvio, DiasProcessamento, DiasCriacao;
};

// Ages in days; the settings of the cases below put their limits between them.
const TLinhaCaso kLinhas[] = {
    {"enviado ontem", "FILA", "E1", "PRECO", 'S', 200, 1, 1, 1},
    {"enviado ha 10 dias", "FILA", "E2", "PRECO", 'S', 200, 10, 10, 10},
    {"enviado ha 100 dias", "FILA", "E3", "ESTOQUE", 'S', 200, 100, 100, 101},
    {"desistido ha 10 dias", "FILA", "D1", "NOVO", 'X', 400, -1, 10, 11},
    {"desistido ha 100 dias", "FILA", "D2", "NOVO", 'X', 500, -1, 100, 101},
    {"desistido sem reserva ha 100 dias", "FILA", "D3", "NOVO", 'X', 0, -1, -1, 100},
    {"aguardando desde 100 dias, tentado", "FILA", "P1", "PRECO", 'P', 500, -1, 100, 100},
    {"reservado ha 100 dias", "FILA", "R1", "PRECO", 'R', 0, -1, 100, 100},
    // Product K1's sends in the order they were queued: the newest successful whole send is the
    // second; product K2 was sent whole again yesterday.
    {"envio completo anterior do mesmo produto", "FILA", "K1", "NOVO", 'S', 201, 200, 200, 200},
    {"ultimo envio completo do produto, ha 100 dias", "FILA", "K1", "CATALOGO", 'S', 200, 100, 100, 100},
    {"envio completo recusado depois, ha 99 dias", "FILA", "K1", "REATIVAR", 'X', 400, -1, 99, 99},
    {"envio completo antigo de produto enviado de novo ontem", "FILA", "K2", "CATALOGO", 'S', 200, 100, 100, 100},
    {"envio completo de ontem", "FILA", "K2", "REATIVAR", 'S', 200, 1, 1, 1},
    {"historico de ontem", "LOG", "E1", "PRECO", 'S', 200, 1, -1, -1},
    {"historico de 10 dias", "LOG", "E2", "PRECO", 'S', 200, 10, -1, -1},
    {"historico de 100 dias", "LOG", "K1", "CATALOGO", 'S', 200, 100, -1, -1},
};

std::string DiasAtras(int ADias) {
    return ADias < 0 ? "NULL" : "DATEADD(-" + std::to_string(ADias) + " DAY TO CURRENT_TIMESTAMP)";
}

class Manutencao : public TFilaTeste {
protected:
    // Inserts the row with both bodies; returns its ID.
    int64_t Inserir(const TLinhaCaso& ALinha) {
        const std::string comuns = "'" + std::string(ALinha.Sku) + "', '" + ALinha.Tipo + "', '" +
                                   std::string(1, ALinha.Status) + "', " + std::to_string(ALinha.Http) + ", ";
        const std::string corpos = ", '[{\"barcode\":1}]', '{}') RETURNING ID";
        TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& q = unidade.Consulta();
        if (std::string(ALinha.Tabela) == "FILA")
            q.DefinirSQL(
                "INSERT INTO IFOOD_CAT_FILA (SKU, TIPO, STATUS, HTTP_STATUS, DATA_ENVIO, DATA_PROCESSAMENTO, "
                "DATA_CRIACAO, JSON_ENVIADO, RETORNO) VALUES (" +
                comuns + DiasAtras(ALinha.DiasEnvio) + ", " + DiasAtras(ALinha.DiasProcessamento) + ", " +
                DiasAtras(ALinha.DiasCriacao) + corpos);
        else
            q.DefinirSQL(
                "INSERT INTO IFOOD_CAT_LOG (SKU, TIPO, SUCESSO, HTTP_STATUS, DATA_REGISTRO, JSON_ENVIADO, "
                "RETORNO) VALUES (" +
                comuns + DiasAtras(ALinha.DiasEnvio) + corpos);
        q.Executar();
        return q.LerInteiro("ID");
    }

    // How the row stands now.
    TFim Fim(const TLinhaCaso& ALinha, int64_t AID) {
        const std::string tabela = std::string("IFOOD_CAT_") + ALinha.Tabela;
        TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& q = unidade.Consulta();
        q.DefinirSQL("SELECT STATUS_OU_SUCESSO, J, R FROM (SELECT " +
                     std::string(std::string(ALinha.Tabela) == "FILA" ? "STATUS" : "SUCESSO") +
                     " AS STATUS_OU_SUCESSO, JSON_ENVIADO AS J, RETORNO AS R FROM " + tabela +
                     " WHERE ID=" + std::to_string(AID) + ")");
        q.Abrir();
        if (q.Fim()) return TFim::Apagada;
        // Housekeeping never changes a row's state.
        EXPECT_EQ(q.LerTexto("STATUS_OU_SUCESSO"), std::string(1, ALinha.Status)) << ALinha.Nome;
        const bool semJson = q.CampoNulo("J"), semRetorno = q.CampoNulo("R");
        EXPECT_EQ(semJson, semRetorno) << ALinha.Nome << ": bodies cleared one without the other";
        return semJson ? TFim::Limpa : TFim::Intacta;
    }
};

const char* NomeFim(TFim AFim) { return AFim == TFim::Intacta ? "intacta" : AFim == TFim::Limpa ? "limpa" : "apagada"; }

}  // namespace

TEST_F(Manutencao, CorposEExclusaoPorIdadeEEstadoParaCadaAjuste) {
    struct TCaso {
        int DiasCorpos, DiasHistorico;
        // One letter per row of kLinhas, in order: I intact, L bodies cleared, A deleted.
        const char* Esperado;
    };
    const TCaso casos[] = {
        // The defaults. Waiting and reserved rows stay whatever their age; of product K1 the
        // newest successful whole send stays (its body goes), the older one and the given-up one
        // go; of K2 yesterday's send is the newest, so the old one goes.
        {7, 90,
         "ILAL"
         "AAIIA"
         "LAAI"
         "ILA"},
        {0, 90,
         "IIAI"
         "AAIIA"
         "IAAI"
         "IIA"},  // bodies kept: only deletions
        {7, 0,
         "ILLL"
         "LLIIL"
         "LLLI"
         "ILL"},  // history kept: only bodies
        {0, 0,
         "IIII"
         "IIIII"
         "IIII"
         "III"},  // everything kept
        {30, 5,
         "IAAA"
         "AAIIA"
         "LAAI"
         "IAA"},  // shorter history than bodies
        {150, 120,
         "IIII"
         "IIIIA"
         "IIII"
         "III"},  // only the 200-day-old send is old enough
    };
    for (const TCaso& caso : casos) {
        const std::string rotulo = "DiasManterCorpos=" + std::to_string(caso.DiasCorpos) +
                                   " DiasManterHistorico=" + std::to_string(caso.DiasHistorico);
        SCOPED_TRACE(rotulo);
        Sql("DELETE FROM IFOOD_CAT_FILA");
        Sql("DELETE FROM IFOOD_CAT_LOG");
        std::vector<int64_t> ids;
        for (const auto& linha : kLinhas) ids.push_back(Inserir(linha));

        const TResultadoManutencao r = Banco().ExecutarManutencao(caso.DiasCorpos, caso.DiasHistorico);
        EXPECT_TRUE(r.Concluida);
        EXPECT_FALSE(r.HistoricoSemData);
        ASSERT_EQ(std::string(caso.Esperado).size(), std::size(kLinhas));
        TResultadoManutencao esperado;
        for (size_t i = 0; i < std::size(kLinhas); ++i) {
            const char letra = caso.Esperado[i];
            const TFim fim = letra == 'A' ? TFim::Apagada : letra == 'L' ? TFim::Limpa : TFim::Intacta;
            EXPECT_EQ(NomeFim(Fim(kLinhas[i], ids[i])), std::string(NomeFim(fim))) << kLinhas[i].Nome;
            const bool fila = std::string(kLinhas[i].Tabela) == "FILA";
            if (fim == TFim::Apagada) ++(fila ? esperado.LinhasFila : esperado.LinhasHistorico);
            if (fim == TFim::Limpa) ++(fila ? esperado.CorposFila : esperado.CorposHistorico);
        }
        EXPECT_EQ(r.LinhasFila, esperado.LinhasFila);
        EXPECT_EQ(r.LinhasHistorico, esperado.LinhasHistorico);
        EXPECT_EQ(r.CorposFila, esperado.CorposFila);
        EXPECT_EQ(r.CorposHistorico, esperado.CorposHistorico);

        // A second pass finds nothing more to do.
        const TResultadoManutencao de_novo = Banco().ExecutarManutencao(caso.DiasCorpos, caso.DiasHistorico);
        EXPECT_EQ(de_novo.LinhasFila + de_novo.LinhasHistorico + de_novo.CorposFila + de_novo.CorposHistorico, 0);
    }
}

// The change trigger sends a product's price change as a partial update only when the queue holds a
// successful whole send of it. Housekeeping deletes the old rows of a product sent long ago, and
// must leave it that one row: without it the next change would go out as a new item.
TEST_F(Manutencao, ProdutoComHistoricoApagadoContinuaRecebendoAtualizacaoParcial) {
    FConfig.CriarTriggerProdutos = true;
    RecriarBanco();
    Banco().GarantirEstrutura();
    Sql("INSERT INTO PRODUTOS (CODIGO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA) VALUES "
        "('7891000000001', 'DIPIRONA', '500MG', 5, 10)");
    Sql("DELETE FROM IFOOD_CAT_FILA");
    // Its first load, a later reactivation, and price changes: all long past.
    for (const auto& [tipo, dias] : std::vector<std::pair<std::string, int>>{
             {"CATALOGO", 300}, {"PRECO", 250}, {"REATIVAR", 200}, {"PRECO", 150}, {"ESTOQUE", 120}})
        InserirFila("7891000000001", tipo, ", STATUS, HTTP_STATUS, DATA_ENVIO, JSON_ENVIADO",
                    ", 'S', 200, " + DiasAtras(dias) + ", '[{}]'");

    const TResultadoManutencao r = Banco().ExecutarManutencao(7, 90);
    EXPECT_EQ(r.LinhasFila, 4);
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA"), 1);
    EXPECT_EQ(Texto("SELECT TIPO AS V FROM IFOOD_CAT_FILA"), "REATIVAR");

    const int64_t antes = Inteiro("SELECT MAX(ID) AS V FROM IFOOD_CAT_FILA");
    Sql("UPDATE PRODUTOS SET PRECOVENDA = 11 WHERE CODIGO = '7891000000001'");
    EXPECT_EQ(Texto("SELECT LIST(TIPO) AS V FROM IFOOD_CAT_FILA WHERE ID > " + std::to_string(antes)), "PRECO");
}

// Each commit takes at most LinhasPorCommitManutencao rows: a stop asked between two commits keeps
// what the first did and leaves the rest for the next pass.
TEST_F(Manutencao, PartesDeTamanhoLimitadoQueAParadaInterrompe) {
    const int total = 2 * TCatalogoBanco::LinhasPorCommitManutencao + 1;
    Sql("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(total) +
        ") DO BEGIN "
        "INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, STATUS, HTTP_STATUS, DATA_ENVIO, JSON_ENVIADO) "
        "VALUES ('S' || :I, 'S' || :I, 'PRECO', 'TESTE', 'S', 200, DATEADD(-100 DAY TO CURRENT_TIMESTAMP), 'x'); "
        "I = I + 1; END END");
    int perguntas = 0;
    const TResultadoManutencao parcial = Banco().ExecutarManutencao(7, 90, [&] { return ++perguntas > 1; });
    EXPECT_FALSE(parcial.Concluida);
    EXPECT_EQ(parcial.LinhasFila, TCatalogoBanco::LinhasPorCommitManutencao);
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA"), total - TCatalogoBanco::LinhasPorCommitManutencao);

    const TResultadoManutencao resto = Banco().ExecutarManutencao(7, 90);
    EXPECT_TRUE(resto.Concluida);
    EXPECT_EQ(resto.LinhasFila, total - TCatalogoBanco::LinhasPorCommitManutencao);
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA"), 0);
}

// A history table made without DATA_REGISTRO has no age to go by: left whole, and said so.
TEST_F(Manutencao, HistoricoSemDataFicaInteiro) {
    InserirFila("E1", "PRECO", ", STATUS, HTTP_STATUS, DATA_ENVIO", ", 'S', 200, " + DiasAtras(100));
    Sql("INSERT INTO IFOOD_CAT_LOG (FILA_ID, SKU, SUCESSO, JSON_ENVIADO) VALUES (1, 'E1', 'S', 'x')");
    Sql("CREATE OR ALTER TRIGGER BI_IFOOD_CAT_LOG FOR IFOOD_CAT_LOG ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
        "IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR GEN_IFOOD_CAT_LOG_ID; END");
    Sql("ALTER TABLE IFOOD_CAT_LOG DROP DATA_REGISTRO");
    FConn->Desconectar();  // the new table format, seen by a new attachment
    const TResultadoManutencao r = Banco().ExecutarManutencao(7, 90);
    EXPECT_TRUE(r.HistoricoSemData);
    EXPECT_EQ(r.LinhasFila, 1);
    EXPECT_EQ(r.LinhasHistorico + r.CorposHistorico, 0);
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_LOG WHERE JSON_ENVIADO IS NOT NULL"), 1);
}

TEST_F(Manutencao, OcupacaoContaLinhasEBytesDosCorpos) {
    TOcupacaoCatalogo vazio = Banco().LerOcupacao();
    EXPECT_EQ(vazio.Fila.Linhas + vazio.Fila.BytesCorpos + vazio.Historico.Linhas + vazio.Historico.BytesCorpos, 0);

    InserirFila("A", "PRECO", ", JSON_ENVIADO, RETORNO", ", '[{\"a\":1}]', '{}'");  // 9 + 2 bytes
    InserirFila("B", "PRECO");                                                      // no bodies
    Sql("INSERT INTO IFOOD_CAT_LOG (FILA_ID, SKU, SUCESSO, JSON_ENVIADO, RETORNO) VALUES (1, 'A', 'S', "
        "'acao', NULL)");  // 4 bytes: one per character in the database's ISO8859_1
    Sql("INSERT INTO IFOOD_CAT_LOG (FILA_ID, SKU, SUCESSO) VALUES (2, 'B', 'N')");
    Sql("INSERT INTO IFOOD_CAT_LOG (FILA_ID, SKU, SUCESSO) VALUES (2, 'B', 'N')");
    const TOcupacaoCatalogo o = Banco().LerOcupacao();
    EXPECT_EQ(o.Fila.Linhas, 2);
    EXPECT_EQ(o.Fila.BytesCorpos, 11);
    EXPECT_EQ(o.Historico.Linhas, 3);
    EXPECT_EQ(o.Historico.BytesCorpos, 4);
}
