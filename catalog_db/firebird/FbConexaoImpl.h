// The OO API side of TFbConexao: the attachment and its cache of prepared statements.
// Internal to the access layer (TFbConsulta uses it); one thread at a time.
#pragma once

#include <firebird/Interface.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "catalog_db/firebird/FbBiblioteca.h"
#include "catalog_db/firebird/FbComando.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbTransacao.h"

struct TFbConexao::TImpl {
    TFbBiblioteca* Biblioteca = nullptr;
    Firebird::IAttachment* Anexo = nullptr;
    // Text crosses the boundary as Latin-1 (converted to and from UTF-8); otherwise untouched.
    bool Latin1 = true;

    // A prepared statement for ATexto: from the cache, or prepared now and kept unless it is
    // DDL (whose statements are not reused). Raises EFirebirdError.
    std::shared_ptr<TFbComando> Preparar(Firebird::ITransaction* ATransacao, const std::string& ATexto);
    // Frees every cached statement (one in use lives on through its other owner): after DDL,
    // whose changes the statements may rest on, and at the end of each unit of work.
    void EsquecerComandos() noexcept;
    // The attachment is gone: release every client object without talking to the server.
    void Descartar() noexcept;
    // Detaches politely; releases when that fails. Never raises.
    void Desanexar() noexcept;

    // The open unit of work (TFbUnidadeTrabalho): its transaction, which every statement uses
    // instead of committing by itself. EmUnidade stays true when the transaction went with the
    // attachment, so that the unit's later statements fail instead of committing alone.
    bool EmUnidade = false;
    std::unique_ptr<TFbTransacao> Unidade;

private:
    std::unordered_map<std::string, std::shared_ptr<TFbComando>> FComandos;
};

// Raises EFirebirdConexaoPerdida for a statement of a unit whose attachment was lost.
[[noreturn]] void ErroConexaoPerdidaNaUnidade();
