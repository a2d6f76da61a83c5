#include <iostream>

#include "platform/AvisoUsuario.h"
#include "platform/windows/Windows.h"

namespace {

// A service or a session without a visible window station (or a headless Wine) has nobody to
// close a message box: the box would hang the program or fail unseen.
bool TemAreaDeTrabalhoVisivel() {
    HWINSTA estacao = ::GetProcessWindowStation();
    if (estacao == nullptr) return false;
    USEROBJECTFLAGS flags{};
    if (!::GetUserObjectInformationW(estacao, UOI_FLAGS, &flags, sizeof flags, nullptr)) return false;
    return (flags.dwFlags & WSF_VISIBLE) != 0 && ::GetDesktopWindow() != nullptr && ::GetShellWindow() != nullptr;
}

}  // namespace

void AvisarUsuario(const std::string& ATexto, bool AFalha) {
    if (TemAreaDeTrabalhoVisivel()) {
        try {
            const std::wstring texto = velto_win::Utf16(ATexto);
            const UINT estilo = MB_OK | MB_SETFOREGROUND | (AFalha ? MB_ICONERROR : MB_ICONINFORMATION);
            if (::MessageBoxW(nullptr, texto.c_str(), L"srvveltoifood", estilo) != 0) return;
        } catch (const std::exception&) {
        }
    }
    (AFalha ? std::cerr : std::cout) << ATexto << std::endl;
}
