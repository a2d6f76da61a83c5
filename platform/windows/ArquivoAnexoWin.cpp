#include <filesystem>
#include <system_error>

#include "platform/ArquivoAnexo.h"
#include "platform/windows/Windows.h"

bool AnexarArquivo(const std::string& APasta, const std::string& ASubpasta, const std::string& ANome,
                   std::string_view ABytes) noexcept {
    try {
        // Through UTF-16: a narrow path would go through the ANSI code page and lose accents.
        std::filesystem::path pasta = std::filesystem::path(velto_win::Utf16(APasta)) / velto_win::Utf16(ASubpasta);
        std::error_code erro;
        std::filesystem::create_directories(pasta, erro);
        if (erro) return false;
        const std::wstring arquivo = (pasta / velto_win::Utf16(ANome)).wstring();
        // FILE_APPEND_DATA alone: every write goes to the end of the file, whoever else appends.
        velto_win::THandle f(::CreateFileW(arquivo.c_str(), FILE_APPEND_DATA,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!f.Valido()) return false;
        DWORD gravados = 0;
        return ::WriteFile(f.Get(), ABytes.data(), static_cast<DWORD>(ABytes.size()), &gravados, nullptr) &&
               gravados == ABytes.size();
    } catch (...) {
        return false;
    }
}
