// The real srvveltoifood program, copied into a temporary folder beside its ini files and run as
// a child process: start without a reachable database, stop by signal during the wait between
// cycles, a second instance on the machine, and the install switches with a redirected unit
// folder. These runs take the machine-wide lock of the real service, so they never overlap with
// each other or with the end-to-end tests (ctest resource lock).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/LancarPrograma.h"
#include "common/LerArquivo.h"
#include "common/WorkerTeste.h"
#include "service/uOperador.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// One run of the program from a copy in APasta; killed if still running when the object goes.
class TProcesso {
public:
    TProcesso(const fs::path& APasta, const std::vector<std::string>& AArgumentos,
              const std::vector<std::string>& AAmbienteExtra = {})
        : FPasta(APasta) {
        const fs::path programa = APasta / "srvveltoifood";
        if (!fs::exists(programa)) fs::copy_file(fs::path(VELTO_BINARY_DIR) / "service" / "srvveltoifood", programa);

        std::vector<std::string> args = {programa.string()};
        args.insert(args.end(), AArgumentos.begin(), AArgumentos.end());
        std::vector<std::string> ambiente;
        // The real program takes the real machine-wide lock under /run, not the fixture's folder.
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("SRVVELTOIFOOD_LOCK_DIR=")) ambiente.emplace_back(*e);
        ambiente.insert(ambiente.end(), AAmbienteExtra.begin(), AAmbienteExtra.end());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : ambiente) envp.push_back(e.data());
        envp.push_back(nullptr);

        const std::string saida = (APasta / "stdout.txt").string();
        const std::string erros = (APasta / "stderr.txt").string();
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&acoes, 2, erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int erro = LancarPrograma(&FPid, argv[0], &acoes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&acoes);
        if (erro != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(erro));
    }
    ~TProcesso() {
        if (FPid > 0 && !FEstado) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TProcesso(const TProcesso&) = delete;
    TProcesso& operator=(const TProcesso&) = delete;

    pid_t Pid() const { return FPid; }
    void Sinalizar(int ASinal) { ::kill(FPid, ASinal); }
    bool Vivo() {
        if (FEstado) return false;
        int estado = 0;
        if (::waitpid(FPid, &estado, WNOHANG) == FPid) FEstado = estado;
        return !FEstado;
    }
    // The exit code once the process has ended by itself (-1 when killed by a signal), or nothing
    // when it is still running after ALimite.
    std::optional<int> Fim(std::chrono::milliseconds ALimite = std::chrono::seconds(60)) {
        if (!AguardarAte([&] { return !Vivo(); }, ALimite)) return std::nullopt;
        return WIFEXITED(*FEstado) ? WEXITSTATUS(*FEstado) : -1;
    }
    std::string Stdout() const { return LerArquivo(FPasta / "stdout.txt"); }
    std::string Stderr() const { return LerArquivo(FPasta / "stderr.txt"); }

private:
    fs::path FPasta;
    pid_t FPid = -1;
    std::optional<int> FEstado;
};

const char* const Inicializado = "Worker inicializado e conectado ao Firebird.";

// Whether ASinal is in the ignored set of the process: the "SigIgn:" line of /proc/<pid>/status,
// a hexadecimal mask with bit n-1 for signal n.
bool SinalIgnorado(const std::string& AStatus, int ASinal) {
    const size_t linha = AStatus.find("\nSigIgn:");
    if (linha == std::string::npos) throw std::runtime_error("no SigIgn line in: " + AStatus);
    const unsigned long long mascara = std::stoull(AStatus.substr(linha + 8), nullptr, 16);
    return (mascara >> (ASinal - 1)) & 1;
}

class Processo : public TWorkerTeste {
protected:
    std::string UltimaExecucao() { return Texto("SELECT ULTIMA_EXECUCAO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"); }
};

}  // namespace

TEST_F(Processo, IniciaSemBancoAlcancavelEContinuaRodando) {
    std::ofstream(fs::path(FPasta) / "corvana.ini", std::ios::trunc)
        << "[Corvana]\nServidor=127.0.0.1\nCaminho=/nao/existe/velto.fdb\nUsuario=SYSDBA\nSenha=x\n";
    TProcesso servico(FPasta, {});
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("Worker encerrado por erro: ") == 1; }))
        << ::testing::PrintToString(Log());
    EXPECT_EQ(Log().front(), "Iniciando srvveltoifood.");
    // The worker is gone; the service process is not.
    EXPECT_TRUE(servico.Vivo());

    servico.Sinalizar(SIGTERM);
    EXPECT_EQ(servico.Fim(), 0);
    ASSERT_EQ(Log().size(), 4u);
    EXPECT_EQ(Log()[1].rfind("Worker encerrado por erro: EFirebird", 0), 0u) << Log()[1];
    EXPECT_EQ(Log()[2],
              "Inicio do worker tentado de novo em 60 s, com os arquivos ini lidos outra vez; depois a cada ate 600 s "
              "enquanto falhar.");
    EXPECT_EQ(Log()[3], "Servico parado.");
}

TEST_F(Processo, SinalDeParadaDuranteAEsperaParaNaHora) {
    // An hour between cycles: the process ends within the time-out only if the signal cuts the wait.
    EscreverIniServico("IntervaloSegundos=3600\n");
    for (int sinal : {SIGTERM, SIGINT}) {
        LimparLog();
        Sql("UPDATE IFOOD_CAT_CONTROLE SET ULTIMA_EXECUCAO=NULL");
        TProcesso servico(FPasta, {});
        // The first cycle runs at once and records itself.
        ASSERT_TRUE(AguardarAte([&] { return UltimaExecucao() != ""; })) << ::testing::PrintToString(Log());
        servico.Sinalizar(sinal);
        EXPECT_EQ(servico.Fim(), 0) << strsignal(sinal);
        EXPECT_EQ(Log(), (std::vector<std::string>{"Iniciando srvveltoifood.", Inicializado, "Servico parado."}))
            << strsignal(sinal);
    }
}

TEST_F(Processo, IgnoraSigpipeComoOIniciaOGerenteDeServicos) {
    // The test process ignores SIGPIPE and a plain spawn would pass that on: the program's own
    // set-up is seen only in a child started with the default, as systemd or a shell starts it.
    ASSERT_TRUE(SinalIgnorado(LerArquivo("/proc/self/status"), SIGPIPE));
    {
        const std::string saida = (fs::path(FPasta) / "status.txt").string();
        std::string programa = "/bin/cat", arquivo = "/proc/self/status";
        std::vector<char*> argv = {programa.data(), arquivo.data(), nullptr};
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int erro = LancarPrograma(&pid, argv[0], &acoes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&acoes);
        ASSERT_EQ(erro, 0) << std::strerror(erro);
        int estado = 0;
        ASSERT_EQ(::waitpid(pid, &estado, 0), pid);
        ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
        EXPECT_FALSE(SinalIgnorado(LerArquivo(saida), SIGPIPE)) << "a child must start with SIGPIPE at its default";
    }

    TProcesso servico(FPasta, {});
    ASSERT_TRUE(AguardarAte([&] { return ContarLog(Inicializado) == 1; })) << ::testing::PrintToString(Log());
    EXPECT_TRUE(SinalIgnorado(LerArquivo("/proc/" + std::to_string(servico.Pid()) + "/status"), SIGPIPE));
    servico.Sinalizar(SIGTERM);
    EXPECT_EQ(servico.Fim(), 0);
}

TEST_F(Processo, SegundaInstanciaPerdeOWorkerEAPrimeiraSegueEnviando) {
    TProcesso primeira(FPasta, {});
    ASSERT_TRUE(AguardarAte([&] { return ContarLog(Inicializado) == 1; })) << ::testing::PrintToString(Log());

    // The same installation copied to another folder, so each process has its own log.
    const fs::path outra = fs::path(FPasta) / "outra";
    fs::create_directory(outra);
    fs::copy_file(fs::path(FPasta) / "corvana.ini", outra / "corvana.ini");
    fs::copy_file(fs::path(FPasta) / "srvveltoifood.ini", outra / "srvveltoifood.ini");
    TProcesso segunda(outra, {});
    // Its log's messages, across every day file.
    const auto logSegunda = [&] {
        std::vector<fs::path> arquivos;
        std::error_code erro;
        for (const auto& entrada : fs::directory_iterator(outra / "logs", erro)) arquivos.push_back(entrada.path());
        std::sort(arquivos.begin(), arquivos.end());
        std::vector<std::string> linhas;
        for (const auto& arquivo : arquivos) {
            std::istringstream texto(LerArquivo(arquivo));
            for (std::string linha; std::getline(texto, linha);) {
                if (!linha.empty() && linha.back() == '\r') linha.pop_back();
                const size_t separador = linha.find(" | ");
                linhas.push_back(separador == std::string::npos ? linha : linha.substr(separador + 3));
            }
        }
        return linhas;
    };
    ASSERT_TRUE(AguardarAte([&] { return logSegunda().size() >= 3; }));
    EXPECT_EQ(logSegunda(),
              (std::vector<std::string>{"Iniciando srvveltoifood.",
                                        "Worker encerrado por erro: Exception: Ja existe uma instancia do "
                                        "worker de catalogo neste servidor.",
                                        "Inicio do worker tentado de novo em 60 s, com os arquivos ini lidos outra "
                                        "vez; depois a cada ate 600 s enquanto falhar."}));
    EXPECT_TRUE(segunda.Vivo());

    // The first one's worker still works: a change queued now goes out on its next cycle.
    const std::string codigo = ComDigitoGtin("789400000001");
    Produto(codigo, "Dipirona", "12.5");
    Fila(codigo, "PRECO");
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Status = 200}; });
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("PATCH: 1 item(ns) enviado(s), HTTP 200.") == 1; }))
        << ::testing::PrintToString(Log());

    segunda.Sinalizar(SIGTERM);
    primeira.Sinalizar(SIGTERM);
    EXPECT_EQ(segunda.Fim(), 0);
    EXPECT_EQ(primeira.Fim(), 0);
    EXPECT_EQ(ContarLog("Worker encerrado por erro: "), 0);
    EXPECT_EQ(Log().back(), "Servico parado.");
}

TEST(ProcessoInstalacao, SwitchesGravamERemovemAUnidade) {
    // A blank in the path: the unit must quote the executable.
    std::string modelo = (fs::temp_directory_path() / "velto proc XXXXXX").string();
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path pasta = modelo;
    const fs::path unidades = pasta / "unidades";
    fs::create_directory(unidades);
    const fs::path unidade = unidades / "srvveltoifood.service";
    const std::string execStart = "ExecStart=\"" + (pasta / "srvveltoifood").string() + "\"\n";

    struct Caso {
        std::vector<std::string> args;
        const char* systemctl;
        int codigo;
        std::string saida;
        bool unidadeDepois;
        bool erroNoStderr;
    };
    const Caso casos[] = {
        {{"-INSTALL", "/silent"}, "true", 0, "", true, false},
        {{"/Silent", "/uninstall"}, "true", 0, "", false, false},
        {{"/install"}, "true", 0, "Servico srvveltoifood instalado com sucesso.\n", true, false},
        {{"-UNINSTALL"}, "true", 0, "Servico srvveltoifood removido com sucesso.\n", false, false},
        // A failure is always shown, SILENT or not.
        {{"/INSTALL", "/SILENT"}, "false", 1, "", true, true},
    };
    for (const auto& c : casos) {
        const std::string rotulo = ::testing::PrintToString(c.args) + " systemctl=" + c.systemctl;
        TProcesso programa(pasta, c.args,
                           {"SRVVELTOIFOOD_UNIT_DIR=" + unidades.string(),
                            std::string("SRVVELTOIFOOD_SYSTEMCTL=") + c.systemctl, "SRVVELTOIFOOD_USERADD=true"});
        EXPECT_EQ(programa.Fim(), c.codigo) << rotulo;
        EXPECT_EQ(programa.Stdout(), c.saida) << rotulo;
        EXPECT_EQ(!programa.Stderr().empty(), c.erroNoStderr) << rotulo << ": " << programa.Stderr();
        EXPECT_EQ(fs::exists(unidade), c.unidadeDepois) << rotulo;
        if (fs::exists(unidade)) {
            const std::string texto = LerArquivo(unidade);
            EXPECT_NE(texto.find(execStart), std::string::npos) << texto;
            EXPECT_NE(texto.find("WantedBy=multi-user.target\n"), std::string::npos) << texto;
        }
        // Switches never start the service process: no log is written.
        EXPECT_FALSE(fs::exists(pasta / "logs")) << rotulo;
    }
    std::error_code erro;
    fs::remove_all(pasta, erro);
}

// A program folder that its group can write: -INSTALL refuses it before it makes or writes
// anything, with the reason; -FORCAR installs anyway; the service then says so once at its start
// and runs all the same.
TEST(ProcessoInstalacao, PastaQueOGrupoGravaRecusadaSemForcar) {
    std::string modelo = (fs::temp_directory_path() / "velto-aberta-XXXXXX").string();
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path pasta = modelo;
    struct TRemover {
        fs::path Pasta;
        ~TRemover() {
            std::error_code erro;
            fs::remove_all(Pasta, erro);
        }
    } remover{pasta};
    ASSERT_EQ(::chmod(pasta.c_str(), 0775), 0);
    const fs::path unidades = pasta / "unidades";
    fs::create_directory(unidades);
    ::chmod(unidades.c_str(), 0700);
    const fs::path unidade = unidades / "srvveltoifood.service";
    const std::vector<std::string> ambiente = {"SRVVELTOIFOOD_UNIT_DIR=" + unidades.string(),
                                               "SRVVELTOIFOOD_SYSTEMCTL=true", "SRVVELTOIFOOD_USERADD=true"};
    const std::string linha = pasta.string() +
                              " pode ser alterado por quem nao e administrador (o grupo pode gravar "
                              "(modo 0775)): quem o altera roda codigo com os direitos do servico; "
                              "execute chmod go-w " +
                              pasta.string();
    {
        TProcesso programa(pasta, {"-INSTALL", "-SILENT"}, ambiente);
        EXPECT_EQ(programa.Fim(), 1);
        EXPECT_EQ(programa.Stdout(), "");
        const std::string erro = programa.Stderr();
        EXPECT_EQ(erro.rfind("Exception: Instalacao recusada: ", 0), 0u) << erro;
        EXPECT_NE(erro.find("\n  " + linha + "\n"), std::string::npos) << erro;
        EXPECT_NE(erro.find("-INSTALL -FORCAR instala assim mesmo."), std::string::npos) << erro;
        EXPECT_FALSE(fs::exists(unidade));
    }
    {
        TProcesso programa(pasta, {"-INSTALL", "-FORCAR", "-SILENT"}, ambiente);
        EXPECT_EQ(programa.Fim(), 0) << programa.Stderr();
        EXPECT_EQ(programa.Stderr(), "");
        EXPECT_TRUE(fs::exists(unidade));
    }
    // No corvana.ini: the worker's start fails and waits to try again, the process runs on.
    TProcesso servico(pasta, {});
    const auto log = [&] {
        std::vector<fs::path> arquivos;
        std::error_code erro;
        for (const auto& entrada : fs::directory_iterator(pasta / "logs", erro))
            if (entrada.path().extension() == ".log") arquivos.push_back(entrada.path());
        std::sort(arquivos.begin(), arquivos.end());
        std::vector<std::string> linhas;
        for (const auto& arquivo : arquivos) {
            std::istringstream texto(LerArquivo(arquivo));
            for (std::string l; std::getline(texto, l);) {
                if (!l.empty() && l.back() == '\r') l.pop_back();
                const size_t separador = l.find(" | ");
                linhas.push_back(separador == std::string::npos ? l : l.substr(separador + 3));
            }
        }
        return linhas;
    };
    ASSERT_TRUE(AguardarAte([&] { return log().size() >= 3; })) << ::testing::PrintToString(log());
    EXPECT_TRUE(servico.Vivo());
    servico.Sinalizar(SIGTERM);
    EXPECT_EQ(servico.Fim(), 0);
    const std::vector<std::string> linhas = log();
    ASSERT_GE(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], "Iniciando srvveltoifood.");
    EXPECT_EQ(linhas[1], "ATENCAO: " + linha);
    EXPECT_EQ(
        std::count_if(linhas.begin(), linhas.end(), [](const std::string& l) { return l.starts_with("ATENCAO: "); }),
        1);
    EXPECT_EQ(linhas.back(), "Servico parado.");
}

// The built program answers help and a mistyped switch on its own, before anything of the
// service's: no worker, no lock, no log.
TEST(ProcessoUso, AjudaEOpcaoDesconhecidaNaoIniciamOServico) {
    std::string modelo = (fs::temp_directory_path() / "velto-uso-XXXXXX").string();
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path pasta = modelo;
    const std::string uso = TextoDeUso(pasta.string());
    const struct {
        std::vector<std::string> Argumentos;
        int Codigo;
        std::string Saida, Erro;
    } casos[] = {
        {{"-HELP"}, 0, uso, ""},
        {{"/?"}, 0, uso, ""},
        {{"--help"}, 0, uso, ""},
        {{"-XYZ"}, 64, "", "Opcao desconhecida: -XYZ.\n" + uso},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(::testing::PrintToString(caso.Argumentos));
        TProcesso programa(pasta, caso.Argumentos);
        EXPECT_EQ(programa.Fim(), caso.Codigo);
        EXPECT_EQ(programa.Stdout(), caso.Saida);
        EXPECT_EQ(programa.Stderr(), caso.Erro);
        EXPECT_FALSE(fs::exists(pasta / "logs"));
    }
    std::error_code erro;
    fs::remove_all(pasta, erro);
}
