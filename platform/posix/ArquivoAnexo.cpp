#include "platform/ArquivoAnexo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/posix/Descritor.h"

bool AnexarArquivo(const std::string& APasta, const std::string& ASubpasta, const std::string& ANome,
                   std::string_view ABytes) noexcept {
    try {
        std::filesystem::path pasta = std::filesystem::path(APasta) / ASubpasta;
        std::error_code erro;
        std::filesystem::create_directories(pasta, erro);
        if (erro) return false;
        // The logs folder belongs to the service's account, and root's commands write there too:
        // a link or a pipe put in a log file's place must not take root's line elsewhere or hold
        // the command, so only a regular file of that name is written.
        int fd;
        do {
            fd = ::open((pasta / ANome).c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        TDescritor arquivo(fd);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
        // One write at the end of the file (append mode), so concurrent appenders never interleave.
        ssize_t escrito;
        do {
            escrito = ::write(fd, ABytes.data(), ABytes.size());
        } while (escrito < 0 && errno == EINTR);
        return escrito == static_cast<ssize_t>(ABytes.size());
    } catch (...) {
        return false;
    }
}
