/*
 * Replaces a file whole and reads one back up to a size limit. The writer fills a new file beside
 * the target and renames it over the target, so the name leads to the old content or the new, and
 * a failed write leaves the old file in place. Neither function throws: failures come back as
 * false or nullopt.
 */
#include "platform/ArquivoSubstituido.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/posix/Descritor.h"

namespace {

bool GravarTudo(int AFd, std::string_view ABytes) {
    while (!ABytes.empty()) {
        const ssize_t n = ::write(AFd, ABytes.data(), ABytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        ABytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool SubstituirArquivo(const std::string& ACaminho, std::string_view ABytes) noexcept {
    try {
        const std::filesystem::path caminho(ACaminho);
        std::error_code erro;
        // The result is not tested: without the folder, the open below fails and the function
        // returns false.
        std::filesystem::create_directories(caminho.parent_path(), erro);
        // A name nobody can prepare in advance, created only if it does not exist yet (O_EXCL
        // also refuses a link of that name).
        std::random_device aleatorio;
        std::string temporario = ACaminho + ".tmp-";
        for (int i = 0; i < 4; ++i) {
            const unsigned valor = aleatorio();
            // Lowest four bits first: a valor ending in hex 1234 adds "4321", and four rounds give
            // 16 digits.
            for (int j = 0; j < 4; ++j) temporario += "0123456789abcdef"[(valor >> (4 * j)) & 15];
        }
        TDescritor fd(::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.Fd() < 0) return false;
        const bool gravado = GravarTudo(fd.Fd(), ABytes) && fd.Fechar() == 0;
        // rename replaces the name itself, never what a link of that name points to.
        if (gravado && ::rename(temporario.c_str(), ACaminho.c_str()) == 0) return true;
        ::unlink(temporario.c_str());
        return false;
    } catch (...) {
        return false;
    }
}

std::optional<std::string> LerArquivoRegular(const std::string& ACaminho, size_t AMaxBytes) noexcept {
    try {
        int aberto;
        do {
            // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so fstat gets to
            // refuse it.
            aberto = ::open(ACaminho.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (aberto < 0 && errno == EINTR);
        TDescritor fd(aberto);
        struct stat info {};
        if (aberto < 0 || ::fstat(aberto, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        std::string conteudo(AMaxBytes, '\0');
        size_t lido = 0;
        // read may return less than asked; a longer file comes back cut at AMaxBytes.
        while (lido < AMaxBytes) {
            const ssize_t n = ::read(aberto, conteudo.data() + lido, AMaxBytes - lido);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            lido += static_cast<size_t>(n);
        }
        conteudo.resize(lido);
        return conteudo;
    } catch (...) {
        return std::nullopt;
    }
}
