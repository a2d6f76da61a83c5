// One transaction: read committed, no wait, read-write. Rolled back by the destructor unless
// committed. Internal to the access layer.
#pragma once

#include <firebird/Interface.h>

#include "catalog_db/firebird/FbBiblioteca.h"

class TFbTransacao {
public:
    // Starts the transaction. A read of a record that another transaction changed and has not
    // committed returns the last committed version, or with ASemAlteracaoPendente fails at once
    // with a lock conflict. Raises EFirebirdError.
    TFbTransacao(TFbBiblioteca& ABiblioteca, bool ALatin1, Firebird::IAttachment* AAnexo,
                 bool ASemAlteracaoPendente = false);
    ~TFbTransacao();
    TFbTransacao(const TFbTransacao&) = delete;
    TFbTransacao& operator=(const TFbTransacao&) = delete;

    Firebird::ITransaction* Ptr() const { return FTransacao; }
    // Commits. Raises EFirebirdError; the destructor then rolls back what is left.
    void Confirmar();
    // The connection broke: releases the client's object (its rollback fails at once).
    void Abandonar() noexcept;
    // The server ended the attachment: lets go of the client's object without releasing it,
    // since releasing an unfinished transaction sends a rollback and waits for its answer, and
    // such a socket may never be read again (see TFbConexao::TImpl::Descartar).
    void Esquecer() noexcept { FTransacao = nullptr; }

private:
    TFbBiblioteca& FBiblioteca;
    bool FLatin1;
    Firebird::ITransaction* FTransacao = nullptr;
};
