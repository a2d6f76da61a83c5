// What the Windows implementations share: the UTF-8 / UTF-16 boundary, the system's error text,
// an owning handle, and the error raised for a failed Windows call. Internal to platform/windows.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/Erros.h"

namespace velto_win {

// UTF-8 (the text inside the program) to UTF-16 (the Windows API). Raises EOSError for text
// that is not UTF-8.
std::wstring Utf16(std::string_view ATexto);
// UTF-16 from Windows to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf8(std::wstring_view ATexto);

// The system's text for a Windows error code, in the system's language, without the final
// line break; "erro desconhecido" when it has none.
std::string TextoErro(DWORD ACodigo);

// A failed Windows call: Codigo() is the Windows error code (GetLastError) and the message
// carries the system's own text for it, not the C library's.
class EErroWindows : public EOSError {
public:
    EErroWindows(DWORD ACodigo, const std::string& AOperacao);
    const char* what() const noexcept override { return FTexto.c_str(); }

private:
    std::string FTexto;
};

[[noreturn]] void FalhaWindows(DWORD ACodigo, const std::string& AOperacao);

// True when the process's window station is visible and has a shell: someone can see a window.
// A service, a session without a visible window station or a headless Wine has nobody to close a
// message box or look at a browser.
bool AreaDeTrabalhoVisivel();

// Owns a kernel handle (CloseHandle); NULL and INVALID_HANDLE_VALUE mean none.
class THandle {
public:
    explicit THandle(HANDLE AHandle = nullptr) noexcept : FHandle(AHandle) {}
    ~THandle() { Fechar(); }
    THandle(THandle&& AOutro) noexcept : FHandle(AOutro.FHandle) { AOutro.FHandle = nullptr; }
    THandle& operator=(THandle&& AOutro) noexcept {
        if (this != &AOutro) {
            Fechar();
            FHandle = AOutro.FHandle;
            AOutro.FHandle = nullptr;
        }
        return *this;
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;

    HANDLE Get() const noexcept { return FHandle; }
    bool Valido() const noexcept { return FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE; }
    void Fechar() noexcept {
        if (Valido()) ::CloseHandle(FHandle);
        FHandle = nullptr;
    }

private:
    HANDLE FHandle;
};

// Owns a service control manager or service handle (CloseServiceHandle).
class TServiceHandle {
public:
    explicit TServiceHandle(SC_HANDLE AHandle = nullptr) noexcept : FHandle(AHandle) {}
    ~TServiceHandle() {
        if (FHandle != nullptr) ::CloseServiceHandle(FHandle);
    }
    TServiceHandle(TServiceHandle&& AOutro) noexcept : FHandle(AOutro.FHandle) { AOutro.FHandle = nullptr; }
    TServiceHandle& operator=(TServiceHandle&&) = delete;
    TServiceHandle(const TServiceHandle&) = delete;
    TServiceHandle& operator=(const TServiceHandle&) = delete;
    SC_HANDLE Get() const noexcept { return FHandle; }
    explicit operator bool() const noexcept { return FHandle != nullptr; }

private:
    SC_HANDLE FHandle;
};

// For std::unique_ptr over what the system allocated with LocalAlloc: security descriptors, SIDs
// and access lists that the security functions hand back.
struct TLiberarLocal {
    void operator()(void* ABloco) const noexcept { ::LocalFree(ABloco); }
};

// Frees a buffer that the system allocated with LocalAlloc (LocalFree), wiping it first when
// told its size: DPAPI hands secrets back in such buffers.
class TLocalMemoria {
public:
    TLocalMemoria() noexcept = default;
    ~TLocalMemoria();
    TLocalMemoria(const TLocalMemoria&) = delete;
    TLocalMemoria& operator=(const TLocalMemoria&) = delete;
    BYTE* Dados = nullptr;
    DWORD Tamanho = 0;
};

}  // namespace velto_win
