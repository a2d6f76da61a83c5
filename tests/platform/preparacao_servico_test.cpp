// What -INSTALL (and so every package upgrade) does to an installation's files for the service's
// account, and what the service and -STATUS say about files left open. Needs root to hand files to
// another user ("nobody" stands in for the service's account).
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ContaServico.h"
#include "platform/posix/ContaServicoPosix.h"

namespace fs = std::filesystem;

namespace {

class PreparacaoServico : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modelo = (fs::temp_directory_path() / "velto prep XXXXXX").string();
        ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
        FPasta = modelo;
        ::setenv("SRVVELTOIFOOD_CREDENTIAL_KEY", (FPasta / "chave" / "credential.key").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("SRVVELTOIFOOD_CREDENTIAL_KEY");
        std::error_code e;
        fs::remove_all(FPasta, e);
    }
    void Gravar(const fs::path& ACaminho, const std::string& ATexto, mode_t AModo) {
        fs::create_directories(ACaminho.parent_path());
        std::ofstream(ACaminho) << ATexto;
        ASSERT_EQ(::chmod(ACaminho.c_str(), AModo), 0);
    }
    static std::string Estado(const fs::path& ACaminho) {
        struct stat st {};
        if (::lstat(ACaminho.c_str(), &st) != 0) return "ausente";
        char modo[8];
        std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + modo;
    }
    static std::string Texto(const std::vector<std::string>& AAvisos) {
        std::string r;
        for (const auto& a : AAvisos) r += a + "\n";
        return r;
    }

    fs::path FPasta;
};

}  // namespace

// An installation as a version that ran the service as root left it: ini files readable by
// everyone, root's day logs, a key others may read. After the preparation the account owns its
// logs and key and reads the ini files through its group; nothing is reported any more; a link
// planted among the logs hands nothing outside them to the account.
TEST_F(PreparacaoServico, InstalacaoAntigaMigradaParaAContaDoServico) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
    const passwd* ninguem = ::getpwnam("nobody");
    ASSERT_NE(ninguem, nullptr);
    const TIdConta conta{ninguem->pw_uid, ninguem->pw_gid};
    const std::string dono = std::to_string(conta.Uid) + ":" + std::to_string(conta.Gid);
    const std::string grupo = "0:" + std::to_string(conta.Gid);

    Gravar(FPasta / "corvana.ini", "[Corvana]\nSenha=x\n", 0644);
    Gravar(FPasta / "srvveltoifood.ini", "[SERVICO]\n", 0604);
    Gravar(FPasta / "logs" / "srvveltoifood-2030-01-01.log", "linha\n", 0644);
    Gravar(FPasta / "fora.txt", "de root\n", 0600);
    fs::create_symlink(FPasta / "fora.txt", FPasta / "logs" / "ligacao");
    Gravar(FPasta / "chave" / "credential.key", std::string(32, 'k'), 0644);

    const std::string antes = Texto(AvisosPermissoes(FPasta.string()));
    for (const std::string& esperado :
         {(FPasta / "corvana.ini").string() + " pode ser lido por qualquer usuario (modo 0644)",
          (FPasta / "srvveltoifood.ini").string() + " pode ser lido por qualquer usuario (modo 0604)",
          "A chave da maquina " + (FPasta / "chave" / "credential.key").string() +
              " pode ser aberta por outros usuarios (modo 0644)",
          "chmod 600 '" + (FPasta / "chave" / "credential.key").string() + "'"})
        EXPECT_NE(antes.find(esperado), std::string::npos) << esperado << "\n" << antes;

    PrepararArquivosServico(FPasta.string(), conta);

    EXPECT_EQ(Estado(FPasta / "corvana.ini"), grupo + " 0640");
    EXPECT_EQ(Estado(FPasta / "srvveltoifood.ini"), grupo + " 0640");
    EXPECT_EQ(Estado(FPasta / "logs"), dono + " 0750");
    EXPECT_EQ(Estado(FPasta / "logs" / "srvveltoifood-2030-01-01.log"), dono + " 0640");
    EXPECT_EQ(Estado(FPasta / "fora.txt"), "0:0 0600") << "followed a link";
    EXPECT_EQ(Estado(FPasta / "chave" / "credential.key"), dono + " 0600");
    // A folder named by SRVVELTOIFOOD_CREDENTIAL_KEY that existed already may hold other things.
    EXPECT_EQ(Estado(FPasta / "chave").substr(0, 4), "0:0 ");
    EXPECT_EQ(Texto(AvisosPermissoes(FPasta.string())), "");
}

// A fresh installation: the logs and the key's folder are made for the account (the key itself
// comes with the first protection, made by -AUTORIZAR); missing ini files stay missing.
TEST_F(PreparacaoServico, PastasQueFaltamSaoFeitasParaAConta) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
    const passwd* ninguem = ::getpwnam("nobody");
    ASSERT_NE(ninguem, nullptr);
    const TIdConta conta{ninguem->pw_uid, ninguem->pw_gid};
    const std::string dono = std::to_string(conta.Uid) + ":" + std::to_string(conta.Gid);

    PrepararArquivosServico(FPasta.string(), conta);
    EXPECT_EQ(Estado(FPasta / "logs"), dono + " 0750");
    EXPECT_EQ(Estado(FPasta / "chave"), dono + " 0700");
    EXPECT_EQ(Estado(FPasta / "chave" / "credential.key"), "ausente");
    EXPECT_EQ(Estado(FPasta / "corvana.ini"), "ausente");
    // Run again (every upgrade does): the same result.
    PrepararArquivosServico(FPasta.string(), conta);
    EXPECT_EQ(Estado(FPasta / "logs"), dono + " 0750");
}

// The account owns logs/ and could put there a second name of a file of root's (a hard link) or
// a file of another user's: every upgrade would then hand that file to the account. Refused, and
// the other file keeps its owner and mode.
TEST_F(PreparacaoServico, LinkFisicoOuDonoEstranhoNosLogsERecusado) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
    const passwd* ninguem = ::getpwnam("nobody");
    ASSERT_NE(ninguem, nullptr);
    const TIdConta conta{ninguem->pw_uid, ninguem->pw_gid};
    // Another user than root and the account: the account's uid plus one, unused or not.
    const uid_t estranho = conta.Uid + 1;
    const struct {
        const char* Caso;
        bool LinkFisico;
        const char* Motivo;
    } casos[] = {
        {"link fisico para um arquivo de root", true, "o arquivo tem outro nome (link fisico)"},
        {"arquivo de outro usuario", false, "nem root nem a conta do servico"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Caso);
        std::error_code e;
        fs::remove_all(FPasta / "logs", e);
        Gravar(FPasta / "segredo.txt", "de root\n", 0600);
        Gravar(FPasta / "logs" / "srvveltoifood-2030-01-01.log", "linha\n", 0644);
        const fs::path plantado = FPasta / "logs" / "srvveltoifood-2030-01-02.log";
        if (caso.LinkFisico) {
            fs::create_hard_link(FPasta / "segredo.txt", plantado);
        } else {
            Gravar(plantado, "x\n", 0644);
            ASSERT_EQ(::chown(plantado.c_str(), estranho, 0), 0);
        }
        try {
            PrepararArquivosServico(FPasta.string(), conta);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& erro) {
            const std::string mensagem = erro.what();
            EXPECT_NE(mensagem.find(plantado.string()), std::string::npos) << mensagem;
            EXPECT_NE(mensagem.find(caso.Motivo), std::string::npos) << mensagem;
        }
        EXPECT_EQ(Estado(FPasta / "segredo.txt"), "0:0 0600");
        if (!caso.LinkFisico) {
            EXPECT_EQ(Estado(plantado).substr(0, std::to_string(estranho).size() + 1), std::to_string(estranho) + ":");
        }
    }
}
