// Desktop "open" through ShellExecuteW with the "open" verb: the shell hands the address to the
// default browser; no command line is ever built from it.
#include "platform/AbrirUrl.h"

// windows.h first: the header below builds on its types.
// clang-format off
#include "platform/windows/Windows.h"
#include <shellapi.h>
// clang-format on

#include "base/Texto.h"

void AbrirUrl(const std::string& AUrl) {
    if (!ComecaComSemCaixa(AUrl, "http://") && !ComecaComSemCaixa(AUrl, "https://")) return;
    // Control characters have no place in an address and could confuse the opener.
    for (char c : AUrl)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return;
    try {
        const std::wstring endereco = velto_win::Utf16(AUrl);
        ::ShellExecuteW(nullptr, L"open", endereco.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } catch (const std::exception&) {
        // Not UTF-8: not an address a browser could use; the outcome is not reported anyway.
    }
}
