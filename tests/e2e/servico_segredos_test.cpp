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

#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/LerArquivo.h"
#include "common/ServicoE2ETeste.h"
#include "common/ServidorHttpTeste.h"

namespace fs = std::filesystem;

namespace {

class ServicoSegredos : public TServicoE2ETeste {
protected:
    // Every access and refresh token the session row has held so far.
    void GuardarTokens() {
        for (const char* campo : {"ACCESS_TOKEN", "REFRESH_TOKEN"}) {
            std::string valor =
                Texto(std::string("SELECT COALESCE(") + campo + ", '') AS V FROM IFOOD_CONFIG WHERE ID=1");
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
            TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
            TFbConsulta& query = unidade.Consulta();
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
            TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
            TFbConsulta& query = unidade.Consulta();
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

TEST_F(ServicoSegredos, NenhumSegredoEmClaroDepoisDeRenovacoesEFalhas) {
    const std::string recusado = "segredo-recusado-e2e";
    ProdutosDeEnchimento(36);
    IniciarSimulador(40);
    GravarConfigIfood(false);  // a refresh token only: the first batch renews first
    GuardarTokens();
    EscreverIniServico("PrimeiraCargaAutomatica=0\r\n");
    IniciarServico();
    // The secrets in its memory never reach a core file: none may be written, and the start says
    // that plain http is on (the tests' switch).
    std::ifstream limites("/proc/" + std::to_string(PidServico()) + "/limits");
    std::string linha, atual, maximo;
    while (std::getline(limites, linha))
        if (linha.rfind("Max core file size", 0) == 0) std::istringstream(linha.substr(18)) >> atual >> maximo;
    EXPECT_EQ(atual + " " + maximo, "0 0");
    EXPECT_EQ(ContarLog("[SERVICO] HttpLocalSemTls=1: credenciais sem TLS para " + FSimulador->Url()), 1)
        << ::testing::PrintToString(Log());
    const std::string a = ComDigitoGtin("789600000001"), b = ComDigitoGtin("789600000002"),
                      c = ComDigitoGtin("789600000003"), d = ComDigitoGtin("789600000004"),
                      e = ComDigitoGtin("789600000005");

    Produto(a, "Dipirona", "500mg", "9.90", "4");
    ASSERT_TRUE(AguardarAte([&] { return Enviado(a); })) << ::testing::PrintToString(Log());
    GuardarTokens();

    // A 500 from iFood: recorded on the row, in the history and in the log with iFood's answer.
    Admin("/_admin/faults?status=500&count=1&method=POST&path=/item/");
    Produto(b, "Paracetamol", "750mg", "12.00", "3");
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("COMPLETO: falha HTTP 500") == 1; }))
        << ::testing::PrintToString(Log());

    // The access token revoked: 401, renewal, the batch again.
    Admin("/_admin/tokens/revoke?scope=access");
    Produto(c, "Dramin", "50mg", "7.50", "2");
    ASSERT_TRUE(AguardarAte([&] { return Enviado(c); })) << ::testing::PrintToString(Log());
    GuardarTokens();

    // A client secret the OAuth server refuses (stored by hand, protected by the service on its
    // next read): the renewal after the 401 fails, cycle after cycle, until the right one is back.
    Sql("UPDATE IFOOD_CONFIG SET CLIENT_SECRET='" + recusado + "' WHERE ID=1");
    Admin("/_admin/tokens/revoke?scope=access");
    Produto(d, "Buscopan", "10mg", "14.00", "6");
    ASSERT_TRUE(AguardarAte([&] { return RespostasToken(401) >= 2; })) << ::testing::PrintToString(Log());
    Sql(std::string("UPDATE IFOOD_CONFIG SET CLIENT_SECRET='") + ClientSecret + "' WHERE ID=1");
    ASSERT_TRUE(AguardarAte([&] { return Enviado(d); })) << ::testing::PrintToString(Log());
    GuardarTokens();

    // Every token revoked: each renewal is refused (invalid_grant).
    Admin("/_admin/tokens/revoke?scope=all");
    Produto(e, "Neosaldina", "30cp", "19.00", "5");
    ASSERT_TRUE(AguardarAte([&] {
        return ContarLog("Erro no ciclo: Exception: Atualizar token falhou. HTTP 400") >= 2;
    })) << ::testing::PrintToString(Log());
    PararServico();

    // Where the run could have left them.
    std::vector<std::string> locais;
    for (const auto& entrada : fs::directory_iterator(fs::path(FPasta) / "logs"))
        locais.push_back(entrada.path().filename().string() + ": " + LerArquivo(entrada.path()));
    locais.push_back("saida: " + LerArquivo(fs::path(FPasta) / "saida.txt"));
    for (const char* tabela : {"IFOOD_CAT_FILA", "IFOOD_CAT_LOG", "IFOOD_CAT_CONTROLE"})
        for (auto& texto : TextosDaTabela(tabela)) locais.push_back(std::move(texto));

    // The run did go through what it should have: the scan would be empty otherwise.
    std::string tudo;
    for (const auto& l : locais) tudo += l + "\n";
    for (const char* esperado :
         {"Token OAuth renovado com sucesso.", "Atualizar token falhou. HTTP 401", "Atualizar token falhou. HTTP 400",
          "falha HTTP 500", "IFOOD_CAT_LOG.RETORNO: ", "IFOOD_CAT_CONTROLE.ULTIMO_ERRO: "})
        EXPECT_NE(tudo.find(esperado), std::string::npos) << esperado << "\n" << tudo;
    EXPECT_EQ(Texto("SELECT CLIENT_SECRET AS V FROM IFOOD_CONFIG WHERE ID=1").rfind("DPAPI:v1:", 0), 0u);

    std::set<std::string> segredos = FTokens;
    segredos.insert(ClientSecret);
    segredos.insert(recusado);
    ASSERT_GE(FTokens.size(), 6u);  // the first refresh token and three renewed pairs
    for (const auto& segredo : segredos) {
        // A long value cut short would still give it away.
        const std::string trecho = segredo.size() > 24 ? segredo.substr(0, 16) : segredo;
        for (const auto& local : locais)
            EXPECT_EQ(local.find(trecho), std::string::npos)
                << "\"" << trecho << "\" em " << local.substr(0, local.find(':')) << ": " << local;
    }
}
