/*
 * Replaces a file by filling a temporary beside it and renaming that over the target, which is
 * never opened for writing itself. A second function reads back at most a given number of bytes.
 * Both are noexcept and catch everything, so a failure shows only as false or an empty optional.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "base/Caminho.h"
#include "platform/ArquivoSubstituido.h"

// logs\ is protected by its access list (administrators and SYSTEM only), so no other account can
// put a link there; the temporary's random name keeps two writers apart all the same.
bool SubstituirArquivo(const std::string& ACaminho, std::string_view ABytes) noexcept {
    try {
        const std::filesystem::path caminho = CaminhoDeUtf8(ACaminho);
        std::error_code erro;
        std::filesystem::create_directories(caminho.parent_path(), erro);
        std::random_device aleatorio;
        std::filesystem::path temporario = caminho;
        // Appended to the full path, so the temporary shares the target's folder and the rename
        // stays within one volume.
        temporario += ".tmp-" + std::to_string(aleatorio());
        {
            // The stream lives in this inner block so that it is closed before the rename, which
            // Windows would refuse on a file still open here.
            std::ofstream arquivo(temporario, std::ios::binary | std::ios::trunc);
            arquivo.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
            if (!arquivo) {
                arquivo.close();
                std::filesystem::remove(temporario, erro);
                return false;
            }
        }
        std::filesystem::rename(temporario, caminho, erro);
        if (!erro) return true;
        std::filesystem::remove(temporario, erro);
        return false;
    } catch (...) {
        return false;
    }
}

std::optional<std::string> LerArquivoRegular(const std::string& ACaminho, size_t AMaxBytes) noexcept {
    try {
        const std::filesystem::path caminho = CaminhoDeUtf8(ACaminho);
        std::error_code erro;
        // symlink_status does not follow links: a link is refused even when it leads to a regular
        // file, as are a folder and a missing path.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(caminho, erro))) return std::nullopt;
        std::ifstream arquivo(caminho, std::ios::binary);
        if (!arquivo) return std::nullopt;
        std::string conteudo(AMaxBytes, '\0');
        arquivo.read(conteudo.data(), static_cast<std::streamsize>(AMaxBytes));
        // With AMaxBytes 10, a 4-byte file gives 4 bytes and a 25-byte one its first 10, with no
        // sign of the cut.
        conteudo.resize(static_cast<size_t>(arquivo.gcount()));
        return conteudo;
    } catch (...) {
        return std::nullopt;
    }
}
