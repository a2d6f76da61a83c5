// The demo's ERP data (sql/demo_dados.sql) loads on top of the catalogue and ERP scripts and is
// what the demo relies on: a few hundred products, all with 13-digit barcodes of which exactly
// two have a wrong check digit, names whose accents survive the database's character set, and a
// blocked group whose products the service never sends.
#include <gtest/gtest.h>

#include <string>

#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "catalog_db/uCatalogoBanco.h"
#include "common/BancoTeste.h"
#include "common/WorkerTeste.h"  // ComDigitoGtin

TEST(DemoDados, CarregaEDaOCatalogoQueADemonstracaoEspera) {
    TBancoTeste banco({"catalogo.sql", "erp_fixture.sql", "demo_dados.sql"});
    auto conn = banco.NovaConexao();
    conn->Conectar();

    int produtos = 0, malFormados = 0, digitoErrado = 0;
    {
        TFbUnidadeTrabalho unidade(*conn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& query = unidade.Consulta();
        query.DefinirSQL("SELECT CODIGO FROM PRODUTOS");
        query.Abrir();
        for (; !query.Fim(); query.Proximo()) {
            const std::string codigo = query.LerTexto("CODIGO");
            ++produtos;
            if (codigo.size() != 13 || codigo.find_first_not_of("0123456789") != std::string::npos)
                ++malFormados;
            else if (ComDigitoGtin(codigo.substr(0, 12)) != codigo)
                ++digitoErrado;
        }
    }
    EXPECT_GE(produtos, 250);
    EXPECT_EQ(malFormados, 0);
    EXPECT_EQ(digitoErrado, 2);

    {
        TFbUnidadeTrabalho unidade(*conn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& nome = unidade.Consulta("SELECT COUNT(*) AS N FROM PRODUTOS WHERE PRODUTO = :P");
        nome.ParamTexto("P", "Água Mineral sem Gás");
        nome.Abrir();
        EXPECT_GT(nome.LerInteiro("N"), 0);
    }

    // The window the demo waits for is a quarter of the eligible products; the blocked group's
    // products are not among them.
    TCatalogoConfig config;
    TCatalogoBanco catalogo(conn.get(), config);
    const int elegiveis = catalogo.TotalProdutosElegiveis();
    EXPECT_GE(elegiveis, 200);
    EXPECT_LT(elegiveis, produtos);
    TFbUnidadeTrabalho unidade(*conn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& bloqueados = unidade.Consulta();
    bloqueados.DefinirSQL(
        "SELECT COUNT(*) AS N FROM PRODUTOS P JOIN SUBSECAO S ON P.SUBSECAO = S.CODIGO "
        "WHERE S.NAOENVIAIFOOD = 'S'");
    bloqueados.Abrir();
    EXPECT_GT(bloqueados.LerInteiro("N"), 0);
}
