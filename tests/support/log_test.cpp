/*
 * Checks the service log: folding text to ASCII, the line format, the choice of day file, folders
 * that cannot be written, concurrent writers and the deletion of old files. Fixture tests direct
 * the log to a new temporary base folder, write through its functions and read the day file back
 * as raw bytes. Fixed moments allow whole lines to be compared, while the test of the current time
 * brackets the call between two clock readings. The base folder is shared by the whole process, so
 * it is set before writing and reset afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/DateTime.h"
#include "support/uCatalogoLog.h"

namespace fs = std::filesystem;

namespace {

// A temporary base folder for the log, reset to the default when the test ends.
class LogTeste : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modelo = (fs::temp_directory_path() / "velto-log-XXXXXX").string();
        FBase = ::mkdtemp(modelo.data());
        DefinirPastaBaseLog(FBase.string());
    }
    void TearDown() override {
        // Reset before the folder is removed, so that a later line cannot bring the deleted folder
        // back.
        DefinirPastaBaseLog("");
        std::error_code e;
        fs::remove_all(FBase, e);
    }
    // AData is the date as yyyy-mm-dd, the form in which it appears in the file name.
    fs::path Arquivo(const std::string& AData) const { return FBase / "logs" / ("srvveltoifood-" + AData + ".log"); }
    // Binary mode keeps CR LF visible to the comparisons. A file that does not exist reads as
    // empty text, without an error.
    static std::string Ler(const fs::path& ACaminho) {
        std::ifstream f(ACaminho, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

    fs::path FBase;
};

}  // namespace

TEST(RemoverAcentos, DobraCadaUnidadeUtf16) {
    struct Caso {
        const char* entrada;
        const char* saida;
    };
    // Each UTF-16 unit gives exactly one character: its base letter, or '?' when there is none, as
    // for "Æ" or the no-break space. A malformed byte is replaced alone: in "x\xC3y" the y does
    // not continue the sequence begun by \xC3, so it survives as a letter.
    const Caso casos[] = {
        {"não", "nao"},
        {"Ciclo concluído: 3 envio(s).", "Ciclo concluido: 3 envio(s)."},
        {"ç Ç", "c C"},
        {"ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ", "AAAAAA?CEEEEIIII"},
        {"ÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß", "?NOOOOO??UUUUY??"},
        {"àáâãäåæçèéêëìíîï", "aaaaaa?ceeeeiiii"},
        {"ðñòóôõö÷øùúûüýþÿ", "?nooooo??uuuuy?y"},
        {"€ ß Æ", "? ? ?"},
        {"\u00A0\u00BF\u0100\u4E2D\uFFFD", "?????"},
        {"a😀b", "a??b"},                     // beyond the BMP: two code units
        {"x\xC3y\xFF", "x?y?"},              // malformed bytes
        {"\t tab ~ \x7F", "\t tab ~ \x7F"},  // ASCII unchanged
        {"", ""},
    };
    for (const Caso& c : casos) EXPECT_EQ(RemoverAcentos(c.entrada), c.saida) << c.entrada;
}

TEST_F(LogTeste, UmaLinhaAsciiPorEntrada) {
    struct Caso {
        const char* mensagem;
        const char* escrita;
    };
    // Line breaks become blanks so that an entry stays on one line: a CR LF pair gives one blank,
    // a lone CR or LF one each. Existing blanks are kept, so the line feed and two blanks before
    // "erro" become three. An empty message still writes its time and separator.
    const Caso casos[] = {
        {"Servico iniciado.", "Servico iniciado."},
        {"a\r\nb\r\nc", "a b c"},
        {"HTTP 400: {\n  \"erro\": 1\r}\n", "HTTP 400: {   \"erro\": 1 } "},
        {"\r\r\n\n\r", "    "},  // CR, CR LF, LF, CR
        {"Não há conexão €", "Nao ha conexao ?"},
        {"", ""},
    };
    // The 45 milliseconds must appear as ".045"; without padding they would read as 450.
    const TDateTime momento = CodificarDataHora(2026, 3, 5, 14, 7, 9, 45);
    std::string esperado;
    for (const Caso& c : casos) {
        GravarLogNoMomento(momento, c.mensagem);
        esperado += std::string("2026-03-05 14:07:09.045 | ") + c.escrita + "\r\n";
    }
    // The folder did not exist before the first line; every line was appended in order.
    EXPECT_EQ(Ler(Arquivo("2026-03-05")), esperado);
}

TEST_F(LogTeste, LinhaVaiParaOArquivoDoDiaEmQueAChamadaComecou) {
    // The two moments are one millisecond apart, yet day, month and year all change between them,
    // and with them the file.
    GravarLogNoMomento(CodificarDataHora(2026, 12, 31, 23, 59, 59, 999), "ultima do ano");
    GravarLogNoMomento(CodificarDataHora(2027, 1, 1, 0, 0, 0, 0), "primeira do ano");
    EXPECT_EQ(Ler(Arquivo("2026-12-31")), "2026-12-31 23:59:59.999 | ultima do ano\r\n");
    EXPECT_EQ(Ler(Arquivo("2027-01-01")), "2027-01-01 00:00:00.000 | primeira do ano\r\n");
}

TEST_F(LogTeste, GravarLogUsaADataEAHoraLocais) {
    // Read before the call and again after it, so the time written has to lie between the two.
    TDateTime antes = Agora();
    GravarLog("agora");
    TDateTime depois = Agora();
    // Either date may apply when the call straddles midnight.
    std::string conteudo = Ler(Arquivo(FormatarData(antes)));
    // The earlier day comes first, and a day without a file adds nothing. The match below must
    // cover the whole text, so exactly one line may exist across both files.
    if (FormatarData(depois) != FormatarData(antes)) conteudo += Ler(Arquivo(FormatarData(depois)));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(conteudo, m, std::regex(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) \| agora\r\n)")))
        << conteudo;
    // Comparing as text works because the fields have fixed widths and run from the year down to
    // the millisecond.
    EXPECT_GE(m[1].str(), FormatarDataHora(antes));
    EXPECT_LE(m[1].str(), FormatarDataHora(depois));
}

TEST_F(LogTeste, PastaQueNaoPodeSerGravadaSoPerdeALinha) {
    // Written as root too: a file where a folder must be cannot be turned into one.
    fs::path arquivoComum = FBase / "arquivo";
    std::ofstream(arquivoComum) << "x";
    const TDateTime momento = CodificarDataHora(2026, 3, 5);

    // The base is an ordinary file, so no "logs" folder can be created beneath it.
    DefinirPastaBaseLog(arquivoComum.string());
    EXPECT_NO_THROW(GravarLogNoMomento(momento, "perdida"));
    EXPECT_NO_THROW(GravarLog("perdida"));

    DefinirPastaBaseLog((FBase / "x").string());
    fs::create_directories(FBase / "x" / "logs" / "srvveltoifood-2026-03-05.log");  // the day file is a folder
    EXPECT_NO_THROW(GravarLogNoMomento(momento, "perdida"));

    DefinirPastaBaseLog(FBase.string());
    // A failed write must not disturb later ones. The file then holds this line alone, which also
    // shows that the lost lines were not kept for another try.
    GravarLogNoMomento(momento, "depois");
    EXPECT_EQ(Ler(Arquivo("2026-03-05")), "2026-03-05 00:00:00.000 | depois\r\n");
}

TEST_F(LogTeste, LinhasDeVariasThreadsFicamInteiras) {
    // The pattern below reads the thread number as a single digit, so more than ten threads would
    // need it changed.
    constexpr int Threads = 4, Linhas = 500;
    const TDateTime momento = CodificarDataHora(2026, 3, 5, 10, 0, 0, 0);
    // Long lines make it likelier that two writers mixing their output would be noticed.
    const std::string recheio(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int l = 0; l < Linhas; ++l)
                GravarLogNoMomento(momento, "T" + std::to_string(t) + " L" + std::to_string(l) + " " + recheio);
        });
    for (auto& th : threads) th.join();

    std::string conteudo = Ler(Arquivo("2026-03-05"));
    const std::regex forma("2026-03-05 10:00:00\\.000 \\| (T\\d L\\d+) " + recheio);
    // Holds the thread and line number of each line seen; a failed insertion reveals a line
    // written twice.
    std::set<std::string> vistas;
    size_t inicio = 0;
    while (inicio < conteudo.size()) {
        size_t fim = conteudo.find("\r\n", inicio);
        ASSERT_NE(fim, std::string::npos) << "last line without CR LF";
        std::string linha = conteudo.substr(inicio, fim - inicio);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(linha, m, forma)) << linha;
        EXPECT_TRUE(vistas.insert(m[1].str()).second) << "repeated " << m[1].str();
        inicio = fim + 2;
    }
    // Every line matched the pattern and none was repeated, so 4 x 500 = 2000 distinct entries
    // mean that none was lost. An empty file skips the loop and fails here.
    EXPECT_EQ(vistas.size(), static_cast<size_t>(Threads * Linhas));
}

// Housekeeping deletes the day files dated before the limit's date, by the date in their name,
// and nothing else in the folder: the start-up failure, the housekeeping mark, a file of a name
// close to a day file's, a folder named like one.
TEST_F(LogTeste, ExclusaoDosLogsAntigosSoLevaArquivosDoDiaAnterioresAoLimite) {
    struct Caso {
        std::string nome;
        bool pasta;
        bool excluido;
    };
    // The limit is 2026-01-01. Names that are nearly right stay although they look older: a
    // one-digit day, underscores, a letter in the year, another prefix or a further extension.
    const Caso casos[] = {
        {"srvveltoifood-2025-12-31.log", false, true},  {"srvveltoifood-2024-02-29.log", false, true},
        {"srvveltoifood-2026-01-01.log", false, false},  // the limit's own day stays
        {"srvveltoifood-2026-03-15.log", false, false}, {"srvveltoifood-inicio.txt", false, false},
        {"srvveltoifood-manutencao.txt", false, false}, {"srvveltoifood-2025-12-31.log.bak", false, false},
        {"srvveltoifood-2025-12-3.log", false, false},  {"srvveltoifood-2025_12_31.log", false, false},
        {"srvveltoifood-20x5-12-31.log", false, false}, {"erp-2025-12-31.log", false, false},
        {"srvveltoifood-2025-11-30.log", true, false},  // a folder
    };
    const fs::path pasta = FBase / "logs";
    fs::create_directories(pasta);
    for (const Caso& c : casos) {
        if (c.pasta)
            fs::create_directories(pasta / c.nome);
        else
            std::ofstream(pasta / c.nome) << "x";
    }
    // Counted from the table, so a new case needs no second number to be updated.
    const int esperados =
        static_cast<int>(std::count_if(std::begin(casos), std::end(casos), [](const Caso& c) { return c.excluido; }));
    // The limit carries a time of 15:30, but only its date counts: the file of 2026-01-01 stays
    // even though that day began before the limit.
    EXPECT_EQ(ExcluirLogsAnteriores(CodificarDataHora(2026, 1, 1, 15, 30)), esperados);
    for (const Caso& c : casos) EXPECT_EQ(fs::exists(pasta / c.nome), !c.excluido) << c.nome;

    // Nothing left to delete; a missing folder is no error.
    EXPECT_EQ(ExcluirLogsAnteriores(CodificarDataHora(2026, 1, 1)), 0);
    EXPECT_EQ(ExcluirLogsAnteriores(CodificarDataHora(2026, 1, 1), (FBase / "nenhuma").string()), 0);
}
