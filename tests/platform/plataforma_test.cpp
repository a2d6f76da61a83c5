#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/EventoManual.h"
#include "platform/InstaladorServico.h"
#include "platform/PastaExecutavel.h"
#include "platform/TravaInstancia.h"

using namespace std::chrono_literals;

TEST(TravaInstancia, SegundoDonoRecusadoAteOPrimeiroLiberar) {
    const std::string nome = "velto_teste_trava_" + std::to_string(::getpid());
    auto primeira = TTravaInstancia::Adquirir(nome);
    ASSERT_NE(primeira, nullptr);
    EXPECT_EQ(TTravaInstancia::Adquirir(nome), nullptr);  // same process

    pid_t filho = ::fork();
    if (filho == 0) _exit(TTravaInstancia::Adquirir(nome) == nullptr ? 0 : 1);  // another process
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);

    primeira.reset();
    EXPECT_NE(TTravaInstancia::Adquirir(nome), nullptr);
}

TEST(EventoManual, FicaSinalizadoELiberaQuemEspera) {
    TEventoManual evento;
    EXPECT_FALSE(evento.Aguardar(10ms));
    std::thread sinalizador([&] {
        std::this_thread::sleep_for(20ms);
        evento.Sinalizar();
    });
    EXPECT_TRUE(evento.Aguardar(10s));
    sinalizador.join();
    EXPECT_TRUE(evento.Sinalizado());
    EXPECT_TRUE(evento.Aguardar(0ms));  // never reset
}

TEST(PastaExecutavel, PastaDoProprioTeste) {
    EXPECT_EQ(std::filesystem::path(CaminhoDoExecutavel()).parent_path().string(), PastaDoExecutavel());
    EXPECT_TRUE(std::filesystem::is_directory(PastaDoExecutavel()));
}

TEST(InstaladorServico, GravaERemoveAUnidade) {
    auto pasta = std::filesystem::temp_directory_path() / ("velto_unit_" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    ::setenv("SRVVELTOIFOOD_UNIT_DIR", pasta.c_str(), 1);
    ::setenv("SRVVELTOIFOOD_SYSTEMCTL", "true", 1);

    InstalarServico("srvveltoifood", "/opt/velto sistemas/srvveltoifood");
    std::ifstream arquivo(pasta / "srvveltoifood.service");
    std::stringstream texto;
    texto << arquivo.rdbuf();
    EXPECT_NE(texto.str().find("ExecStart=\"/opt/velto sistemas/srvveltoifood\"\n"), std::string::npos);
    EXPECT_NE(texto.str().find("WantedBy=multi-user.target\n"), std::string::npos);
    EXPECT_EQ(texto.str().find("Restart="), std::string::npos);

    DesinstalarServico("srvveltoifood");
    EXPECT_FALSE(std::filesystem::exists(pasta / "srvveltoifood.service"));

    ::setenv("SRVVELTOIFOOD_SYSTEMCTL", "false", 1);  // systemctl failing is an error
    EXPECT_ANY_THROW(InstalarServico("srvveltoifood", "/usr/bin/x"));
    std::filesystem::remove_all(pasta);
    ::unsetenv("SRVVELTOIFOOD_UNIT_DIR");
    ::unsetenv("SRVVELTOIFOOD_SYSTEMCTL");
}

TEST(InstaladorServico, CaminhoSemBrancoSemAspasComEscapes) {
    std::string texto = TextoUnidadeServico("srvveltoifood", "/opt/velto/100%/srv");
    EXPECT_NE(texto.find("ExecStart=/opt/velto/100%%/srv\n"), std::string::npos);
}
