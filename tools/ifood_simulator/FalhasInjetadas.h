// Faults that the admin paths arm for the next requests of the API paths: an HTTP status, a delay
// before the normal answer, or a connection dropped without an answer. Not thread-safe: the
// simulator's state lock guards it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"

enum class TAcaoFalha { Atrasar, Status, Derrubar };

struct TFalha {
    TAcaoFalha Acao = TAcaoFalha::Status;
    std::string Metodo;       // empty: any method; otherwise compared without letter case
    std::string Prefixo;      // empty: any path; otherwise the path must begin with it
    int64_t Restantes = 1;    // requests still to be hit
    int64_t AtrasoMs = 0;     // slept before the action (the only effect of Atrasar)
    int Status = 500;         // Status: the answer's status
    std::string Corpo;        // Status: the answer's body (a JSON error body when empty)
    int64_t RetryAfter = -1;  // Status: the Retry-After header in seconds; -1 sends none
};

class TFalhasInjetadas {
public:
    void Adicionar(TFalha AFalha) { FFalhas.push_back(std::move(AFalha)); }
    // The first armed fault that matches the request, with one use taken from it.
    std::optional<TFalha> Consumir(const std::string& AMetodo, const std::string& ACaminho);
    void Limpar() { FFalhas.clear(); }
    TJsonValor Listar() const;

private:
    std::vector<TFalha> FFalhas;
};

const char* NomeAcaoFalha(TAcaoFalha AAcao);
