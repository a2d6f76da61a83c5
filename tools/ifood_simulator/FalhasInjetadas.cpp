/*
 * Picks the armed fault that a request must suffer and lists the armed ones as JSON. Faults are
 * tried in the order they were armed, so an earlier match hides later ones until its uses run out:
 * a status fault with 2 uses followed by a drop answers two matching requests before the third is
 * dropped.
 */
#include "tools/ifood_simulator/FalhasInjetadas.h"

#include "base/Texto.h"

std::optional<TFalha> TFalhasInjetadas::Consumir(const std::string& AMetodo, const std::string& ACaminho) {
    for (auto it = FFalhas.begin(); it != FFalhas.end(); ++it) {
        if (!it->Metodo.empty() && !IgualSemCaixa(it->Metodo, AMetodo)) continue;
        if (!it->Prefixo.empty() && ACaminho.compare(0, it->Prefixo.size(), it->Prefixo) != 0) continue;
        // Copied before the erase below, which destroys the element; the copy's Restantes still
        // counts this request.
        TFalha falha = *it;
        if (--it->Restantes <= 0) FFalhas.erase(it);
        return falha;
    }
    return std::nullopt;
}

const char* NomeAcaoFalha(TAcaoFalha AAcao) {
    switch (AAcao) {
        case TAcaoFalha::Atrasar:
            return "delay";
        case TAcaoFalha::Status:
            return "status";
        case TAcaoFalha::Derrubar:
            return "drop";
    }
    return "?";
}

TJsonValor TFalhasInjetadas::Listar() const {
    TJsonValor lista = TJsonValor::Matriz();
    for (const TFalha& f : FFalhas) {
        TJsonValor o = TJsonValor::Objeto();
        o.Adicionar("action", TJsonValor::Texto(NomeAcaoFalha(f.Acao)))
            .Adicionar("method", TJsonValor::Texto(f.Metodo))
            .Adicionar("path", TJsonValor::Texto(f.Prefixo))
            .Adicionar("remaining", TJsonValor::Numero(f.Restantes))
            .Adicionar("delayMs", TJsonValor::Numero(f.AtrasoMs));
        // The status fields mean nothing to a delay or a drop, so they are left out there.
        if (f.Acao == TAcaoFalha::Status) {
            o.Adicionar("status", TJsonValor::Numero(static_cast<int64_t>(f.Status)));
            if (f.RetryAfter >= 0) o.Adicionar("retryAfter", TJsonValor::Numero(f.RetryAfter));
        }
        lista.Adicionar(std::move(o));
    }
    return lista;
}
