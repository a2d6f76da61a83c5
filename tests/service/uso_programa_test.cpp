// The switches the program does not run as the service: a request for help, a mistyped switch
// and an operator's switch without its command, read from the command line and answered on the
// two streams, with the exit code main returns.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/Caminho.h"
#include "service/uOperador.h"

namespace {

struct TResultado {
    TComandoOperador Comando;
    int Codigo = -1;
    std::string Saida, Erro;
};

// What main would do with AArgumentos, run against the ini folder APasta.
TResultado Rodar(std::vector<std::string> AArgumentos, const std::string& APasta) {
    AArgumentos.insert(AArgumentos.begin(), "srvveltoifood");
    std::vector<char*> argv;
    for (auto& a : AArgumentos) argv.push_back(a.data());
    TResultado r;
    r.Comando = LerComandoOperador(static_cast<int>(argv.size()), argv.data());
    if (r.Comando.Tipo == TComandoOperador::TTipo::Nenhum && r.Comando.ErroUso.empty()) return r;
    std::ostringstream saida, erro;
    r.Codigo = ExecutarComandoOperador(r.Comando, saida, erro, APasta);
    r.Saida = saida.str();
    r.Erro = erro.str();
    return r;
}

const std::string Pasta = Utf8DeCaminho(CaminhoDeUtf8("loja") / "srv");

}  // namespace

TEST(UsoPrograma, TextoTemCadaOpcaoNumaLinhaEOndeFicamOsArquivos) {
    const std::string texto = TextoDeUso(Pasta);
    const std::string pasta = Utf8DeCaminho(std::filesystem::absolute(CaminhoDeUtf8(Pasta)));
    for (const char* linha :
         {"Uso: srvveltoifood [opcao]\n", "\n  -INSTALL [-SILENT]  ", "\n  -INSTALL -FORCAR  ",
          "\n  -UNINSTALL [-SILENT]  ", "\n  -PREPARARATUALIZACAO  ", "\n  -STATUS [-JSON]  ",
          "\n  -REENFILEIRAR [SKU ...]  ", "\n  -AUTORIZAR [-CLIENTE]  ", "\n  -HELP, -H, -?, /?  "})
        EXPECT_NE(texto.find(linha), std::string::npos) << linha << "\n" << texto;
    EXPECT_NE(texto.find("\nConfiguracao: " + Utf8DeCaminho(CaminhoDeUtf8(pasta) / "corvana.ini") + " e " +
                         Utf8DeCaminho(CaminhoDeUtf8(pasta) / "srvveltoifood.ini") + "\n"),
              std::string::npos)
        << texto;
    EXPECT_NE(texto.find("\nLogs: " + Utf8DeCaminho(CaminhoDeUtf8(pasta) / "logs") + "\n"), std::string::npos) << texto;
}

TEST(UsoPrograma, AjudaEOpcaoDesconhecidaNuncaRodamOServico) {
    using TTipo = TComandoOperador::TTipo;
    const std::string uso = TextoDeUso(Pasta);
    struct TCaso {
        std::vector<std::string> Argumentos;
        int Codigo;  // -1: no command, main runs the service host (or INSTALL/UNINSTALL) as before
        std::string Saida, Erro;
    } casos[] = {
        // Help, in every spelling, wins over whatever else is on the line.
        {{"-HELP"}, 0, uso, ""},
        {{"/help"}, 0, uso, ""},
        {{"-h"}, 0, uso, ""},
        {{"/?"}, 0, uso, ""},
        {{"-?"}, 0, uso, ""},
        {{"--help"}, 0, uso, ""},
        {{"-STATUS", "-H"}, 0, uso, ""},
        {{"-XYZ", "--HELP"}, 0, uso, ""},
        // A switch the program does not know: that switch, then the usage, and no service.
        {{"-XYZ"}, 64, "", "Opcao desconhecida: -XYZ.\n" + uso},
        {{"--verbose"}, 64, "", "Opcao desconhecida: --verbose.\n" + uso},
        {{"/INSTALL", "/SILENTE"}, 64, "", "Opcao desconhecida: /SILENTE.\n" + uso},
        {{"-STATUS", "-XYZ"}, 64, "", "Opcao desconhecida: -XYZ.\n" + uso},
        // An operator's switch without its command.
        {{"-JSON"}, 64, "", "-JSON vale apenas com -STATUS.\n"},
        {{"/cliente"}, 64, "", "-CLIENTE vale apenas com -AUTORIZAR.\n"},
        {{"-FORCAR"}, 64, "", "-FORCAR vale apenas com -INSTALL.\n"},
        {{"-UNINSTALL", "-FORCAR"}, 64, "", "-FORCAR vale apenas com -INSTALL.\n"},
        // What ran the service or the installer before still does.
        {{}, -1, "", ""},
        {{"-INSTALL", "-SILENT"}, -1, "", ""},
        {{"/install", "/forcar"}, -1, "", ""},
        {{"/uninstall"}, -1, "", ""},
        {{"argumento"}, -1, "", ""},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(::testing::PrintToString(caso.Argumentos));
        const TResultado r = Rodar(caso.Argumentos, Pasta);
        EXPECT_EQ(r.Codigo, caso.Codigo);
        EXPECT_EQ(r.Saida, caso.Saida);
        EXPECT_EQ(r.Erro, caso.Erro);
        if (caso.Codigo == 0) {
            EXPECT_EQ(r.Comando.Tipo, TTipo::Ajuda);
        }
    }
}
