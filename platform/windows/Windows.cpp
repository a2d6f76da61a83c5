/*
 * Converts text between UTF-8 and UTF-16, turns Windows error codes into messages and exceptions,
 * wipes and frees system buffers, and tells whether a desktop can be seen. The failure path runs
 * through most of it: FalhaWindows builds an EErroWindows, which asks TextoErro for the system's
 * text, which Utf8 converts.
 */
#include "platform/windows/Windows.h"

#include <climits>

namespace velto_win {

std::wstring Utf16(std::string_view ATexto) {
    if (ATexto.empty()) return std::wstring();
    if (ATexto.size() > static_cast<size_t>(INT_MAX)) FalhaWindows(ERROR_INVALID_PARAMETER, "converter texto longo");
    const int tamanho = static_cast<int>(ATexto.size());
    // The first call only measures. The explicit length keeps a terminator out of the count: "São"
    // is 4 bytes and gives n = 3. MB_ERR_INVALID_CHARS makes malformed input fail instead of being
    // replaced.
    int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, ATexto.data(), tamanho, nullptr, 0);
    if (n <= 0) FalhaWindows(::GetLastError(), "converter texto UTF-8 para o Windows");
    std::wstring saida(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, ATexto.data(), tamanho, saida.data(), n);
    return saida;
}

std::string Utf8(std::wstring_view ATexto) {
    // Gives an empty string instead of raising: FalhaWindows reaches this function through
    // TextoErro, so raising from here could recurse.
    if (ATexto.empty() || ATexto.size() > static_cast<size_t>(INT_MAX)) return std::string();
    const int tamanho = static_cast<int>(ATexto.size());
    int n = ::WideCharToMultiByte(CP_UTF8, 0, ATexto.data(), tamanho, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string saida(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, ATexto.data(), tamanho, saida.data(), n, nullptr, nullptr);
    return saida;
}

std::string TextoErro(DWORD ACodigo) {
    wchar_t* texto = nullptr;
    // With ALLOCATE_BUFFER the system writes the address of its own buffer into texto, hence the
    // cast; IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are given.
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, ACodigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    // WinHTTP's own codes live in its module, not in the system's table.
    if (n == 0 && ACodigo >= 12000 && ACodigo < 12200) {
        // Finds the module only if it is already loaded and adds no reference, so there is nothing
        // to release.
        if (HMODULE winhttp = ::GetModuleHandleW(L"winhttp.dll"))
            ::FormatMessageW(
                FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, winhttp,
                ACodigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    }
    std::string saida = texto != nullptr ? Utf8(texto) : std::string();
    if (texto != nullptr) ::LocalFree(texto);
    // "Acesso negado.\r\n" ends as "Acesso negado", ready to sit inside a longer message.
    while (!saida.empty() &&
           (saida.back() == '\n' || saida.back() == '\r' || saida.back() == ' ' || saida.back() == '.'))
        saida.pop_back();
    return saida.empty() ? std::string("erro desconhecido") : saida;
}

EErroWindows::EErroWindows(DWORD ACodigo, const std::string& AOperacao)
    : EOSError(static_cast<int>(ACodigo), AOperacao),
      FTexto("Erro do Windows " + std::to_string(ACodigo) + " em " + AOperacao + ": " + TextoErro(ACodigo)) {}

void FalhaWindows(DWORD ACodigo, const std::string& AOperacao) { throw EErroWindows(ACodigo, AOperacao); }

TLocalMemoria::~TLocalMemoria() {
    if (Dados == nullptr) return;
    // The wipe must come before LocalFree, while the block is still owned; a size left at 0 means
    // free without wiping.
    if (Tamanho > 0) ::SecureZeroMemory(Dados, Tamanho);
    ::LocalFree(Dados);
}

bool AreaDeTrabalhoVisivel() {
    HWINSTA estacao = ::GetProcessWindowStation();
    if (estacao == nullptr) return false;
    USEROBJECTFLAGS flags{};
    if (!::GetUserObjectInformationW(estacao, UOI_FLAGS, &flags, sizeof flags, nullptr)) return false;
    return (flags.dwFlags & WSF_VISIBLE) != 0 && ::GetDesktopWindow() != nullptr && ::GetShellWindow() != nullptr;
}

}  // namespace velto_win
