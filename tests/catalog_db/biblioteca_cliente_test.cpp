// Where the Firebird client library is looked for when the executable's folder is named with
// accents and blanks (no database needed, so this runs on Windows as well).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/Caminho.h"
#include "catalog_db/firebird/FbConexao.h"
#include "platform/BibliotecaDinamica.h"

namespace fs = std::filesystem;

TEST(FbConexao, VendorLibNaPastaComAcentosEEspacos) {
    std::string modelo = Utf8DeCaminho(fs::temp_directory_path() / "velto-cliente-XXXXXX");
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path raiz = CaminhoDeUtf8(modelo);
    struct TRemover {
        fs::path Pasta;
        ~TRemover() {
            std::error_code erro;
            fs::remove_all(Pasta, erro);
        }
    } remover{raiz};
    const fs::path pasta = raiz / CaminhoDeUtf8("Farmácia São João");
    fs::create_directory(pasta);
    const std::string sistema = NomeBibliotecaClienteFirebird();
    std::ofstream(pasta / CaminhoDeUtf8(sistema)) << "x";
    std::ofstream(pasta / CaminhoDeUtf8("cliente ação.dll")) << "x";

    const std::string pastaUtf8 = Utf8DeCaminho(pasta);
    const std::string separador(1, char(fs::path::preferred_separator));
    struct Caso {
        std::string vendorLib;
        std::string esperado;
    };
    const Caso casos[] = {
        {"", pastaUtf8 + separador + sistema},  // the system's name, found next to the executable
        {sistema, pastaUtf8 + separador + sistema},
        {"cliente ação.dll", pastaUtf8 + separador + "cliente ação.dll"},  // a name of its own with accents
        // Absent: the system's library by name where its loader searches only the system's
        // folders (Linux); on Windows the path here, which fails naming it.
        {"ausente ção.dll", ClienteDoSistemaPorNome() ? sistema : pastaUtf8 + separador + "ausente ção.dll"},
    };
    for (const Caso& c : casos) {
        TFbParametrosConexao p;
        p.VendorLib = c.vendorLib;
        p.PastaExecutavel = pastaUtf8;
        EXPECT_EQ(TFbConexao::ResolverVendorLib(p), c.esperado) << c.vendorLib;
    }
}

// Where a bare client name is looked for: the executable's folder, then the Firebird server's
// folder (on Windows from its registry entry, passed here as the value read), never the current
// folder; an explicit path is kept, a relative one is taken from the executable's folder.
TEST(FbConexao, VendorLibDaPastaDoProgramaDepoisDoServidorNuncaDaPastaAtual) {
    std::string modelo = Utf8DeCaminho(fs::temp_directory_path() / "velto-resolver-XXXXXX");
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path raiz = CaminhoDeUtf8(modelo);
    const fs::path anterior = fs::current_path();
    struct TRemover {
        fs::path Pasta, Anterior;
        ~TRemover() {
            std::error_code erro;
            fs::current_path(Anterior, erro);
            fs::remove_all(Pasta, erro);
        }
    } remover{raiz, anterior};
    const fs::path programa = raiz / "programa", servidor = raiz / CaminhoDeUtf8("Firebird ção"),
                   atual = raiz / "atual";
    for (const fs::path& pasta : {programa, servidor, atual, atual / "sub"}) fs::create_directories(pasta);
    const auto criar = [](const fs::path& ACaminho) { std::ofstream(ACaminho) << "x"; };
    // Whatever the current folder holds is never taken.
    criar(atual / "fbclient.dll");
    criar(atual / "sub" / "fbclient.dll");
    fs::current_path(atual);

    const std::string noPrograma = Utf8DeCaminho(programa / "fbclient.dll");
    const std::string noServidor = Utf8DeCaminho(servidor / "fbclient.dll");
    const std::string semNenhum = ClienteDoSistemaPorNome() ? std::string(NomeBibliotecaClienteFirebird()) : noPrograma;
    const std::string explicito = Utf8DeCaminho(atual / "fbclient.dll");
    struct TCaso {
        std::string Rotulo;
        bool NoPrograma, NoServidor;
        std::optional<std::string> Registro;
        std::string VendorLib, Esperado;
    };
    const TCaso casos[] = {
        {"nos dois", true, true, Utf8DeCaminho(servidor), "fbclient.dll", noPrograma},
        {"so no servidor", false, true, Utf8DeCaminho(servidor), "fbclient.dll", noServidor},
        {"servidor sem registro", false, true, std::nullopt, "fbclient.dll", semNenhum},
        {"registro sem arquivo", false, false, Utf8DeCaminho(servidor), "fbclient.dll", semNenhum},
        {"registro vazio", false, true, std::string(), "fbclient.dll", semNenhum},
        {"caminho explicito", true, true, Utf8DeCaminho(servidor), explicito, explicito},
        {"caminho relativo", false, true, Utf8DeCaminho(servidor), "sub/fbclient.dll",
         Utf8DeCaminho(programa / "sub/fbclient.dll")},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Rotulo);
        std::error_code erro;
        fs::remove(programa / "fbclient.dll", erro);
        fs::remove(servidor / "fbclient.dll", erro);
        if (c.NoPrograma) criar(programa / "fbclient.dll");
        if (c.NoServidor) criar(servidor / "fbclient.dll");
        TFbParametrosConexao p;
        p.VendorLib = c.VendorLib;
        p.PastaExecutavel = Utf8DeCaminho(programa);
        EXPECT_EQ(TFbConexao::ResolverVendorLib(p, c.Registro), c.Esperado);
    }
}
