// Errors of the Firebird access layer. They keep Firebird's own message and status codes and
// say what kind of failure it was, so callers can decide without matching message text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Erros.h"

enum class TFbTipoErro {
    Conexao,        // the attachment is gone (network, shutdown, killed attachment): reconnect
    Login,          // user name or password refused
    ObjetoAusente,  // table, column or procedure unknown
    Restricao,      // unique key, foreign key, check constraint
    Conflito,       // lock conflict, deadlock, update conflict
    Sintaxe,        // SQL the server could not parse
    Biblioteca,     // the client library could not be loaded
    Uso,            // the layer was used wrongly (parameter not bound, column unknown, no row)
    Outro
};

class EFirebirdError : public Exception {
public:
    EFirebirdError(std::string AMensagem, TFbTipoErro ATipo, std::vector<intptr_t> ACodigos = {})
        : Exception(std::move(AMensagem)), FTipo(ATipo), FCodigos(std::move(ACodigos)) {}
    TFbTipoErro Tipo() const noexcept { return FTipo; }
    // Firebird's gds codes from the status vector, in order (empty for layer errors).
    const std::vector<intptr_t>& Codigos() const noexcept { return FCodigos; }
    const char* ClassName() const noexcept override { return "EFirebirdError"; }

private:
    TFbTipoErro FTipo;
    std::vector<intptr_t> FCodigos;
};

// The connection to the server was lost. The attachment has been dropped; the next use of the
// connection attaches again.
class EFirebirdConexaoPerdida : public EFirebirdError {
public:
    using EFirebirdError::EFirebirdError;
    const char* ClassName() const noexcept override { return "EFirebirdConexaoPerdida"; }
};
