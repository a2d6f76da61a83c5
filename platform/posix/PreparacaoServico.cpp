#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/Erros.h"
#include "platform/ProtecaoMaquina.h"
#include "platform/posix/ContaServicoPosix.h"

namespace {

constexpr const char* PastaChavePadrao = "/etc/srvveltoifood";

// Owner and mode set through a descriptor opened without following a symbolic link: a link
// planted in a folder the service writes would otherwise hand root's chown or chmod to any file
// the link names, and a name checked first could be swapped between the check and the change.
// A file with a second name (a hard link the account made to a file of root's elsewhere) or of
// an unexpected owner is refused: the change would reach that other file too.
void Ajustar(const std::string& ACaminho, uid_t AUid, gid_t AGid, mode_t AModo) {
    const int fd = ::open(ACaminho.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int erro = errno;
        throw EOSError(erro, "abrir " + ACaminho);
    }
    struct TFechar {
        int Fd;
        ~TFechar() { ::close(Fd); }
    } fechar{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int erro = errno;
        throw EOSError(erro, "examinar " + ACaminho);
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) throw EOSError(EINVAL, "ajustar " + ACaminho);
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        throw EOSError(EMLINK, "ajustar " + ACaminho + ": o arquivo tem outro nome (link fisico); apague-o");
    if (st.st_uid != 0 && st.st_uid != AUid)
        throw EOSError(EPERM, "ajustar " + ACaminho + ": o dono e o uid " + std::to_string(st.st_uid) +
                                  ", nem root nem a conta do servico; confira e apague-o");
    if (::fchown(fd, AUid, AGid) != 0) {
        const int erro = errno;
        throw EOSError(erro, "mudar o dono de " + ACaminho);
    }
    if (::fchmod(fd, AModo) != 0) {
        const int erro = errno;
        throw EOSError(erro, "mudar o modo de " + ACaminho);
    }
}

// Whether ACaminho is a regular file or a folder (not a link); false when missing.
bool Existe(const std::string& ACaminho, bool APasta) {
    struct stat st {};
    if (::lstat(ACaminho.c_str(), &st) != 0) return false;
    return APasta ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

bool CriarPasta(const std::string& ACaminho, mode_t AModo) {
    if (::mkdir(ACaminho.c_str(), AModo) == 0) return true;
    if (errno == EEXIST && Existe(ACaminho, true)) return false;
    const int erro = errno == EEXIST ? ENOTDIR : errno;
    throw EOSError(erro, "criar a pasta " + ACaminho);
}

// The day logs a root service wrote become the account's, so today's file can still be appended to.
void EntregarLogs(const std::string& APasta, const TIdConta& AConta) {
    CriarPasta(APasta, 0750);
    Ajustar(APasta, AConta.Uid, AConta.Gid, 0750);
    DIR* pasta = ::opendir(APasta.c_str());
    if (!pasta) {
        const int erro = errno;
        throw EOSError(erro, "abrir a pasta " + APasta);
    }
    struct TFechar {
        DIR* P;
        ~TFechar() { ::closedir(P); }
    } fechar{pasta};
    while (const dirent* e = ::readdir(pasta)) {
        const std::string arquivo = APasta + "/" + e->d_name;
        if (Existe(arquivo, false)) Ajustar(arquivo, AConta.Uid, AConta.Gid, 0640);
    }
}

}  // namespace

void PrepararArquivosServico(const std::string& APastaPrograma, const TIdConta& AConta) {
    EntregarLogs(APastaPrograma + "/logs", AConta);
    // corvana.ini holds the database password, and srvveltoifood.ini may (SenhaPadraoBanco).
    for (const char* nome : {"/corvana.ini", "/srvveltoifood.ini"}) {
        const std::string ini = APastaPrograma + nome;
        if (Existe(ini, false)) Ajustar(ini, 0, AConta.Gid, 0640);
    }
    const std::string chave = CaminhoChaveMaquina();
    const std::string pasta = chave.substr(0, chave.find_last_of('/'));
    // A folder named elsewhere (SRVVELTOIFOOD_CREDENTIAL_KEY) may hold other things: only the key
    // is handed over there.
    if (!pasta.empty() && (CriarPasta(pasta, 0700) || pasta == PastaChavePadrao))
        Ajustar(pasta, AConta.Uid, AConta.Gid, 0700);
    if (Existe(chave, false)) Ajustar(chave, AConta.Uid, AConta.Gid, 0600);
}
