#include "platform/LogDoSistema.h"
#include "platform/windows/Windows.h"

void RegistrarFalhaNoLogDoSistema(const std::string& AMensagem) noexcept {
    try {
        const std::wstring texto = velto_win::Utf16(AMensagem);
        // The source needs no registration to be written: without its message file the viewer
        // shows the text after a note that the description was not found.
        HANDLE origem = ::RegisterEventSourceW(nullptr, L"srvveltoifood");
        if (origem == nullptr) return;
        const wchar_t* textos[] = {texto.c_str()};
        ::ReportEventW(origem, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, textos, nullptr);
        ::DeregisterEventSource(origem);
    } catch (...) {
        // Out of memory for the text: nothing left to tell it with.
    }
}
