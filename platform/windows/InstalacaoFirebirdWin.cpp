#include "platform/InstalacaoFirebird.h"
#include "platform/windows/Windows.h"

namespace {

constexpr wchar_t ChaveInstancias[] = L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";
constexpr wchar_t ValorPadrao[] = L"DefaultInstance";

}  // namespace

std::optional<std::string> PastaInstalacaoFirebird() {
    // The 64-bit view: a 32-bit server registers under WOW6432Node, and its client would not load
    // in this 64-bit process anyway. A REG_EXPAND_SZ value comes expanded, as REG_SZ.
    constexpr DWORD flags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
    DWORD tamanho = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, ChaveInstancias, ValorPadrao, flags, nullptr, nullptr, &tamanho) !=
            ERROR_SUCCESS ||
        tamanho < sizeof(wchar_t))
        return std::nullopt;
    std::wstring pasta(tamanho / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, ChaveInstancias, ValorPadrao, flags, nullptr, pasta.data(), &tamanho) !=
        ERROR_SUCCESS)
        return std::nullopt;
    pasta.resize(tamanho / sizeof(wchar_t));
    while (!pasta.empty() && (pasta.back() == L'\0' || pasta.back() == L'\\' || pasta.back() == L'/')) pasta.pop_back();
    if (pasta.empty()) return std::nullopt;
    return velto_win::Utf8(pasta);
}
