// What the read of a product meets while the ERP holds an uncommitted change of it, under each
// way a server reads in read committed: Firebird 3's, Firebird 4 and later with
// ReadConsistency = 0, and with 1, Firebird 4's default. On the Firebird 4 test server
// (scripts/firebird4.sh) one database keeps the default through its databases.conf entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Texto.h"
#include "catalog_db/FilaCatalogo.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "catalog_db/uCatalogoBanco.h"
#include "common/BancoTeste.h"
#include "common/CatalogoBancoTeste.h"

namespace {

// The name scripts/firebird4.sh gives ReadConsistency = 1 in databases.conf.
const char* const kBancoLeituraConsistente = "velto_leitura_consistente.fdb";

// A catalogue database with the product trigger installed, and the service's access to it.
struct TCenario {
    explicit TCenario(const std::string& ANome)
        : Banco({"catalogo.sql", "erp_fixture.sql"}, ANome), Conn(Banco.NovaConexao()) {
        Catalogo = std::make_unique<TCatalogoBanco>(Conn.get(), Config);
        Sql("INSERT INTO IFOOD_CAT_CONTROLE (ID) VALUES (1)");
        TCatalogoBancoTeste::InstalarTriggerProdutos(*Catalogo);
    }
    void Sql(const std::string& ATexto) {
        TFbUnidadeTrabalho unidade(*Conn, TFbUnidadeTrabalho::TModo::CadaComando);
        unidade.Consulta(ATexto, false).Executar();
    }
    std::string Texto(const std::string& ASelect) {
        TFbUnidadeTrabalho unidade(*Conn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& q = unidade.Consulta(ASelect, false);
        q.Abrir();
        return q.Fim() ? std::string() : Trim(q.LerTexto("V"));
    }
    int VersaoServidor() {
        return std::atoi(Texto("SELECT RDB$GET_CONTEXT('SYSTEM','ENGINE_VERSION') AS V FROM RDB$DATABASE").c_str());
    }
    // Whether this database's read-committed transactions read with statement-level
    // consistency: Firebird 4 and later, unless ReadConsistency = 0.
    bool LeituraConsistente() {
        if (VersaoServidor() < 4) return false;
        const std::string valor =
            Maiusculas(Texto("SELECT RDB$CONFIG_VALUE AS V FROM RDB$CONFIG WHERE RDB$CONFIG_NAME='ReadConsistency'"));
        return valor == "TRUE" || valor == "1";
    }
    std::string Esperando(const std::string& ASku) {
        return Texto("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE STATUS='P' AND SKU='" + ASku + "'");
    }

    TBancoTeste Banco;
    std::unique_ptr<TFbConexao> Conn;
    TCatalogoConfig Config;
    std::unique_ptr<TCatalogoBanco> Catalogo;
};

std::optional<TFbTipoErro> ErroAoLer(TFbConexao& AConn, const std::string& ASelect) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TLeitura::SemAlteracaoPendente);
    try {
        unidade.Consulta(ASelect, false).Abrir();
    } catch (const EFirebirdError& e) {
        return e.Tipo();
    }
    return std::nullopt;
}

struct TBancoDoCaso {
    std::string Nome;
    std::string Arquivo;  // "" for a database under the server's own setting
};

// The databases this server offers: its own setting, and on Firebird 4 and later the one that
// keeps the default.
std::vector<TBancoDoCaso> Bancos() {
    std::vector<TBancoDoCaso> bancos = {{"configuracao do servidor", ""}};
    TBancoTeste sonda{{}};
    TFbConexao conn(sonda.Parametros());
    TFbUnidadeTrabalho unidade(conn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta("SELECT RDB$GET_CONTEXT('SYSTEM','ENGINE_VERSION') AS V FROM RDB$DATABASE");
    q.Abrir();
    if (std::atoi(Trim(q.LerTexto("V")).c_str()) >= 4)
        bancos.push_back({"ReadConsistency = 1 (databases.conf)", kBancoLeituraConsistente});
    return bancos;
}

// A user who may read the ERP's tables but not change them cannot lock their rows: the products
// are still read (as the server reads; the start-up warning says what that risks), never failed.
void LerSemDireitoDeAlterar(const TBancoDoCaso& ACaso) {
    SCOPED_TRACE(ACaso.Nome + ", usuario sem direito de alterar");
    TCenario c(ACaso.Arquivo);
    const std::string usuario = "VELTO_LEITOR_" + std::to_string(::getpid());
    c.Sql("CREATE OR ALTER USER " + usuario + " PASSWORD 'leitor'");
    struct TRemoverUsuario {
        TCenario& C;
        std::string Nome;
        ~TRemoverUsuario() {
            try {
                C.Sql("DROP USER " + Nome);
            } catch (...) {
            }
        }
    } remover{c, usuario};
    for (const char* direito :
         {"SELECT ON PRODUTOS", "SELECT ON SUBSECAO", "EXECUTE ON PROCEDURE PROC_CALCULAPRECOPROMOCAO"})
        c.Sql(std::string("GRANT ") + direito + " TO " + usuario);
    c.Sql("GRANT SELECT ON PROMOCAO_FIXTURE TO PROCEDURE PROC_CALCULAPRECOPROMOCAO");
    c.Sql("INSERT INTO PRODUTOS (CODIGO,PRODUTO,ESTOQUEATUAL,PRECOVENDA) VALUES ('A','DIPIRONA',5,10)");

    TFbParametrosConexao parametros = c.Banco.Parametros();
    parametros.UserName = usuario;
    parametros.Password = "leitor";
    TFbConexao conexao(parametros);
    TCatalogoBanco leitor(&conexao, c.Config);
    // The premise: this user's lock fails, and not as a conflict.
    const std::optional<TFbTipoErro> travar =
        ErroAoLer(conexao, "SELECT CODIGO FROM PRODUTOS WHERE CODIGO='A' WITH LOCK");
    ASSERT_TRUE(travar.has_value());
    EXPECT_NE(*travar, TFbTipoErro::Conflito);
    EXPECT_NE(*travar, TFbTipoErro::Conexao);
    for (int vez = 0; vez < 2; ++vez) {  // the second read after a unit that could not lock
        const TLeituraProduto leitura = leitor.CarregarProdutos({"A"}).front();
        ASSERT_EQ(leitura.Desfecho, TLeituraProduto::TDesfecho::Lido) << leitura.Erro;
        EXPECT_EQ(leitura.Produto.Venda.Texto(), "10");
    }
}

}  // namespace

// The ERP changes a product (or its group) and has not committed; the product's waiting row was
// queued before, so the trigger queues nothing new and that row must carry the change. The batch
// claims the row and reads the product: in every read mode the read meets the change and the row
// goes back to wait, and after the commit the new values go out. Where the server reads past
// uncommitted changes, only the lock the read takes first meets it; a change of another product
// holds nothing up.
TEST(LeituraConsistente, ProdutoEmAlteracaoNoErpNaoSaiComOsValoresAntigos) {
    struct TMudanca {
        const char* Nome;
        const char* Sql;
        bool DoProduto;  // the change is to product A or its group
        std::string (*Lido)(const TProdutoCatalogo&);
        const char* Depois;
    };
    const TMudanca mudancas[] = {
        {"preco do produto", "UPDATE PRODUTOS SET PRECOVENDA=12 WHERE CODIGO='A'", true,
         [](const TProdutoCatalogo& P) { return P.Venda.Texto(); }, "12"},
        {"flag do grupo", "UPDATE SUBSECAO SET NAOENVIAIFOOD='S' WHERE CODIGO=1", true,
         [](const TProdutoCatalogo& P) { return std::string(P.Ativo ? "ativo" : "oculto"); }, "oculto"},
        {"outro produto", "UPDATE PRODUTOS SET PRECOVENDA=3 WHERE CODIGO='B'", false,
         [](const TProdutoCatalogo& P) { return P.Venda.Texto(); }, "10"},
    };
    for (const auto& caso : Bancos()) {
        for (const auto& mudanca : mudancas) {
            SCOPED_TRACE(caso.Nome + ", " + mudanca.Nome);
            TCenario c(caso.Arquivo);
            const bool consistente = c.LeituraConsistente();
            if (!caso.Arquivo.empty()) {
                ASSERT_TRUE(consistente) << "databases.conf has no ReadConsistency = 1 entry for " << c.Banco.Caminho()
                                         << " (scripts/firebird4.sh writes it)";
            }
            // The start-up warning says so exactly when the server reads that way.
            EXPECT_EQ(c.Catalogo->AvisoLeituraConsistente().empty(), !consistente);

            c.Sql("INSERT INTO SUBSECAO (CODIGO,NAOENVIAIFOOD) VALUES (1,'N')");
            c.Sql(
                "INSERT INTO PRODUTOS (CODIGO,PRODUTO,SUBSECAO,ESTOQUEATUAL,PRECOVENDA) "
                "VALUES ('A','DIPIRONA',1,5,10)");
            c.Sql(
                "INSERT INTO PRODUTOS (CODIGO,PRODUTO,SUBSECAO,ESTOQUEATUAL,PRECOVENDA) "
                "VALUES ('B','DIPIRONA',1,5,10)");
            c.Sql("UPDATE IFOOD_CAT_FILA SET STATUS='S', HTTP_STATUS=200 WHERE SKU='B'");
            ASSERT_EQ(c.Esperando("A"), "1");
            auto erp = c.Banco.NovaConexao();
            {
                TFbUnidadeTrabalho transacaoErp(*erp);
                transacaoErp.Consulta(mudanca.Sql, false).Executar();
                const TListaFilaCatalogo lote = c.Catalogo->ReservarLote(std::string(GrupoCompleto), 0);
                ASSERT_EQ(lote.size(), 1u);
                ASSERT_EQ(lote[0].SKU, "A");

                if (mudanca.DoProduto) {
                    // Why the lock: a plain read goes past the change where the server reads
                    // with statement-level consistency, whatever the transaction asked for.
                    EXPECT_EQ(ErroAoLer(*c.Conn,
                                        "SELECT PRECOVENDA FROM PRODUTOS P JOIN SUBSECAO S ON "
                                        "S.CODIGO=P.SUBSECAO WHERE P.CODIGO='A'"),
                              consistente ? std::nullopt : std::optional(TFbTipoErro::Conflito));
                }
                const TLeituraProduto leitura = c.Catalogo->CarregarProdutos({"A"}).front();
                if (mudanca.DoProduto) {
                    EXPECT_EQ(leitura.Desfecho, TLeituraProduto::TDesfecho::EmAlteracao) << leitura.Erro;
                    c.Catalogo->DevolverAFila(lote, "em alteracao");
                } else {
                    ASSERT_EQ(leitura.Desfecho, TLeituraProduto::TDesfecho::Lido) << leitura.Erro;
                    EXPECT_EQ(mudanca.Lido(leitura.Produto), mudanca.Depois);
                    c.Catalogo->MarcarSucesso(lote, 200, "{}", "{}");
                }
                // The read's locks were let go with its unit: the ERP's next change goes through.
                transacaoErp.Consulta("UPDATE PRODUTOS SET ESTOQUEATUAL=6 WHERE CODIGO='A'", false).Executar();
                transacaoErp.Confirmar();
            }
            if (mudanca.DoProduto) {
                const TListaFilaCatalogo lote = c.Catalogo->ReservarLote(std::string(GrupoCompleto), 0);
                ASSERT_EQ(lote.size(), 1u);
                const TLeituraProduto leitura = c.Catalogo->CarregarProdutos({"A"}).front();
                ASSERT_EQ(leitura.Desfecho, TLeituraProduto::TDesfecho::Lido) << leitura.Erro;
                EXPECT_EQ(mudanca.Lido(leitura.Produto), mudanca.Depois);
            }
        }
        // Here, not a test of its own: ctest runs tests side by side, and the database the
        // server's configuration names is one.
        LerSemDireitoDeAlterar(caso);
    }
}
