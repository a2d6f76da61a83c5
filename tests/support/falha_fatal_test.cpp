// An error that no handler takes ends the process with its line in the service's log and on
// stderr (the journal), and an abnormal exit the service manager restarts.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/uCatalogoLog.h"
#include "support/uFalhaFatal.h"

namespace fs = std::filesystem;

namespace {

std::string TextoDosLogs(const fs::path& APasta) {
    std::string texto;
    std::error_code erro;
    for (const auto& item : fs::directory_iterator(APasta / "logs", erro)) {
        std::ifstream arquivo(item.path(), std::ios::binary);
        texto.append(std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>());
    }
    return texto;
}

}  // namespace

TEST(FalhaFatal, ErroSemTratamentoDeixaSuaLinhaEAbortaOProcesso) {
    // The child is forked at the statement ("fast" style): it logs into this very folder.
    const struct {
        const char* Nome;
        std::function<void()> Falhar;
        std::string Linha;
    } casos[] = {
        {"excecao escapando de uma thread",
         [] { std::thread([] { throw std::runtime_error("estado impossivel"); }).join(); }, "estado impossivel"},
        {"excecao de outro tipo", [] { std::thread([] { throw 42; }).join(); }, "excecao de tipo desconhecido"},
        {"terminate sem excecao", [] { std::terminate(); }, "std::terminate sem excecao em curso"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        std::string modelo = (fs::temp_directory_path() / "velto-fatal-XXXXXX").string();
        ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
        const fs::path pasta = modelo;
        EXPECT_EXIT(
            {
                DefinirPastaBaseLog(pasta.string());
                InstalarRegistroDeFalhaFatal();
                caso.Falhar();
            },
            ::testing::KilledBySignal(SIGABRT), "srvveltoifood: Erro fatal: .*" + caso.Linha);
        const std::string log = TextoDosLogs(pasta);
        EXPECT_NE(log.find("| Erro fatal: "), std::string::npos) << log;
        EXPECT_NE(log.find(caso.Linha + "\r\n"), std::string::npos) << log;
        std::error_code erro;
        fs::remove_all(pasta, erro);
    }
}
