#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "common/CapturaErro.h"
#include "common/ExecutarPrograma.h"
#include "common/LerArquivo.h"
#include "common/ServidorHttpTeste.h"
#include "platform/ArquivoAnexo.h"
#include "platform/BibliotecaDinamica.h"
#include "platform/EventoManual.h"
#include "platform/HttpCliente.h"
#include "platform/InstaladorServico.h"
#include "platform/PastaExecutavel.h"
#include "platform/SinaisProcesso.h"
#include "platform/TravaInstancia.h"
#include "support/uCatalogoLog.h"
#include "support/uFalhaInicio.h"
#include "support/uUltimaManutencao.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Lock files in a private temporary folder, named through SRVVELTOIFOOD_LOCK_DIR.
class TravaInstancia : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modelo = (fs::temp_directory_path() / "velto-trava-XXXXXX").string();
        ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
        FPasta = modelo;
        ::setenv("SRVVELTOIFOOD_LOCK_DIR", FPasta.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("SRVVELTOIFOOD_LOCK_DIR");
        std::error_code erro;
        fs::remove_all(FPasta, erro);
    }
    fs::path Arquivo(const std::string& ANome) const { return FPasta / (ANome + ".lock"); }

    fs::path FPasta;
};

// A forked child; killed and reaped when the object goes, whatever the test did meanwhile.
class TFilho {
public:
    explicit TFilho(pid_t APid) : FPid(APid) {}
    ~TFilho() {
        if (FPid > 0) Matar();
    }
    TFilho(const TFilho&) = delete;
    TFilho& operator=(const TFilho&) = delete;
    void Matar() {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    pid_t FPid;
};

}  // namespace

TEST_F(TravaInstancia, SegundoDonoRecusadoAteOPrimeiroLiberar) {
    const std::string nome = "velto_teste_trava";
    auto primeira = TTravaInstancia::Adquirir(nome);
    ASSERT_NE(primeira, nullptr);
    EXPECT_EQ(TTravaInstancia::Adquirir(nome), nullptr);  // same process
    EXPECT_EQ(TTravaInstancia::Adquirir(nome), nullptr);  // a refusal leaves the holder's lock alone

    pid_t filho = ::fork();
    if (filho == 0) _exit(TTravaInstancia::Adquirir(nome) == nullptr ? 0 : 1);  // another process
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);

    // Only the owner may open the file: anyone who can open it can lock it.
    struct stat st {};
    ASSERT_EQ(::stat(Arquivo(nome).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    primeira.reset();
    EXPECT_NE(TTravaInstancia::Adquirir(nome), nullptr);
    // Another name is another lock.
    primeira = TTravaInstancia::Adquirir(nome);
    EXPECT_NE(TTravaInstancia::Adquirir(nome + "_outra"), nullptr);
}

TEST_F(TravaInstancia, LiberadaQuandoOProcessoDonoMorre) {
    const std::string nome = "velto_teste_trava_morte";
    int canal[2];
    ASSERT_EQ(::pipe(canal), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(canal[0]);
        char pegou = '0';
        try {
            pegou = TTravaInstancia::Adquirir(nome).release() ? '1' : '0';  // held until the process dies
        } catch (...) {
        }
        if (::write(canal[1], &pegou, 1) != 1) _exit(2);
        for (;;) ::pause();
    }
    TFilho filho(pid);
    ::close(canal[1]);
    char pegou = 0;
    const ssize_t lidos = ::read(canal[0], &pegou, 1);
    ::close(canal[0]);
    ASSERT_EQ(lidos, 1);
    ASSERT_EQ(pegou, '1');

    EXPECT_EQ(TTravaInstancia::Adquirir(nome), nullptr);
    filho.Matar();  // SIGKILL: no destructor runs in the child, only the kernel can release it
    EXPECT_NE(TTravaInstancia::Adquirir(nome), nullptr);
}

TEST_F(TravaInstancia, ArquivoQueOutroUsuarioControlaRecusadoComErro) {
    const passwd* ninguem = ::getpwnam("nobody");
    const std::string nome = "velto_teste_trava_plantada";
    const fs::path arquivo = Arquivo(nome);
    const fs::path alvo = FPasta / "alvo";
    const auto criar = [&](mode_t AModo) {
        int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_EQ(::chmod(arquivo.c_str(), AModo), 0);
    };
    struct Caso {
        const char* rotulo;
        std::function<void()> plantar;
        int erro;  // errno of the EOSError; 0: the lock is taken
        bool soRoot = false;
    };
    const Caso casos[] = {
        {"own file left by an earlier run", [&] { criar(0600); }, 0},
        {"owned by nobody",
         [&] {
             criar(0600);
             ASSERT_NE(ninguem, nullptr);
             ASSERT_EQ(::chown(arquivo.c_str(), ninguem->pw_uid, ninguem->pw_gid), 0);
         },
         EPERM, true},
        {"readable by others", [&] { criar(0644); }, EPERM},
        {"writable by the group", [&] { criar(0620); }, EPERM},
        {"symbolic link to a private file",
         [&] {
             std::ofstream(alvo) << "x";
             fs::permissions(alvo, fs::perms::owner_read | fs::perms::owner_write);
             fs::create_symlink(alvo, arquivo);
         },
         ELOOP},
        {"dangling symbolic link", [&] { fs::create_symlink(alvo, arquivo); }, ELOOP},
        {"directory", [&] { fs::create_directory(arquivo); }, EISDIR},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(arquivo.c_str(), 0600), 0); }, EINVAL},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.rotulo);
        if (c.soRoot && ::geteuid() != 0) continue;
        std::error_code e;
        fs::remove_all(arquivo, e);
        fs::remove_all(alvo, e);
        c.plantar();
        const bool alvoAntes = fs::exists(alvo);
        if (c.erro == 0) {
            EXPECT_NE(TTravaInstancia::Adquirir(nome), nullptr);
            continue;
        }
        const EOSError erro = ErroDe<EOSError>([&] { TTravaInstancia::Adquirir(nome); }, EOSError(0, ""));
        EXPECT_EQ(erro.Codigo(), c.erro) << erro.Message();
        EXPECT_NE(erro.Message().find(arquivo.string()), std::string::npos) << erro.Message();
        EXPECT_EQ(fs::exists(alvo), alvoAntes) << "nothing is created through a link";
    }
}

TEST_F(TravaInstancia, FalhaDoSistemaLevantaOErro) {
    struct Caso {
        const char* rotulo;
        std::string nome;
        std::string pasta;
        int erro;
    };
    const Caso casos[] = {
        {"missing folder", "velto_teste", (FPasta / "nao-existe").string(), ENOENT},
        {"name with a slash", "../velto_teste", FPasta.string(), EINVAL},
        {"empty name", "", FPasta.string(), EINVAL},
        {"dot-dot", "..", FPasta.string(), EINVAL},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.rotulo);
        ::setenv("SRVVELTOIFOOD_LOCK_DIR", c.pasta.c_str(), 1);
        const EOSError erro = ErroDe<EOSError>([&] { TTravaInstancia::Adquirir(c.nome); }, EOSError(0, ""));
        EXPECT_EQ(erro.Codigo(), c.erro) << erro.Message();
        EXPECT_NE(erro.Message().find(std::strerror(c.erro)), std::string::npos) << erro.Message();
    }
    EXPECT_FALSE(fs::exists(FPasta.parent_path() / "velto_teste.lock"));
}

// The folder systemd makes for the service (RuntimeDirectory=), or made here for a process run by
// hand as root, so both lock the same file.
TEST_F(TravaInstancia, SemPastaIndicadaUsaAPastaDoServicoEmRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may create files in /run";
    ::unsetenv("SRVVELTOIFOOD_LOCK_DIR");
    const std::string nome = "velto_teste_trava_" + FPasta.filename().string();
    const fs::path arquivo = fs::path("/run/srvveltoifood") / (nome + ".lock");
    const bool pastaExistia = fs::exists("/run/srvveltoifood");
    {
        auto trava = TTravaInstancia::Adquirir(nome);
        EXPECT_NE(trava, nullptr);
        struct stat st {};
        EXPECT_EQ(::stat(arquivo.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(TTravaInstancia::Adquirir(nome), nullptr);
    }
    std::error_code erro;
    fs::remove(arquivo, erro);
    if (!pastaExistia) fs::remove("/run/srvveltoifood", erro);
}

// Under systemd the lock file is the service account's, in that account's folder: a process run
// by hand as root must see it as the running service's lock (taken: no second worker), not as a
// file planted by a stranger. A folder others may write gives its owner no such trust.
TEST_F(TravaInstancia, ArquivoDoDonoDaPastaEAceito) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
    const passwd* ninguem = ::getpwnam("nobody");
    ASSERT_NE(ninguem, nullptr);
    const std::string nome = "velto_teste_trava_conta";
    const fs::path arquivo = Arquivo(nome);
    {
        int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_EQ(::chown(arquivo.c_str(), ninguem->pw_uid, ninguem->pw_gid), 0);
    ASSERT_EQ(::chown(FPasta.c_str(), ninguem->pw_uid, ninguem->pw_gid), 0);
    ASSERT_EQ(::chmod(FPasta.c_str(), 0755), 0);
    {
        auto trava = TTravaInstancia::Adquirir(nome);
        EXPECT_NE(trava, nullptr);
        EXPECT_EQ(TTravaInstancia::Adquirir(nome), nullptr);
    }
    ASSERT_EQ(::chmod(FPasta.c_str(), 0775), 0);
    const EOSError erro = ErroDe<EOSError>([&] { TTravaInstancia::Adquirir(nome); }, EOSError(0, ""));
    EXPECT_EQ(erro.Codigo(), EPERM) << erro.Message();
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

// The daily log: appended to, its folder made when missing; in its place a link (to a file the
// caller may write, as root may any) or a pipe is never written through and never holds the call.
TEST(ArquivoAnexo, AnexaSoAArquivoComumDaquelePasta) {
    std::string modelo = (fs::temp_directory_path() / "velto-anexo-XXXXXX").string();
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path pasta = modelo;
    struct TRemover {
        fs::path P;
        ~TRemover() { fs::remove_all(P); }
    } remover{pasta};

    EXPECT_TRUE(AnexarArquivo(pasta.string(), "logs", "dia.log", "um\n"));
    EXPECT_TRUE(AnexarArquivo(pasta.string(), "logs", "dia.log", "dois\n"));
    EXPECT_EQ(LerArquivo(pasta / "logs" / "dia.log"), "um\ndois\n");

    const fs::path alvo = pasta / "alheio.txt";
    std::ofstream(alvo) << "intacto";
    fs::create_symlink(alvo, pasta / "logs" / "link.log");
    EXPECT_FALSE(AnexarArquivo(pasta.string(), "logs", "link.log", "linha\n"));
    EXPECT_EQ(LerArquivo(alvo), "intacto");

    ASSERT_EQ(::mkfifo((pasta / "logs" / "fifo.log").c_str(), 0600), 0);
    EXPECT_FALSE(AnexarArquivo(pasta.string(), "logs", "fifo.log", "linha\n"));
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
    ::setenv("SRVVELTOIFOOD_USERADD", "true", 1);  // no account made on the test machine

    InstalarServico("srvveltoifood", "/opt/velto sistemas/srvveltoifood");
    std::ifstream arquivo(pasta / "srvveltoifood.service");
    std::stringstream texto;
    texto << arquivo.rdbuf();
    EXPECT_NE(texto.str().find("ExecStart=\"/opt/velto sistemas/srvveltoifood\"\n"), std::string::npos);
    EXPECT_NE(texto.str().find("WantedBy=multi-user.target\n"), std::string::npos);
    // A process that died is started again a minute later; a clean stop (exit 0) is not.
    EXPECT_NE(texto.str().find("\nRestart=on-failure\nRestartSec=60\n"), std::string::npos);
    // A local Firebird that starts later at boot must not leave the service without its worker.
    EXPECT_NE(texto.str().find("\nAfter=network-online.target firebird3.0.service\n"), std::string::npos);
    EXPECT_NE(texto.str().find("\nWants=network-online.target firebird3.0.service\n"), std::string::npos);
    EXPECT_NE(texto.str().find("\nTimeoutStopSec=300\n"), std::string::npos);
    EXPECT_NE(texto.str().find("systemctl edit srvveltoifood\n"), std::string::npos) << texto.str();

    DesinstalarServico("srvveltoifood");
    EXPECT_FALSE(std::filesystem::exists(pasta / "srvveltoifood.service"));

    ::setenv("SRVVELTOIFOOD_SYSTEMCTL", "false", 1);  // systemctl failing is an error
    EXPECT_ANY_THROW(InstalarServico("srvveltoifood", "/usr/bin/x"));
    std::filesystem::remove_all(pasta);
    ::unsetenv("SRVVELTOIFOOD_UNIT_DIR");
    ::unsetenv("SRVVELTOIFOOD_SYSTEMCTL");
    ::unsetenv("SRVVELTOIFOOD_USERADD");
}

TEST(InstaladorServico, CaminhoSemBrancoSemAspasComEscapes) {
    std::string texto = TextoUnidadeServico("srvveltoifood", "/opt/velto/100%/srv");
    EXPECT_NE(texto.find("ExecStart=/opt/velto/100%%/srv\n"), std::string::npos);
}

TEST(InstaladorServico, ExecStartComoOSystemdOLe) {
    struct Caso {
        std::string caminho;
        std::string execStart;  // empty: the path is refused
    };
    const Caso casos[] = {
        {"/opt/velto/srvveltoifood", "/opt/velto/srvveltoifood"},
        {"/opt/velto sistemas/srvveltoifood", "\"/opt/velto sistemas/srvveltoifood\""},
        {"/opt/100%/srv", "/opt/100%%/srv"},
        // "$" is never expanded in the executable path; ":" keeps argv[0] unexpanded too.
        {"/opt/a$b/srv", ":/opt/a$b/srv"},
        {"/opt/a$$b/srv", ":/opt/a$$b/srv"},
        {"/opt/x ${HOME} 50%/srv", ":\"/opt/x ${HOME} 50%%/srv\""},
        {"/opt/a;b/s\xC3\xA3o/srv", "/opt/a;b/s\xC3\xA3o/srv"},
        // systemd refuses these in an executable path however they are escaped.
        {"/opt/a\"b/srv", ""},
        {"/opt/o'brien/srv", ""},
        {"/opt/a\\b/srv", ""},
        {"/opt/a\tb/srv", ""},
        {"/opt/a\nExecStartPre=/bin/x/srv", ""},
        {"/opt/s\xE3o/srv", ""},  // Latin-1, not UTF-8
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caminho);
        if (c.execStart.empty()) {
            EXPECT_NE(MensagemDe([&] { TextoUnidadeServico("srvveltoifood", c.caminho); }).find(c.caminho),
                      std::string::npos);
            continue;
        }
        const std::string texto = TextoUnidadeServico("srvveltoifood", c.caminho);
        EXPECT_NE(texto.find("\nExecStart=" + c.execStart + "\n"), std::string::npos) << texto;
    }
}

TEST(InstaladorServico, PastaComBrancoPorcentoECifraoNaUnidadeInstalada) {
    std::string modelo = (fs::temp_directory_path() / "velto unit XXXXXX").string();
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path raiz = modelo;
    const fs::path unidades = raiz / "unidades";
    const fs::path pasta = raiz / "100% $HOME ${HOME} s\xC3\xA3o";
    fs::create_directories(unidades);
    fs::create_directories(pasta);
    const fs::path programa = pasta / "srvveltoifood";
    std::ofstream(programa) << "#!/bin/sh\nexit 0\n";
    fs::permissions(programa, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    ::setenv("SRVVELTOIFOOD_UNIT_DIR", unidades.c_str(), 1);
    ::setenv("SRVVELTOIFOOD_SYSTEMCTL", "true", 1);
    ::setenv("SRVVELTOIFOOD_USERADD", "true", 1);
    const fs::path unidade = unidades / "srvveltoifood.service";

    InstalarServico("srvveltoifood", programa.string());
    const std::string texto = LerArquivo(unidade);
    std::string esperado = programa.string();
    for (size_t i = 0; (i = esperado.find('%', i)) != std::string::npos; i += 2) esperado.insert(i, "%");
    EXPECT_NE(texto.find("\nExecStart=:\"" + esperado + "\"\n"), std::string::npos) << texto;

    // A path systemd would refuse is refused before the installed unit is touched.
    EXPECT_THROW(InstalarServico("srvveltoifood", (raiz / "a\"b" / "srvveltoifood").string()), Exception);
    EXPECT_EQ(LerArquivo(unidade), texto);

    // systemd's own reading of the unit, where its tools are installed (no running manager needed):
    // it checks that ExecStart names this very file and that it can be run.
    const fs::path saida = raiz / "verify.txt";
    const int codigo = ExecutarPrograma({"systemd-analyze", "verify", unidade.string()}, saida);
    if (codigo >= 0) {
        EXPECT_EQ(codigo, 0) << LerArquivo(saida) << texto;
        EXPECT_EQ(LerArquivo(saida), "") << texto;
    }

    ::unsetenv("SRVVELTOIFOOD_UNIT_DIR");
    ::unsetenv("SRVVELTOIFOOD_SYSTEMCTL");
    ::unsetenv("SRVVELTOIFOOD_USERADD");
    std::error_code erro;
    fs::remove_all(raiz, erro);
    if (codigo < 0) GTEST_SKIP() << "systemd-analyze is not installed: systemd's own check was left out";
}

TEST(BibliotecaDinamica, CarregaResolveSimbolosERelataFalhas) {
    std::string motivo;
    TBibliotecaDinamica cliente = TBibliotecaDinamica::Carregar(NomeBibliotecaClienteFirebird(), motivo);
    ASSERT_TRUE(cliente.Carregada()) << motivo;
    EXPECT_EQ(motivo, "");
    EXPECT_NE(cliente.Simbolo("fb_get_master_interface"), nullptr);
    EXPECT_EQ(cliente.Simbolo("simbolo_que_nao_existe"), nullptr);

    // Moving hands the library over; the emptied handle holds nothing and resolves nothing.
    TBibliotecaDinamica outro = std::move(cliente);
    EXPECT_TRUE(outro.Carregada());
    EXPECT_FALSE(cliente.Carregada());
    EXPECT_EQ(cliente.Simbolo("fb_get_master_interface"), nullptr);

    TBibliotecaDinamica ausente = TBibliotecaDinamica::Carregar("/nao/existe/libnada.so", motivo);
    EXPECT_FALSE(ausente.Carregada());
    EXPECT_NE(motivo.find("/nao/existe/libnada.so"), std::string::npos) << motivo;
}

// The service loads the client library as root: one that someone else can change, in place or
// through its folder (a --config-dir on a world-writable temporary folder), is not loaded.
TEST(BibliotecaDinamica, BibliotecaQueOutrosAlteramERecusada) {
    std::string motivo;
    TBibliotecaDinamica sistema = TBibliotecaDinamica::Carregar(NomeBibliotecaClienteFirebird(), motivo);
    ASSERT_TRUE(sistema.Carregada()) << motivo;
    std::string original;
    std::ifstream mapas("/proc/self/maps");
    for (std::string linha; original.empty() && std::getline(mapas, linha);)
        if (const size_t p = linha.find('/');
            p != std::string::npos && linha.find("/libfbclient.so") != std::string::npos)
            original = linha.substr(p);
    ASSERT_FALSE(original.empty());
    std::string modelo = (fs::temp_directory_path() / "velto-lib-XXXXXX").string();
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path pasta = modelo;
    const fs::path copia = pasta / NomeBibliotecaClienteFirebird();
    fs::copy_file(original, copia);
    const struct {
        const char* Caso;
        mode_t Pasta, Arquivo;
        const char* Reportado;  // nullptr: loaded
    } casos[] = {
        {"protegida", 0755, 0644, nullptr},
        {"pasta gravavel por todos", 0777, 0644, "pasta"},
        {"arquivo gravavel pelo grupo", 0755, 0664, "arquivo"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Caso);
        ASSERT_EQ(::chmod(pasta.c_str(), caso.Pasta), 0);
        ASSERT_EQ(::chmod(copia.c_str(), caso.Arquivo), 0);
        TBibliotecaDinamica carregada = TBibliotecaDinamica::Carregar(copia.string(), motivo);
        EXPECT_EQ(carregada.Carregada(), caso.Reportado == nullptr) << motivo;
        if (!caso.Reportado) continue;
        const std::string reportado = std::string(caso.Reportado) == "pasta" ? pasta.string() : copia.string();
        EXPECT_EQ(motivo.rfind("biblioteca recusada: " + reportado + " pode ser alterado", 0), 0u) << motivo;
    }
    std::error_code erro;
    fs::remove_all(pasta, erro);
}

TEST(BibliotecaDinamica, CaminhoOuNomeDeArquivo) {
    EXPECT_TRUE(EhCaminhoDeArquivo("/opt/fb/lib/libfbclient.so"));
    EXPECT_TRUE(EhCaminhoDeArquivo("lib/libfbclient.so"));
    EXPECT_FALSE(EhCaminhoDeArquivo("fbclient.dll"));
    EXPECT_FALSE(EhCaminhoDeArquivo(""));
}

// logs/ is the service account's, and root's commands write and read state files there: a link
// put in a state file's place is replaced, never followed (the file it names keeps its content),
// and a pipe there neither holds the reader nor is read. The temporary name is never a fixed one.
TEST(ArquivosDeEstado, LinkEPipeNosLogsNaoDesviamNemPrendem) {
    std::string modelo = (fs::temp_directory_path() / "velto-estado-XXXXXX").string();
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path base = modelo;
    const fs::path logs = base / "logs";
    fs::create_directory(logs);
    DefinirPastaBaseLog(base.string());
    const fs::path alvo = base / "alvo.txt";
    const TDateTime momento = CodificarDataHora({.Ano = 2031, .Mes = 2, .Dia = 3, .Hora = 4, .Minuto = 5});
    const struct {
        const char* Nome;
        std::function<void()> Gravar;
        std::function<bool()> Ler;  // what was written reads back
    } arquivos[] = {
        {"srvveltoifood-inicio.txt", [&] { GravarFalhaInicio(momento, "falhou"); },
         [&] { return LerFalhaInicio() && LerFalhaInicio()->Mensagem == "falhou"; }},
        {"srvveltoifood-manutencao.txt", [&] { GravarUltimaManutencao(momento); },
         [&] { return LerUltimaManutencao() == momento; }},
    };
    for (const auto& arquivo : arquivos) {
        SCOPED_TRACE(arquivo.Nome);
        const fs::path caminho = logs / arquivo.Nome;
        // A link to a file elsewhere, and a link of the old fixed temporary name.
        std::ofstream(alvo) << "intocado";
        fs::create_symlink(alvo, caminho);
        fs::create_symlink(alvo, fs::path(caminho.string() + ".tmp"));
        arquivo.Gravar();
        EXPECT_EQ(LerArquivo(alvo), "intocado");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(caminho)));
        EXPECT_TRUE(arquivo.Ler());
        fs::remove(fs::path(caminho.string() + ".tmp"));
        // A pipe with no writer: opening it to read would wait for ever.
        fs::remove(caminho);
        ASSERT_EQ(::mkfifo(caminho.c_str(), 0600), 0);
        EXPECT_FALSE(arquivo.Ler());
        fs::remove(caminho);
        // Nothing but the file itself is left behind.
        arquivo.Gravar();
        size_t nomes = 0;
        for (const auto& e : fs::directory_iterator(logs))
            nomes += e.path().filename().string().starts_with(arquivo.Nome);
        EXPECT_EQ(nomes, 1u);
    }
    DefinirPastaBaseLog("");
    std::error_code erro;
    fs::remove_all(base, erro);
}

// A fatal error ends in abort() with the secrets in memory: the program is not dumpable and may
// write no core file. Checked in a child, which the call changes for good.
TEST(ArquivosDeEstado, ProcessoSemDespejoDeMemoria) {
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        try {
            ImpedirDespejoDeMemoria();
        } catch (...) {
            ::_exit(3);
        }
        struct rlimit limite {};
        ::getrlimit(RLIMIT_CORE, &limite);
        ::_exit(::prctl(PR_GET_DUMPABLE) == 0 && limite.rlim_cur == 0 && limite.rlim_max == 0 ? 0 : 1);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
}

// An option libcurl refuses stops the request with an error that says so, instead of the request
// going out without it: a text option over libcurl's limit (8 MB) stands in for one this build of
// libcurl lacks (a TLS floor, a protocol list). The server never hears of it.
TEST(HttpCurl, OpcaoRecusadaPelaLibcurlParaARequisicao) {
    TServidorHttpTeste servidor;
    servidor.Enfileirar({.Status = 200});
    THttpCliente cliente(10000, std::string(9u << 20, 'a'));
    try {
        cliente.Executar("GET", servidor.Url() + "/x", nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EHttpClientError& e) {
        EXPECT_EQ(e.Message().rfind("Falha ao configurar o cliente HTTP (opcao ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(servidor.Quantidade(), 0u);
}
