// Two services on one database, as when a technician installs the service on a second PC of
// the store: each machine has its own instance lock, so only the database can keep them from
// both sending. One sends, the other waits and says which machine sends; when the sender stops,
// the other takes over. No item goes out twice.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ServicoE2ETeste.h"

namespace fs = std::filesystem;

namespace {

class DoisServicos : public TServicoE2ETeste {
protected:
    // The same program and files, its instance lock in another folder: another machine's.
    std::unique_ptr<TProcessoServico> IniciarSegundo() {
        const fs::path trava = fs::path(FPasta) / "outra-maquina";
        fs::create_directories(trava);
        const char* anterior = std::getenv("SRVVELTOIFOOD_LOCK_DIR");
        const std::string guardado = anterior ? anterior : "";
        ::setenv("SRVVELTOIFOOD_LOCK_DIR", trava.c_str(), 1);
        std::vector<std::string> ambiente = {"SRVVELTOIFOOD_CREDENTIAL_KEY=" +
                                             (fs::path(FPasta) / "credential.key").string()};
        ambiente.insert(ambiente.end(), FAmbienteServico.begin(), FAmbienteServico.end());
        auto processo = std::make_unique<TProcessoServico>((fs::path(FPasta) / "srvveltoifood").string(), ambiente,
                                                           (fs::path(FPasta) / "saida-outra.txt").string());
        if (anterior)
            ::setenv("SRVVELTOIFOOD_LOCK_DIR", guardado.c_str(), 1);
        else
            ::unsetenv("SRVVELTOIFOOD_LOCK_DIR");
        return processo;
    }

    // Items the services' batches sent, as their log lines count them.
    size_t ItensEnviadosSegundoOLog() {
        size_t itens = 0;
        for (const auto& linha : Log())
            if (linha.rfind("COMPLETO: ", 0) == 0 && linha.find(" item(ns) enviado(s), HTTP 200.") != std::string::npos)
                itens += std::stoul(linha.substr(10));
        return itens;
    }

    bool TodosEnviados(const std::vector<std::string>& ACodigos) {
        for (const auto& codigo : ACodigos) {
            bool enviado = false;
            for (const auto& l : FilaDe(codigo)) enviado = enviado || l.Status == "S";
            if (!enviado) return false;
        }
        return true;
    }
};

}  // namespace

TEST_F(DoisServicos, NoMesmoBancoSoUmEnviaEOOutroAssumeQuandoElePara) {
    // Reserved rows are taken back at once, and iFood answers the first batch only after some
    // seconds: a second worker that recovered and sent would send that batch again.
    IniciarCenario(true, "MinutosRecuperarProcessando=0\r\n");
    Admin("/_admin/faults?delayMs=6000&count=1&method=POST&path=/item/");
    std::unique_ptr<TProcessoServico> segundo = IniciarSegundo();
    ASSERT_TRUE(AguardarAte([&] {
        return ContarLog("Worker inicializado e conectado ao Firebird.") == 2 || !segundo->Vivo();
    })) << ::testing::PrintToString(Log());
    ASSERT_TRUE(segundo->Vivo());

    std::vector<std::string> codigos;
    for (int lote = 0; lote < 2; ++lote) {  // within the volume window of 10
        std::vector<std::string> desteLote;
        for (int i = 0; i < 2; ++i)
            desteLote.push_back(ComDigitoGtin("78970000" + std::to_string(1000 + 10 * lote + i)));
        ProdutosNumaTransacao(desteLote, "Sabonete", "3.50");
        codigos.insert(codigos.end(), desteLote.begin(), desteLote.end());
    }
    ASSERT_TRUE(AguardarAte([&] { return TodosEnviados(codigos); }, std::chrono::seconds(120)))
        << ::testing::PrintToString(Log());

    EXPECT_EQ(ItensEnviadosSegundoOLog(), codigos.size()) << ::testing::PrintToString(Log());
    // The second said why it waits, naming the machine that sends.
    EXPECT_GE(ContarLog("Outro servico envia por este banco de dados (maquina "), 1) << ::testing::PrintToString(Log());

    // The sender stops: the other one sends from then on.
    PararServico();
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("Este servico passa a enviar por este banco de dados.") == 1; }))
        << ::testing::PrintToString(Log());
    const std::vector<std::string> depois = {ComDigitoGtin("789700002001"), ComDigitoGtin("789700002002")};
    ProdutosNumaTransacao(depois, "Creme Dental", "6.90");
    codigos.insert(codigos.end(), depois.begin(), depois.end());
    ASSERT_TRUE(AguardarAte([&] { return TodosEnviados(codigos); }, std::chrono::seconds(120)))
        << ::testing::PrintToString(Log());
    segundo->Sinalizar(SIGTERM);
    EXPECT_EQ(segundo->Fim(std::chrono::seconds(120)), 0);

    EXPECT_EQ(ItensEnviadosSegundoOLog(), codigos.size());
    for (const auto& codigo : codigos) EXPECT_EQ(ItemSimulador(codigo)->Posts, 1) << codigo;
    ConferirInvariantes();
}
