#include "catalog_db/firebird/FbUnidadeTrabalho.h"

#include <optional>

#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/firebird/FbStatus.h"
#include "catalog_db/firebird/FbUnidadeTrabalhoImpl.h"

namespace {

// Statements kept per unit; the longest operation uses a few dozen distinct texts.
const size_t kMaximoComandos = 256;

}  // namespace

void ErroConexaoPerdidaNaUnidade() {
    throw EFirebirdConexaoPerdida("A conexao com o banco caiu durante a unidade de trabalho: nada dela foi gravado.",
                                  TFbTipoErro::Conexao);
}

void TFbUnidadeTrabalho::TImpl::NoAnexo(const std::function<void()>& AAcao,
                                        const std::function<void()>& AEsquecerEmCurso) {
    try {
        AAcao();
    } catch (const EFirebirdConexaoPerdida&) {
        throw;
    } catch (const EFirebirdError& e) {
        if (e.Tipo() != TFbTipoErro::Conexao) throw;
        // The server's objects of this unit are gone with the attachment; dropping the
        // attachment itself makes the next use attach again.
        const bool encerrado = AnexoEncerradoPeloServidor(e.Codigos());
        if (encerrado && AEsquecerEmCurso) AEsquecerEmCurso();
        Conexao.Impl().Descartar(encerrado);
        throw EFirebirdConexaoPerdida(e.Message(), e.Tipo(), e.Codigos());
    }
}

void TFbUnidadeTrabalho::TImpl::Executar(const std::string& ATexto, bool AReutilizar, const TExecucao& AExecucao) {
    if (Encerrada) ErroUsoFb("Instrucao executada depois de confirmada a sua unidade de trabalho: " + ATexto);
    // Attaching again here would commit the rest of a lost unit on its own.
    if (Perdida) ErroConexaoPerdidaNaUnidade();
    if (!Conexao.Conectado()) Conexao.Conectar();
    TFbConexao::TImpl& con = Conexao.Impl();
    // Outside the action, so that they are still here to be let go when the server ended the
    // attachment during it.
    std::optional<TFbTransacao> propria;
    std::shared_ptr<TFbComando> comando;
    NoAnexo(
        [&] {
            if (!Transacao) propria.emplace(*con.Biblioteca, con.Latin1, con.Anexo);
            TFbTransacao& transacao = propria ? *propria : *Transacao;
            comando = Preparar(con, transacao.Ptr(), ATexto, AReutilizar);
            AExecucao(con, transacao, *comando);
            if (propria) propria->Confirmar();
            // Statements prepared before DDL may rest on metadata that changed.
            if (comando->Tipo() == isc_info_sql_stmt_ddl) LiberarComandos();
        },
        [&] {
            if (propria) propria->Esquecer();
            if (comando) comando->Esquecer();
        });
}

// A parameterised text comes from the unit's statements (or is prepared into them). A raw text,
// such as a trigger or procedure body, or DDL, is prepared for this execution alone.
std::shared_ptr<TFbComando> TFbUnidadeTrabalho::TImpl::Preparar(TFbConexao::TImpl& ACon,
                                                                Firebird::ITransaction* ATransacao,
                                                                const std::string& ATexto, bool AReutilizar) {
    if (AReutilizar) {
        auto it = Comandos.find(ATexto);
        if (it != Comandos.end()) return it->second;
    }
    auto comando = std::make_shared<TFbComando>(*ACon.Biblioteca, ACon.Latin1, ACon.Anexo, ATransacao, ATexto);
    if (!AReutilizar || comando->Tipo() == isc_info_sql_stmt_ddl) return comando;
    if (Comandos.size() >= kMaximoComandos) LiberarComandos();
    Comandos.emplace(ATexto, comando);
    return comando;
}

void TFbUnidadeTrabalho::TImpl::LiberarComandos() noexcept { Comandos.clear(); }

void TFbUnidadeTrabalho::TImpl::Abandonar(bool AEncerradoPeloServidor) noexcept {
    if (Transacao) AEncerradoPeloServidor ? Transacao->Esquecer() : Transacao->Abandonar();
    Transacao.reset();
    for (auto& [texto, comando] : Comandos) AEncerradoPeloServidor ? comando->Esquecer() : comando->Abandonar();
    Comandos.clear();
    if (Modo == TModo::UmaTransacao && !Encerrada) Perdida = true;
}

void TFbUnidadeTrabalho::TImpl::Soltar() noexcept {
    LiberarComandos();
    Transacao.reset();
    if (Modo == TModo::UmaTransacao && !Encerrada) Perdida = true;
}

TFbUnidadeTrabalho::TFbUnidadeTrabalho(TFbConexao& AConexao, TLeitura ALeitura)
    : FImpl(std::make_unique<TImpl>(AConexao, TModo::UmaTransacao)) {
    TFbConexao::TImpl& con = AConexao.Impl();
    if (con.Unidade != nullptr) ErroUsoFb("Unidade de trabalho aberta dentro de outra na mesma conexao.");
    if (!AConexao.Conectado()) AConexao.Conectar();
    FImpl->NoAnexo([&] {
        FImpl->Transacao = std::make_unique<TFbTransacao>(*con.Biblioteca, con.Latin1, con.Anexo,
                                                          ALeitura == TLeitura::SemAlteracaoPendente);
    });
    con.Unidade = FImpl.get();
}

TFbUnidadeTrabalho::TFbUnidadeTrabalho(TFbConexao& AConexao, TModo AModo)
    : FImpl(std::make_unique<TImpl>(AConexao, AModo)) {
    TFbConexao::TImpl& con = AConexao.Impl();
    if (con.Unidade != nullptr) ErroUsoFb("Unidade de trabalho aberta dentro de outra na mesma conexao.");
    if (!AConexao.Conectado()) AConexao.Conectar();
    if (AModo == TModo::UmaTransacao)
        FImpl->NoAnexo(
            [&] { FImpl->Transacao = std::make_unique<TFbTransacao>(*con.Biblioteca, con.Latin1, con.Anexo); });
    con.Unidade = FImpl.get();
}

TFbUnidadeTrabalho::~TFbUnidadeTrabalho() {
    // Statements first: a statement freed after its transaction ended would still hold what it
    // names in the meantime.
    FImpl->LiberarComandos();
    FImpl->Transacao.reset();
    FImpl->Consultas.clear();
    TFbConexao::TImpl& con = FImpl->Conexao.Impl();
    if (con.Unidade == FImpl.get()) con.Unidade = nullptr;
}

TFbConsulta& TFbUnidadeTrabalho::Consulta(std::string ASql, bool ACriarParametros) {
    auto consulta = std::make_unique<TFbConsulta>(TFbConsulta::TChave{}, *this);
    if (!ASql.empty()) consulta->DefinirSQL(std::move(ASql), ACriarParametros);
    FImpl->Consultas.push_back(std::move(consulta));
    return *FImpl->Consultas.back();
}

void TFbUnidadeTrabalho::Confirmar() {
    if (FImpl->Encerrada) ErroUsoFb("Unidade de trabalho confirmada duas vezes.");
    if (FImpl->Perdida) ErroConexaoPerdidaNaUnidade();
    FImpl->LiberarComandos();
    // Whether the server committed before the connection went is unknown: the unit is never
    // committed again by this layer, and its caller is told so (EFirebirdConexaoPerdida).
    if (FImpl->Transacao) FImpl->NoAnexo([&] { FImpl->Transacao->Confirmar(); });
    FImpl->Transacao.reset();
    FImpl->Encerrada = true;
}
