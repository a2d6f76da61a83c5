/*
 * Runs a program with its three standard streams on pipes, so a test can converse with it or just
 * collect its result. The constructor starts the child; Escrever feeds its input, and Ler moves
 * whatever has arrived into FSaida and FErro. AguardarSaida and Terminar both work by calling Ler
 * in a loop, and a descriptor of -1 marks a stream that has ended. Terminar closes the input,
 * drains the output and reaps the child; RodarPrograma strings these steps together for a single
 * run.
 */
#include "common/ProgramaOperador.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/LancarPrograma.h"

extern char** environ;

namespace {

// An entry without "=" is taken whole, since find then returns npos.
std::string NomeVariavel(const std::string& AEntrada) { return AEntrada.substr(0, AEntrada.find('=')); }

void Fechar(int& AFd) {
    if (AFd >= 0) ::close(AFd);
    AFd = -1;
}

}  // namespace

TExecucaoPrograma::TExecucaoPrograma(const std::string& APrograma, const std::vector<std::string>& AArgumentos,
                                     const std::vector<std::string>& AAmbiente) {
    std::vector<std::string> ambiente;
    for (char** e = environ; *e; ++e) {
        bool substituida = false;
        // An inherited LANG=pt_BR is left out when AAmbiente has LANG=C; with both present the
        // child could pick up the inherited one.
        for (const auto& novo : AAmbiente) substituida |= NomeVariavel(novo) == NomeVariavel(*e);
        if (!substituida) ambiente.emplace_back(*e);
    }
    ambiente.insert(ambiente.end(), AAmbiente.begin(), AAmbiente.end());
    std::vector<std::string> argumentos = {APrograma};
    argumentos.insert(argumentos.end(), AArgumentos.begin(), AArgumentos.end());
    std::vector<char*> argv, envp;
    // These pointers refer to the strings' own buffers, so argumentos and ambiente must not change
    // until the spawn is done.
    for (auto& a : argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : ambiente) envp.push_back(e.data());
    envp.push_back(nullptr);

    int entrada[2], saida[2], erro[2];
    // O_CLOEXEC keeps the child from inheriting the original pipe ends. If it held the write end
    // of its own input, it would never see end of file there. The copies made by dup2 below stay
    // open across exec.
    if (::pipe2(entrada, O_CLOEXEC) != 0 || ::pipe2(saida, O_CLOEXEC) != 0 || ::pipe2(erro, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, entrada[0], 0);
    posix_spawn_file_actions_adddup2(&acoes, saida[1], 1);
    posix_spawn_file_actions_adddup2(&acoes, erro[1], 2);
    const int falha = LancarPrograma(&FPid, argv[0], &acoes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    ::close(entrada[0]);
    ::close(saida[1]);
    ::close(erro[1]);
    // The child's ends are closed in this process by now; an output write end left open here would
    // keep read from ever reporting the end.
    FEntrada = entrada[1];
    FFdSaida = saida[0];
    FFdErro = erro[0];
    if (falha != 0) {
        FecharEntrada();
        Fechar(FFdSaida);
        Fechar(FFdErro);
        throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(falha));
    }
}

// Without a prior Terminar the child may still be running: it is killed and then waited for, so no
// zombie is left.
TExecucaoPrograma::~TExecucaoPrograma() {
    if (FPid > 0 && !FTerminado) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
    }
    FecharEntrada();
    Fechar(FFdSaida);
    Fechar(FFdErro);
}

void TExecucaoPrograma::Escrever(const std::string& ATexto) {
    size_t escrito = 0;
    while (escrito < ATexto.size()) {
        const ssize_t n = ::write(FEntrada, ATexto.data() + escrito, ATexto.size() - escrito);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the program no longer reads its input");
        escrito += static_cast<size_t>(n);
    }
}

void TExecucaoPrograma::FecharEntrada() { Fechar(FEntrada); }

void TExecucaoPrograma::Ler(std::chrono::milliseconds AEspera) {
    // poll skips negative descriptors and gives them no events, so a closed stream can stay in the
    // array.
    pollfd fds[2] = {{FFdSaida, POLLIN, 0}, {FFdErro, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(AEspera.count())) <= 0) return;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
        // POLLHUP counts as readable because the last bytes and the end of file still have to be
        // read.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0)
            (i == 0 ? FSaida : FErro).append(buffer, static_cast<size_t>(n));
        else if (n == 0)
            Fechar(i == 0 ? FFdSaida : FFdErro);
    }
}

bool TExecucaoPrograma::AguardarSaida(const std::string& ATexto, std::chrono::milliseconds ALimite) {
    const auto fim = std::chrono::steady_clock::now() + ALimite;
    // Searches all output gathered so far, so text that came before the call matches at once. The
    // text is checked before the limit, which lets output from the last read still count.
    while (FSaida.find(ATexto) == std::string::npos) {
        if (FFdSaida < 0 || std::chrono::steady_clock::now() >= fim) return false;
        Ler(std::chrono::milliseconds(100));
    }
    return true;
}

int TExecucaoPrograma::Terminar(std::chrono::milliseconds ALimite) {
    FecharEntrada();
    const auto fim = std::chrono::steady_clock::now() + ALimite;
    while ((FFdSaida >= 0 || FFdErro >= 0) && std::chrono::steady_clock::now() < fim)
        Ler(std::chrono::milliseconds(100));
    if (!FTerminado) {
        int estado = 0;
        // A stream still open here means the limit ran out. The kill makes the code -1, as for any
        // end by signal; later calls return the stored FCodigo.
        if (FFdSaida >= 0 || FFdErro >= 0) ::kill(FPid, SIGKILL);
        ::waitpid(FPid, &estado, 0);
        FTerminado = true;
        FCodigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    }
    return FCodigo;
}

TResultadoPrograma RodarPrograma(const std::string& APrograma, const std::vector<std::string>& AArgumentos,
                                 const std::vector<std::string>& AAmbiente, const std::string& AEntrada) {
    TExecucaoPrograma execucao(APrograma, AArgumentos, AAmbiente);
    if (!AEntrada.empty()) execucao.Escrever(AEntrada);
    TResultadoPrograma r;
    r.Codigo = execucao.Terminar();
    r.Saida = execucao.Saida();
    r.Erro = execucao.Erro();
    return r;
}
