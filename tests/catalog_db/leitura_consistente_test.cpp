// What the read of a product meets while the ERP holds an uncommitted change of it, under each
// way a server reads in read committed: Firebird 3's, Firebird 4 and later with
// ReadConsistency = 0, and with 1, Firebird 4's default. On the Firebird 4 test server
// (scripts/firebird4.sh) one database keeps the default through its databases.conf entry.
#include <gtest/gtest.h>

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

}  // namespace

// The ERP changes a product's price and has not committed; the product's waiting row was queued
// before, so the trigger queues nothing new and that row must carry the change. The batch claims
// the row and reads the product.
TEST(LeituraConsistente, ProdutoEmAlteracaoNoErp) {
    for (const auto& caso : Bancos()) {
        SCOPED_TRACE(caso.Nome);
        TCenario c(caso.Arquivo);
        const bool consistente = c.LeituraConsistente();
        if (!caso.Arquivo.empty()) {
            ASSERT_TRUE(consistente) << "databases.conf has no ReadConsistency = 1 entry for " << c.Banco.Caminho()
                                     << " (scripts/firebird4.sh writes it)";
        }
        // The start-up warning says so exactly when the server reads that way.
        EXPECT_EQ(c.Catalogo->AvisoLeituraConsistente().empty(), !consistente);

        c.Sql("INSERT INTO PRODUTOS (CODIGO,PRODUTO,ESTOQUEATUAL,PRECOVENDA) VALUES ('A','DIPIRONA',5,10)");
        ASSERT_EQ(c.Esperando("A"), "1");
        auto erp = c.Banco.NovaConexao();
        {
            TFbUnidadeTrabalho transacaoErp(*erp);
            transacaoErp.Consulta("UPDATE PRODUTOS SET PRECOVENDA=12 WHERE CODIGO='A'", false).Executar();
            const TListaFilaCatalogo lote = c.Catalogo->ReservarLote(std::string(GrupoCompleto), 0);
            ASSERT_EQ(lote.size(), 1u);

            // A plain read meets the uncommitted change only where the server does not read
            // past it; a read that locks the row meets it everywhere.
            EXPECT_EQ(ErroAoLer(*c.Conn, "SELECT PRECOVENDA FROM PRODUTOS WHERE CODIGO='A'"),
                      consistente ? std::nullopt : std::optional(TFbTipoErro::Conflito));
            EXPECT_EQ(ErroAoLer(*c.Conn, "SELECT CODIGO FROM PRODUTOS WHERE CODIGO='A' WITH LOCK"),
                      TFbTipoErro::Conflito);

            const TLeituraProduto leitura = c.Catalogo->CarregarProdutos({"A"}).front();
            if (!consistente) {
                EXPECT_EQ(leitura.Desfecho, TLeituraProduto::TDesfecho::EmAlteracao) << leitura.Erro;
                c.Catalogo->DevolverAFila(lote, "em alteracao");
            } else {
                // Read past the change: the old price goes out, and the row is done.
                ASSERT_EQ(leitura.Desfecho, TLeituraProduto::TDesfecho::Lido) << leitura.Erro;
                EXPECT_EQ(leitura.Produto.Venda.Texto(), "10");
                c.Catalogo->MarcarSucesso(lote, 200, "{}", "{}");
            }
            transacaoErp.Confirmar();
        }
        if (!consistente) {
            const TListaFilaCatalogo lote = c.Catalogo->ReservarLote(std::string(GrupoCompleto), 0);
            ASSERT_EQ(lote.size(), 1u);
            EXPECT_EQ(c.Catalogo->CarregarProdutos({"A"}).front().Produto.Venda.Texto(), "12");
        } else {
            // The change is lost: the product costs 12, 10 went out, and nothing waits to send it
            // until the product's next change.
            EXPECT_EQ(c.Esperando("A"), "0");
            EXPECT_EQ(c.Texto("SELECT CAST(PRECOVENDA AS INTEGER) AS V FROM PRODUTOS WHERE CODIGO='A'"), "12");
        }
    }
}
