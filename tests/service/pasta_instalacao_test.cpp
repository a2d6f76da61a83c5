// -INSTALL's refusal of a program folder that others could change, and the warnings the service
// logs at every start and -STATUS shows, over a temporary program folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Erros.h"
#include "service/uAvisosInstalacao.h"

namespace fs = std::filesystem;

namespace {

class PastaInstalacao : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modelo = (fs::temp_directory_path() / "velto-inst-XXXXXX").string();
        ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
        FPasta = modelo;
        ASSERT_EQ(::chmod(FPasta.c_str(), 0755), 0);
        // The machine key is looked at too: one that does not exist says nothing.
        ::setenv("SRVVELTOIFOOD_CREDENTIAL_KEY", (FPasta / "chave" / "credential.key").c_str(), 1);
        std::ofstream(FPasta / "srvveltoifood") << "x";
        ASSERT_EQ(::chmod((FPasta / "srvveltoifood").c_str(), 0755), 0);
        std::ofstream(FPasta / "corvana.ini") << "[Corvana]\n";
        ASSERT_EQ(::chmod((FPasta / "corvana.ini").c_str(), 0600), 0);
    }
    void TearDown() override {
        ::unsetenv("SRVVELTOIFOOD_CREDENTIAL_KEY");
        std::error_code e;
        fs::remove_all(FPasta, e);
    }
    fs::path FPasta;
};

}  // namespace

TEST_F(PastaInstalacao, InstalarRecusaPastaQueOGrupoGravaComOMotivoEACorrecao) {
    EXPECT_NO_THROW(ExigirPastaProtegida(FPasta.string(), "srvveltoifood"));
    EXPECT_TRUE(AvisosInstalacao(FPasta.string()).empty());

    ASSERT_EQ(::chmod(FPasta.c_str(), 0775), 0);
    ASSERT_EQ(::chmod((FPasta / "srvveltoifood").c_str(), 0757), 0);
    try {
        ExigirPastaProtegida(FPasta.string(), "srvveltoifood");
        FAIL() << "a folder its group can write was accepted";
    } catch (const Exception& e) {
        const std::string texto = e.what();
        for (const std::string& parte :
             {std::string("Instalacao recusada: "),
              "\n  " + FPasta.string() +
                  " pode ser alterado por quem nao e administrador (o grupo pode gravar (modo 0775))",
              "execute chmod go-w " + FPasta.string() + "\n",
              "\n  " + (FPasta / "srvveltoifood").string() +
                  " pode ser alterado por quem nao e administrador (outros podem gravar (modo 0757))",
              std::string("instalador do srvveltoifood"), std::string("-INSTALL -FORCAR instala assim mesmo.")})
            EXPECT_NE(texto.find(parte), std::string::npos) << parte << "\n" << texto;
    }
}

// The running service and -STATUS say the same: what others could change first, then the files a
// secret leaks from (the report that was there before).
TEST_F(PastaInstalacao, AvisosJuntamAPastaEOsSegredos) {
    ASSERT_EQ(::chmod(FPasta.c_str(), 0757), 0);
    ASSERT_EQ(::chmod((FPasta / "corvana.ini").c_str(), 0644), 0);
    const std::vector<std::string> avisos = AvisosInstalacao(FPasta.string());
    ASSERT_EQ(avisos.size(), 2u) << ::testing::PrintToString(avisos);
    EXPECT_EQ(
        avisos[0].rfind(FPasta.string() + " pode ser alterado por quem nao e administrador (outros podem gravar", 0),
        0u)
        << avisos[0];
    EXPECT_EQ(avisos[1].rfind((FPasta / "corvana.ini").string() + " pode ser lido por qualquer usuario (modo 0644)", 0),
              0u)
        << avisos[1];
}
