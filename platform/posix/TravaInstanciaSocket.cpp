// The lock is a UNIX socket bound in the abstract namespace: the kernel refuses a second bind of
// the same name from any process (fcntl locks would not stop this process taking it twice), and
// frees the name when the last descriptor closes, even after a crash.
#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/TravaInstancia.h"
#include "support/Erros.h"

std::unique_ptr<TTravaInstancia> TTravaInstancia::Adquirir(const std::string& ANome) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw EOSError(errno, "socket");
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    // sun_path[0] = '\0' selects the abstract namespace; the name follows without a terminator.
    const size_t tamanho = std::min(ANome.size(), sizeof(endereco.sun_path) - 1);
    std::memcpy(endereco.sun_path + 1, ANome.data(), tamanho);
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + tamanho);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&endereco), len) != 0) {
        int erro = errno;
        ::close(fd);
        if (erro == EADDRINUSE) return nullptr;
        throw EOSError(erro, "bind");
    }
    return std::unique_ptr<TTravaInstancia>(new TTravaInstancia(fd));
}

TTravaInstancia::~TTravaInstancia() { ::close(FDescritor); }
