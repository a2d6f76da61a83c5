// The lock is flock on a lock file. flock belongs to the open file description, so a second open
// of the same file conflicts even inside this process (fcntl locks belong to the process and would
// let it take the lock twice), and the kernel drops it with the last descriptor, after a crash too.
// An abstract UNIX socket name would do the same but has no owner: any local user could bind it
// first and keep the service's worker from ever starting. The file is never removed: a process
// that opened it just before the removal would lock the orphan while another locks a new file.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/Erros.h"
#include "platform/TravaInstancia.h"

namespace {

// systemd makes it for the service (RuntimeDirectory=), owned by the service's account; every
// process on the machine, whoever starts it, must lock the same file there.
constexpr const char* PastaPadrao = "/run/srvveltoifood";

std::string PastaTravas() {
    const char* pasta = std::getenv("SRVVELTOIFOOD_LOCK_DIR");
    if (pasta && *pasta) return pasta;
    // Run by hand as root (no systemd to make it): root makes it, and systemd gives it to the
    // service's account when it starts the service. Anyone else cannot, and the open below says so.
    if (::mkdir(PastaPadrao, 0755) != 0 && errno != EEXIST && errno != EACCES) {
        const int erro = errno;
        throw EOSError(erro, std::string("criar a pasta da trava ") + PastaPadrao);
    }
    return PastaPadrao;
}

// Anyone who can open the file can flock it, so a file that another user owns or may open would
// hand the lock to that user: refuse it rather than wait on a lock someone else controls. The
// folder's owner is trusted as well: it could replace the file anyway, and it is the service's
// account in the folder systemd makes.
void ExigirArquivoConfiavel(int AFd, const std::string& ACaminho, const std::string& APasta) {
    struct stat st {};
    if (::fstat(AFd, &st) != 0) {
        const int erro = errno;
        throw EOSError(erro, "examinar a trava " + ACaminho);
    }
    if (!S_ISREG(st.st_mode)) throw EOSError(EINVAL, "usar a trava " + ACaminho + ", que nao e um arquivo comum");
    struct stat pasta {};
    const bool donoDaPasta = ::stat(APasta.c_str(), &pasta) == 0 && S_ISDIR(pasta.st_mode) &&
                             (pasta.st_mode & (S_IWGRP | S_IWOTH)) == 0 && pasta.st_uid == st.st_uid;
    if (st.st_uid != 0 && st.st_uid != ::geteuid() && !donoDaPasta)
        throw EOSError(EPERM, "usar a trava " + ACaminho + ", do usuario " + std::to_string(st.st_uid));
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw EOSError(EPERM, "usar a trava " + ACaminho + ", que outros usuarios podem abrir");
}

}  // namespace

struct TTravaInstancia::TImpl {
    TImpl() = default;
    ~TImpl() {
        if (Fd >= 0) ::close(Fd);
    }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;
    int Fd = -1;
};

TTravaInstancia::TTravaInstancia(std::unique_ptr<TImpl> AImpl) : FImpl(std::move(AImpl)) {}

TTravaInstancia::~TTravaInstancia() = default;

std::unique_ptr<TTravaInstancia> TTravaInstancia::Adquirir(const std::string& ANome) {
    if (ANome.empty() || ANome == "." || ANome == ".." ||
        ANome.find_first_of(std::string("/\0", 2)) != std::string::npos)
        throw EOSError(EINVAL, "criar a trava de nome '" + ANome + "'");
    const std::string pasta = PastaTravas();
    const std::string caminho = pasta + "/" + ANome + ".lock";

    auto impl = std::make_unique<TImpl>();
    // O_NOFOLLOW: a symbolic link planted under the name must not take the lock (or the creation)
    // elsewhere. O_NONBLOCK: a FIFO planted under the name must not hang the open. Read-only is
    // enough for flock, and mode 0600 keeps every other user from opening the file at all.
    impl->Fd = ::open(caminho.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (impl->Fd < 0) {
        const int erro = errno;
        throw EOSError(erro, "abrir a trava " + caminho);
    }
    ExigirArquivoConfiavel(impl->Fd, caminho, pasta);
    while (::flock(impl->Fd, LOCK_EX | LOCK_NB) != 0) {
        const int erro = errno;
        if (erro == EWOULDBLOCK) return nullptr;
        if (erro != EINTR) throw EOSError(erro, "travar " + caminho);
    }
    return std::unique_ptr<TTravaInstancia>(new TTravaInstancia(std::move(impl)));
}
