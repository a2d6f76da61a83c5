// A batch in flight: the rows one send of a group claims, from their reservation until each
// one's outcome is recorded.
//
// Its promise: every reserved row leaves it recorded exactly once: sent, refused with iFood's
// answer, postponed with its reason, or handed back uncharged. What could not be recorded (the
// database failing under the recording) is handed to the worker as a pending record (Pendente),
// never dropped; the rows stay reserved until it goes through.
//
// How it keeps it: an outcome is decided in memory first, once per row, and recorded together
// with every other outcome decided since the last commit, in one commit (the batch's answer is
// one commit; so is each row's resend). Rows that end the send without an outcome (an error
// half-way, a stop) are handed back before the batch ends.
//
// One object per send; it borrows the database, the session and the settings. One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalog_db/uCatalogoBanco.h"
#include "service/uSessaoEnvio.h"
#include "support/uCatalogoConfig.h"

// Outcomes that could not be recorded, with the pause that came with them. Tokens that could not
// be written stay with the session (TSessaoEnvio::TokensPorGravar).
struct TRegistroPendente {
    TRegistroLote Registro;
    // End of the 429 pause among them, in seconds of the UTC clock (no jump at a change of
    // daylight saving time, and meaningful to a later start); 0 for none.
    int64_t PausaAteUtc = 0;
};

// What a send did, for the cycle.
struct TResumoLote {
    int Enviados = 0;     // rows iFood took
    int Status = 0;       // HTTP status of the batch request; 0 when none was made
    bool Pausou = false;  // iFood asked for a pause (429) during the send
    int EmAlteracao = 0;  // rows whose product the ERP was changing: handed back for later
    // A refusal or a lost answer that was not the items' fault and did not raise (the batch's
    // non-2xx answer, a row-by-row resend cut short): the cycle's error. Empty when none.
    std::string Falha;
};

class TLoteEmEnvio {
public:
    static constexpr int SegundosPausaPadrao = 2100;
    static constexpr int SegundosPausaMaxima = 6 * 3600;
    // A row whose product the ERP is changing waits this long, uncharged, so that others pass.
    static constexpr int SegundosEsperaAlteracao = 60;
    static constexpr size_t CaracteresRespostaLog = 500;

    // AParar: asked before each resend; once true the rows not yet sent are handed back.
    TLoteEmEnvio(TCatalogoBanco& ABanco, TSessaoEnvio& ASessao, const TCatalogoConfig& AConfig, std::string AGrupo,
                 std::function<bool()> AParar);
    TLoteEmEnvio(const TLoteEmEnvio&) = delete;
    TLoteEmEnvio& operator=(const TLoteEmEnvio&) = delete;

    // Claims up to ALimite rows of the group (when any are due), reads their products, sends
    // them as one request (row by row after iFood refuses the batch for an item) and records
    // every outcome. Raises, after recording, when the batch request did not complete or the
    // database failed; a failed token step raises its own error, and a proxy's 407 raises
    // EHttpProxyAutenticacao, the rows in both cases handed back uncharged with that error.
    // Call once.
    TResumoLote Enviar(int ALimite);

    // The outcomes still unrecorded once Enviar has returned or raised; empty Registro when all
    // went through.
    TRegistroPendente Pendente() const { return {FARegistrar, FPausaAteUtc}; }

private:
    using TTipo = TDesfechoLinhas::TTipo;

    int EnviarReservados();
    int ReenviarIndividualmente(const TListaFilaCatalogo& AItens, const std::vector<std::string>& ATextos);

    // Decides the outcome of rows that have none yet (others are left alone).
    void Decidir(TTipo ATipo, const TListaFilaCatalogo& AItens, int AHttp = 0, const std::string& AJson = "",
                 const std::string& ARetorno = "", const std::string& AErro = "", bool AConverter = false,
                 int AAtraso = 0);
    // Decide for rows that went out in one request (ATextos: each row's item, in order; ACorpo:
    // the request's body). The body each row keeps is the request's, or with CorpoPorItem its
    // own item as a one-element array, as a row-by-row resend sends it; the answer is the
    // request's either way.
    void DecidirEnviados(TTipo ATipo, const TListaFilaCatalogo& AItens, const std::vector<std::string>& ATextos,
                         const std::string& ACorpo, int AHttp, const std::string& ARetorno, const std::string& AErro,
                         bool AConverter = false, int AAtraso = 0);
    // A non-2xx answer. A refusal of the items themselves charges each row an attempt (a partial
    // update iFood does not know is then sent whole); any other (iFood failing, refusing the
    // caller, a 429, which also pauses all sending) hands them back uncharged and is the cycle's
    // failure.
    void DecidirRecusa(const TListaFilaCatalogo& AItens, const std::vector<std::string>& ATextos,
                       const TVeltoIfoodRetorno& ARetorno, const std::string& ACorpo, const std::string& AErro);
    void Pausar(const TVeltoIfoodRetorno& ARetorno);
    // Records what was decided since the last commit, and tokens a renewal left unwritten, in one
    // commit. Raises on failure, keeping it.
    void Registrar();
    // Hands back the rows without an outcome with AMotivo and tries a last time to record; never
    // raises (what fails stays in Pendente).
    void Concluir(const std::string& AMotivo) noexcept;
    // HTTP status recorded on rows whose send raised: the client's last one, but never a 400
    // (an error is not iFood refusing the items, which would give them up for good).
    int StatusDoErro() const;

    TCatalogoBanco& FBanco;
    TSessaoEnvio& FSessao;
    const TCatalogoConfig& FConfig;
    std::string FGrupo;
    std::function<bool()> FParar;

    TListaFilaCatalogo FReservados;            // every row the claim tried, in order
    std::unordered_set<int64_t> FComDesfecho;  // rows whose outcome is decided
    TRegistroLote FARegistrar;                 // decided and not recorded yet
    int64_t FPausaAteUtc = 0;
    TResumoLote FResumo;
};
