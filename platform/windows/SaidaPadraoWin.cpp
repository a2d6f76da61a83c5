#include "platform/SaidaPadrao.h"
#include "platform/windows/Windows.h"

// Windows has no journal stream: the service's log is its daily files (and the event log is not
// written). Nothing is copied to standard output.
bool SaidaPadraoNoJournal() { return false; }

void EscreverSaidaPadrao(const std::string& ATexto) noexcept {
    HANDLE saida = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (saida == nullptr || saida == INVALID_HANDLE_VALUE) return;
    const char* p = ATexto.data();
    size_t resta = ATexto.size();
    while (resta > 0) {
        DWORD escritos = 0;
        const DWORD pedaco = resta > 0x10000 ? 0x10000 : static_cast<DWORD>(resta);
        if (!::WriteFile(saida, p, pedaco, &escritos, nullptr) || escritos == 0) return;
        p += escritos;
        resta -= escritos;
    }
}
