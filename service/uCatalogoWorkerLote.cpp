// Batch sending and the reading of iFood's answers: every reserved row leaves here recorded
// exactly once (invalid, sent, or failed and perhaps converted to a whole item).
#include "base/Erros.h"
#include "base/Texto.h"
#include "catalog_db/FbErros.h"
#include "catalog_db/FilaCatalogo.h"
#include "service/uCatalogoPayload.h"
#include "service/uCatalogoWorker.h"
#include "support/uCatalogoLog.h"

namespace {

bool Sucesso(int AHTTP) { return AHTTP >= 200 && AHTTP <= 299; }

// The rows from index ADesde to the end.
TListaFilaCatalogo Restantes(const TListaFilaCatalogo& AItens, size_t ADesde) {
    return TListaFilaCatalogo(AItens.begin() + static_cast<std::ptrdiff_t>(ADesde), AItens.end());
}

}  // namespace

void TCatalogoWorker::RegistrarSucesso(const TListaFilaCatalogo& AItens, int AHTTP, const std::string& AJSON,
                                       const std::string& ARetorno) {
    if (AItens.empty()) return;
    FBanco->MarcarSucesso(AItens, AHTTP, AJSON, ARetorno, [this](int64_t AID) { FRegistrados.insert(AID); });
}

void TCatalogoWorker::RegistrarErro(const TListaFilaCatalogo& AItens, int AHTTP, const std::string& AJSON,
                                    const std::string& ARetorno, const std::string& AErro) {
    if (AItens.empty()) return;
    FBanco->MarcarErro(AItens, AHTTP, AJSON, ARetorno, AErro, [this](int64_t AID) { FRegistrados.insert(AID); });
}

void TCatalogoWorker::RegistrarRecusa(const std::string& AGrupo, TRecusa ARecusa) {
    FRecusa = std::move(ARecusa);
    const TRecusa& r = *FRecusa;
    if (r.Retorno.Codigo == 429)
        FBanco->BloquearEnvios(r.Retorno.RetryAfterSeconds >= 1 ? r.Retorno.RetryAfterSeconds : SegundosPausaPadrao);
    RegistrarErro(NaoRegistrados(r.Itens), r.Retorno.Codigo, r.Json, r.Retorno.Json, r.Erro);
    if (r.Retorno.Codigo == 404 && !EhGrupoCompleto(AGrupo)) FBanco->ConverterParaPostCompleto(r.Itens);
    FRecusa.reset();
}

void TCatalogoWorker::DevolverSemTentativa(const TListaFilaCatalogo& AItens, const std::string& AErro) {
    if (AItens.empty()) return;
    FBanco->DevolverAFila(AItens, AErro);
    for (const auto& item : AItens) FRegistrados.insert(item.ID);
}

TListaFilaCatalogo TCatalogoWorker::NaoRegistrados(const TListaFilaCatalogo& AItens) const {
    TListaFilaCatalogo resto;
    for (const auto& item : AItens)
        if (!FRegistrados.count(item.ID) && !FIdsAceitos.count(item.ID)) resto.push_back(item);
    return resto;
}

void TCatalogoWorker::RegistrarAceito(const TListaFilaCatalogo& AItens, int AHTTP, const std::string& AJSON,
                                      const std::string& ARetorno) {
    FAceitos.push_back({AItens, true, AHTTP, AJSON, ARetorno});
    for (const auto& item : AItens) FIdsAceitos.insert(item.ID);
    RegistrarSucesso(AItens, AHTTP, AJSON, ARetorno);
}

void TCatalogoWorker::GuardarPendencias(const TListaFilaCatalogo& AReservados) {
    for (TPendencia& envio : FAceitos) {
        TListaFilaCatalogo itens;
        for (const auto& item : envio.Itens)
            if (!FRegistrados.count(item.ID)) itens.push_back(item);
        if (itens.empty()) continue;
        envio.Itens = std::move(itens);
        FPendencias.push_back(std::move(envio));
    }
    TListaFilaCatalogo resto = NaoRegistrados(AReservados);
    if (!resto.empty()) FPendencias.push_back({std::move(resto), false, 0, "", ""});
    FAceitos.clear();
    FIdsAceitos.clear();
    try {
        // The connection is opened again on its next use: often the recording goes through now.
        RegistrarPendencias();
    } catch (const std::exception&) {
        // Still failing: the next cycle tries again; the batch's own error is the one reported.
    }
}

void TCatalogoWorker::RegistrarPendencias() {
    while (!FPendencias.empty()) {
        TPendencia& p = FPendencias.front();
        if (p.Aceito) {
            // Row by row, so that a failure half-way leaves only the rest pending.
            while (!p.Itens.empty()) {
                FBanco->MarcarSucesso({p.Itens.front()}, p.Http, p.Json, p.Retorno);
                p.Itens.erase(p.Itens.begin());
            }
            GravarLog("Envio aceito pelo iFood registrado depois de falha do banco de dados.");
        } else {
            FBanco->DevolverAFila(p.Itens,
                                  "Desfecho do envio nao registrado por falha do banco de dados; linha "
                                  "devolvida a fila.");
        }
        FPendencias.erase(FPendencias.begin());
    }
}

int TCatalogoWorker::StatusDoErro(const std::exception& AErro) const {
    // The database failing is no answer of iFood's: the status of the last request, already
    // recorded for the rows it answered, would tell the others a refusal they never got.
    if (dynamic_cast<const EFirebirdError*>(&AErro)) return 0;
    // An error is never iFood refusing the items (that comes back as an answer), so a 400 left by
    // the batch's last request must not give the rows up for good: it counts as a failure
    // without an answer, retried later.
    const int status = FIfood->Retorno().Codigo;
    return status == 400 ? 0 : status;
}

int TCatalogoWorker::EnviarLote(const std::string& AGrupo, int ALimite, int& AStatus) {
    AStatus = 0;
    FRegistrados.clear();
    FAceitos.clear();
    FIdsAceitos.clear();
    FRecusa.reset();
    FFalhaDeToken = false;
    // An idle service asks iFood for nothing. When rows are due, the token comes before the
    // reservation: without one nothing is claimed and the cycle fails with the reason, instead of
    // charging rows attempts that never reached iFood until they are given up.
    if (!FBanco->HaItensParaEnviar(AGrupo)) return 0;
    EtapaDeToken([this] { RenovarTokenSeNecessario(); });
    // Until the claim returns, every row it tried: a failed claim may still have taken them.
    TListaFilaCatalogo reservados;
    try {
        reservados =
            FBanco->ReservarLote(AGrupo, ALimite, [&](const TFilaCatalogoItem& AItem) { reservados.push_back(AItem); });
        if (reservados.empty()) return 0;
        return EnviarReservados(AGrupo, reservados, AStatus);
    } catch (...) {
        // Whatever the error, no row of the batch stays reserved while the service runs.
        GuardarPendencias(reservados);
        throw;
    }
}

int TCatalogoWorker::EnviarReservados(const std::string& AGrupo, const TListaFilaCatalogo& AReservados, int& AStatus) {
    TListaFilaCatalogo enviar;
    std::vector<std::string> textos;
    try {
        for (const auto& item : AReservados) {
            std::string motivo;
            std::optional<TProdutoCatalogo> produto;
            try {
                produto = AceitarItem(*FBanco, item, motivo);
            } catch (const EFirebirdError& e) {
                if (e.Tipo() != TFbTipoErro::Conflito) throw;
                // The ERP is changing the product now: a later cycle sends it with the change.
                DevolverSemTentativa({item}, "Produto em alteracao no ERP (transacao aberta); enviado depois dela.");
                continue;
            }
            if (!produto) {
                FBanco->MarcarItemInvalido(item, motivo);
                FRegistrados.insert(item.ID);
                continue;
            }
            textos.push_back(EscreverJson(MontarItemJson(*produto, item.Tipo, FConfig.Canal)));
            enviar.push_back(item);
        }
    } catch (const std::exception& e) {
        // Without this the claimed rows would stay reserved until the next start of the service.
        RegistrarErro(NaoRegistrados(AReservados), 0, "", "", DescreverErro(e));
        throw;
    }
    if (enviar.empty()) return 0;

    std::string corpo = "[";
    for (size_t i = 0; i < textos.size(); ++i) corpo += (i ? "," : "") + textos[i];
    corpo += "]";

    try {
        // What a failure records must be this batch's answer, never an older request's.
        FIfood->SetRetorno(TVeltoIfoodRetorno{});
        TVeltoIfoodRetorno retorno = EnviarJsonGrupo(AGrupo, corpo);
        AStatus = retorno.Codigo;

        if (Sucesso(retorno.Codigo)) {
            // iFood has the batch: that is recorded first, before anything else may fail.
            RegistrarAceito(enviar, retorno.Codigo, corpo, retorno.Json);
            FBanco->SalvarSessao(*FIfood);
            GravarLog(AGrupo + ": " + std::to_string(enviar.size()) + " item(ns) enviado(s), HTTP " +
                      std::to_string(retorno.Codigo) + ".");
            return static_cast<int>(enviar.size());
        }
        // iFood refuses a whole batch for one bad item (400), and a whole partial batch for one
        // item it does not have (404): row by row, only those rows take the refusal. Turning
        // every row of a 404 batch into a whole item would turn a known item's hiding into a
        // reactivation, which the hidden product then refuses: it would stay on sale.
        const bool recusaDeItem = retorno.Codigo == 400 || (retorno.Codigo == 404 && !EhGrupoCompleto(AGrupo));
        if (recusaDeItem && enviar.size() >= 2) {
            FBanco->SalvarSessao(*FIfood);
            GravarLog(AGrupo + ": lote HTTP " + std::to_string(retorno.Codigo) + "; reenviando " +
                      std::to_string(enviar.size()) + " item(ns) individualmente.");
            return ReenviarIndividualmente(AGrupo, enviar, textos);
        }
        // Kept before anything else touches the database: a failure from here on still records it.
        FRecusa = TRecusa{enviar, retorno, corpo, "Resposta HTTP fora da faixa 2xx."};
        FBanco->SalvarSessao(*FIfood);
        RegistrarRecusa(AGrupo, std::move(*FRecusa));
        GravarLog(AGrupo + ": falha HTTP " + std::to_string(retorno.Codigo) + ": " +
                  CortarCaracteres(retorno.Json, CaracteresRespostaLog));
        return 0;
    } catch (const std::exception& e) {
        if (FFalhaDeToken)
            DevolverSemTentativa(NaoRegistrados(enviar), DescreverErro(e));
        else {
            // iFood answered and only the recording failed (the database went away): those rows
            // take that answer, as they would have; the error is the cycle's to report.
            if (FRecusa) RegistrarRecusa(AGrupo, std::move(*FRecusa));
            const int status = StatusDoErro(e);
            RegistrarErro(NaoRegistrados(enviar), status, corpo, status ? FIfood->Retorno().Json : "",
                          DescreverErro(e));
        }
        throw;
    }
}

int TCatalogoWorker::ReenviarIndividualmente(const std::string& AGrupo, const TListaFilaCatalogo& AItens,
                                             const std::vector<std::string>& ATextos) {
    int enviados = 0;
    for (size_t i = 0; i < AItens.size(); ++i) {
        const std::string corpo = "[" + ATextos[i] + "]";
        const TListaFilaCatalogo linha{AItens[i]};
        // A stop waits for the cycle: each resend may take a full time-out, so the rest wait
        // for the next run instead.
        if (Terminated()) {
            RegistrarErro(Restantes(AItens, i), 0, "", "", "Envio adiado porque o servico esta parando.");
            break;
        }
        FFalhaDeToken = false;
        FIfood->SetRetorno(TVeltoIfoodRetorno{});
        // Only the send is guarded here: an error while recording its outcome (the database
        // going away) must reach the batch's own handling, which keeps what it could not record.
        TVeltoIfoodRetorno retorno;
        try {
            retorno = EnviarJsonGrupo(AGrupo, corpo);
        } catch (const std::exception& e) {
            if (FFalhaDeToken) {
                // Not a failed send: these rows wait for a token, and the cycle reports why.
                DevolverSemTentativa(Restantes(AItens, i), DescreverErro(e));
                try {
                    FBanco->SalvarSessao(*FIfood);  // a token renewed by an earlier resend stays
                } catch (const std::exception&) {
                    // The token's error is the one the cycle reports.
                }
                throw;
            }
            RegistrarErro(linha, StatusDoErro(e), corpo, FIfood->Retorno().Json, DescreverErro(e));
            RegistrarErro(Restantes(AItens, i + 1), 0, "", "", "Envio adiado apos falha de comunicacao do lote.");
            break;
        }
        if (Sucesso(retorno.Codigo)) {
            RegistrarAceito(linha, retorno.Codigo, corpo, retorno.Json);
            ++enviados;
            continue;
        }
        RegistrarRecusa(AGrupo, {linha, retorno, corpo, "Item rejeitado no reenvio individual."});
        if (retorno.Codigo == 429) {
            RegistrarErro(Restantes(AItens, i + 1), 429, "", "",
                          "Envio adiado porque o iFood bloqueou a janela de volume.");
            break;
        }
    }
    FBanco->SalvarSessao(*FIfood);
    return enviados;
}
