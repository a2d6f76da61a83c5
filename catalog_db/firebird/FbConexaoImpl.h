// The OO API side of TFbConexao: the attachment, and the unit of work open on it.
// Internal to the access layer; one thread at a time.
#pragma once

#include <firebird/Interface.h>

#include "catalog_db/firebird/FbBiblioteca.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"

struct TFbConexao::TImpl {
    TFbBiblioteca* Biblioteca = nullptr;
    Firebird::IAttachment* Anexo = nullptr;
    // Text crosses the boundary as Latin-1 (converted to and from UTF-8); otherwise untouched.
    bool Latin1 = true;
    // The unit of work open on the connection (it registers itself), told when the attachment
    // goes. It stays registered after losing its transaction, so that its later statements fail
    // instead of committing alone and no other unit starts in the meantime.
    TFbUnidadeTrabalho::TImpl* Unidade = nullptr;

    // The attachment is gone. When the connection broke, every client object of it is released:
    // calls on a broken socket fail at once. When the server ended it (AEncerradoPeloServidor)
    // they are let go unreleased: the server may keep the socket of an attachment it ended open
    // without ever reading it again, and a release that sends a request (an unfinished
    // transaction's rollback, a statement's free) would wait for the answer for ever. What stays
    // is a few kilobytes and one socket per attachment the server ended.
    void Descartar(bool AEncerradoPeloServidor) noexcept;
    // Detaches politely; releases when that fails. Never raises.
    void Desanexar() noexcept;
};
