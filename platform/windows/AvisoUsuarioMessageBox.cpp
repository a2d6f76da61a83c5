/*
 * Shows the text in a message box, falling back to the console when no desktop is visible, the
 * UTF-16 conversion throws or the box returns zero.
 */
#include <iostream>

#include "platform/AvisoUsuario.h"
#include "platform/windows/Windows.h"

void AvisarUsuario(const std::string& ATexto, bool AFalha) {
    if (velto_win::AreaDeTrabalhoVisivel()) {
        try {
            const std::wstring texto = velto_win::Utf16(ATexto);
            const UINT estilo = MB_OK | MB_SETFOREGROUND | (AFalha ? MB_ICONERROR : MB_ICONINFORMATION);
            if (::MessageBoxW(nullptr, texto.c_str(), L"srvveltoifood", estilo) != 0) return;
        } catch (const std::exception&) {
        }
    }
    (AFalha ? std::cerr : std::cout) << ATexto << std::endl;
}
