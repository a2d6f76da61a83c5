// Attaching: where the client library comes from, and how refused or impossible attachments
// are reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/Caminho.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/BancoTeste.h"
#include "common/ErroFirebird.h"
#include "platform/BibliotecaDinamica.h"
#include "platform/TextoProcesso.h"

namespace {

// As the program does first thing: the client library reads the character type once, at its
// first connection.
const bool kTextoUtf8 = (AdotarTextoUtf8(), true);

// An empty folder standing in for the executable's folder.
struct TPastaTemporaria {
    std::filesystem::path Caminho;
    TPastaTemporaria() {
        char modelo[] = "/tmp/velto_pasta_XXXXXX";
        Caminho = ::mkdtemp(modelo);
    }
    ~TPastaTemporaria() { std::filesystem::remove_all(Caminho); }
};

}  // namespace

TEST(FbConexao, VendorLibNaPastaDoExecutavelOuDoSistema) {
    TPastaTemporaria pasta;
    std::ofstream(pasta.Caminho / "fbclient.dll") << "x";
    std::filesystem::create_directory(pasta.Caminho / "pasta.so");
    struct Caso {
        std::string vendorLib;
        std::string esperado;
    };
    const std::string sistema = NomeBibliotecaClienteFirebird();
    const Caso casos[] = {
        {"fbclient.dll", (pasta.Caminho / "fbclient.dll").string()},  // present next to the executable
        {sistema, sistema},                                           // absent: the system's library
        {"pasta.so", sistema},                                        // a folder is not a library
        {"", sistema},
        {"/opt/fb/lib/libfbclient.so", "/opt/fb/lib/libfbclient.so"},  // a path is taken as given
    };
    for (const auto& c : casos) {
        TFbParametrosConexao p;
        p.VendorLib = c.vendorLib;
        p.PastaExecutavel = pasta.Caminho.string();
        EXPECT_EQ(TFbConexao::ResolverVendorLib(p), c.esperado) << c.vendorLib;
    }
    // Without a folder given, the running executable's folder is searched.
    TFbParametrosConexao p;
    p.VendorLib = "fbclient.dll";
    EXPECT_EQ(TFbConexao::ResolverVendorLib(p), sistema);
    // No name: the system's library's own name, looked for next to the executable first.
    std::ofstream(pasta.Caminho / sistema) << "x";
    p.VendorLib = "";
    p.PastaExecutavel = pasta.Caminho.string();
    EXPECT_EQ(TFbConexao::ResolverVendorLib(p), (pasta.Caminho / sistema).string());
}

TEST(FbConexao, FalhasAoConectarTemTipoEMensagemDoFirebird) {
    TBancoTeste banco{{}};
    struct Caso {
        const char* nome;
        std::function<void(TFbParametrosConexao&)> mudar;
        TFbTipoErro tipo;
        const char* trecho;
    };
    const Caso casos[] = {
        {"senha errada", [](TFbParametrosConexao& p) { p.Password += "-errada"; }, TFbTipoErro::Login,
         "user name and password"},
        {"biblioteca ausente", [](TFbParametrosConexao& p) { p.VendorLib = "/nao/existe/libfbclient.so"; },
         TFbTipoErro::Biblioteca, "/nao/existe/libfbclient.so"},
        {"nada escutando na porta", [](TFbParametrosConexao& p) { p.Port = 1; }, TFbTipoErro::Conexao,
         "network request"},
        {"banco inexistente", [](TFbParametrosConexao& p) { p.Database += ".nao_existe"; }, TFbTipoErro::Outro,
         "I/O error"},
    };
    for (const auto& c : casos) {
        TFbParametrosConexao p = banco.Parametros();
        c.mudar(p);
        TFbConexao conexao(p);
        EFirebirdError e = ErroDe([&] { conexao.Conectar(); });
        EXPECT_EQ(e.Tipo(), c.tipo) << c.nome << ": " << e.Message();
        EXPECT_NE(e.Message().find(c.trecho), std::string::npos) << c.nome << ": " << e.Message();
        EXPECT_FALSE(conexao.Conectado()) << c.nome;
        // The password never appears in what is reported.
        EXPECT_EQ(e.Message().find(p.Password), std::string::npos) << c.nome;
    }
}

TEST(FbConexao, UnidadeConectaQuandoPrecisaEDesconectarEhIdempotente) {
    TBancoTeste banco{{}};
    TFbConexao conexao(banco.Parametros());
    EXPECT_FALSE(conexao.Conectado());
    conexao.Desconectar();  // not attached: nothing to do

    TFbUnidadeTrabalho unidade(conexao, TFbUnidadeTrabalho::TModo::CadaComando);
    EXPECT_TRUE(conexao.Conectado());
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(
        "SELECT MON$REMOTE_PROTOCOL AS PROTOCOLO, RDB$GET_CONTEXT('SYSTEM', 'CLIENT_ADDRESS') AS ORIGEM "
        "FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    q.Abrir();
    // Through the network layer, never an embedded open of the file.
    EXPECT_EQ(q.LerTexto("PROTOCOLO"), "TCPv4");
    EXPECT_EQ(q.LerTexto("ORIGEM").rfind("127.0.0.1/", 0), 0u) << q.LerTexto("ORIGEM");

    conexao.Conectar();  // already attached: kept
    EXPECT_TRUE(conexao.Conectado());
    conexao.Desconectar();
    conexao.Desconectar();
    EXPECT_FALSE(conexao.Conectado());
    q.Abrir();  // each statement commits by itself: the next one attaches again
    EXPECT_TRUE(conexao.Conectado());
    EXPECT_EQ(q.QuantidadeLinhas(), 1u);
}

// The file name goes to the server as UTF-8, as the ini reader holds it: a folder with accents
// opens. The client converts it through the process's character type (ASCII until the program
// makes it UTF-8); a Windows client would take it in the ANSI code page unless told it is UTF-8.
TEST(FbConexao, CaminhoComAcentosAbre) {
    TBancoTeste banco{{}};
    const std::filesystem::path original = CaminhoDeUtf8(banco.Caminho());
    const std::filesystem::path pasta = original.parent_path() / CaminhoDeUtf8("lojas de São João");
    std::filesystem::create_directory(pasta);
    const std::filesystem::path acentuado = pasta / CaminhoDeUtf8("catálogo.fdb");
    std::filesystem::create_symlink(original, acentuado);
    struct TRemover {
        std::filesystem::path P;
        ~TRemover() {
            std::error_code e;
            std::filesystem::remove_all(P, e);
        }
    } remover{pasta};

    TFbParametrosConexao parametros = banco.Parametros();
    parametros.Database = Utf8DeCaminho(acentuado);
    TFbConexao conexao(parametros);
    TFbUnidadeTrabalho unidade(conexao, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL("SELECT COUNT(*) AS N FROM RDB$DATABASE");
    q.Abrir();
    EXPECT_EQ(q.LerInteiro("N"), 1);
}
