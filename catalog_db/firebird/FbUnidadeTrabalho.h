// A unit of work on a TFbConexao: the one object that owns a transaction and every statement
// prepared in it. Statements are obtained from the unit (Consulta) and live as long as it does;
// Confirmar commits; a unit that ends without it rolls back. Either way the unit frees its
// statements on the server before its transaction ends, so that nothing it prepared keeps a table
// or procedure in use once it is gone (while a prepared statement lives, another attachment
// cannot drop or recreate what it names: "object ... is in use").
// The rule for a lost attachment lives here: the attachment is dropped, the error is raised as
// EFirebirdConexaoPerdida, and the next use of the connection attaches again; a unit whose
// transaction went with the attachment is over, and nothing of it is ever sent again by itself.
// One unit at a time per connection; the connection must outlive it. A unit and its statements
// belong to the connection's thread.
#pragma once

#include <memory>
#include <string>

#include "catalog_db/firebird/FbConsulta.h"

class TFbConexao;

class TFbUnidadeTrabalho {
public:
    // How the unit reads a record that another transaction changed and has not committed yet.
    enum class TLeitura {
        UltimaConfirmada,     // its last committed version
        SemAlteracaoPendente  // not at all: the statement fails with a lock conflict (Conflito)
    };
    // When what the statements do is committed.
    enum class TModo {
        // Every statement in one read-committed, no-wait transaction: committed together by
        // Confirmar, rolled back together when the unit ends without it. A statement that fails
        // is undone alone; the unit goes on.
        UmaTransacao,
        // Each execution in its own read-committed, no-wait transaction, committed when it
        // completes and rolled back when it fails (auto-commit): what is done stays done. After a
        // lost attachment the next execution attaches again.
        CadaComando
    };

    // Attaches when needed and starts the transaction (UmaTransacao). Raises EFirebirdError:
    // Uso when another unit is open on the connection, EFirebirdConexaoPerdida when the
    // attachment turns out to be gone.
    explicit TFbUnidadeTrabalho(TFbConexao& AConexao, TLeitura ALeitura = TLeitura::UltimaConfirmada);
    TFbUnidadeTrabalho(TFbConexao& AConexao, TModo AModo);
    // Frees the unit's statements, then rolls back what was not committed. Never raises.
    ~TFbUnidadeTrabalho();
    TFbUnidadeTrabalho(const TFbUnidadeTrabalho&) = delete;
    TFbUnidadeTrabalho& operator=(const TFbUnidadeTrabalho&) = delete;

    // A new statement of this unit, with ASql set as TFbConsulta::DefinirSQL sets it. The unit
    // owns it: the reference is good until the unit ends. Statements of one unit with the same
    // text share one prepared statement on the server.
    TFbConsulta& Consulta(std::string ASql = {}, bool ACriarParametros = true);

    // Frees the unit's statements and commits (CadaComando: every execution has committed
    // already). The unit is over: its statements then raise EFirebirdError (Uso). Raises
    // EFirebirdConexaoPerdida when the attachment was lost during the unit or the commit: in the
    // commit's case the server may or may not have committed, so what the unit wrote must be safe
    // to write again. Any other failure leaves the transaction to the destructor's rollback.
    void Confirmar();

    struct TImpl;  // used by TFbConsulta and TFbConexao

private:
    friend class TFbConsulta;
    std::unique_ptr<TImpl> FImpl;
};
