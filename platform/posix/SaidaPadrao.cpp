/*
 * Tells whether standard output is the journal's stream, by matching JOURNAL_STREAM's device:inode
 * pair against fstat, and writes text straight to that descriptor.
 */
#include "platform/SaidaPadrao.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

bool SaidaPadraoNoJournal() {
    const char* valor = std::getenv("JOURNAL_STREAM");
    if (valor == nullptr) return false;
    const std::string texto = valor;
    const size_t separador = texto.find(':');
    if (separador == std::string::npos) return false;
    struct stat saida {};
    // The variable is inherited and survives a redirection of stdout, so its presence alone proves
    // nothing.
    if (::fstat(STDOUT_FILENO, &saida) != 0) return false;
    try {
        // Both numbers are decimal; a malformed value names no stream.
        size_t usados = 0;
        const unsigned long long dispositivo = std::stoull(texto.substr(0, separador), &usados);
        // stoull stops at the first non-digit: "12x:7" gives usados 2 against separador 3, so it
        // is refused.
        if (usados != separador) return false;
        const std::string parteInode = texto.substr(separador + 1);
        const unsigned long long inode = std::stoull(parteInode, &usados);
        if (usados != parteInode.size()) return false;
        return dispositivo == static_cast<unsigned long long>(saida.st_dev) &&
               inode == static_cast<unsigned long long>(saida.st_ino);
    } catch (const std::exception&) {
        return false;
    }
}

void EscreverSaidaPadrao(const std::string& ATexto) noexcept {
    const char* p = ATexto.data();
    size_t resta = ATexto.size();
    while (resta > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, resta);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // write may take only part: of 10 bytes with 4 taken, the next pass sends the other 6.
        p += n;
        resta -= static_cast<size_t>(n);
    }
}
