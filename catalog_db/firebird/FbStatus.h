// Calls into the Firebird OO API and the translation of its status vectors into our errors.
// Internal to the access layer. Thread-safe (no shared state).
#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalog_db/firebird/FbBiblioteca.h"
#include "catalog_db/firebird/FbErros.h"

// The kind of failure a list of Firebird error codes means (first match of: connection lost,
// login, lock conflict, constraint, missing object, syntax; else Outro).
TFbTipoErro ClassificarErroFb(const std::vector<intptr_t>& ACodigos);

// True when the codes say the server itself ended the attachment (killed, or the database shut
// down) rather than the connection breaking.
bool AnexoEncerradoPeloServidor(const std::vector<intptr_t>& ACodigos);

// An EFirebirdError with Firebird's own formatted message, its codes and their kind. With
// ALatin1 a message that is not UTF-8 (data quoted in it) is read as Latin-1.
EFirebirdError ErroDoStatusFb(TFbBiblioteca& ABiblioteca, const Firebird::IStatus* AStatus, bool ALatin1);

// Raises EFirebirdError (Uso): the layer was used wrongly.
[[noreturn]] inline void ErroUsoFb(std::string AMensagem) {
    throw EFirebirdError(std::move(AMensagem), TFbTipoErro::Uso);
}

// Runs AChamada(Firebird::ThrowStatusWrapper*) and turns a Firebird failure into EFirebirdError.
template <class F>
auto ChamarFb(TFbBiblioteca& ABiblioteca, bool ALatin1, F&& AChamada) {
    Firebird::ThrowStatusWrapper status(ABiblioteca.Master->getStatus());
    struct TDescarte {
        Firebird::ThrowStatusWrapper& S;
        ~TDescarte() { S.dispose(); }
    } descarte{status};
    try {
        return std::forward<F>(AChamada)(&status);
    } catch (const Firebird::FbException& e) {
        throw ErroDoStatusFb(ABiblioteca, e.getStatus(), ALatin1);
    }
}

// Runs a clean-up call (rollback, free, detach) that must not raise: true when it succeeded.
// On failure the caller releases the object, since these calls free it only on success.
template <class F>
bool TentarFb(TFbBiblioteca& ABiblioteca, F&& AChamada) noexcept {
    Firebird::CheckStatusWrapper status(ABiblioteca.Master->getStatus());
    bool ok = true;
    try {
        std::forward<F>(AChamada)(&status);
        ok = (status.getState() & Firebird::IStatus::STATE_ERRORS) == 0;
    } catch (...) {
        ok = false;
    }
    status.dispose();
    return ok;
}
