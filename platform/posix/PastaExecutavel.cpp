/*
 * Finds the running program's path through the /proc/self/exe link, and its folder by cutting at
 * the last slash.
 */
#include "platform/PastaExecutavel.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include "base/Erros.h"

std::string CaminhoDoExecutavel() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0) throw EOSError(errno, "readlink /proc/self/exe");
    // readlink writes no terminating NUL, so n sets the length.
    return std::string(buf, static_cast<size_t>(n));
}

std::string PastaDoExecutavel() {
    std::string caminho = CaminhoDoExecutavel();
    size_t barra = caminho.find_last_of('/');
    return barra == 0 ? std::string("/") : caminho.substr(0, barra);
}
