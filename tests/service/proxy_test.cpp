// The worker behind the Proxy setting, on the real database, through a loopback HTTPS proxy to a
// fake iFood that holds a certificate for iFood's name from the CA of CertificadosCA (a store's
// inspecting proxy): every request goes through it and the log names its host, never its password;
// a proxy that wants credentials stops the batch before iFood, and its rows wait again uncharged,
// with the proxy's message on them, in the log and in the control row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CertificadosTeste.h"
#include "common/ProxyConnectTeste.h"
#include "common/WorkerTeste.h"

namespace {

constexpr const char* SenhaProxy = "s3nha-do-proxy";

class ProxyWorker : public TWorkerTeste {
protected:
    std::vector<int64_t> Linhas(int AQuantidade) {
        std::vector<int64_t> ids;
        for (int i = 0; i < AQuantidade; ++i) {
            const std::string codigo = ComDigitoGtin("789200" + std::to_string(100000 + FProximo++));
            Produto(codigo, "Item " + codigo, "10");
            ids.push_back(Fila(codigo, "PRECO"));
        }
        return ids;
    }

    bool LogTem(const std::string& ATrecho) const {
        for (const std::string& linha : Log())
            if (linha.find(ATrecho) != std::string::npos) return true;
        return false;
    }

    int FProximo = 0;
};

}  // namespace

TEST_F(ProxyWorker, PassaPeloProxyE407DevolveAsLinhasSemTentativa) {
    // A catalogue whose volume window lets both cases' rows out.
    ProdutosElegiveis(40);
    TProxyConnectTeste proxy;
    proxy.ExigirCredenciais("loja", SenhaProxy);
    TCertificadosTeste certificados;
    TServidorHttpTeste ifood(certificados.Ifood());
    ifood.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Corpo = "{}"}; });
    const std::string alvo = "merchant-api.ifood.com.br:" + std::to_string(ifood.Porta());
    const struct {
        const char* Caso;
        std::string Senha;
        bool Chega;
    } casos[] = {
        {"senha errada: o proxy recusa", "senha-errada", false},
        {"senha certa: o lote sai pelo proxy", SenhaProxy, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Caso);
        DestruirWorker();
        Sql("DELETE FROM IFOOD_CAT_FILA");
        Sql("UPDATE IFOOD_CAT_CONTROLE SET ULTIMO_ERRO=NULL");
        ifood.LimparRequisicoes();
        LimparLog();
        const std::vector<int64_t> ids = Linhas(2);
        EscreverIniServico("ApiBaseURL=https://" + alvo + "\nCertificadosCA=" + certificados.CA() +
                           "\nHttpLocalSemTls=0\nProxy=http://loja:" + caso.Senha + "@" + proxy.HostPorta() + "\n");
        const size_t noProxyAntes = proxy.Alvos().size();

        Worker().Start();
        const std::string recusa = "EHttpProxyAutenticacao: O proxy " + proxy.HostPorta() + " exige autenticacao";
        ASSERT_TRUE(AguardarAte([&] { return LogTem(caso.Chega ? "Ciclo conclu" : "Erro no ciclo: " + recusa); }))
            << ::testing::PrintToString(Log());
        DestruirWorker();

        EXPECT_TRUE(LogTem("Requisicoes ao iFood pelo proxy " + proxy.HostPorta() + "."));
        for (const std::string& linha : Log()) EXPECT_EQ(linha.find(caso.Senha), std::string::npos) << linha;
        // The batch went to the proxy in every case, addressed to iFood's name.
        const auto noProxy = proxy.Alvos();
        ASSERT_GT(noProxy.size(), noProxyAntes);
        EXPECT_EQ(noProxy.back(), alvo);
        EXPECT_EQ(FServidor.Quantidade(), 0u);
        if (caso.Chega) {
            EXPECT_EQ(ifood.Requisicoes().size(), 1u);
            EXPECT_EQ(ifood.Ultima().Caminho, CaminhoIngestao);
            for (int64_t id : ids) EXPECT_EQ(CampoFila(id, "STATUS"), "S") << id;
            ExigirRegistroUnico(ids);
            continue;
        }
        EXPECT_EQ(ifood.Quantidade(), 0u);
        for (int64_t id : ids) {
            EXPECT_EQ(CampoFila(id, "STATUS"), "P") << id;
            EXPECT_EQ(CampoFila(id, "TENTATIVAS"), "0") << id;
            EXPECT_EQ(CampoFila(id, "HTTP_STATUS"), "") << id;
            EXPECT_EQ(CampoFila(id, "ERRO_MSG").rfind(recusa, 0), 0u) << CampoFila(id, "ERRO_MSG");
            EXPECT_EQ(LinhasHistorico(id), 0) << id;
        }
        EXPECT_EQ(Texto("SELECT ULTIMO_ERRO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1")
                      .rfind("O proxy " + proxy.HostPorta() + " exige autenticacao", 0),
                  0u);
        EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE STATUS='R'"), 0);
    }
}
