// The Debian package that cpack makes from this build: its name, control fields, contents and
// maintainer scripts, and the program as the package installs it, run from the extracted tree.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/BancoTeste.h"
#include "common/LerArquivo.h"
#include "common/ProgramaOperador.h"

namespace fs = std::filesystem;

namespace {

// The package is built once and shared by the tests through static members, since GoogleTest makes
// a new fixture object for each test. The tests only read the .deb and unpack it into separate
// subfolders of FPasta, "controle" and "raiz", so they do not depend on each other's order.
class Pacote : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string modelo = (fs::temp_directory_path() / "velto-pacote-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs the writable buffer of a local
        // string.
        FPasta = ::mkdtemp(modelo.data());
        // A cpack failure is not asserted here. Its result stays in FCpack, so the tests can print
        // cpack's output when the package is missing.
        FCpack = Sh(std::string("'") + VELTO_CPACK + "' -G DEB --config '" + VELTO_BINARY_DIR +
                    "/CPackConfig.cmake' -B '" + FPasta.string() + "'");
        // dpkg ends its answer with a newline, which Trim removes: "amd64\n" gives
        // srvveltoifood_1.0.0_amd64.deb.
        FDeb = FPasta / ("srvveltoifood_1.0.0_" + Trim(Sh("dpkg --print-architecture").Saida) + ".deb");
    }
    static void TearDownTestSuite() {
        // With an error_code, a folder that cannot be removed does not throw.
        std::error_code e;
        fs::remove_all(FPasta, e);
    }

    // The text goes through a shell, so callers put the quotes around paths themselves.
    static TResultadoPrograma Sh(const std::string& AComando) { return RodarPrograma("/bin/sh", {"-c", AComando}); }
    static std::string Trim(std::string ATexto) {
        while (!ATexto.empty() && (ATexto.back() == '\n' || ATexto.back() == ' ')) ATexto.pop_back();
        return ATexto;
    }
    static std::string DpkgDeb(const std::string& AOpcoes) {
        TResultadoPrograma r = Sh("dpkg-deb " + AOpcoes + " '" + FDeb.string() + "'");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and works only in void
        // functions.
        EXPECT_EQ(r.Codigo, 0) << r.Erro;
        return r.Saida;
    }

    static fs::path FPasta, FDeb;
    static TResultadoPrograma FCpack;
};

fs::path Pacote::FPasta, Pacote::FDeb;
TResultadoPrograma Pacote::FCpack;

}  // namespace

TEST_F(Pacote, CpackFazODebComCamposDeControleEDependencias) {
    ASSERT_EQ(FCpack.Codigo, 0) << FCpack.Saida << FCpack.Erro;
    ASSERT_TRUE(fs::exists(FDeb)) << FCpack.Saida;
    const std::string campos = DpkgDeb("-f");
    // The newline in the searched text pins the end of the value: a version 1.0.0-1 would not
    // match the next check.
    EXPECT_NE(campos.find("Package: srvveltoifood\n"), std::string::npos) << campos;
    EXPECT_NE(campos.find("Version: 1.0.0\n"), std::string::npos) << campos;
    const std::string depends = Trim(Sh("dpkg-deb -f '" + FDeb.string() + "' Depends").Saida);
    // The leading ", " lets the first dependency match like the others and ties each name to the
    // start of an entry. The end stays open, so "libc6 (>= 2.34)" satisfies "libc6".
    for (const char* pacote : {"libfbclient2", "passwd", "libcurl4", "libsodium23", "libc6", "libstdc++6"})
        EXPECT_NE((", " + depends + ",").find(std::string(", ") + pacote), std::string::npos) << depends;
}

TEST_F(Pacote, InstalaSoOProgramaOsExemplosEOScript) {
    ASSERT_TRUE(fs::exists(FDeb)) << FCpack.Saida << FCpack.Erro;
    std::set<std::string> arquivos;
    std::istringstream conteudo(DpkgDeb("-c"));
    for (std::string linha; std::getline(conteudo, linha);) {
        // In the listing the first character of the mode gives the entry type; directories are
        // skipped.
        if (linha.empty() || linha[0] == 'd') continue;
        std::istringstream campos(linha);
        std::string modo, dono, tamanho, data, hora, caminho;
        campos >> modo >> dono >> tamanho >> data >> hora >> caminho;
        EXPECT_EQ(dono, "root/root") << linha;
        // Path and mode form one key, so a wrong permission fails the comparison just as a wrong
        // path does.
        arquivos.insert(caminho + " " + modo);
    }
    const std::set<std::string> esperados = {
        "./opt/srvveltoifood/srvveltoifood -rwxr-xr-x",
        "./opt/srvveltoifood/veltoifood -rwxr-xr-x",
        "./opt/srvveltoifood/corvana.ini.example -rw-r--r--",
        "./opt/srvveltoifood/srvveltoifood.ini.example -rw-r--r--",
        "./usr/share/srvveltoifood/catalogo.sql -rw-r--r--",
    };
    // Whole sets are compared: an extra file fails as surely as a missing one.
    EXPECT_EQ(arquivos, esperados);
}

TEST_F(Pacote, ScriptsRegistramAUnidadeSemIniciarERemovemNaRemocao) {
    ASSERT_TRUE(fs::exists(FDeb)) << FCpack.Saida << FCpack.Erro;
    const fs::path controle = FPasta / "controle";
    ASSERT_EQ(Sh("dpkg-deb -e '" + FDeb.string() + "' '" + controle.string() + "'").Codigo, 0);
    for (const char* script : {"postinst", "prerm", "postrm"}) {
        SCOPED_TRACE(script);
        struct stat s {};
        ASSERT_EQ(::stat((controle / script).c_str(), &s), 0);
        // The mask drops the file type bits and keeps the permissions.
        EXPECT_EQ(s.st_mode & 0777, 0755u);
        // sh -n parses the script without running it, so the machine's services are not touched.
        EXPECT_EQ(Sh("sh -n '" + (controle / script).string() + "'").Codigo, 0);
    }
    const std::string postinst = LerArquivo(controle / "postinst");
    EXPECT_NE(postinst.find("PASTA=/opt/srvveltoifood\n"), std::string::npos) << postinst;
    EXPECT_NE(postinst.find("\"$PASTA/srvveltoifood\" -INSTALL -SILENT"), std::string::npos) << postinst;
    // Registered, never started on a first install: the store authorises and configures first.
    EXPECT_EQ(postinst.find("systemctl start"), std::string::npos);
    // "systemctl enable --now" would start the unit without the words "systemctl start".
    EXPECT_EQ(postinst.find("--now"), std::string::npos);
    // Both ini files may hold the database password: never made readable by everyone (-INSTALL
    // then gives them to the service's group).
    EXPECT_NE(postinst.find("install -m 0600 \"$PASTA/corvana.ini.example\" \"$PASTA/corvana.ini\""),
              std::string::npos);
    EXPECT_NE(postinst.find("install -m 0600 \"$PASTA/srvveltoifood.ini.example\" \"$PASTA/srvveltoifood.ini\""),
              std::string::npos);
    EXPECT_EQ(postinst.find("0644"), std::string::npos) << postinst;
    const std::string prerm = LerArquivo(controle / "prerm");
    EXPECT_NE(prerm.find("systemctl stop srvveltoifood.service"), std::string::npos) << prerm;
    EXPECT_NE(prerm.find("-UNINSTALL -SILENT"), std::string::npos) << prerm;
}

TEST_F(Pacote, ProgramaInstaladoLeSeusIniERespondeAoStatus) {
    ASSERT_TRUE(fs::exists(FDeb)) << FCpack.Saida << FCpack.Erro;
    const fs::path raiz = FPasta / "raiz";
    // Option -x unpacks the files without running the maintainer scripts, so the test must create
    // the ini files itself.
    ASSERT_EQ(Sh("dpkg-deb -x '" + FDeb.string() + "' '" + raiz.string() + "'").Codigo, 0);
    const fs::path pasta = raiz / "opt" / "srvveltoifood";
    // The database, the catalogue tables from the script the package ships, and the ERP fixture.
    TBancoTeste banco(std::vector<std::string>{});
    banco.ExecutarScript((raiz / "usr/share/srvveltoifood/catalogo.sql").string());
    banco.ExecutarScript(TBancoTeste::PastaSql() + "/erp_fixture.sql");
    banco.ExecutarIsql("INSERT INTO IFOOD_CAT_CONTROLE (ID) VALUES (1);");
    // The examples as postinst makes them, with this database put in.
    std::string corvana = LerArquivo(pasta / "corvana.ini.example");
    // 18 is the length of "Servidor=localhost". If the example lost that text, find would return
    // npos and replace would throw, failing the test.
    corvana.replace(corvana.find("Servidor=localhost"), 18, "Servidor=127.0.0.1");
    const size_t caminho = corvana.find("Caminho=");
    // The count stops just before the newline, so only this line's text changes and the next
    // setting stays on its own line.
    corvana.replace(caminho, corvana.find('\n', caminho) - caminho, "Caminho=" + banco.Caminho());
    corvana += "Senha=" + TBancoTeste::SenhaSysdba() + "\n";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program reads it.
    std::ofstream(pasta / "corvana.ini") << corvana;
    fs::copy_file(pasta / "srvveltoifood.ini.example", pasta / "srvveltoifood.ini");

    TResultadoPrograma r = RodarPrograma((pasta / "srvveltoifood").string(), {"-STATUS"});
    EXPECT_EQ(r.Codigo, 1) << r.Saida << r.Erro;  // no cycle has run yet
    EXPECT_NE(r.Saida.find("Ultimo ciclo:       nenhum ciclo registrado"), std::string::npos) << r.Saida << r.Erro;

    // The client tool beside it finds the same ini files and, with no session row, says so.
    r = RodarPrograma((pasta / "veltoifood").string(), {"ListarMerchantsJson"});
    // The exact message matters as much as the code: a failure to find the ini files or to connect
    // would also be an error, but with other text.
    EXPECT_EQ(r.Codigo, 1);
    EXPECT_EQ(r.Erro, "Erro: Exception: IFOOD_CONFIG ID=1 nao encontrado.\n");
}
