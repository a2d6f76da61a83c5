// Where the Firebird client library is looked for when the executable's folder is named with
// accents and blanks (no database needed, so this runs on Windows as well).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/Caminho.h"
#include "catalog_db/FbConexao.h"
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
        {"ausente ção.dll", sistema},                                      // absent: the system's library
    };
    for (const Caso& c : casos) {
        TFbParametrosConexao p;
        p.VendorLib = c.vendorLib;
        p.PastaExecutavel = pastaUtf8;
        EXPECT_EQ(TFbConexao::ResolverVendorLib(p), c.esperado) << c.vendorLib;
    }
}
