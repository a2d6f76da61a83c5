// Paths from and to UTF-8 text: on Windows through UTF-16, never the ANSI code page; on Linux
// the same bytes.
#include "base/Caminho.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Erros.h"
#include "base/LeitorIni.h"

namespace fs = std::filesystem;

namespace {

struct TCasoNome {
    const char* Nome;
    std::string Utf8;
    std::wstring Utf16;  // the same name as Windows keeps it
};

const TCasoNome CasosNome[] = {
    {"ASCII", "srvveltoifood.ini", L"srvveltoifood.ini"},
    {"acentos", "Farmácia São João", L"Farm\u00E1cia S\u00E3o Jo\u00E3o"},
    {"em branco", "logs do servico", L"logs do servico"},
    {"caminho inteiro", "C:\\Programas\\Farmácia São João\\corvana.ini",
     L"C:\\Programas\\Farm\u00E1cia S\u00E3o Jo\u00E3o\\corvana.ini"},
    {"fora do plano basico", "clave \U0001D11E", L"clave \U0001D11E"},
    {"vazio", "", L""},
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TPastaTemporaria {
public:
    TPastaTemporaria() {
        std::string modelo = Utf8DeCaminho(fs::temp_directory_path() / "velto-caminho-XXXXXX");
        FCaminho = CaminhoDeUtf8(::mkdtemp(modelo.data()));
    }
    ~TPastaTemporaria() {
        std::error_code erro;
        fs::remove_all(FCaminho, erro);
    }
    const fs::path& Caminho() const { return FCaminho; }

private:
    fs::path FCaminho;
};

}  // namespace

TEST(Caminho, NomeUtf8ViraOCaminhoNativoEVolta) {
    for (const TCasoNome& caso : CasosNome) {
        const fs::path caminho = CaminhoDeUtf8(caso.Utf8);
#ifdef _WIN32
        EXPECT_EQ(caminho.native(), caso.Utf16) << caso.Nome;
        EXPECT_EQ(Utf8DeCaminho(fs::path(caso.Utf16)), caso.Utf8) << caso.Nome;
#else
        EXPECT_EQ(caminho.native(), caso.Utf8) << caso.Nome;
#endif
        EXPECT_EQ(Utf8DeCaminho(caminho), caso.Utf8) << caso.Nome;
        // Joined as the code joins a folder and a file name.
        EXPECT_EQ(
            Utf8DeCaminho(CaminhoDeUtf8(caso.Utf8) / CaminhoDeUtf8("preço.ini")),
            caso.Utf8 + (caso.Utf8.empty() ? "" : std::string(1, char(fs::path::preferred_separator))) + "preço.ini")
            << caso.Nome;
    }
}

// The names reach the file system as they are: a file created under a UTF-8 name is listed, and
// read by the ini reader, under that same name.
TEST(Caminho, ArquivoCriadoComNomeUtf8ListadoELidoPeloMesmoNome) {
    TPastaTemporaria raiz;
    for (const TCasoNome& caso : CasosNome) {
        if (caso.Utf8.empty() || caso.Utf8.find('\\') != std::string::npos) continue;
        const fs::path pasta = raiz.Caminho() / CaminhoDeUtf8(caso.Utf8);
        fs::create_directory(pasta);
        std::ofstream(pasta / CaminhoDeUtf8(caso.Utf8 + ".ini"), std::ios::binary) << "[A]\nnome=" << caso.Utf8 << "\n";

        std::vector<std::string> nomes;
        for (const auto& item : fs::directory_iterator(pasta)) nomes.push_back(Utf8DeCaminho(item.path().filename()));
        EXPECT_EQ(nomes, std::vector<std::string>{caso.Utf8 + ".ini"}) << caso.Nome;

        const std::string arquivo = Utf8DeCaminho(pasta) + char(fs::path::preferred_separator) + caso.Utf8 + ".ini";
        try {
            EXPECT_EQ(TLeitorIni::DeArquivo(arquivo).LerTexto("A", "nome", "?"), caso.Utf8) << caso.Nome;
        } catch (const std::exception& e) {
            ADD_FAILURE() << caso.Nome << ": " << DescreverErro(e);
        }
    }
    // A missing file is named in the error as given.
    const std::string ausente = Utf8DeCaminho(raiz.Caminho() / CaminhoDeUtf8("não existe.ini"));
    try {
        TLeitorIni::DeArquivo(ausente);
        ADD_FAILURE() << "no error";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Codigo(), ENOENT);
        EXPECT_NE(e.Message().find("abrir " + ausente), std::string::npos) << e.Message();
    }
}

TEST(Caminho, TextoQueNaoEhUtf8) {
    const std::string invalido =
        "Farm\xE1"
        "cia";  // Windows-1252, not UTF-8
#ifdef _WIN32
    EXPECT_THROW(CaminhoDeUtf8(invalido), fs::filesystem_error);
    EXPECT_THROW(TLeitorIni::DeArquivo(invalido), EOSError);
    EXPECT_THROW(Utf8DeCaminho(fs::path(std::wstring{L'a', wchar_t(0xD800)})), fs::filesystem_error);
#else
    // Linux names are bytes: taken as they are, both ways.
    EXPECT_EQ(CaminhoDeUtf8(invalido).native(), invalido);
    EXPECT_EQ(Utf8DeCaminho(fs::path(invalido)), invalido);
#endif
}
