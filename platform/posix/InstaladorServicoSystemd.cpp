#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/Erros.h"
#include "base/Texto.h"
#include "platform/InstaladorServico.h"

extern char** environ;

namespace {

std::string PastaUnidades() {
    const char* pasta = std::getenv("SRVVELTOIFOOD_UNIT_DIR");
    return pasta && *pasta ? pasta : "/etc/systemd/system";
}

std::string ProgramaSystemctl() {
    const char* programa = std::getenv("SRVVELTOIFOOD_SYSTEMCTL");
    return programa && *programa ? programa : "systemctl";
}

// The executable as the first word of ExecStart. systemd reads "%" as a specifier anywhere in the
// line ("%%" is one "%") and splits words at blanks unless quoted. It never expands "$" in the
// executable path, so "$$" there would name another file, but it does expand variables in the
// argv[0] made of the same word; the ":" prefix (systemd 243 and later) turns that off, and is
// written only when a "$" needs it so older managers still read the common case. A quote, an
// apostrophe, a backslash or a control character systemd refuses in an executable path however it
// is escaped, and a line that is not UTF-8 it ignores: such a unit would install and never start.
std::string PalavraExecStart(const std::string& ACaminho) {
    const bool recusado = std::any_of(ACaminho.begin(), ACaminho.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F || c == '"' || c == '\'' || c == '\\';
    });
    if (recusado || !Utf8Valido(ACaminho))
        throw Exception(
            "O systemd nao executa um programa neste caminho (aspas, apostrofo, barra invertida, "
            "caractere de controle ou texto fora de UTF-8); mova-o para outra pasta: " +
            ACaminho);
    std::string r;
    for (char c : ACaminho) r += c == '%' ? std::string("%%") : std::string(1, c);
    if (ACaminho.find(' ') != std::string::npos) r = "\"" + r + "\"";
    if (ACaminho.find('$') != std::string::npos) r = ":" + r;
    return r;
}

// Runs systemctl with the arguments, no shell; raises when it cannot run or fails.
void ExecutarSystemctl(std::vector<std::string> AArgumentos) {
    AArgumentos.insert(AArgumentos.begin(), ProgramaSystemctl());
    std::vector<char*> argv;
    for (auto& a : AArgumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int erro = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (erro != 0) throw EOSError(erro, "posix_spawnp " + AArgumentos[0]);
    int estado = 0;
    while (waitpid(pid, &estado, 0) < 0) {
        if (errno != EINTR) throw EOSError(errno, "waitpid");
    }
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        std::string comando;
        for (auto& a : AArgumentos) comando += (comando.empty() ? "" : " ") + a;
        throw Exception("Comando falhou: " + comando);
    }
}

}  // namespace

std::string TextoUnidadeServico(const std::string& ANome, const std::string& AExecutavel) {
#ifdef VELTO_HAVE_SYSTEMD
    const char* tipo = "notify";
#else
    const char* tipo = "simple";
#endif
    // The layout follows the unit's lines.
    // clang-format off
    return "[Unit]\n"
           "Description=" + ANome + "\n"
           // The worker connects once, at start: a database server that comes up later would leave
           // the service running without it.
           "# Starts after a local Firebird server; a missing unit is ignored. For another database\n"
           "# server, add its unit to After= and Wants= in a drop-in: systemctl edit " + ANome + "\n"
           "After=network-online.target firebird3.0.service\n"
           "Wants=network-online.target firebird3.0.service\n"
           "\n"
           "[Service]\n"
           "Type=" + std::string(tipo) + "\n"
           "ExecStart=" + PalavraExecStart(AExecutavel) + "\n"
           "User=root\n"
           // A stop lets the step under way finish. The longest one that cannot be cut short is a
           // batch: a token request, the send, and after a 401 another token request and the
           // resend, each up to the worker's 60-second HTTP time-out (240 s); then a margin.
           "TimeoutStopSec=300\n"
           // A clean stop exits 0; a process that died (a crash, an error outside the worker's own
           // handling, which retries its start by itself) is started again a minute later.
           "Restart=on-failure\n"
           "RestartSec=60\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
    // clang-format on
}

void InstalarServico(const std::string& ANome, const std::string& AExecutavel) {
    std::filesystem::path arquivo = std::filesystem::path(PastaUnidades()) / (ANome + ".service");
    // Built first: a path systemd cannot run leaves any unit already there untouched.
    const std::string texto = TextoUnidadeServico(ANome, AExecutavel);
    {
        std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
        if (!saida) throw EOSError(errno, "abrir " + arquivo.string());
        saida << texto;
        if (!saida.flush()) throw EOSError(errno, "gravar " + arquivo.string());
    }
    ExecutarSystemctl({"daemon-reload"});
    ExecutarSystemctl({"enable", ANome});
}

void DesinstalarServico(const std::string& ANome) {
    std::filesystem::path arquivo = std::filesystem::path(PastaUnidades()) / (ANome + ".service");
    if (std::filesystem::exists(arquivo)) ExecutarSystemctl({"disable", ANome});
    std::error_code erro;
    std::filesystem::remove(arquivo, erro);
    if (erro) throw EOSError(erro.value(), "remover " + arquivo.string());
    ExecutarSystemctl({"daemon-reload"});
}

void PrepararAtualizacao(const std::string&) {
    throw Exception(
        "PREPARARATUALIZACAO serve ao instalador do Windows; no Linux o pacote Debian cuida da atualizacao.");
}
