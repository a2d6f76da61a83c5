// The built program on Windows answers help and a mistyped switch on the console, with its exit
// code, before it would ever reach the service control manager.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/Caminho.h"
#include "platform/PastaExecutavel.h"
#include "platform/windows/Windows.h"
#include "service/uOperador.h"

namespace fs = std::filesystem;

namespace {

// Codigo has three sources: the program's exit code, 1000 plus the Windows error if it did not
// start, or the initial 99 if no exit code could be read.
struct TResultado {
    DWORD Codigo = 99;
    std::string Saida, Erro;
};

std::string LerTudo(const fs::path& AArquivo) {
    std::ifstream arquivo(AArquivo, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
}

// A file the child writes its stream into.
velto_win::THandle ArquivoHerdado(const fs::path& ACaminho) {
    // The last member makes the handle inheritable; without it the child could not use the handle
    // even though Rodar lets it inherit.
    SECURITY_ATTRIBUTES herdavel{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // CREATE_ALWAYS empties the file, so nothing of the previous case's output is left for the
    // next.
    return velto_win::THandle(::CreateFileW(ACaminho.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &herdavel, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Runs APrograma with AArgumentos, its stdout and stderr in files of its folder.
TResultado Rodar(const fs::path& APrograma, const std::wstring& AArgumentos) {
    const fs::path saida = APrograma.parent_path() / "stdout.txt", erro = APrograma.parent_path() / "stderr.txt";
    TResultado r;
    {
        // Both handles belong to the inner block, so this process has closed them before the files
        // are read back.
        velto_win::THandle hSaida = ArquivoHerdado(saida), hErro = ArquivoHerdado(erro);
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        // Makes the child take its three standard streams from the fields below; this also needs
        // the TRUE for inherited handles in CreateProcessW. There is no standard input.
        inicio.dwFlags = STARTF_USESTDHANDLES;
        inicio.hStdInput = nullptr;
        inicio.hStdOutput = hSaida.Get();
        inicio.hStdError = hErro.Get();
        std::wstring linha = L"\"" + APrograma.wstring() + L"\" " + AArgumentos;
        PROCESS_INFORMATION processo{};
        if (!::CreateProcessW(APrograma.c_str(), linha.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &inicio,
                              &processo)) {
            r.Codigo = ::GetLastError() + 1000;
            return r;
        }
        velto_win::THandle h(processo.hProcess), t(processo.hThread);
        ::WaitForSingleObject(h.Get(), 60000);
        ::GetExitCodeProcess(h.Get(), &r.Codigo);
    }
    r.Saida = LerTudo(saida);
    r.Erro = LerTudo(erro);
    return r;
}

// The C runtime writes text mode: each "\n" reaches the file as "\r\n".
std::string ComoConsole(const std::string& ATexto) {
    // Puts a carriage return before each line feed, so "a\nb" becomes "a\r\nb". The output files
    // are read in binary mode and hold both characters.
    std::string texto;
    for (char c : ATexto) {
        if (c == '\n') texto += '\r';
        texto += c;
    }
    return texto;
}

}  // namespace

TEST(UsoWindows, AjudaEOpcaoDesconhecidaNoConsoleSemServico) {
    // The blank in the folder's name also checks that a quoted program path is handled. No ini
    // file is put there, so the answers cannot depend on one.
    const fs::path pasta = fs::temp_directory_path() / ("velto uso " + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(pasta);
    const fs::path programa = pasta / "srvveltoifood.exe";
    fs::copy_file(fs::path(velto_win::Utf16(PastaDoExecutavel())).parent_path() / "service" / "srvveltoifood.exe",
                  programa, fs::copy_options::overwrite_existing);
    // The usage text depends on the program's folder, so the expected one is built for the folder
    // of the copy that runs.
    const std::string uso = ComoConsole(TextoDeUso(Utf8DeCaminho(pasta)));
    // Help goes to stdout with exit code 0 and leaves stderr empty. An unknown switch does the
    // reverse: code 64, with the message and then the usage on stderr.
    const struct {
        std::wstring Argumentos;
        DWORD Codigo;
        std::string Saida, Erro;
    } casos[] = {
        {L"-HELP", 0, uso, ""},
        {L"/?", 0, uso, ""},
        {L"--help", 0, uso, ""},
        {L"-XYZ", 64, "", ComoConsole("Opcao desconhecida: -XYZ.\n") + uso},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(velto_win::Utf8(caso.Argumentos));
        const TResultado r = Rodar(programa, caso.Argumentos);
        EXPECT_EQ(r.Codigo, caso.Codigo);
        EXPECT_EQ(r.Saida, caso.Saida);
        EXPECT_EQ(r.Erro, caso.Erro);
        // The service writes its log into this folder, so its absence shows that the program
        // answered and ended before any logging began.
        EXPECT_FALSE(fs::exists(pasta / "logs"));
    }
    std::error_code erro;
    fs::remove_all(pasta, erro);
}
