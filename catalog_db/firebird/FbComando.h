// A statement prepared on an attachment, with its input and output layouts. Internal to the
// access layer; belongs to one connection and so to one thread at a time.
#pragma once

#include <firebird/Interface.h>

#include <memory>
#include <string>

#include "catalog_db/firebird/FbBiblioteca.h"

class TFbComando {
public:
    // Prepares ATexto (sent as it stands) within ATransacao. Raises EFirebirdError.
    TFbComando(TFbBiblioteca& ABiblioteca, bool ALatin1, Firebird::IAttachment* AAnexo,
               Firebird::ITransaction* ATransacao, const std::string& ATexto);
    // Frees the statement on the server; when that fails (the attachment is gone) only the
    // client's object is released.
    ~TFbComando();
    TFbComando(const TFbComando&) = delete;
    TFbComando& operator=(const TFbComando&) = delete;

    // For a broken connection: releases the client's objects (freeing fails at once).
    void Abandonar() noexcept;
    // For an attachment the server ended: lets go of the statement without releasing it, which
    // would send the server a request (see TFbConexao::TImpl::Descartar).
    void Esquecer() noexcept;

    Firebird::IStatement* Instrucao() const { return FInstrucao; }
    Firebird::IMessageMetadata* Entrada() const { return FEntrada; }
    Firebird::IMessageMetadata* Saida() const { return FSaida; }
    unsigned Tipo() const { return FTipo; }  // isc_info_sql_stmt_*

private:
    void Liberar() noexcept;
    void LiberarMetadados() noexcept;

    TFbBiblioteca& FBiblioteca;
    Firebird::IStatement* FInstrucao = nullptr;
    Firebird::IMessageMetadata* FEntrada = nullptr;
    Firebird::IMessageMetadata* FSaida = nullptr;
    unsigned FTipo = 0;
};
