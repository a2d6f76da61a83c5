/*
 * Starts the simulator program with fork and exec, learns its port from the first line it prints,
 * and ends it with a signal. The constructor and Executar share the same launch and wait helpers:
 * the first leaves the child running and keeps its stderr in a temporary file, while the second
 * waits for the child to end and returns its exit code and output. The object owns the child and
 * the log file, and gives up both when it is destroyed.
 */
#include "common/SimuladorIfoodProcesso.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// A file descriptor closed on every path.
struct TFd {
    int Fd = -1;
    ~TFd() { Fechar(); }
    void Fechar() {
        if (Fd >= 0) close(Fd);
        // Resetting to -1 makes a second call harmless: the constructor closes the pipe's write
        // end early, and the destructor must not close that number again, since it may by then
        // belong to another file.
        Fd = -1;
    }
};

std::string LerArquivo(const std::string& ACaminho) {
    std::ifstream arquivo(ACaminho, std::ios::binary);
    std::ostringstream texto;
    texto << arquivo.rdbuf();
    return texto.str();
}

std::string NovoArquivoTemporario() {
    char modelo[] = "/tmp/ifood_simulator_XXXXXX";
    int fd = mkstemp(modelo);
    if (fd < 0) throw std::runtime_error("mkstemp falhou");
    // Only the name is kept; the file stays on disk, so callers open it again by name and must
    // remove it.
    close(fd);
    return modelo;
}

// fork + exec with stdout and stderr sent to the given descriptors. The child asks the kernel for
// SIGKILL when the test process dies, so no simulator outlives a crashed test.
int Lancar(const std::vector<std::string>& AArgumentos, int AStdout, int AStderr) {
    std::string programa = TSimuladorIfoodProcesso::Programa();
    std::vector<char*> argv;
    argv.push_back(programa.data());
    // The argument pointers refer to these local strings, and all of it is built before fork, so
    // the child allocates nothing before exec.
    std::vector<std::string> copia = AArgumentos;
    for (std::string& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pai = getpid();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork falhou");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the kernel would send no signal for it; a
        // changed parent id reveals that case.
        if (getppid() != pai) _exit(127);
        // The test process ignores SIGPIPE; the simulator must be seen to ignore it by itself.
        signal(SIGPIPE, SIG_DFL);
        // dup2 clears close-on-exec on the new descriptor, so the child keeps these two while the
        // originals, opened with O_CLOEXEC, close at exec.
        dup2(AStdout, STDOUT_FILENO);
        dup2(AStderr, STDERR_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and buffered output
        // inherited from the test process.
        _exit(127);
    }
    return pid;
}

// Waits for the child; after the grace period it is killed. Returns the waitpid status or -1.
int Aguardar(int APid, std::chrono::milliseconds AGraca) {
    auto limite = std::chrono::steady_clock::now() + AGraca;
    int status = 0;
    while (std::chrono::steady_clock::now() < limite) {
        pid_t r = waitpid(APid, &status, WNOHANG);
        if (r == APid) return status;
        if (r < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(APid, SIGKILL);
    // Reaps the killed child so that no zombie remains; its status is dropped and the caller gets
    // -1.
    waitpid(APid, &status, 0);
    return -1;
}

}  // namespace

std::string TSimuladorIfoodProcesso::Programa() { return VELTO_BINARY_DIR "/tools/ifood_simulator"; }

TSimuladorIfoodProcesso::TSimuladorIfoodProcesso(const std::vector<std::string>& AArgumentos) {
    FArquivoLog = NovoArquivoTemporario();
    int canal[2];
    if (pipe2(canal, O_CLOEXEC) != 0) throw std::runtime_error("pipe falhou");
    TFd leitura{canal[0]}, escrita{canal[1]};
    TFd log{open(FArquivoLog.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)};
    std::vector<std::string> argumentos = {"--port", "0"};
    argumentos.insert(argumentos.end(), AArgumentos.begin(), AArgumentos.end());
    FPid = Lancar(argumentos, escrita.Fd, log.Fd);
    // With the parent's copy closed, a child that dies early gives end of file on the pipe, so the
    // loop below stops at once instead of waiting for its time-out.
    escrita.Fechar();

    // The first line is "PORT n". The wait is only a guard against a simulator that never starts.
    std::string linha;
    char c = 0;
    while (linha.find('\n') == std::string::npos) {
        pollfd p{leitura.Fd, POLLIN, 0};
        // The 20 seconds apply to each byte, not to the whole line. Time-out, error and end of
        // file all leave the loop with whatever was read.
        if (poll(&p, 1, 20000) <= 0 || read(leitura.Fd, &c, 1) != 1) break;
        linha += c;
    }
    // "PORT 41873" is read from offset 5 and gives 41873; any other text leaves the port at 0,
    // which counts as a failed start.
    if (linha.rfind("PORT ", 0) == 0) FPorta = std::atoi(linha.c_str() + 5);
    if (FPorta <= 0) {
        // A constructor that throws does not run its own destructor, so the child and the log file
        // are cleaned up here, with the log read before its file goes.
        Parar();
        std::string log = Log();
        std::remove(FArquivoLog.c_str());
        throw std::runtime_error("O simulador nao informou a porta: " + linha + log);
    }
}

TSimuladorIfoodProcesso::~TSimuladorIfoodProcesso() {
    Parar();
    std::remove(FArquivoLog.c_str());
}

int TSimuladorIfoodProcesso::Parar() {
    if (FPid < 0) return -1;
    kill(FPid, SIGTERM);
    int status = Aguardar(FPid, std::chrono::seconds(10));
    // Forgetting the pid lets the destructor follow an explicit stop without signalling a process
    // id that may have been reused.
    FPid = -1;
    return status;
}

std::string TSimuladorIfoodProcesso::Url() const { return "http://127.0.0.1:" + std::to_string(FPorta); }

httplib::Client TSimuladorIfoodProcesso::Cliente() const {
    httplib::Client cliente("127.0.0.1", FPorta);
    cliente.set_connection_timeout(10);
    cliente.set_read_timeout(30);
    return cliente;
}

std::string TSimuladorIfoodProcesso::Log() const { return LerArquivo(FArquivoLog); }

TSimuladorIfoodProcesso::TSaida TSimuladorIfoodProcesso::Executar(const std::vector<std::string>& AArgumentos) {
    std::string arquivoSaida = NovoArquivoTemporario(), arquivoErro = NovoArquivoTemporario();
    TSaida saida;
    {
        TFd out{open(arquivoSaida.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)};
        TFd err{open(arquivoErro.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)};
        int pid = Lancar(AArgumentos, out.Fd, err.Fd);
        int status = Aguardar(pid, std::chrono::seconds(20));
        // An exit code of 2 arrives as status 512 and is unpacked to 2. A child ended by a signal,
        // or killed after 20 seconds, leaves the code at -1.
        if (status >= 0 && WIFEXITED(status)) saida.Codigo = WEXITSTATUS(status);
    }
    saida.Stdout = LerArquivo(arquivoSaida);
    saida.Stderr = LerArquivo(arquivoErro);
    std::remove(arquivoSaida.c_str());
    std::remove(arquivoErro.c_str());
    return saida;
}
