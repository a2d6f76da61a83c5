#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "base/Erros.h"
#include "base/Texto.h"
#include "platform/ContaServico.h"
#include "platform/InstaladorServico.h"
#include "platform/ProtecaoMaquina.h"
#include "platform/posix/ContaServicoPosix.h"
#include "platform/posix/PastaDeCaminho.h"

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

std::string ProgramaUseradd() {
    const char* programa = std::getenv("SRVVELTOIFOOD_USERADD");
    return programa && *programa ? programa : "useradd";
}

// A character systemd refuses in a path however it is escaped (or a line that is not UTF-8, which
// it ignores): such a unit would install and never start.
void ExigirCaminhoAceito(const std::string& ACaminho) {
    const bool recusado = std::any_of(ACaminho.begin(), ACaminho.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F || c == '"' || c == '\'' || c == '\\';
    });
    if (recusado || !Utf8Valido(ACaminho))
        throw Exception(
            "O systemd nao executa um programa neste caminho (aspas, apostrofo, barra invertida, "
            "caractere de controle ou texto fora de UTF-8); mova-o para outra pasta: " +
            ACaminho);
}

// A path as one word of a setting that holds a list of paths: "%" doubled (a specifier), quoted
// when it holds a blank.
std::string PalavraCaminho(const std::string& ACaminho) {
    ExigirCaminhoAceito(ACaminho);
    std::string r;
    for (char c : ACaminho) r += c == '%' ? std::string("%%") : std::string(1, c);
    return ACaminho.find(' ') != std::string::npos ? "\"" + r + "\"" : r;
}

// The executable as the first word of ExecStart. systemd reads "%" as a specifier anywhere in the
// line ("%%" is one "%") and splits words at blanks unless quoted. It never expands "$" in the
// executable path, so "$$" there would name another file, but it does expand variables in the
// argv[0] made of the same word; the ":" prefix (systemd 243 and later) turns that off, and is
// written only when a "$" needs it so older managers still read the common case. A quote, an
// apostrophe, a backslash or a control character systemd refuses in an executable path however it
// is escaped, and a line that is not UTF-8 it ignores: such a unit would install and never start.
std::string PalavraExecStart(const std::string& ACaminho) {
    std::string r = PalavraCaminho(ACaminho);
    if (ACaminho.find('$') != std::string::npos) r = ":" + r;
    return r;
}

// Runs AArgumentos (the program first), no shell; raises when it cannot run or fails.
void Executar(std::vector<std::string> AArgumentos) {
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

void ExecutarSystemctl(std::vector<std::string> AArgumentos) {
    AArgumentos.insert(AArgumentos.begin(), ProgramaSystemctl());
    Executar(std::move(AArgumentos));
}

// The service's own system account: no password, no home, no login shell.
void GarantirContaServico() {
    if (IdContaServico()) return;
    Executar({ProgramaUseradd(), "--system", "--user-group", "--home-dir", "/nonexistent", "--no-create-home",
              "--shell", "/usr/sbin/nologin", "--comment", "srvveltoifood service", NomeContaServico});
}

}  // namespace

std::string TextoUnidadeServico(const std::string& ANome, const std::string& AExecutavel) {
#ifdef VELTO_HAVE_SYSTEMD
    const char* tipo = "notify";
#else
    const char* tipo = "simple";
#endif
    const std::string execStart = PalavraExecStart(AExecutavel);
    const std::string logs = PalavraCaminho(PastaDe(AExecutavel) + "/logs");
    const std::string pastaChave = PalavraCaminho(PastaDe(CaminhoChaveMaquina()));
    const std::string conta = NomeContaServico;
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
           "ExecStart=" + execStart + "\n"
           // Its own account: the ini files are root's and readable by its group, the machine key
           // is its own (mode 0600).
           "User=" + conta + "\n"
           "Group=" + conta + "\n"
           // A stop lets the request in hand finish (up to the worker's 60-second HTTP deadline)
           // and its outcome be recorded; never the batch's next request. The rest is margin for
           // a database slow to record.
           "TimeoutStopSec=300\n"
           // A clean stop exits 0; a process that died (a crash, an error outside the worker's own
           // handling, which retries its start by itself) is started again a minute later.
           "Restart=on-failure\n"
           "RestartSec=60\n"
           // The single-instance lock's folder (/run/srvveltoifood), made for the account.
           "RuntimeDirectory=" + conta + "\n"
           "UMask=0027\n"
           // The whole file system read-only but its logs and the machine key's folder (a plain
           // client secret stored by hand is sealed there on the first read); the Firebird server
           // and iFood are reached over TCP.
           "# The file system is read-only but for the logs and the machine key's folder.\n"
           "ProtectSystem=strict\n"
           "ReadWritePaths=" + logs + " -" + pastaChave + "\n"
           "ProtectHome=yes\n"
           "PrivateTmp=yes\n"
           "PrivateDevices=yes\n"
           "NoNewPrivileges=yes\n"
           "CapabilityBoundingSet=\n"
           "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
           "RestrictNamespaces=yes\n"
           "RestrictRealtime=yes\n"
           "RestrictSUIDSGID=yes\n"
           "LockPersonality=yes\n"
           "MemoryDenyWriteExecute=yes\n"
           "ProtectKernelTunables=yes\n"
           "ProtectKernelModules=yes\n"
           "ProtectKernelLogs=yes\n"
           "ProtectControlGroups=yes\n"
           "ProtectClock=yes\n"
           "ProtectHostname=yes\n"
           "ProtectProc=invisible\n"
           "SystemCallArchitectures=native\n"
           "SystemCallFilter=@system-service\n"
           "SystemCallErrorNumber=EPERM\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
    // clang-format on
}

void InstalarServico(const std::string& ANome, const std::string& AExecutavel) {
    std::filesystem::path arquivo = std::filesystem::path(PastaUnidades()) / (ANome + ".service");
    // Built first: a path systemd cannot run leaves any unit already there untouched.
    const std::string texto = TextoUnidadeServico(ANome, AExecutavel);
    // The unit runs the service as its own account: the account, its logs and key folders, and
    // the owners and modes of the ini files and the key come first (an upgrade from a unit that
    // ran it as root migrates here).
    GarantirContaServico();
    if (const std::optional<TIdConta> conta = IdContaServico()) PrepararArquivosServico(PastaDe(AExecutavel), *conta);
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
