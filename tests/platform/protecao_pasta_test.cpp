// Who besides root can change what the service runs: the program's folder, the executable, the
// client library, the ini files and logs/, each with its mode and owner. Owners other than root
// need root to make ("nobody" stands in for an ordinary user); the test runs as root in CI.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ContaServico.h"
#include "platform/ProtecaoPasta.h"

namespace fs = std::filesystem;

namespace {

// A program folder as the package leaves it: root's, nobody else writes anything.
class ProtecaoPasta : public ::testing::Test {
protected:
    void SetUp() override {
        // A blank in the name: the commands in the corrections must quote it.
        std::string modelo = (fs::temp_directory_path() / "velto pasta XXXXXX").string();
        ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
        FPasta = modelo;
        ASSERT_EQ(::chmod(FPasta.c_str(), 0755), 0);
        Criar("srvveltoifood", 0755);
        Criar("libfbclient.so.2", 0644);
        Criar("corvana.ini", 0640);
        Criar("srvveltoifood.ini", 0640);
        fs::create_directory(FPasta / "logs");
        ASSERT_EQ(::chmod((FPasta / "logs").c_str(), 0750), 0);
    }
    void TearDown() override {
        std::error_code e;
        fs::remove_all(FPasta, e);
    }
    void Criar(const std::string& ANome, mode_t AModo) {
        std::ofstream(FPasta / ANome) << "x";
        ASSERT_EQ(::chmod((FPasta / ANome).c_str(), AModo), 0);
    }
    std::vector<TProblemaPasta> Conferir() const { return ConferirPastaPrograma(FPasta.string(), "srvveltoifood"); }

    fs::path FPasta;
};

std::string Aspas(const fs::path& ACaminho) { return "'" + ACaminho.string() + "'"; }

}  // namespace

TEST_F(ProtecaoPasta, PastaComoOPacoteDeixaNadaAReportar) {
    EXPECT_TRUE(Conferir().empty()) << TextoProblemaPasta(Conferir().front());
    // Files that are not there are not reported: a store without srvveltoifood.ini or a client
    // library beside the program.
    fs::remove(FPasta / "srvveltoifood.ini");
    fs::remove(FPasta / "libfbclient.so.2");
    EXPECT_TRUE(Conferir().empty());
}

// One change to the good folder per case: exactly that path is reported, with who can change it
// and the command that puts it right.
TEST_F(ProtecaoPasta, CadaCaminhoQueOutrosAlteramEReportado) {
    const bool root = ::geteuid() == 0;
    const passwd* ninguem = ::getpwnam("nobody");
    ASSERT_NE(ninguem, nullptr);
    const uid_t outro = ninguem->pw_uid;
    struct TCaso {
        std::string Nome;  // "" for the folder itself
        mode_t Modo;
        bool DeOutro;          // owned by "nobody" (needs root)
        std::string Motivo;    // "" when nothing is reported
        std::string Correcao;  // "chown root: X && chmod go-w X" with X the quoted path: the parts expected
    };
    const TCaso casos[] = {
        {"", 0775, false, "o grupo pode gravar (modo 0775)", "chmod go-w"},
        {"", 0757, false, "outros podem gravar (modo 0757)", "chmod go-w"},
        // A sticky folder still lets others add files: a library or an ini file of their own.
        {"", 01777, false, "o grupo e outros podem gravar (modo 1777)", "chmod go-w"},
        {"", 0755, true, "e do usuario nobody (uid " + std::to_string(outro) + ")", "chown root:"},
        {"", 0700, false, "", ""},
        {"srvveltoifood", 0775, false, "o grupo pode gravar (modo 0775)", "chmod go-w"},
        {"srvveltoifood", 0777, true,
         "e do usuario nobody (uid " + std::to_string(outro) + "), e o grupo e outros podem gravar (modo 0777)",
         "chown root: && chmod go-w"},
        {"srvveltoifood", 04755, false, "", ""},
        {"libfbclient.so.2", 0666, false, "o grupo e outros podem gravar (modo 0666)", "chmod go-w"},
        {"libfbclient.so.2", 0644, true, "e do usuario nobody", "chown root:"},
        {"corvana.ini", 0646, false, "outros podem gravar (modo 0646)", "chmod go-w"},
        {"corvana.ini", 0444, false, "", ""},
        {"srvveltoifood.ini", 0600, true, "e do usuario nobody", "chown root:"},
        {"srvveltoifood.ini", 0660, false, "o grupo pode gravar (modo 0660)", "chmod go-w"},
        {"logs", 0770, false, "o grupo pode gravar (modo 0770)", "chmod go-w"},
        {"logs", 0700, false, "", ""},
    };
    for (const TCaso& caso : casos) {
        // A fresh good folder for each case.
        TearDown();
        SetUp();
        const fs::path caminho = caso.Nome.empty() ? FPasta : FPasta / caso.Nome;
        SCOPED_TRACE(caminho.string() + " " + std::to_string(caso.Modo) + (caso.DeOutro ? " nobody" : ""));
        if (caso.DeOutro && !root) continue;
        if (caso.DeOutro) {
            ASSERT_EQ(::chown(caminho.c_str(), outro, static_cast<gid_t>(-1)), 0);
        }
        ASSERT_EQ(::chmod(caminho.c_str(), caso.Modo), 0);

        const std::vector<TProblemaPasta> problemas = Conferir();
        if (caso.Motivo.empty()) {
            EXPECT_TRUE(problemas.empty()) << TextoProblemaPasta(problemas.front());
            continue;
        }
        EXPECT_EQ(problemas.size(), 1u);
        if (!problemas.empty()) {
            const TProblemaPasta& p = problemas.front();
            EXPECT_EQ(p.Caminho, caminho.string());
            EXPECT_NE(p.Motivo.find(caso.Motivo), std::string::npos) << p.Motivo;
            const bool chown = caso.Correcao.find("chown") != std::string::npos;
            const bool chmod = caso.Correcao.find("chmod") != std::string::npos;
            std::string esperada = "execute ";
            if (chown) esperada += "chown root: " + Aspas(caminho);
            if (chown && chmod) esperada += " && ";
            if (chmod) esperada += "chmod go-w " + Aspas(caminho);
            EXPECT_EQ(p.Correcao, esperada);
            const std::string linha = TextoProblemaPasta(p);
            EXPECT_EQ(linha.rfind(caminho.string() + " pode ser alterado por quem nao e administrador (", 0), 0u)
                << linha;
            EXPECT_NE(linha.find(esperada), std::string::npos) << linha;
        }
    }
}

// logs/ is written by the service's account: its owner there is right, anyone else's is not.
TEST_F(ProtecaoPasta, LogsDaContaDoServicoOuDeRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
    const passwd* conta = ::getpwnam(NomeContaServico);
    const passwd* ninguem = ::getpwnam("nobody");
    ASSERT_NE(ninguem, nullptr);
    const fs::path logs = FPasta / "logs";
    if (conta) {
        ASSERT_EQ(::chown(logs.c_str(), conta->pw_uid, conta->pw_gid), 0);
        EXPECT_TRUE(Conferir().empty()) << TextoProblemaPasta(Conferir().front());
    }
    ASSERT_EQ(::chown(logs.c_str(), ninguem->pw_uid, ninguem->pw_gid), 0);
    const std::vector<TProblemaPasta> problemas = Conferir();
    ASSERT_EQ(problemas.size(), 1u);
    EXPECT_EQ(problemas.front().Caminho, logs.string());
    EXPECT_EQ(problemas.front().Correcao,
              "execute chown " + std::string(conta ? NomeContaServico : "root") + ": " + Aspas(logs));
}

// The folders above the program's: whoever can rename one of them can put a folder of their own,
// with their own executable, in the program's place. Root's and not writable by others, or
// sticky (then nobody renames what is not theirs). Walked along the path as given and along
// the path a link on the way resolves to.
TEST_F(ProtecaoPasta, PastasAcimaDoProgramaSaoConferidas) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give folders to another user";
    const passwd* ninguem = ::getpwnam("nobody");
    ASSERT_NE(ninguem, nullptr);
    std::string modelo = (fs::temp_directory_path() / "velto-acima-XXXXXX").string();
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path acima = modelo;
    const fs::path meio = acima / "meio";
    const fs::path programa = meio / "programa";
    const struct {
        const char* Caso;
        mode_t ModoMeio;
        bool MeioDeOutro;
        bool PorLink;        // the program's folder reached through a link in "acima"
        const char* Motivo;  // of "meio"; nullptr: nothing reported
    } casos[] = {
        {"como o pacote deixa", 0755, false, false, nullptr},
        {"gravavel por todos", 0777, false, false, "o grupo e outros podem gravar (modo 0777)"},
        {"gravavel pelo grupo", 0775, false, false, "o grupo pode gravar (modo 0775)"},
        {"de outro usuario", 0755, true, false, "e do usuario nobody"},
        {"fixa como /tmp", 01777, false, false, nullptr},
        {"pelo link, gravavel por todos", 0777, false, true, "o grupo e outros podem gravar (modo 0777)"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Caso);
        std::error_code e;
        fs::remove_all(meio, e);
        fs::remove(acima / "link", e);
        ASSERT_TRUE(fs::create_directories(programa));
        ASSERT_EQ(::chmod(programa.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(meio.c_str(), caso.ModoMeio), 0);
        if (caso.MeioDeOutro) {
            ASSERT_EQ(::chown(meio.c_str(), ninguem->pw_uid, static_cast<gid_t>(-1)), 0);
        }
        fs::path dado = programa;
        if (caso.PorLink) {
            fs::create_directory_symlink(programa, acima / "link");
            dado = acima / "link";
        }
        const std::vector<TProblemaPasta> problemas = ConferirPastaPrograma(dado.string(), "srvveltoifood");
        if (!caso.Motivo) {
            EXPECT_TRUE(problemas.empty()) << TextoProblemaPasta(problemas.front());
            continue;
        }
        ASSERT_EQ(problemas.size(), 1u) << (problemas.empty() ? std::string() : TextoProblemaPasta(problemas.front()));
        EXPECT_EQ(problemas.front().Caminho, meio.string());
        EXPECT_NE(problemas.front().Motivo.find(caso.Motivo), std::string::npos) << problemas.front().Motivo;
        EXPECT_NE(problemas.front().Motivo.find("trocar a pasta do programa"), std::string::npos);
    }
    std::error_code e;
    fs::remove_all(acima, e);
}

// A link in the program's folder is reported, not followed: the ini file it points to may sit in
// a folder anyone writes. The same for a file read from elsewhere (the CA certificates), whose
// folder and the folders above are held to the program folder's rules.
TEST_F(ProtecaoPasta, LinksEArquivosDeForaSaoConferidosSemSeguirLinks) {
    std::string modelo = (fs::temp_directory_path() / "velto-aberta-XXXXXX").string();
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path aberta = modelo;
    ASSERT_EQ(::chmod(aberta.c_str(), 0777), 0);
    std::ofstream(aberta / "srvveltoifood.ini") << "[SERVICO]\n";
    fs::remove(FPasta / "srvveltoifood.ini");
    fs::create_symlink(aberta / "srvveltoifood.ini", FPasta / "srvveltoifood.ini");
    std::vector<TProblemaPasta> problemas = Conferir();
    ASSERT_EQ(problemas.size(), 1u);
    EXPECT_EQ(problemas.front().Caminho, (FPasta / "srvveltoifood.ini").string());
    EXPECT_NE(problemas.front().Motivo.find("link simbolico"), std::string::npos);

    Criar("ca.pem", 0644);
    EXPECT_TRUE(ConferirArquivoProtegido((FPasta / "ca.pem").string()).empty());
    const struct {
        fs::path Arquivo;
        fs::path Reportado;
    } casos[] = {
        {aberta / "ca.pem", aberta},                                   // a folder anyone writes
        {FPasta / "srvveltoifood.ini", FPasta / "srvveltoifood.ini"},  // a link
        {FPasta / "corvana.ini", FPasta / "corvana.ini"},              // made writable by others below
    };
    std::ofstream(aberta / "ca.pem") << "x";
    ASSERT_EQ(::chmod((FPasta / "corvana.ini").c_str(), 0666), 0);
    for (const auto& caso : casos) {
        problemas = ConferirArquivoProtegido(caso.Arquivo.string());
        ASSERT_EQ(problemas.size(), 1u) << caso.Arquivo;
        EXPECT_EQ(problemas.front().Caminho, caso.Reportado.string());
    }
    std::error_code e;
    fs::remove_all(aberta, e);
}
