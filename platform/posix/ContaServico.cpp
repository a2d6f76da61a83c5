/*
 * Finds the service's account and turns unsuitable owners or modes of the ini files and the
 * machine key into warnings, each with the shell command that corrects it. AvisosPermissoes looks
 * the account up once and hands it to both checks, which append to the same list. The checks read
 * only file metadata and change nothing.
 */
#include "platform/ContaServico.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/ProtecaoMaquina.h"
#include "platform/posix/ContaServicoPosix.h"

std::optional<TIdConta> IdContaServico() {
    std::vector<char> buffer(16384);
    passwd registro{};
    passwd* achado = nullptr;
    // An unknown user is a return of 0 with achado null, so both are tested. The record's strings
    // live in buffer; only the numeric ids leave the function.
    if (::getpwnam_r(NomeContaServico, &registro, buffer.data(), buffer.size(), &achado) != 0 || !achado)
        return std::nullopt;
    return TIdConta{achado->pw_uid, achado->pw_gid};
}

std::string PalavraShell(const std::string& ATexto) {
    // Empty text counts as not simple and becomes '', since an unquoted empty word would vanish
    // from the command.
    bool simples = !ATexto.empty();
    for (char c : ATexto) {
        const bool seguro = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                            c == '.' || c == '_' || c == '-' || c == '+' || c == ':' || c == '@';
        simples = simples && seguro;
    }
    if (simples) return ATexto;
    std::string r = "'";
    // An apostrophe cannot be escaped inside apostrophes, so the quote is closed, an escaped one
    // added and the quote reopened: a'b becomes 'a'\''b'.
    for (char c : ATexto) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

namespace {

std::string Modo(mode_t AModo) {
    char texto[8];
    // The mask drops the file type bits: 0100640 prints as "0640".
    std::snprintf(texto, sizeof texto, "%04o", static_cast<unsigned>(AModo & 07777));
    return texto;
}

// The ini files are root's and the service's group reads them: no one else may, since corvana.ini
// (or srvveltoifood.ini's SenhaPadraoBanco) holds the database password.
void ConferirIni(const std::string& ACaminho, const std::optional<TIdConta>& AConta,
                 std::vector<std::string>& AAvisos) {
    struct stat st {};
    // A file that cannot be examined, a missing one included, gives no warning.
    if (::stat(ACaminho.c_str(), &st) != 0) return;
    const std::string arquivo = PalavraShell(ACaminho);
    if ((st.st_mode & S_IRWXO) != 0) {
        const std::string correcao =
            AConta ? "chown root:" + std::string(NomeContaServico) + " " + arquivo + " && chmod 640 " + arquivo
                   : "chmod 600 " + arquivo;
        AAvisos.push_back(ACaminho + " pode ser lido por qualquer usuario (modo " + Modo(st.st_mode) +
                          ") e guarda a senha do banco: execute " + correcao);
    } else if (AConta && ::geteuid() == 0 && st.st_uid == 0 && st.st_gid != AConta->Gid &&
               (st.st_mode & S_IRUSR) != 0) {
        // Only root can tell: the service itself could not have read the file to get this far.
        AAvisos.push_back(ACaminho + " nao pode ser lido pelo usuario " + NomeContaServico +
                          ", com que o servico roda: execute chown root:" + NomeContaServico + " " + arquivo +
                          " && chmod 640 " + arquivo);
    }
}

void ConferirChave(const std::optional<TIdConta>& AConta, std::vector<std::string>& AAvisos) {
    const std::string chave = CaminhoChaveMaquina();
    const std::string arquivo = PalavraShell(chave);
    // Empty without an account, so the command then starts at chmod. The colon with no group after
    // it makes chown use the account's login group.
    const std::string dono = AConta ? "chown " + std::string(NomeContaServico) + ": " + arquivo + " && " : "";
    struct stat st {};
    if (::stat(chave.c_str(), &st) != 0) {
        // EACCES means a folder on the way is closed to this process; other errors, such as a
        // missing key, add no warning.
        if (errno == EACCES) {
            const std::string pasta = chave.substr(0, chave.find_last_of('/'));
            AAvisos.push_back("A chave da maquina " + chave + " esta numa pasta que o servico nao abre: execute " +
                              "chown " + NomeContaServico + ": " + PalavraShell(pasta) + " && chmod 700 " +
                              PalavraShell(pasta));
        }
        return;
    }
    // Mode comes before owner: this command already includes the chown, so one warning covers
    // both.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        AAvisos.push_back("A chave da maquina " + chave + " pode ser aberta por outros usuarios (modo " +
                          Modo(st.st_mode) + ") e o servico a recusa: execute " + dono + "chmod 600 " + arquivo);
    else if (AConta && st.st_uid != AConta->Uid)
        AAvisos.push_back("A chave da maquina " + chave + " nao e do usuario " + NomeContaServico +
                          ", com que o servico roda: execute " + dono + "chmod 600 " + arquivo);
}

}  // namespace

std::vector<std::string> AvisosPermissoes(const std::string& APastaPrograma) {
    const std::optional<TIdConta> conta = IdContaServico();
    std::vector<std::string> avisos;
    for (const char* nome : {"corvana.ini", "srvveltoifood.ini"})
        ConferirIni(APastaPrograma + "/" + nome, conta, avisos);
    ConferirChave(conta, avisos);
    return avisos;
}
