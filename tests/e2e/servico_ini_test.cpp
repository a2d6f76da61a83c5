// The real program started beside an ini file that is no ini text: the worker ends at once with
// a log line that names the file and says what is wrong with it, nothing else starts, and the
// service process still stops cleanly when asked. The operator's commands fail with that reason.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "common/LerArquivo.h"
#include "common/ProgramaOperador.h"
#include "common/ServicoE2ETeste.h"

namespace fs = std::filesystem;

namespace {

class ServicoIni : public TServicoE2ETeste {};

}  // namespace

TEST_F(ServicoIni, IniQueNaoETextoEncerraOWorkerComOMotivoEOServicoParaLimpo) {
    const fs::path pasta(FPasta);
    const std::string corvanaBom = LerArquivo(pasta / "corvana.ini");
    ASSERT_FALSE(corvanaBom.empty());
    struct Caso {
        const char* arquivo;
        const char* nome;
        std::function<void(const fs::path&)> criar;
        std::string motivo;  // what the log line says after "<class>: " and before the path
        std::string depois;  // and after it (log lines are matched by their start)
    };
    const Caso casos[] = {
        {"corvana.ini", "bytes aleatorios",
         [](const fs::path& c) {
             std::mt19937 gerador(5);
             std::uniform_int_distribution<int> byte(0, 255);
             std::string bytes(128 * 1024, '\0');
             for (char& b : bytes) b = static_cast<char>(byte(gerador));
             std::ofstream(c, std::ios::binary) << bytes;
         },
         "Exception: Arquivo ini ", " tem um byte nulo na linha "},
        {"corvana.ini", "100 MB",
         [](const fs::path& c) {
             std::ofstream arquivo(c, std::ios::binary);
             const std::string bloco(1024 * 1024, ';');
             for (int i = 0; i < 100; ++i) arquivo << bloco;
         },
         "Exception: Arquivo ini ", " tem mais de 1048576 bytes: nao e um arquivo de configuracao."},
        {"corvana.ini", "uma pasta", [](const fs::path& c) { fs::create_directory(c); },
         "EOSError: Erro do sistema operacional 21 em ler ", ": Is a directory"},
        {"srvveltoifood.ini", "UTF-16",
         [](const fs::path& c) {
             std::string utf16 = "\xFF\xFE";
             for (char ch : std::string("[SERVICO]\r\nIntervaloSegundos=5\r\n")) utf16 += std::string{ch, '\0'};
             std::ofstream(c, std::ios::binary) << utf16;
         },
         "Exception: Arquivo ini ",
         " tem um byte nulo na linha 1: nao e texto ANSI ou UTF-8 (arquivo danificado, ou salvo como UTF-16)."},
        {"srvveltoifood.ini", "100 MB esparsos",
         [](const fs::path& c) {
             std::ofstream(c, std::ios::binary).close();
             fs::resize_file(c, 100 << 20);
         },
         "Exception: Arquivo ini ", " tem mais de 1048576 bytes: nao e um arquivo de configuracao."},
        {"srvveltoifood.ini", "uma pasta", [](const fs::path& c) { fs::create_directory(c); },
         "EOSError: Erro do sistema operacional 21 em ler ", ": Is a directory"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string(caso.arquivo) + ": " + caso.nome);
        // Both files good, then the one of the case replaced.
        fs::remove_all(pasta / "corvana.ini");
        fs::remove_all(pasta / "srvveltoifood.ini");
        std::ofstream(pasta / "corvana.ini", std::ios::binary) << corvanaBom;
        EscreverIniServico();
        const fs::path caminho = pasta / caso.arquivo;
        fs::remove(caminho);
        caso.criar(caminho);

        const int erros = ContarLog("Worker encerrado por erro: ");
        const int paradas = ContarLog("Servico parado.");
        TProcessoServico servico((pasta / "srvveltoifood").string(),
                                 {"SRVVELTOIFOOD_CREDENTIAL_KEY=" + (pasta / "credential.key").string()},
                                 (pasta / "saida.txt").string());
        ASSERT_TRUE(AguardarAte([&] { return ContarLog("Worker encerrado por erro: ") > erros || !servico.Vivo(); }))
            << ::testing::PrintToString(Log());
        // The worker is gone; the service process waits for its stop, as after any failed start.
        EXPECT_TRUE(servico.Vivo());
        EXPECT_EQ(ContarLog("Worker encerrado por erro: " + caso.motivo + caminho.string() + caso.depois), 1)
            << ::testing::PrintToString(Log());
        servico.Sinalizar(SIGTERM);
        EXPECT_EQ(servico.Fim(std::chrono::seconds(60)), 0);
        EXPECT_EQ(ContarLog("Servico parado."), paradas + 1);

        // The operator's commands read the same files and say the same in their one line.
        const TResultadoPrograma status =
            RodarPrograma((pasta / "srvveltoifood").string(), {"-STATUS"},
                          {"SRVVELTOIFOOD_CREDENTIAL_KEY=" + (pasta / "credential.key").string()});
        EXPECT_EQ(status.Codigo, 2);
        EXPECT_EQ(
            status.Erro.rfind("Nao foi possivel ler a situacao: " + caso.motivo + caminho.string() + caso.depois, 0),
            0u)
            << status.Erro;
        EXPECT_EQ(status.Saida, "");
    }
    EXPECT_EQ(ContarLog(Inicializado), 0);
}
