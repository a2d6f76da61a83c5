// The volume window of item ingestion: at most a share of the catalogue, counted in items, per
// sliding period. Not thread-safe: the simulator's state lock guards it.
#pragma once

#include <cstdint>
#include <deque>

class TJanelaVolume {
public:
    // ATamanhoCatalogo 0 turns the window off. The limit is floor(size x share), at least 1.
    void Configurar(int64_t ATamanhoCatalogo, double AParcela, int64_t ASegundos);

    int64_t Limite() const;            // 0 when the window is off
    int64_t Usados(int64_t AAgoraMs);  // items accepted during the last period

    // Whether AItens more items fit now. When they do not, ARetryAfter gets the whole seconds
    // until they will (at least 1); a batch larger than the whole limit never fits, and is told
    // to wait one full period.
    bool Cabe(int64_t AItens, int64_t AAgoraMs, int64_t& ARetryAfter);
    // Counts an accepted request of AItens items.
    void Registrar(int64_t AItens, int64_t AAgoraMs);
    void Limpar() { FEntradas.clear(); }

private:
    struct TEntrada {
        int64_t Ms;
        int64_t Itens;
    };
    void Descartar(int64_t AAgoraMs);

    int64_t FTamanho = 0;
    double FParcela = 0.25;
    int64_t FPeriodoMs = 2100 * 1000;
    std::deque<TEntrada> FEntradas;
};
