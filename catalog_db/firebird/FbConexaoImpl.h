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

    // The attachment is gone: release every client object without talking to the server.
    void Descartar() noexcept;
    // Detaches politely; releases when that fails. Never raises.
    void Desanexar() noexcept;
};
