// Every database operation of the catalogue service: structure check and trigger installation,
// iFood session storage, queue control, batch reservation, product loading and outcome marking.
// Borrows the worker's connection (which must outlive it) and keeps a copy of the settings.
// Each operation is one unit of work (TFbUnidadeTrabalho): its statements come from the unit and
// are freed when it ends, on every path, so that between operations the service keeps no table or
// procedure in use (an ERP upgrade or the configuration program could not otherwise recreate or
// drop them while the service runs). An operation commits its writes together, or, where each
// statement must stand alone (the first load, the structure check), one by one.
// One instance belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Currency.h"
#include "base/DateTime.h"
#include "base/Erros.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "support/uCatalogoConfig.h"

class TVeltoIfood;

// One reserved queue row.
struct TFilaCatalogoItem {
    int64_t ID = 0;
    std::string SKU;   // trimmed
    std::string EAN;   // trimmed
    std::string Tipo;  // trimmed, upper case
    // Other waiting rows of the same product and type, claimed with this one: the item goes out
    // once, and they take its outcome (a row handed back while the trigger queued a fresh one).
    std::vector<int64_t> Gemeos;
};

// One product as read for sending.
struct TProdutoCatalogo {
    std::string SKU;
    std::string EAN;
    std::string Descricao;
    Currency Estoque;
    Currency Venda;     // the price to publish
    Currency Promocao;  // always 0: a promotional price reaches Venda instead
    bool Medicamento = false;
    bool Ativo = false;
    bool Valido = false;
};

using TListaFilaCatalogo = std::vector<TFilaCatalogoItem>;

// One product's read for a batch: its record, or why it could not be read now.
struct TLeituraProduto {
    enum class TDesfecho {
        Lido,
        EmAlteracao,  // the ERP holds an uncommitted change of it: read after that commits
        Falhou        // the read raised (Erro): this product alone cannot be read
    };
    TDesfecho Desfecho = TDesfecho::Lido;
    TProdutoCatalogo Produto;
    std::string Erro;  // "ClassName: message" when Falhou
};

// Raised by CarregarProduto while the ERP holds an uncommitted change of the product or its
// group: its values are not settled yet.
class EProdutoEmAlteracao : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EProdutoEmAlteracao"; }
};

// What happened to some reserved rows, to be recorded on them.
struct TDesfechoLinhas {
    enum class TTipo {
        Enviado,    // iFood took them (MarcarSucesso)
        Falhou,     // iFood refused the item itself: one attempt each (MarcarErro), then perhaps sent whole
        Invalido,   // cannot be sent at all (MarcarItemInvalido)
        Devolvido,  // never sent: back to waiting uncharged (DevolverAFila)
        // Not the item's fault (no answer, iFood failing or refusing the caller, a 429, or never
        // sent behind one of those): back to waiting uncharged and never given up, due again
        // after AtrasoSegundos or, when 0, after SegundosAdiamento of the failure so far. The row
        // keeps the answer (Http, Json, Retorno, Erro); the send history, which counts the
        // attempts charged, takes no row, as for Devolvido.
        Adiado
    };
    TTipo Tipo = TTipo::Falhou;
    TListaFilaCatalogo Itens;
    int Http = 0;
    std::string Json, Retorno;
    std::string Erro;                  // the failure, the rejection or the reason for handing back
    bool ConverterEmCompleto = false;  // Falhou: a partial update iFood does not know goes whole
    int AtrasoSegundos = 0;            // Devolvido, Adiado: not claimed again before this
};

// Outcomes recorded together in one commit, with the pause of a 429 that came with them.
struct TRegistroLote {
    std::vector<TDesfechoLinhas> Desfechos;
    int BloquearSegundos = 0;  // above 0: BloquearEnvios
    bool Vazio() const { return Desfechos.empty() && BloquearSegundos <= 0; }
};

// What the operator's commands read and write (uCatalogoBancoOperador.cpp).

// Queue rows of one status and type.
struct TContagemFila {
    char Status = 0;
    std::string Tipo;  // trimmed, upper case
    int64_t Quantidade = 0;
};

// The control row as stored; 0 for a NULL time.
struct TControleCatalogo {
    TDateTime PrimeiraCargaEm = 0;
    TDateTime UltimaExecucao = 0;
    TDateTime UltimoSucesso = 0;
    std::string UltimoErro;  // empty when NULL
    TDateTime BloqueadoAte = 0;
};

// One given-up queue row.
struct TFilaDesistida {
    int64_t ID = 0;
    std::string SKU;
    std::string Tipo;
    int HttpStatus = 0;  // 0 when there was no HTTP answer
    std::string Erro;
    TDateTime Data = 0;  // its last reservation, or its creation when it was never reserved
};

// What one housekeeping pass did (uCatalogoBancoManutencao.cpp).
struct TResultadoManutencao {
    int64_t CorposFila = 0;       // queue rows whose bodies were cleared
    int64_t CorposHistorico = 0;  // history rows whose bodies were cleared
    int64_t LinhasFila = 0;       // queue rows deleted
    int64_t LinhasHistorico = 0;  // history rows deleted
    bool Concluida = false;       // false: stopped on request; the rest waits for the next pass
    // IFOOD_CAT_LOG has no DATA_REGISTRO (a table made by another script): its rows have no age
    // to go by and were left as they are.
    bool HistoricoSemData = false;
};

// Rows of one catalogue table and the bytes their request and answer bodies hold.
struct TOcupacaoTabela {
    int64_t Linhas = 0;
    int64_t BytesCorpos = 0;
};

struct TOcupacaoCatalogo {
    TOcupacaoTabela Fila;       // IFOOD_CAT_FILA
    TOcupacaoTabela Historico;  // IFOOD_CAT_LOG
};

// The session row as far as an operator may see it: never the secret, never a token.
struct TResumoSessao {
    bool Existe = false;
    std::string MerchantID;
    bool TemAccessToken = false;
    bool TemRefreshToken = false;
    TDateTime TokenExpiration = 0;
    TDateTime UltimaRenovacao = 0;
};

// The application's credentials in the session row, the secret as stored (protected or plain).
struct TCredenciaisIfood {
    bool Existe = false;
    std::string ClientID;
    std::string ClientSecretArmazenado;
    std::string MerchantID;
};

class TCatalogoBanco {
public:
    TCatalogoBanco(TFbConexao* AConnection, const TCatalogoConfig& AConfig);

    // The connection that the settings describe, for the worker and the operator's commands
    // alike. APastaExecutavel: where a bare VendorLib name is looked for (empty: the executable's).
    static TFbParametrosConexao ParametrosConexao(const TCatalogoConfig& AConfig,
                                                  const std::string& APastaExecutavel = "");

    // Structure check, change-trigger installation (when configured) and the control row.
    void GarantirEstrutura();

    // One sending worker per database, whatever machine it runs on. The worker's attachment
    // carries NomeProcessoEnvio; of the attachments that carry it, the oldest sends and the
    // others wait (attachment numbers only grow, so a newer one never takes the role from an
    // older one that lives). The machine and process of the older one when there is one, for
    // the log; nothing when this attachment sends. The server shows another user's attachments
    // only to SYSDBA or the database's owner: workers of one store use the same user.
    static constexpr const char* NomeProcessoEnvio = "srvveltoifood (envio)";
    std::optional<std::string> OutroEnviador();

    // A warning for the log when the server reads past an ERP change that is not committed yet
    // (Firebird 4 and later with ReadConsistency on ignore the read mode that prevents it);
    // empty when the server keeps it. Never raises: what cannot be read counts as unknown.
    std::string AvisoLeituraConsistente();
    // The same decision on values: AVersao as the server gives ENGINE_VERSION ("3.0.11"),
    // AReadConsistency its setting when it could be read.
    static std::string AvisoLeituraConsistente(const std::string& AVersao, std::optional<bool> AReadConsistency);

    // iFood session stored in IFOOD_CONFIG (row ConfigID). The component is borrowed.
    void CarregarSessao(TVeltoIfood& AIfood);
    void SalvarSessao(TVeltoIfood& AIfood);

    // Queue control.
    // Rows reserved at least MinutosRecuperar minutes ago back to waiting; returns how many.
    int RecuperarProcessamentosAbandonados();
    bool PrimeiraCargaJaExecutada();
    // Queues every eligible product that has no whole-catalogue row waiting, in flight or sent,
    // and marks the first load done; returns the rows queued. The rows go in by statements of
    // ProdutosPorComandoPrimeiraCarga products, each its own transaction. AParar, when given, is asked before each
    // statement: once it answers true the load ends there, unmarked (the next run finishes it;
    // what was queued stays), and AConcluida (when given) is set false.
    int EnfileirarPrimeiraCarga(const std::function<bool()>& AParar = {}, bool* AConcluida = nullptr);
    // One commit per product made a large first load take minutes with forced writes on; 250 per
    // statement brings it within 3x of one INSERT ... SELECT of all rows. Each product is a branch
    // of a UNION, and the server allows 256 tables and derived tables in one statement (the
    // statement adds three of its own).
    static constexpr int ProdutosPorComandoPrimeiraCarga = 250;
    int TotalProdutosElegiveis();
    int QuantidadeItensEnviadosJanela(int AMinutos);
    bool IntegracaoBloqueada(TDateTime& ABloqueadoAte);
    void BloquearEnvios(int ASegundos);
    void RegistrarExecucao(bool ASucesso, const std::string& AMensagem);
    // A cycle that sent nothing and met no failure: a success, unless an earlier cycle's failure
    // stands (ULTIMO_ERRO) while rows still wait; that failure then stays until a send succeeds.
    void RegistrarCicloSemEnvio();
    // How long rows that failed for no fault of their own wait before they are tried again,
    // growing with the time the failure has lasted (ASegundosEmFalha: since the last successful
    // cycle while the failure stands, 0 for a new one): 1, 2, 5, 10 and then 30 minutes, each
    // step reached once the earlier waits have passed.
    static int SegundosAdiamento(int64_t ASegundosEmFalha);

    // Batches and outcomes. AGrupo is GrupoPatch (partial group) or GrupoCompleto (full group) of
    // FilaCatalogo.h.
    // True when ReservarLote would find a row of the group to claim now.
    bool HaItensParaEnviar(const std::string& AGrupo);
    // Claims up to ALimite rows (0: the batch size) in one commit and returns those claimed.
    // AReservando (when given) hears each row before its claim is tried: a caller whose
    // reservation fails must hand back every row it heard of (DevolverAFila), since a commit
    // whose answer was lost with the connection may have claimed them.
    using TAoReservar = std::function<void(const TFilaCatalogoItem& AItem)>;
    TListaFilaCatalogo ReservarLote(const std::string& AGrupo, int ALimite, const TAoReservar& AReservando = {});
    // The product as it is to be published. Raises EProdutoEmAlteracao while another
    // transaction holds an uncommitted change of a row the read needs (the product, its group).
    TProdutoCatalogo CarregarProduto(const std::string& ASKU);
    // The products of a batch, read in one transaction, one result per code in order. A product
    // the ERP is changing now, or whose read fails (its price procedure raising, say), gets that
    // outcome alone. Raises only when the reads cannot go on at all (the connection lost).
    std::vector<TLeituraProduto> CarregarProdutos(const std::vector<std::string>& ASkus);
    // Outcomes of reserved rows (others, and rows no longer reserved, are left as they are):
    // each row's update and its send-history row. Each call is one commit; after an error
    // nothing of the call is recorded, unless the commit went through with its answer lost, and
    // recording the same outcome again is then harmless. Twins take their row's outcome.
    void MarcarSucesso(const TListaFilaCatalogo& AItens, int AHTTP, const std::string& AJSON,
                       const std::string& ARetorno);
    void MarcarErro(const TListaFilaCatalogo& AItens, int AHTTP, const std::string& AJSON, const std::string& ARetorno,
                    const std::string& AErro);
    void MarcarItemInvalido(const TFilaCatalogoItem& AItem, const std::string& AErro);
    void ConverterParaPostCompleto(const TListaFilaCatalogo& AItens);
    // Reserved rows that were never sent go back to waiting as they were: no attempt charged,
    // no send-history row; AMotivo is kept as the row's last error. AAtrasoSegundos above 0
    // keeps them from being claimed again before then.
    void DevolverAFila(const TListaFilaCatalogo& AItens, const std::string& AMotivo, int AAtrasoSegundos = 0);
    // Every outcome of ARegistro, its pause, and (when given) the client's tokens, in one commit
    // (same rules as the single operations). A failure to write the tokens does not hold the
    // outcomes back: it is returned ("ClassName: message"; empty when they were written).
    std::string RegistrarDesfechos(const TRegistroLote& ARegistro, TVeltoIfood* ASessao = nullptr);
    // ERRO_MSG of a twin sent with row ALider (queue row and its success in the history): the
    // history tells a row whose item went out with another from one sent on its own.
    static std::string NotaGemea(int64_t ALider);

    // Operator's reads and writes. None of them changes the structure or the control row.
    // The structure check of GarantirEstrutura without installing or inserting anything.
    void ConferirEstrutura();
    std::vector<TContagemFila> ContarFilaPorStatusETipo();
    TControleCatalogo LerControle();
    // When the volume window (sends of the last AMinutos) next has room for one item, with
    // ALimite items per window: 0 when it has room now.
    TDateTime ProximaLiberacaoJanela(int AMinutos, int ALimite);
    // The AQuantidade given-up rows most recently attempted, newest first.
    std::vector<TFilaDesistida> UltimosDesistidos(int AQuantidade);
    TResumoSessao LerResumoSessao();
    // Queues again, as new waiting rows of their own type, the given-up rows of the products
    // ASkus (trimmed; every product when empty): one row per product and type, none where a row
    // of that product and type already waits. Returns the rows queued.
    int ReenfileirarDesistidos(const std::vector<std::string>& ASkus);
    TCredenciaisIfood LerCredenciais();
    // Writes the application's credentials into the session row (ConfigID), creating the row when
    // it is missing; the secret goes in protected (ProtegerCredencial).
    void GravarCredenciais(const std::string& AClientID, const std::string& AClientSecret,
                           const std::string& AMerchantID);

    // Housekeeping (uCatalogoBancoManutencao.cpp). Deletes the queue rows that ended (sent or
    // given up) more than ADiasHistorico days ago, except each product's latest successful whole
    // send, which the product trigger counts to choose a partial update over a new item, and the
    // history rows older than that; then clears the request and answer bodies of the ended rows
    // (queue and history) older than ADiasCorpos days. 0 days leaves that kind alone. Waiting and
    // reserved rows are never touched. Works in commits of LinhasPorCommitManutencao rows, so no
    // row stays locked for long; AParar, when given, is asked before each: once it answers true
    // the pass ends there (Concluida false), and what was committed stays.
    TResultadoManutencao ExecutarManutencao(int ADiasCorpos, int ADiasHistorico,
                                            const std::function<bool()>& AParar = {});
    static constexpr int LinhasPorCommitManutencao = 500;
    // Rows of the queue and of the history, and the bytes of their bodies (a read of every row).
    TOcupacaoCatalogo LerOcupacao();

    // The statements that install the two change triggers (CREATE OR ALTER TRIGGER ...).
    static const std::string& SqlTriggerProdutos();
    static const std::string& SqlTriggerSubsecao();

private:
    friend class TCatalogoBancoTeste;  // tests reach the private helpers through this

    // A unit of work on the connection (attached when needed). Raises Exception when there is
    // no connection, EFirebirdError as TFbUnidadeTrabalho does.
    TFbUnidadeTrabalho NovaUnidade(
        TFbUnidadeTrabalho::TLeitura ALeitura = TFbUnidadeTrabalho::TLeitura::UltimaConfirmada);
    TFbUnidadeTrabalho NovaUnidade(TFbUnidadeTrabalho::TModo AModo);
    // Runs a DDL or PSQL text exactly as written (no parameters); values never go into it.
    static void ExecutarSQL(TFbUnidadeTrabalho& AUnidade, const std::string& ATexto);
    // The helpers below work within the caller's unit of work.
    void GravarSucessos(TFbUnidadeTrabalho& AUnidade, const TListaFilaCatalogo& AItens, int AHTTP,
                        const std::string& AJSON, const std::string& ARetorno);
    static void GravarConversoes(TFbUnidadeTrabalho& AUnidade, const TListaFilaCatalogo& AItens);
    static void GravarDevolucoes(TFbUnidadeTrabalho& AUnidade, const TListaFilaCatalogo& AItens,
                                 const std::string& AMotivo, int AAtrasoSegundos);
    static void GravarBloqueio(TFbUnidadeTrabalho& AUnidade, int ASegundos);
    void GravarAdiamentos(TFbUnidadeTrabalho& AUnidade, const TDesfechoLinhas& ADesfecho);
    // Seconds the standing failure has lasted (SegundosAdiamento); 0 when none stands.
    static int64_t SegundosEmFalha(TFbUnidadeTrabalho& AUnidade);
    // Rows whose attempts a lowered MaxTentativas has used up are given up when their turn
    // comes, so that the product's next change queues afresh and -REENFILEIRAR can take them.
    void DesistirSemTentativas(TFbUnidadeTrabalho& AUnidade, const TFilaCatalogoItem& AItem, int ATentativas);
    void GravarSessao(TFbUnidadeTrabalho& AUnidade, TVeltoIfood& AIfood);
    TProdutoCatalogo LerProduto(TFbUnidadeTrabalho& AUnidade, const std::string& ASKU);
    static int ContarEnviadosJanela(TFbUnidadeTrabalho& AUnidade, int AMinutos);
    // The failure of each reserved row of AItens and its history row; AEsgotar gives the rows up
    // with their attempts used up.
    void GravarFalhas(TFbUnidadeTrabalho& AUnidade, const TListaFilaCatalogo& AItens, int AHTTP,
                      const std::string& AJSON, const std::string& ARetorno, const std::string& AErro, bool AEsgotar);
    static void DefinirParametroMemo(TFbConsulta& AQuery, const std::string& ANome, const std::string& ATexto);
    static Currency LerMoeda(const TFbConsulta& AQuery, const std::string& AColuna);

    static bool TabelaExiste(TFbUnidadeTrabalho& AUnidade, const std::string& ANome);
    static bool CampoExiste(TFbUnidadeTrabalho& AUnidade, const std::string& ATabela, const std::string& ACampo);
    static bool GeneratorExiste(TFbUnidadeTrabalho& AUnidade, const std::string& ANome);
    static bool TriggerAtiva(TFbUnidadeTrabalho& AUnidade, const std::string& ANome);
    static void ExigirTabela(TFbUnidadeTrabalho& AUnidade, const std::string& ANome);
    static void ExigirCampo(TFbUnidadeTrabalho& AUnidade, const std::string& ATabela, const std::string& ACampo);
    static void ExigirGenerator(TFbUnidadeTrabalho& AUnidade, const std::string& ANome);
    static void ExigirTrigger(TFbUnidadeTrabalho& AUnidade, const std::string& ANome);
    static void ConferirObjetos(TFbUnidadeTrabalho& AUnidade);
    // True when ANome is on ATabela, active, of kind ATipo, and has the body ASql installs.
    static bool TriggerComoInstalada(TFbUnidadeTrabalho& AUnidade, const std::string& ANome, const std::string& ATabela,
                                     int ATipo, const std::string& ASql);
    static void InstalarTrigger(TFbUnidadeTrabalho& AUnidade, const std::string& ANome, const std::string& ATabela,
                                int ATipo, const std::string& ASql);
    static void InstalarTriggerProdutos(TFbUnidadeTrabalho& AUnidade);
    static void InstalarTriggerSubsecao(TFbUnidadeTrabalho& AUnidade);
    static std::string SqlProdutosElegiveis();
    // Runs AAcao (binds :ID) on each row ASelecao finds, in ID order, in commits of
    // LinhasPorCommitManutencao rows. ASelecao returns ID and binds :DEPOIS (the walk's last ID),
    // :N (rows per commit) and :DIAS (minus the age in days). Returns the rows AAcao changed;
    // AInterrompida is set when AParar ended the walk.
    int64_t ManterEmPartes(const std::string& ASelecao, const std::string& AAcao, int ADias,
                           const std::function<bool()>& AParar, bool& AInterrompida);

    TFbConexao* FConn;  // borrowed
    TCatalogoConfig FConfig;
};
