// Schema changes made by other programs while the service stays attached: an ERP upgrade
// altering the product tables or the promotion procedure, the configuration program recreating
// IFOOD_CONFIG, an installation script reworking the queue tables. While an attachment holds a
// prepared statement that names an object, no other attachment can drop or recreate it (its
// transaction waits as long as the statement lives, or fails with "object ... is in use"), so
// between its operations the service must hold none.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/Erros.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/CapturaErro.h"
#include "common/FilaTeste.h"
#include "common/WorkerTeste.h"
#include "ifood_client/VeltoIfood.h"

namespace fs = std::filesystem;

namespace {

// How the other programs change the schema: in a transaction that waits for the objects it
// alters. The server then asks the other attachments to let go of the objects they have loaded
// but no longer use, so the change goes through as soon as no statement holds them; a no-wait
// transaction is refused without that request. The timeout only keeps the test from hanging
// when a statement does hold them.
const std::string kTransacaoQueEspera = "SET TRANSACTION WAIT LOCK TIMEOUT 30^\n";

const char* const kCriarConfig =
    "RECREATE TABLE IFOOD_CONFIG (ID INTEGER NOT NULL, PLATFORM VARCHAR(30), MERCHANT_ID VARCHAR(100), "
    "CLIENT_ID VARCHAR(200), CLIENT_SECRET BLOB SUB_TYPE TEXT, ACCESS_TOKEN BLOB SUB_TYPE TEXT, "
    "REFRESH_TOKEN BLOB SUB_TYPE TEXT, TOKEN_EXPIRATION TIMESTAMP, AUTHORIZATION_CODE VARCHAR(1000), "
    "AUTHORIZATION_CODE_VERIFIER VARCHAR(1000), DATA_ULTIMA_RENOVACAO TIMESTAMP, OBSERVACAO VARCHAR(50), "
    "CONSTRAINT PK_IFOOD_CONFIG PRIMARY KEY (ID))";
const char* const kLinhaConfig =
    "INSERT INTO IFOOD_CONFIG (ID, PLATFORM, MERCHANT_ID, CLIENT_ID, CLIENT_SECRET) "
    "VALUES (1, 'DELIVERY', 'merchant', 'cliente', 'segredo')";

class AlteracaoEsquema : public TFilaTeste {
protected:
    AlteracaoEsquema() {
        // The plain client secret is protected on the first load of the session: a key of our own.
        std::string modelo = (fs::temp_directory_path() / "velto-esquema-XXXXXX").string();
        FPastaChave = ::mkdtemp(modelo.data());
        ::setenv("SRVVELTOIFOOD_CREDENTIAL_KEY", (FPastaChave / "credential.key").c_str(), 1);

        FConfig.CriarTriggerProdutos = true;
        Sql(kLinhaConfig);
        Sql("INSERT INTO SUBSECAO (CODIGO, NAOENVIAIFOOD) VALUES (1, 'N')");
        for (const char* codigo : {"A", "B", "C"})
            Sql(std::string("INSERT INTO PRODUTOS (CODIGO, SUBSECAO, PRODUTO, ESTOQUEATUAL, PRECOVENDA) VALUES ('") +
                codigo + "', 1, 'PRODUTO " + codigo + "', 5, 10.00)");
        Sql("INSERT INTO PROMOCAO_FIXTURE (CODIGO, VALORDESCONTOVISTA) VALUES ('A', 1.50)");
    }
    ~AlteracaoEsquema() override {
        ::unsetenv("SRVVELTOIFOOD_CREDENTIAL_KEY");
        std::error_code e;
        fs::remove_all(FPastaChave, e);
    }

    // The service's attachment. Read as raw text, which the connection does not keep prepared.
    int64_t AnexoDoServico() {
        TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& q = unidade.Consulta();
        q.DefinirSQL("SELECT CURRENT_CONNECTION AS V FROM RDB$DATABASE", false);
        q.Abrir();
        return q.LerInteiro("V");
    }

    // Statements allocated on the service's attachment, as the server counts them.
    int64_t ComandosDoServico(int64_t AAnexo) {
        TFbUnidadeTrabalho unidade(*FOutra, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& q = unidade.Consulta();
        q.DefinirSQL("SELECT COUNT(*) AS N FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = :A");
        q.ParamInteiro("A", AAnexo);
        q.Abrir();
        return q.LerInteiro("N");
    }

    // One start-up and one cycle of the worker, through every public operation. Returns A's
    // price as read for sending.
    Currency RodarOperacoes() {
        TCatalogoBanco& banco = Banco();
        banco.GarantirEstrutura();
        banco.RecuperarProcessamentosAbandonados();
        TDateTime bloqueadoAte = 0;
        banco.IntegracaoBloqueada(bloqueadoAte);
        banco.PrimeiraCargaJaExecutada();
        banco.EnfileirarPrimeiraCarga();
        banco.TotalProdutosElegiveis();
        banco.QuantidadeItensEnviadosJanela(35);
        banco.CarregarSessao(FIfood);

        TListaFilaCatalogo lote = banco.ReservarLote("COMPLETO", 0);
        EXPECT_GE(lote.size(), 3u);
        if (lote.size() < 3u) return Currency{};
        for (const auto& item : lote) banco.CarregarProduto(item.SKU);
        // The invalid item first, then the marks that prepare the same statements again.
        banco.MarcarItemInvalido(lote[2], "sem dados");
        banco.MarcarErro({lote[1]}, 404, "[{}]", "nao encontrado", "HTTP 404");
        banco.ConverterParaPostCompleto({lote[1]});
        banco.MarcarSucesso({lote[0]}, 200, "[{}]", "ok");

        banco.SalvarSessao(FIfood);
        banco.BloquearEnvios(1);
        banco.RegistrarExecucao(false, "falha");
        banco.RegistrarExecucao(true, "");
        return banco.CarregarProduto("A").Venda;
    }

    fs::path FPastaChave;
    TVeltoIfood FIfood;
    std::unique_ptr<TFbConexao> FOutra = FBancoTeste.NovaConexao();
};

TEST_F(AlteracaoEsquema, CadaOperacaoTerminaSemComandoPreparadoNoAnexo) {
    const int64_t anexo = AnexoDoServico();
    TCatalogoBanco& banco = Banco();
    TListaFilaCatalogo lote;
    struct Caso {
        const char* Nome;
        std::function<void()> Operacao;
    };
    const std::vector<Caso> casos = {
        {"GarantirEstrutura", [&] { banco.GarantirEstrutura(); }},
        {"RecuperarProcessamentosAbandonados", [&] { banco.RecuperarProcessamentosAbandonados(); }},
        {"IntegracaoBloqueada",
         [&] {
             TDateTime ate = 0;
             banco.IntegracaoBloqueada(ate);
         }},
        {"PrimeiraCargaJaExecutada", [&] { banco.PrimeiraCargaJaExecutada(); }},
        {"EnfileirarPrimeiraCarga", [&] { EXPECT_EQ(banco.EnfileirarPrimeiraCarga(), 3); }},
        {"TotalProdutosElegiveis", [&] { banco.TotalProdutosElegiveis(); }},
        {"QuantidadeItensEnviadosJanela", [&] { banco.QuantidadeItensEnviadosJanela(35); }},
        {"BloquearEnvios", [&] { banco.BloquearEnvios(1); }},
        {"RegistrarExecucao with a failure", [&] { banco.RegistrarExecucao(false, "falha"); }},
        {"RegistrarExecucao", [&] { banco.RegistrarExecucao(true, ""); }},
        {"CarregarSessao, protecting the plain secret", [&] { banco.CarregarSessao(FIfood); }},
        {"SalvarSessao", [&] { banco.SalvarSessao(FIfood); }},
        {"HaItensParaEnviar", [&] { EXPECT_TRUE(banco.HaItensParaEnviar("COMPLETO")); }},
        {"ReservarLote", [&] { lote = banco.ReservarLote("COMPLETO", 0); }},
        {"CarregarProduto", [&] { EXPECT_TRUE(banco.CarregarProduto("A").Valido); }},
        {"MarcarSucesso", [&] { banco.MarcarSucesso({lote.at(0)}, 200, "[{}]", "ok"); }},
        {"MarcarErro", [&] { banco.MarcarErro({lote.at(1)}, 404, "[{}]", "", "HTTP 404"); }},
        {"ConverterParaPostCompleto", [&] { banco.ConverterParaPostCompleto({lote.at(1)}); }},
        {"MarcarItemInvalido", [&] { banco.MarcarItemInvalido(lote.at(2), "sem dados"); }},
        {"DevolverAFila", [&] { banco.DevolverAFila(banco.ReservarLote("COMPLETO", 0), "sem token"); }},
        {"CarregarSessao of a missing row raises",
         [&] {
             FConfig.ConfigID = 99;
             TCatalogoBanco outroBanco(FConn.get(), FConfig);
             EXPECT_EQ(DescricaoDe([&] { outroBanco.CarregarSessao(FIfood); }),
                       "Exception: IFOOD_CONFIG ID=99 nao encontrado.");
         }},
    };
    for (const auto& caso : casos) {
        caso.Operacao();
        // The client sends a statement's release without waiting for the server's answer, so
        // the server may count it a moment longer: wait for it, but a statement kept stays.
        EXPECT_TRUE(AguardarAte([&] { return ComandosDoServico(anexo) == 0; }, std::chrono::seconds(10)))
            << caso.Nome << ": " << ComandosDoServico(anexo) << " statement(s) left";
    }
    EXPECT_EQ(AnexoDoServico(), anexo);
}

TEST_F(AlteracaoEsquema, OutroProgramaAlteraOQueOServicoUsaEntreSuasOperacoes) {
    const int64_t anexo = AnexoDoServico();
    EXPECT_EQ(RodarOperacoes().Valor, Currency::DeDecimal(850, -2).Valor);

    struct Caso {
        const char* Nome;
        std::vector<std::string> Ddl;
    };
    const Caso casos[] = {
        {"ERP upgrade: product table gains a column", {"ALTER TABLE PRODUTOS ADD REFERENCIA VARCHAR(30)"}},
        {"ERP upgrade: product name widened", {"ALTER TABLE PRODUTOS ALTER COLUMN PRODUTO TYPE VARCHAR(120)"}},
        {"ERP upgrade: group table gains a column", {"ALTER TABLE SUBSECAO ADD ORDEM INTEGER"}},
        // Same signature, new body: half a unit more of discount.
        {"ERP upgrade: promotion procedure's body replaced",
         {"ALTER PROCEDURE PROC_CALCULAPRECOPROMOCAO (CODIGO VARCHAR(80), QUANTIDADE NUMERIC(15,3), FLAG CHAR(1)) "
          "RETURNS (VALORDESCONTOVISTA NUMERIC(15,4)) AS BEGIN "
          "FOR SELECT F.VALORDESCONTOVISTA * :QUANTIDADE + 0.50 FROM PROMOCAO_FIXTURE F WHERE F.CODIGO = :CODIGO "
          "INTO :VALORDESCONTOVISTA DO SUSPEND; END"}},
        {"configuration program recreates its table", {kCriarConfig, kLinhaConfig}},
        {"configuration program adds an index and a trigger",
         {"CREATE INDEX IX_IFOOD_CONFIG_MERCHANT ON IFOOD_CONFIG (MERCHANT_ID)",
          "CREATE TRIGGER BU_IFOOD_CONFIG_OBS FOR IFOOD_CONFIG ACTIVE BEFORE UPDATE POSITION 0 AS "
          "BEGIN NEW.OBSERVACAO = 'alterado'; END"}},
        {"queue index dropped and created again",
         {"CREATE INDEX IX_TESTE_FILA_EAN ON IFOOD_CAT_FILA (EAN)", "DROP INDEX IX_TESTE_FILA_EAN",
          "CREATE INDEX IX_TESTE_FILA_EAN ON IFOOD_CAT_FILA (EAN)"}},
        {"queue before-insert trigger reinstalled",
         {"CREATE OR ALTER TRIGGER BI_IFOOD_CAT_FILA FOR IFOOD_CAT_FILA ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
          "IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR GEN_IFOOD_CAT_FILA_ID; "
          "IF (NEW.STATUS IS NULL) THEN NEW.STATUS = 'P'; IF (NEW.ENVIADO IS NULL) THEN NEW.ENVIADO = 'N'; "
          "IF (NEW.TENTATIVAS IS NULL) THEN NEW.TENTATIVAS = 0; "
          "IF (NEW.DATA_CRIACAO IS NULL) THEN NEW.DATA_CRIACAO = CURRENT_TIMESTAMP; END"}},
        {"queue gains a column, log a foreign key",
         {"ALTER TABLE IFOOD_CAT_FILA ADD LOTE INTEGER",
          "ALTER TABLE IFOOD_CAT_LOG ADD CONSTRAINT FK_IFOOD_CAT_LOG_FILA FOREIGN KEY (FILA_ID) "
          "REFERENCES IFOOD_CAT_FILA (ID)"}},
        {"control table recreated",
         {"RECREATE TABLE IFOOD_CAT_CONTROLE (ID INTEGER NOT NULL, PRIMEIRA_CARGA_EM TIMESTAMP, "
          "ULTIMA_EXECUCAO TIMESTAMP, ULTIMO_SUCESSO TIMESTAMP, ULTIMO_ERRO VARCHAR(1000), BLOQUEADO_ATE TIMESTAMP, "
          "CONSTRAINT PK_IFOOD_CAT_CONTROLE PRIMARY KEY (ID))"}},
    };
    for (const auto& caso : casos) {
        std::string script = "SET AUTODDL OFF;\nSET TERM ^;\n";
        for (const auto& ddl : caso.Ddl) script += kTransacaoQueEspera + ddl + "^\nCOMMIT^\n";
        EXPECT_EQ(DescricaoDe([&] { FBancoTeste.ExecutarIsql(script); }), "") << caso.Nome;
    }

    // The same attachment goes on, on the changed objects. The structure check puts the control
    // row back, the ERP's stock change queues full sends for the two products never sent with
    // success, the first load queues again the one given up, and the new procedure body gives
    // the price.
    FBancoTeste.ExecutarIsql("UPDATE PRODUTOS SET ESTOQUEATUAL = 4;\nCOMMIT;");
    EXPECT_EQ(RodarOperacoes().Valor, Currency::DeDecimal(800, -2).Valor);
    EXPECT_EQ(AnexoDoServico(), anexo);
    EXPECT_EQ(Texto("SELECT OBSERVACAO AS V FROM IFOOD_CONFIG WHERE ID = 1"), "alterado");
}

}  // namespace
