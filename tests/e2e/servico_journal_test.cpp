// The real service's log under systemd: when its standard output is the journal's stream (named
// by JOURNAL_STREAM), every log line also goes there once, without the time stamp; otherwise its
// standard output gets none, and the daily file is the same either way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ServicoE2ETeste.h"

namespace fs = std::filesystem;

namespace {

class ServicoJournal : public TServicoE2ETeste {
protected:
    fs::path Saida() const { return fs::path(FPasta) / "saida.txt"; }

    std::vector<std::string> LinhasSaida() const {
        std::ifstream entrada(Saida(), std::ios::binary);
        std::vector<std::string> linhas;
        for (std::string linha; std::getline(entrada, linha);) linhas.push_back(linha);
        return linhas;
    }

    // JOURNAL_STREAM as systemd sets it: the device and inode of the service's standard output.
    std::string StreamDe(const fs::path& AArquivo) const {
        std::ofstream(AArquivo, std::ios::app).flush();
        struct stat s {};
        if (::stat(AArquivo.c_str(), &s) != 0) throw std::runtime_error("stat failed");
        return "JOURNAL_STREAM=" + std::to_string(s.st_dev) + ":" + std::to_string(s.st_ino);
    }
};

}  // namespace

TEST_F(ServicoJournal, SobOJournalCadaLinhaDoLogVaiUmaVezParaASaidaSemData) {
    // Another stream than its output: not the journal, nothing on standard output.
    FAmbienteServico = {StreamDe(fs::path(FPasta) / "outro.txt")};
    IniciarCenario();
    PararServico();
    EXPECT_TRUE(LinhasSaida().empty()) << ::testing::PrintToString(LinhasSaida());
    const size_t antes = Log().size();

    FAmbienteServico = {StreamDe(Saida())};
    IniciarServico();
    const std::string codigo = ComDigitoGtin("789500000001");
    Produto(codigo, "Cetirizina", "10mg", "11.00", "3");
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("COMPLETO: 1 item(ns) enviado(s)") == 1; }))
        << ::testing::PrintToString(Log());
    PararServico();

    // The file's messages of this run, in order, are exactly the journal's lines.
    std::vector<std::string> arquivo = Log();
    arquivo.erase(arquivo.begin(), arquivo.begin() + static_cast<std::ptrdiff_t>(antes));
    EXPECT_GE(arquivo.size(), 4u);
    EXPECT_EQ(LinhasSaida(), arquivo);
    EXPECT_EQ(arquivo.front(), "Iniciando srvveltoifood.");
    EXPECT_EQ(arquivo.back(), "Servico parado.");
}
