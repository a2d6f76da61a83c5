#include "service/uLoteEmEnvio.h"

#include <algorithm>

#include "base/DateTime.h"
#include "base/Erros.h"
#include "base/Json.h"
#include "base/Texto.h"
#include "catalog_db/FilaCatalogo.h"
#include "platform/HttpCliente.h"
#include "service/uCatalogoPayload.h"
#include "support/uCatalogoLog.h"

namespace {

const char* const ForaDaFaixa = "Resposta HTTP fora da faixa 2xx.";
const char* const RejeitadoNoReenvio = "Item rejeitado no reenvio individual.";
const char* const AdiadoJanela = "Envio adiado porque o iFood bloqueou a janela de volume.";
const char* const AdiadoComunicacao = "Envio adiado apos falha de comunicacao do lote.";
const char* const AdiadoParada = "Envio adiado porque o servico esta parando.";
const char* const EmAlteracaoNoErp = "Produto em alteracao no ERP (transacao aberta); enviado depois dela.";
const char* const DevolvidaPorFalhaDoBanco =
    "Desfecho do envio nao registrado por falha do banco de dados; linha devolvida a fila.";

bool Sucesso(int AHTTP) { return AHTTP >= 200 && AHTTP <= 299; }

// Whether a non-2xx answer judges the items sent. A 4xx does, but for the answers about the
// caller or the way to iFood: its credentials (401 after the renewal, 403), a proxy's (407), a
// time-out (408) and the rate limit (429). A 5xx is iFood failing.
bool RecusaDoItem(int AHTTP) {
    return AHTTP >= 400 && AHTTP <= 499 && AHTTP != 401 && AHTTP != 403 && AHTTP != 407 && AHTTP != 408 && AHTTP != 429;
}

std::string LinhaFalhaHttp(const std::string& AGrupo, const TVeltoIfoodRetorno& ARetorno) {
    return AGrupo + ": falha HTTP " + std::to_string(ARetorno.Codigo) + ": " +
           CortarCaracteres(ARetorno.Json, TLoteEmEnvio::CaracteresRespostaLog);
}

// The rows from index ADesde to the end.
TListaFilaCatalogo Restantes(const TListaFilaCatalogo& AItens, size_t ADesde) {
    return TListaFilaCatalogo(AItens.begin() + static_cast<std::ptrdiff_t>(ADesde), AItens.end());
}

}  // namespace

TLoteEmEnvio::TLoteEmEnvio(TCatalogoBanco& ABanco, TSessaoEnvio& ASessao, const TCatalogoConfig& AConfig,
                           std::string AGrupo, std::function<bool()> AParar)
    : FBanco(ABanco), FSessao(ASessao), FConfig(AConfig), FGrupo(std::move(AGrupo)), FParar(std::move(AParar)) {}

TResumoLote TLoteEmEnvio::Enviar(int ALimite) {
    // An idle service asks iFood for nothing. When rows are due, the token comes before the
    // reservation: without one nothing is claimed and the cycle fails with the reason, instead of
    // charging rows attempts that never reached iFood until they are given up.
    if (!FBanco.HaItensParaEnviar(FGrupo)) return FResumo;
    try {
        FSessao.RenovarTokenSeNecessario();
    } catch (const EFalhaDeToken& e) {
        e.LancarCausa();
    }
    // A stop that came during that renewal claims nothing: the send would be a second request.
    if (FParar && FParar()) return FResumo;

    try {
        // Until the claim returns, every row it tried: a failed claim may still have taken them.
        FReservados = FBanco.ReservarLote(FGrupo, ALimite,
                                          [this](const TFilaCatalogoItem& AItem) { FReservados.push_back(AItem); });
    } catch (...) {
        Concluir(DevolvidaPorFalhaDoBanco);
        throw;
    }
    if (FReservados.empty()) return FResumo;

    try {
        FResumo.Enviados = EnviarReservados();
    } catch (const EFalhaDeToken& e) {
        // Not a failed send: the rows wait for a token, and the cycle reports why.
        Concluir(e.Message());
        e.LancarCausa();
    } catch (const EHttpProxyAutenticacao& e) {
        // Nor is a proxy that wants credentials: iFood never saw the batch.
        Concluir(DescreverErro(e));
        throw;
    } catch (...) {
        Concluir(DevolvidaPorFalhaDoBanco);
        throw;
    }
    Concluir(DevolvidaPorFalhaDoBanco);
    return FResumo;
}

int TLoteEmEnvio::EnviarReservados() {
    // Every product of the batch in one read; a product that cannot be read now fails alone.
    std::vector<std::string> codigos;
    for (const auto& item : FReservados) codigos.push_back(item.SKU);
    const std::vector<TLeituraProduto> leituras = FBanco.CarregarProdutos(codigos);

    TListaFilaCatalogo enviar;
    std::vector<std::string> textos;
    for (size_t i = 0; i < FReservados.size(); ++i) {
        const TFilaCatalogoItem& item = FReservados[i];
        const TLeituraProduto& leitura = leituras[i];
        if (leitura.Desfecho == TLeituraProduto::TDesfecho::EmAlteracao) {
            // The ERP is changing the product now: a later cycle sends it with the change, and
            // the rows behind it pass meanwhile.
            Decidir(TTipo::Devolvido, {item}, 0, "", "", EmAlteracaoNoErp, false, SegundosEsperaAlteracao);
            ++FResumo.EmAlteracao;
            continue;
        }
        if (leitura.Desfecho == TLeituraProduto::TDesfecho::Falhou) {
            Decidir(TTipo::Falhou, {item}, 0, "", "", "Falha ao ler o produto: " + leitura.Erro);
            continue;
        }
        std::string motivo;
        std::optional<TProdutoCatalogo> produto = AceitarItem(item, leitura.Produto, motivo);
        if (!produto) {
            Decidir(TTipo::Invalido, {item}, 0, "", "", motivo);
            continue;
        }
        textos.push_back(EscreverJson(MontarItemJson(*produto, item.Tipo, FConfig.Canal)));
        enviar.push_back(item);
    }
    if (enviar.empty()) return 0;

    std::string corpo = "[";
    for (size_t i = 0; i < textos.size(); ++i) corpo += (i ? "," : "") + textos[i];
    corpo += "]";

    TVeltoIfood& ifood = FSessao.Ifood();
    TVeltoIfoodRetorno retorno;
    try {
        // What a failure records must be this batch's answer, never an older request's.
        ifood.SetRetorno(TVeltoIfoodRetorno{});
        retorno = FSessao.EnviarJsonGrupo(FGrupo, corpo);
    } catch (const EFalhaDeToken&) {
        throw;
    } catch (const EHttpProxyAutenticacao&) {
        throw;
    } catch (const EEnvioInterrompido&) {
        // Refused for the token, then stopped before the renewal or the resend.
        Decidir(TTipo::Devolvido, enviar, 0, "", "", AdiadoParada);
        return 0;
    } catch (const std::exception& e) {
        // No answer to judge the items by: they wait, uncharged, and the cycle fails with it.
        const int status = StatusDoErro();
        DecidirEnviados(TTipo::Adiado, enviar, textos, corpo, status, status ? ifood.Retorno().Json : "",
                        DescreverErro(e));
        throw;
    }
    FResumo.Status = retorno.Codigo;

    if (Sucesso(retorno.Codigo)) {
        DecidirEnviados(TTipo::Enviado, enviar, textos, corpo, retorno.Codigo, retorno.Json, "");
        Registrar();
        GravarLog(FGrupo + ": " + std::to_string(enviar.size()) + " item(ns) enviado(s), HTTP " +
                  std::to_string(retorno.Codigo) + ".");
        return static_cast<int>(enviar.size());
    }
    // iFood refuses a whole batch for one bad item (400), and a whole partial batch for one item
    // it does not have (404): row by row, only those rows take the refusal. Turning every row of
    // a 404 batch into a whole item would turn a known item's hiding into a reactivation, which
    // the hidden product then refuses: it would stay on sale.
    const bool recusaDeItem = retorno.Codigo == 400 || (retorno.Codigo == 404 && !EhGrupoCompleto(FGrupo));
    if (recusaDeItem && enviar.size() >= 2) {
        GravarLog(FGrupo + ": lote HTTP " + std::to_string(retorno.Codigo) + "; reenviando " +
                  std::to_string(enviar.size()) + " item(ns) individualmente.");
        return ReenviarIndividualmente(enviar, textos);
    }
    DecidirRecusa(enviar, textos, retorno, corpo, ForaDaFaixa);
    Registrar();
    GravarLog(LinhaFalhaHttp(FGrupo, retorno));
    return 0;
}

int TLoteEmEnvio::ReenviarIndividualmente(const TListaFilaCatalogo& AItens, const std::vector<std::string>& ATextos) {
    TVeltoIfood& ifood = FSessao.Ifood();
    int enviados = 0;
    for (size_t i = 0; i < AItens.size(); ++i) {
        // A stop waits for the cycle: each resend may take a full time-out, so the rest wait for
        // the next run, as they were: they never went out on their own.
        if (FParar && FParar()) {
            Decidir(TTipo::Devolvido, Restantes(AItens, i), 0, "", "", AdiadoParada);
            break;
        }
        const std::string corpo = "[" + ATextos[i] + "]";
        const TListaFilaCatalogo linha{AItens[i]};
        const std::vector<std::string> texto{ATextos[i]};
        ifood.SetRetorno(TVeltoIfoodRetorno{});
        TVeltoIfoodRetorno retorno;
        try {
            retorno = FSessao.EnviarJsonGrupo(FGrupo, corpo);
        } catch (const EFalhaDeToken&) {
            throw;
        } catch (const EHttpProxyAutenticacao&) {
            throw;
        } catch (const EEnvioInterrompido&) {
            Decidir(TTipo::Devolvido, Restantes(AItens, i), 0, "", "", AdiadoParada);
            break;
        } catch (const std::exception& e) {
            const int status = StatusDoErro();
            FResumo.Falha = FGrupo + ": reenvio individual interrompido: " + DescreverErro(e);
            GravarLog(FResumo.Falha);
            Decidir(TTipo::Adiado, linha, status, corpo, ifood.Retorno().Json, DescreverErro(e));
            Decidir(TTipo::Adiado, Restantes(AItens, i + 1), 0, "", "", AdiadoComunicacao);
            break;
        }
        if (Sucesso(retorno.Codigo)) {
            Decidir(TTipo::Enviado, linha, retorno.Codigo, corpo, retorno.Json);
            Registrar();
            ++enviados;
            continue;
        }
        DecidirRecusa(linha, texto, retorno, corpo, RejeitadoNoReenvio);
        if (retorno.Codigo == 429) {
            Decidir(TTipo::Adiado, Restantes(AItens, i + 1), 429, "", "", AdiadoJanela, false,
                    FARegistrar.BloquearSegundos);
            Registrar();
            break;
        }
        Registrar();
    }
    Registrar();
    return enviados;
}

void TLoteEmEnvio::Decidir(TTipo ATipo, const TListaFilaCatalogo& AItens, int AHttp, const std::string& AJson,
                           const std::string& ARetorno, const std::string& AErro, bool AConverter, int AAtraso) {
    TDesfechoLinhas desfecho{ATipo, {}, AHttp, AJson, ARetorno, AErro, AConverter, AAtraso};
    for (const auto& item : AItens)
        if (FComDesfecho.insert(item.ID).second) desfecho.Itens.push_back(item);
    if (!desfecho.Itens.empty()) FARegistrar.Desfechos.push_back(std::move(desfecho));
}

void TLoteEmEnvio::DecidirEnviados(TTipo ATipo, const TListaFilaCatalogo& AItens,
                                   const std::vector<std::string>& ATextos, const std::string& ACorpo, int AHttp,
                                   const std::string& ARetorno, const std::string& AErro, bool AConverter,
                                   int AAtraso) {
    if (!FConfig.CorpoPorItem) {
        Decidir(ATipo, AItens, AHttp, ACorpo, ARetorno, AErro, AConverter, AAtraso);
        return;
    }
    // One outcome per row: each carries its own body. They are still recorded in one commit.
    for (size_t i = 0; i < AItens.size(); ++i)
        Decidir(ATipo, {AItens[i]}, AHttp, "[" + ATextos[i] + "]", ARetorno, AErro, AConverter, AAtraso);
}

void TLoteEmEnvio::DecidirRecusa(const TListaFilaCatalogo& AItens, const std::vector<std::string>& ATextos,
                                 const TVeltoIfoodRetorno& ARetorno, const std::string& ACorpo,
                                 const std::string& AErro) {
    if (RecusaDoItem(ARetorno.Codigo)) {
        DecidirEnviados(TTipo::Falhou, AItens, ATextos, ACorpo, ARetorno.Codigo, ARetorno.Json, AErro,
                        ARetorno.Codigo == 404 && !EhGrupoCompleto(FGrupo));
        return;
    }
    // A 429's rows are due again when the pause ends; the others by how long iFood has failed.
    if (ARetorno.Codigo == 429) Pausar(ARetorno);
    FResumo.Falha = LinhaFalhaHttp(FGrupo, ARetorno);
    DecidirEnviados(TTipo::Adiado, AItens, ATextos, ACorpo, ARetorno.Codigo, ARetorno.Json, AErro, false,
                    ARetorno.Codigo == 429 ? FARegistrar.BloquearSegundos : 0);
}

void TLoteEmEnvio::Pausar(const TVeltoIfoodRetorno& ARetorno) {
    // Retry-After first; iFood's own window reset next; the volume window's length without either.
    const int pedido = ARetorno.RetryAfterSeconds >= 1       ? ARetorno.RetryAfterSeconds
                       : ARetorno.RateLimitResetSeconds >= 1 ? ARetorno.RateLimitResetSeconds
                                                             : SegundosPausaPadrao;
    // A wrong or hostile header must not silence the store for days.
    const int segundos = std::min(pedido, SegundosPausaMaxima);
    if (segundos < pedido)
        GravarLog(FGrupo + ": o iFood pediu pausa de " + std::to_string(pedido) + " s; limitada a " +
                  std::to_string(SegundosPausaMaxima) + " s.");
    FARegistrar.BloquearSegundos = segundos;
    FPausaAteUtc = SegundosUtcAgora() + segundos;
    FResumo.Pausou = true;
}

void TLoteEmEnvio::Registrar() {
    const bool tokens = FSessao.TokensPorGravar();
    if (FARegistrar.Vazio() && !tokens) return;
    const std::string erroSessao = FBanco.RegistrarDesfechos(FARegistrar, tokens ? &FSessao.Ifood() : nullptr);
    FARegistrar = {};
    FPausaAteUtc = 0;
    if (!tokens) return;
    if (erroSessao.empty())
        FSessao.TokensGravados();
    else
        GravarLog("Tokens do iFood nao gravados em IFOOD_CONFIG (mantidos em memoria): " + erroSessao);
}

void TLoteEmEnvio::Concluir(const std::string& AMotivo) noexcept {
    try {
        TListaFilaCatalogo semDesfecho;
        for (const auto& item : FReservados)
            if (!FComDesfecho.count(item.ID)) semDesfecho.push_back(item);
        Decidir(TTipo::Devolvido, semDesfecho, 0, "", "", AMotivo);
        Registrar();
    } catch (const std::exception&) {
        // Kept in Pendente: the worker records it in the next cycles; the batch's own error, if
        // any, is the one reported.
    }
}

int TLoteEmEnvio::StatusDoErro() const {
    const int status = FSessao.Ifood().Retorno().Codigo;
    return status == 400 ? 0 : status;
}
