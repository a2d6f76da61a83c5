/*
 * Limits item volume over a sliding period by keeping one entry per accepted request, oldest
 * first. A caller asks whether a batch fits and records it afterwards only if it was accepted;
 * both steps need the same lock, and times must not go backwards.
 */
#include "tools/ifood_simulator/JanelaVolume.h"

#include <cmath>

void TJanelaVolume::Configurar(int64_t ATamanhoCatalogo, double AParcela, int64_t ASegundos) {
    FTamanho = ATamanhoCatalogo;
    FParcela = AParcela;
    FPeriodoMs = ASegundos * 1000;
}

int64_t TJanelaVolume::Limite() const {
    if (FTamanho <= 0) return 0;
    int64_t limite = static_cast<int64_t>(std::floor(static_cast<double>(FTamanho) * FParcela));
    // Raised to 1 so that 0 can only mean "off": 1000 x 0.25 gives 250, but 3 x 0.25 would floor
    // to 0.
    return limite < 1 ? 1 : limite;
}

void TJanelaVolume::Descartar(int64_t AAgoraMs) {
    while (!FEntradas.empty() && FEntradas.front().Ms + FPeriodoMs <= AAgoraMs) FEntradas.pop_front();
}

int64_t TJanelaVolume::Usados(int64_t AAgoraMs) {
    Descartar(AAgoraMs);
    int64_t total = 0;
    for (const TEntrada& e : FEntradas) total += e.Itens;
    return total;
}

bool TJanelaVolume::Cabe(int64_t AItens, int64_t AAgoraMs, int64_t& ARetryAfter) {
    ARetryAfter = 0;
    const int64_t limite = Limite();
    if (limite == 0) return true;
    int64_t usados = Usados(AAgoraMs);
    if (usados + AItens <= limite) return true;
    if (AItens > limite) {
        ARetryAfter = FPeriodoMs / 1000;
        return false;
    }
    // The earliest moment at which enough old entries have slid out of the period.
    int64_t liberaEmMs = AAgoraMs + FPeriodoMs;
    // With a limit of 250, entries of 100 at 0 ms and 150 at 60000 ms, and a period of 2100 s, 50
    // more items at 600000 ms must wait for the first entry to leave: 1500 s.
    for (const TEntrada& e : FEntradas) {
        usados -= e.Itens;
        if (usados + AItens <= limite) {
            liberaEmMs = e.Ms + FPeriodoMs;
            break;
        }
    }
    // Rounded up, so that a client waiting exactly this long is not too early.
    int64_t segundos = (liberaEmMs - AAgoraMs + 999) / 1000;
    ARetryAfter = segundos < 1 ? 1 : segundos;
    return false;
}

void TJanelaVolume::Registrar(int64_t AItens, int64_t AAgoraMs) {
    if (AItens > 0) FEntradas.push_back({AAgoraMs, AItens});
}
