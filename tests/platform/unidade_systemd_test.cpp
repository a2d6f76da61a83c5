// The systemd unit that -INSTALL writes: the service's own account, its sandbox, and systemd's own
// reading of it (verify, and the exposure score of `systemd-analyze security`) where the tool is
// installed (scripts/install-deps.sh installs it).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "common/CapturaErro.h"
#include "common/ExecutarPrograma.h"
#include "common/LerArquivo.h"
#include "platform/InstaladorServico.h"

namespace fs = std::filesystem;

namespace {

// A private folder with a program in it, the unit written there.
class UnidadeSystemd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modelo = (fs::temp_directory_path() / "velto unidade XXXXXX").string();
        ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
        FRaiz = modelo;
        FPrograma = FRaiz / "100% loja" / "srvveltoifood";
        fs::create_directories(FPrograma.parent_path() / "logs");
        std::ofstream(FPrograma) << "#!/bin/sh\nexit 0\n";
        fs::permissions(FPrograma, fs::perms::owner_all);
        ::setenv("SRVVELTOIFOOD_CREDENTIAL_KEY", (FRaiz / "chave" / "credential.key").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("SRVVELTOIFOOD_CREDENTIAL_KEY");
        std::error_code e;
        fs::remove_all(FRaiz, e);
    }
    fs::path GravarUnidade() {
        const fs::path unidade = FRaiz / "srvveltoifood.service";
        std::ofstream(unidade) << TextoUnidadeServico("srvveltoifood", FPrograma.string());
        return unidade;
    }

    fs::path FRaiz, FPrograma;
};

}  // namespace

TEST_F(UnidadeSystemd, RodaComContaPropriaNumaCaixaDeAreia) {
    const std::string texto = TextoUnidadeServico("srvveltoifood", FPrograma.string());
    // Each line as systemd must read it; "%" doubled and blanks quoted in every path.
    const std::string logs = "\"" + FRaiz.string() + "/100%% loja/logs\"";
    const std::string chave = "-\"" + FRaiz.string() + "/chave\"";
    const std::vector<std::string> linhas = {
        "User=srvveltoifood",
        "Group=srvveltoifood",
        "RuntimeDirectory=srvveltoifood",
        "NoNewPrivileges=yes",
        "ProtectSystem=strict",
        "ReadWritePaths=" + logs + " " + chave,
        "ProtectHome=yes",
        "PrivateTmp=yes",
        "PrivateDevices=yes",
        "CapabilityBoundingSet=",
        "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6",
        "UMask=0027",
        "Restart=on-failure",
        "RestartSec=60",
        "TimeoutStopSec=300",
        "WantedBy=multi-user.target",
    };
    for (const auto& linha : linhas)
        EXPECT_NE(texto.find("\n" + linha + "\n"), std::string::npos) << linha << "\n" << texto;
    EXPECT_EQ(texto.find("User=root"), std::string::npos) << texto;
    // Only the logs and the key's folder are written: no other ReadWritePaths, no path opened up.
    EXPECT_EQ(texto.find("ReadWritePaths="), texto.rfind("ReadWritePaths=")) << texto;
    EXPECT_EQ(texto.find("ReadOnlyPaths="), std::string::npos) << texto;

    // A key named in a folder systemd could not take is refused before any unit is written.
    ::setenv("SRVVELTOIFOOD_CREDENTIAL_KEY", "/etc/a'b/credential.key", 1);
    EXPECT_NE(MensagemDe([&] { TextoUnidadeServico("srvveltoifood", FPrograma.string()); }).find("/etc/a'b"),
              std::string::npos);
}

// systemd's own reading of the unit, without a running manager: verify finds nothing to say, and the
// exposure score is no longer "UNSAFE" or "EXPOSED" (9.6 UNSAFE when the service ran as root with
// no sandbox).
TEST_F(UnidadeSystemd, SystemdAnalyzeLeAUnidadeEAvaliaAExposicao) {
    const fs::path unidade = GravarUnidade();
    const fs::path saida = FRaiz / "analise.txt";
    const int verify = ExecutarPrograma({"systemd-analyze", "verify", unidade.string()}, saida);
    if (verify < 0) GTEST_SKIP() << "systemd-analyze is not installed (scripts/install-deps.sh installs it)";
    EXPECT_EQ(verify, 0) << LerArquivo(saida);
    EXPECT_EQ(LerArquivo(saida), "");

    const int security = ExecutarPrograma({"systemd-analyze", "security", "--offline=true", unidade.string()}, saida);
    const std::string relatorio = LerArquivo(saida);
    std::smatch nota;
    ASSERT_TRUE(std::regex_search(relatorio, nota, std::regex("Overall exposure level for [^:]*: ([0-9.]+) ([A-Z]+)")))
        << security << "\n"
        << relatorio;
    std::cout << "systemd-analyze security --offline=true: " << nota[1] << " " << nota[2] << std::endl;
    RecordProperty("exposicao", nota[1].str() + " " + nota[2].str());
    EXPECT_NE(nota[2], "UNSAFE") << relatorio;
    EXPECT_NE(nota[2], "EXPOSED") << relatorio;
}
