// Desktop "open" through xdg-open, started with posix_spawnp: no shell ever sees the address.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "base/Texto.h"
#include "platform/AbrirUrl.h"

extern char** environ;

void AbrirUrl(const std::string& AUrl) {
    if (!ComecaComSemCaixa(AUrl, "http://") && !ComecaComSemCaixa(AUrl, "https://")) return;
    // Control characters have no place in an address and could confuse the opener.
    for (char c : AUrl)
        if (static_cast<unsigned char>(c) < 0x20) return;

    std::string programa = "xdg-open";
    std::string endereco = AUrl;
    char* argumentos[] = {programa.data(), endereco.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argumentos, environ) != 0) return;
    // Reap the child when it ends so it does not linger as a zombie; nobody waits for the answer.
    try {
        std::thread([pid] {
            int estado = 0;
            while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // No thread to spare: the child stays unreaped until the process ends; still harmless.
    }
}
