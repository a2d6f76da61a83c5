// The batch in flight, driven through its own interface against the real database and the fake
// iFood: a product that cannot be read fails alone, twins of a row go out once, and what a row
// says about the product's visibility yields to the product's state when it is read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"
#include "common/WorkerTeste.h"
#include "service/uLoteEmEnvio.h"

namespace {

class LoteEmEnvio : public TWorkerTeste {
protected:
    LoteEmEnvio() { WorkerIniciado(); }

    TResumoLote Enviar(const std::string& AGrupo, int ALimite = 100) {
        TCatalogoWorker& worker = WorkerIniciado();
        TLoteEmEnvio lote(*TCatalogoWorkerTeste::Banco(worker), *TCatalogoWorkerTeste::Sessao(worker),
                          TCatalogoWorkerTeste::Config(worker), AGrupo, {});
        TResumoLote resumo = lote.Enviar(ALimite);
        EXPECT_TRUE(lote.Pendente().Registro.Vazio());
        return resumo;
    }

    std::string Codigo(int AIndice) { return ComDigitoGtin("789500" + std::to_string(100000 + AIndice)); }

    // The item objects of the requests that reached iFood, by barcode, the last one winning.
    std::optional<TJsonValor> ItemEnviado(const std::string& ACodigo) {
        std::optional<TJsonValor> achado;
        for (const auto& r : Requisicoes()) {
            std::optional<TJsonValor> corpo = LerJson(r.Corpo);
            if (!corpo || !corpo->EhMatriz()) continue;
            for (const auto& item : corpo->Elementos())
                if (item.Membro("barcode") && item.Membro("barcode")->TextoBruto() == ACodigo) achado = item;
        }
        return achado;
    }

    static std::vector<std::string> Barcodes(const TRequisicaoGravada& ARequisicao) {
        std::vector<std::string> codigos;
        std::optional<TJsonValor> corpo = LerJson(ARequisicao.Corpo);
        if (corpo && corpo->EhMatriz())
            for (const auto& item : corpo->Elementos()) codigos.push_back(item.Membro("barcode")->TextoBruto());
        return codigos;
    }
};

}  // namespace

TEST_F(LoteEmEnvio, ProdutoQueNaoSeLeFalhaSozinhoEOsOutrosSaem) {
    // The ERP's price procedure raises for one product: only that row takes a failed attempt,
    // with the reason; the batch goes out with the other three.
    std::vector<int64_t> ids;
    for (int i = 0; i < 4; ++i) {
        Produto(Codigo(i), "Item " + std::to_string(i), "10");
        ids.push_back(Fila(Codigo(i), "NOVO"));
    }
    Sql("CREATE OR ALTER PROCEDURE PROC_CALCULAPRECOPROMOCAO (CODIGO VARCHAR(80), QUANTIDADE NUMERIC(15,3), "
        "FLAG CHAR(1)) RETURNS (VALORDESCONTOVISTA NUMERIC(15,4)) AS DECLARE X INTEGER; BEGIN "
        "IF (CODIGO = '" +
        Codigo(1) + "') THEN X = 1 / 0; VALORDESCONTOVISTA = 0; SUSPEND; END");
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Corpo = "{}"}; });

    const TResumoLote resumo = Enviar("COMPLETO");
    EXPECT_EQ(resumo.Enviados, 3);
    ASSERT_EQ(Requisicoes().size(), 1u);
    EXPECT_EQ(Barcodes(Requisicoes()[0]), (std::vector<std::string>{Codigo(0), Codigo(2), Codigo(3)}));
    for (int i : {0, 2, 3}) EXPECT_EQ(CampoFila(ids[i], "STATUS"), "S") << i;
    EXPECT_EQ(CampoFila(ids[1], "STATUS"), "P");
    EXPECT_EQ(CampoFila(ids[1], "TENTATIVAS"), "1");
    EXPECT_EQ(CampoFila(ids[1], "ERRO_MSG").rfind("Falha ao ler o produto: EFirebirdError: ", 0), 0u)
        << CampoFila(ids[1], "ERRO_MSG");
    ExigirRegistroUnico(ids);
}

TEST_F(LoteEmEnvio, LinhasGemeasDoMesmoProdutoETipoSaemUmaVez) {
    // A row handed back while the trigger queued a fresh one for the same change: the item goes
    // out once, and both rows are ended by its answer, each with its history row.
    Produto(Codigo(1), "Um", "10");
    Produto(Codigo(2), "Dois", "11");
    const int64_t a = Fila(Codigo(1), "PRECO");
    const int64_t gemea = Fila(Codigo(1), "PRECO");
    const int64_t b = Fila(Codigo(2), "PRECO");
    const int64_t outroTipo = Fila(Codigo(1), "ESTOQUE");
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Corpo = "{}"}; });

    EXPECT_EQ(Enviar("PATCH").Enviados, 3);
    ASSERT_EQ(Requisicoes().size(), 1u);
    // Claim order: stock changes first, then prices.
    EXPECT_EQ(Barcodes(Requisicoes()[0]), (std::vector<std::string>{Codigo(1), Codigo(1), Codigo(2)}));
    for (int64_t id : {a, gemea, b, outroTipo}) EXPECT_EQ(CampoFila(id, "STATUS"), "S") << id;
    ExigirRegistroUnico({a, gemea, b, outroTipo});
    // The history tells the twin's success from a send of its own.
    EXPECT_EQ(CampoFila(gemea, "ERRO_MSG"), TCatalogoBanco::NotaGemea(a));
    EXPECT_EQ(Texto("SELECT ERRO_MSG AS V FROM IFOOD_CAT_LOG WHERE FILA_ID=" + std::to_string(gemea)),
              TCatalogoBanco::NotaGemea(a));
    EXPECT_EQ(CampoFila(a, "ERRO_MSG"), "");

    // A failure ends the twin the same way.
    Sql("DELETE FROM IFOOD_CAT_FILA");
    const int64_t c = Fila(Codigo(2), "DETALHES");
    const int64_t gemeaC = Fila(Codigo(2), "DETALHES");
    FServidor.LimparRequisicoes();
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Status = 500}; });
    EXPECT_EQ(Enviar("PATCH").Enviados, 0);
    ASSERT_EQ(Requisicoes().size(), 1u);
    EXPECT_EQ(Barcodes(Requisicoes()[0]), std::vector<std::string>{Codigo(2)});
    for (int64_t id : {c, gemeaC}) {
        EXPECT_EQ(CampoFila(id, "STATUS"), "P") << id;
        EXPECT_EQ(CampoFila(id, "TENTATIVAS"), "0") << id;
        EXPECT_EQ(CampoFila(id, "HTTP_STATUS"), "500") << id;
    }
    ExigirSemHistorico({c, gemeaC});
}

TEST_F(LoteEmEnvio, VisibilidadeSegueOEstadoDoProdutoQuandoELido) {
    // A row's first send fails; before its retry the store changes the product's visibility
    // again (and that change went out already, or is queued). The retry publishes the product as
    // it is now, never as the row's type assumed when it was queued.
    Sql("INSERT INTO SUBSECAO (CODIGO, NAOENVIAIFOOD) VALUES (1, 'N')");
    Sql("INSERT INTO SUBSECAO (CODIGO, NAOENVIAIFOOD) VALUES (2, 'N')");
    struct Caso {
        const char* nome;
        const char* grupo;
        const char* tipo;
        const char* antes;   // the product when the row is queued and first sent
        const char* depois;  // statements the ERP commits before the retry (one transaction each)
        const char* depois2;
        bool visivel;  // "active" of the retried item
    };
    const Caso casos[] = {
        {"hide, then shown again", "PATCH", "INATIVO", "IFOOD_NAOENVIARITEM='S'",
         "UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM='N' WHERE CODIGO=:C", nullptr, true},
        {"show, then hidden again", "COMPLETO", "REATIVAR", "IFOOD_NAOENVIARITEM='N'",
         "UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM='S' WHERE CODIGO=:C", nullptr, false},
        // Neither trigger sees the other's transaction, so no hiding is queued: the reactivation
        // must hide it.
        {"moved into a group as its flag flips", "COMPLETO", "REATIVAR", "IFOOD_NAOENVIARITEM='N'",
         "UPDATE SUBSECAO SET NAOENVIAIFOOD='S' WHERE CODIGO=2", "UPDATE PRODUTOS SET SUBSECAO=2 WHERE CODIGO=:C",
         false},
        {"hide that still holds", "PATCH", "INATIVO", "IFOOD_NAOENVIARITEM='S'", nullptr, nullptr, false},
    };
    int n = 10;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Sql("DELETE FROM IFOOD_CAT_LOG");
        Sql("DELETE FROM IFOOD_CAT_FILA");
        Sql("UPDATE SUBSECAO SET NAOENVIAIFOOD='N'");
        const std::string codigo = Codigo(++n);
        Produto(codigo, "Produto " + codigo, "10", "5", ", SUBSECAO", ", 1");
        Sql("UPDATE PRODUTOS SET " + std::string(c.antes) + " WHERE CODIGO='" + codigo + "'");
        const int64_t id = Fila(codigo, c.tipo);

        FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Status = 503}; });
        EXPECT_EQ(Enviar(c.grupo).Enviados, 0);
        EXPECT_EQ(CampoFila(id, "HTTP_STATUS"), "503");
        for (const char* sql : {c.depois, c.depois2}) {
            if (!sql) continue;
            std::string texto = sql;
            const size_t lugar = texto.find(":C");
            if (lugar != std::string::npos) texto.replace(lugar, 2, "'" + codigo + "'");
            Sql(texto);
        }

        Sql("UPDATE IFOOD_CAT_FILA SET PROXIMA_TENTATIVA=NULL WHERE ID=" + std::to_string(id));
        FServidor.LimparRequisicoes();
        FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Corpo = "{}"}; });
        EXPECT_EQ(Enviar(c.grupo).Enviados, 1);
        const std::optional<TJsonValor> item = ItemEnviado(codigo);
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->Membro("active"));
        EXPECT_EQ(EscreverJson(*item->Membro("active")), c.visivel ? "true" : "false") << EscreverJson(*item);
        // Ended as sent: the window counts it, and nothing is given up.
        EXPECT_EQ(CampoFila(id, "STATUS"), "S");
        EXPECT_EQ(LinhasHistorico(id), 1);
    }
}
