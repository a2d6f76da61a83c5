#include "tools/ifood_simulator/DerrubarConexao.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>

namespace {

int PortaDe(const sockaddr_storage& AEndereco) {
    if (AEndereco.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(AEndereco).sin_port);
    if (AEndereco.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(AEndereco).sin6_port);
    return -1;
}

}  // namespace

bool DerrubarConexao(int APortaLocal, int APortaRemota) {
    // cpp-httplib does not hand the socket to handlers. The socket of the request being handled
    // stays open until its handler returns, so the descriptor found here cannot be reused meanwhile.
    std::unique_ptr<DIR, int (*)(DIR*)> pasta(opendir("/proc/self/fd"), closedir);
    if (!pasta) return false;
    while (dirent* entrada = readdir(pasta.get())) {
        char* fim = nullptr;
        long fd = std::strtol(entrada->d_name, &fim, 10);
        if (fim == entrada->d_name || *fim != '\0') continue;
        sockaddr_storage local{}, remoto{};
        socklen_t tamanho = sizeof local;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &tamanho) != 0) continue;
        if (PortaDe(local) != APortaLocal) continue;
        tamanho = sizeof remoto;
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&remoto), &tamanho) != 0) continue;
        if (PortaDe(remoto) != APortaRemota) continue;
        shutdown(static_cast<int>(fd), SHUT_RDWR);
        return true;
    }
    return false;
}
