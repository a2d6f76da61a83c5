#include "platform/ArquivoAnexo.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

struct TFecharArquivo {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

bool AnexarArquivo(const std::string& APasta, const std::string& ASubpasta, const std::string& ANome,
                   std::string_view ABytes) noexcept {
    try {
        std::filesystem::path pasta = std::filesystem::path(APasta) / ASubpasta;
        std::error_code erro;
        std::filesystem::create_directories(pasta, erro);
        if (erro) return false;
        std::unique_ptr<std::FILE, TFecharArquivo> f(std::fopen((pasta / ANome).c_str(), "ab"));
        if (!f) return false;
        // Unbuffered: the whole text leaves in one write at the end of the file (append mode).
        std::setvbuf(f.get(), nullptr, _IONBF, 0);
        return std::fwrite(ABytes.data(), 1, ABytes.size(), f.get()) == ABytes.size();
    } catch (...) {
        return false;
    }
}
