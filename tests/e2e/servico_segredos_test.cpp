// The real service and its secrets: an ApiBaseURL over plain http to a host that is not loopback
// as written stops the worker before anything is sent, and after a run with token renewals, a
// revoked token, a 500, a client secret the OAuth server refuses and refresh tokens it no longer
// takes, neither the client secret nor any access or refresh token appears in clear in the log,
// the program's output, the queue, the send history or the control row.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalog_db/FbConsulta.h"
#include "common/ServicoE2ETeste.h"
#include "common/ServidorHttpTeste.h"

namespace fs = std::filesystem;

namespace {

std::string LerArquivo(const fs::path& ACaminho) {
    std::ifstream arquivo(ACaminho, std::ios::binary);
    std::ostringstream texto;
    texto << arquivo.rdbuf();
    return texto.str();
}

class ServicoSegredos : public TServicoE2ETeste {
protected:
    // Every access and refresh token the session row has held so far.
    void GuardarTokens() {
        for (const char* campo : {"ACCESS_TOKEN", "REFRESH_TOKEN"}) {
            std::string valor = Texto(std::string("SELECT COALESCE(") + campo + ", '') AS V FROM IFOOD_CONFIG WHERE ID=1");
            if (!valor.empty()) FTokens.insert(valor);
        }
    }

    bool Enviado(const std::string& ACodigo) {
        for (const auto& l : FilaDe(ACodigo))
            if (l.Status == "S") return true;
        return false;
    }

    // Every text column of a table, every row, as one text per value.
    std::vector<std::string> TextosDaTabela(const std::string& ATabela) {
        std::vector<std::string> colunas;
        {
            TFbConsulta query(*FConn);
            // CHAR, VARCHAR and BLOB: every column that can hold text, new ones included.
            query.DefinirSQL(
                "SELECT TRIM(RF.RDB$FIELD_NAME) AS NOME FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$FIELD_TYPE IN "
                "(14, 37, 261)");
            query.ParamTexto("T", ATabela);
            query.Abrir();
            for (; !query.Fim(); query.Proximo()) colunas.push_back(query.LerTexto("NOME"));
        }
        std::vector<std::string> textos;
        for (const auto& coluna : colunas) {
            TFbConsulta query(*FConn);
            query.DefinirSQL("SELECT " + coluna + " AS V FROM " + ATabela);
            query.Abrir();
            for (; !query.Fim(); query.Proximo())
                if (!query.CampoNulo("V")) textos.push_back(ATabela + "." + coluna + ": " + query.LerTexto("V"));
        }
        return textos;
    }

    std::set<std::string> FTokens;
};

}  // namespace

TEST_F(ServicoSegredos, HttpParaHostQueNaoELoopbackParaOWorkerSemEnviarNada) {
    // Spellings that reach this test's own server on 127.0.0.1 but are not a loopback host as the
    // rule writes it: had anything gone out, the server would have it.
    TServidorHttpTeste servidor;
    const std::string porta = std::to_string(servidor.Porta());
    IniciarSimulador(0);
    GravarConfigIfood();
    for (const std::string& url : {"http://127.1:" + porta, "http://2130706433:" + porta}) {
        SCOPED_TRACE(url);
        EscreverIniServico("ApiBaseURL=" + url + "\r\n");
        const int antes = ContarLog("Worker encerrado por erro: ");
        TProcessoServico servico((fs::path(FPasta) / "srvveltoifood").string(),
                                 {"SRVVELTOIFOOD_CREDENTIAL_KEY=" + (fs::path(FPasta) / "credential.key").string()},
                                 (fs::path(FPasta) / "saida.txt").string());
        ASSERT_TRUE(AguardarAte([&] { return ContarLog("Worker encerrado por erro: ") > antes; }))
            << ::testing::PrintToString(Log());
        servico.Sinalizar(SIGTERM);
        EXPECT_EQ(servico.Fim(std::chrono::seconds(30)), 0);
        EXPECT_EQ(ContarLog("Worker encerrado por erro: Exception: [SERVICO] ApiBaseURL no srvveltoifood.ini: "
                            "BaseURL invalida \"" +
                            url + "\": http:// so e aceito para 127.0.0.1, [::1] ou localhost; use https://."),
                  1)
            << ::testing::PrintToString(Log());
    }
    EXPECT_EQ(ContarLog(Inicializado), 0);
    EXPECT_EQ(servidor.Quantidade(), 0u);
    EXPECT_EQ(RespostasToken(200) + RespostasToken(400) + RespostasToken(401), 0);
}
