// The inside of TFbUnidadeTrabalho: its transaction, its prepared statements and the rule for a
// lost attachment. Internal to the access layer (TFbConsulta runs its executions through it,
// TFbConexao tells it when the attachment goes); one thread at a time.
#pragma once

#include <firebird/Interface.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog_db/firebird/FbComando.h"
#include "catalog_db/firebird/FbConexaoImpl.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbTransacao.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"

struct TFbUnidadeTrabalho::TImpl {
    TImpl(TFbConexao& AConexao, TModo AModo) : Conexao(AConexao), Modo(AModo) {}

    TFbConexao& Conexao;
    TModo Modo;
    std::unique_ptr<TFbTransacao> Transacao;  // UmaTransacao, until it commits or is lost
    bool Encerrada = false;                   // Confirmar went through
    bool Perdida = false;                     // UmaTransacao whose transaction went with the attachment
    std::unordered_map<std::string, std::shared_ptr<TFbComando>> Comandos;  // by text sent
    std::vector<std::unique_ptr<TFbConsulta>> Consultas;

    // What one execution does once its statement is prepared, within ATransacao.
    using TExecucao = std::function<void(TFbConexao::TImpl& ACon, TFbTransacao& ATransacao, TFbComando& AComando)>;
    // One execution of ATexto: attaches again when a CadaComando unit lost its attachment,
    // prepares (or reuses, with AReutilizar) the statement, runs AExecucao, commits a CadaComando
    // execution. Raises EFirebirdError; EFirebirdConexaoPerdida as NoAnexo says.
    void Executar(const std::string& ATexto, bool AReutilizar, const TExecucao& AExecucao);

    // Runs AAcao on the attachment. A failure meaning the attachment is gone drops it with
    // everything the unit had on the server (the connection's next use attaches again) and is
    // raised as EFirebirdConexaoPerdida. AEsquecerEmCurso lets go of the objects AAcao's caller
    // holds on the attachment, for when the server ended it (see TFbConexao::TImpl::Descartar).
    void NoAnexo(const std::function<void()>& AAcao, const std::function<void()>& AEsquecerEmCurso = {});

    // Frees every prepared statement on the server; one that is executing right now goes when it
    // is done. Never raises.
    void LiberarComandos() noexcept;
    // The attachment is gone: drops the unit's objects on it, as TFbConexao::TImpl::Descartar
    // says.
    void Abandonar(bool AEncerradoPeloServidor) noexcept;
    // The connection detaches: frees the statements and rolls back, politely. Never raises.
    void Soltar() noexcept;

private:
    std::shared_ptr<TFbComando> Preparar(TFbConexao::TImpl& ACon, Firebird::ITransaction* ATransacao,
                                         const std::string& ATexto, bool AReutilizar);
};

// Raises EFirebirdConexaoPerdida for a statement of a unit whose attachment was lost.
[[noreturn]] void ErroConexaoPerdidaNaUnidade();
