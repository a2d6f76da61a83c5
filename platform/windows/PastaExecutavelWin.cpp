#include <vector>

#include "platform/PastaExecutavel.h"
#include "platform/windows/Windows.h"

std::string CaminhoDoExecutavel() {
    // Paths may exceed MAX_PATH: grow until the whole name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) velto_win::FalhaWindows(::GetLastError(), "GetModuleFileNameW");
        if (n < buffer.size()) return velto_win::Utf8(std::wstring_view(buffer.data(), n));
        if (buffer.size() >= 32768) velto_win::FalhaWindows(ERROR_INSUFFICIENT_BUFFER, "GetModuleFileNameW");
        buffer.resize(buffer.size() * 2);
    }
}

std::string PastaDoExecutavel() {
    std::string caminho = CaminhoDoExecutavel();
    const size_t barra = caminho.find_last_of("\\/");
    if (barra == std::string::npos) velto_win::FalhaWindows(ERROR_BAD_PATHNAME, "pasta de " + caminho);
    // "C:\" keeps its separator: "C:" alone would mean the drive's current folder.
    if (barra == 2 && caminho[1] == ':') return caminho.substr(0, 3);
    return caminho.substr(0, barra);
}
