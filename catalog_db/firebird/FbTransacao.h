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
    // The attachment is gone: frees the client's object without talking to the server.
    void Abandonar() noexcept;

private:
    TFbBiblioteca& FBiblioteca;
    bool FLatin1;
    Firebird::ITransaction* FTransacao = nullptr;
};
