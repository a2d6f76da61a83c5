// Batch side of TCatalogoBanco: claiming a batch of waiting queue rows, reading each row's
// product as it is to be published, and recording the outcome of every send on the queue row
// and in the send log.
#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "base/Texto.h"
#include "catalog_db/FilaCatalogo.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/uCatalogoBanco.h"

namespace {

// Waiting rows of the group whose next attempt has come: what a batch may claim. A row without
// attempts left (the limit lowered since it failed) is among them: its claim gives it up.
std::string CondicoesDevidas(const std::string& AGrupo) {
    return "STATUS=" + LiteralSql(StatusAguardando) +
           " AND (PROXIMA_TENTATIVA IS NULL OR PROXIMA_TENTATIVA<=CURRENT_TIMESTAMP) AND TIPO IN " +
           TiposDoGrupoSql(AGrupo);
}

void DefinirItem(TFbConsulta& AQuery, const TFilaCatalogoItem& AItem) {
    AQuery.ParamInteiro("ID", AItem.ID);
    AQuery.ParamTexto("SKU", AItem.SKU);
    AQuery.ParamTexto("EAN", AItem.EAN);
    AQuery.ParamTexto("TIPO", AItem.Tipo);
}

}  // namespace

bool TCatalogoBanco::HaItensParaEnviar(const std::string& AGrupo) {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    TFbConsulta& query = unidade.Consulta("SELECT FIRST 1 ID FROM IFOOD_CAT_FILA WHERE " + CondicoesDevidas(AGrupo));
    query.Abrir();
    return !query.Fim();
}

TListaFilaCatalogo TCatalogoBanco::ReservarLote(const std::string& AGrupo, int ALimite,
                                                const TAoReservar& AReservando) {
    TListaFilaCatalogo lote;
    int tamanho = FConfig.BatchSize;
    if (ALimite > 0 && ALimite < tamanho) tamanho = ALimite;
    if (tamanho < 1) return lote;

    // The whole claim is one commit: with forced writes on, a commit per row made the claim of
    // a large batch cost more than sending it.
    TFbUnidadeTrabalho unidade = NovaUnidade();
    TFbConsulta& candidatos = unidade.Consulta(
        "SELECT FIRST (:TAMANHO) ID, SKU, EAN, TIPO, COALESCE(TENTATIVAS,0) AS TENTATIVAS FROM "
        "IFOOD_CAT_FILA WHERE " +
        CondicoesDevidas(AGrupo) + " ORDER BY " + PrioridadeReservaSql() + ", DATA_CRIACAO, ID");
    candidatos.ParamInteiro("TAMANHO", tamanho);
    candidatos.Abrir();

    TFbConsulta& reserva = unidade.Consulta(
        "UPDATE IFOOD_CAT_FILA SET STATUS=" + LiteralSql(StatusReservado) + ", ENVIADO=" + LiteralSql(EnviadoEmCurso) +
        ", DATA_PROCESSAMENTO=CURRENT_TIMESTAMP WHERE ID=:ID AND STATUS=" + LiteralSql(StatusAguardando));
    lote.reserve(candidatos.QuantidadeLinhas());
    // Product and type of each claimed row, to its place in the batch: a second waiting row of
    // the same product and type is claimed as its twin, so the item does not go out twice.
    std::map<std::pair<std::string, std::string>, size_t> claimed;
    for (; !candidatos.Fim(); candidatos.Proximo()) {
        TFilaCatalogoItem item;
        item.ID = candidatos.LerInteiro("ID");
        item.SKU = Trim(candidatos.LerTexto("SKU"));
        item.EAN = Trim(candidatos.LerTexto("EAN"));
        item.Tipo = Maiusculas(Trim(candidatos.LerTexto("TIPO")));
        if (const int tentativas = static_cast<int>(candidatos.LerInteiro("TENTATIVAS"));
            tentativas >= FConfig.MaxTentativas) {
            DesistirSemTentativas(unidade, item, tentativas);
            continue;
        }

        // Heard before the claim: once it is tried, a failure may leave the row claimed (a commit
        // that went through unseen), and the caller must be able to hand it back.
        if (AReservando) AReservando(item);
        // A row that another process changed since the select is skipped and not replaced.
        // While that process has not yet committed, the no-wait claim meets a lock conflict
        // instead of zero rows: the row is just as lost, and the claim goes on without it.
        reserva.ParamInteiro("ID", item.ID);
        try {
            reserva.Executar();
        } catch (const EFirebirdError& E) {
            if (E.Tipo() == TFbTipoErro::Conflito) continue;
            throw;
        }
        if (reserva.LinhasAfetadas() != 1) continue;
        auto [lugar, novo] = claimed.try_emplace({item.SKU, item.Tipo}, lote.size());
        if (!novo && !item.SKU.empty()) {
            lote[lugar->second].Gemeos.push_back(item.ID);
            continue;
        }
        lote.push_back(std::move(item));
    }
    unidade.Confirmar();
    return lote;
}

void TCatalogoBanco::DesistirSemTentativas(TFbUnidadeTrabalho& AUnidade, const TFilaCatalogoItem& AItem,
                                           int ATentativas) {
    const std::string motivo = "Tentativas esgotadas: " + std::to_string(ATentativas) +
                               " de MaxTentativas=" + std::to_string(FConfig.MaxTentativas) +
                               "; a proxima alteracao do produto entra na fila de novo.";
    TFbConsulta& fila = AUnidade.Consulta("UPDATE IFOOD_CAT_FILA SET STATUS=" + LiteralSql(StatusDesistido) +
                                          ",ENVIADO=" + LiteralSql(EnviadoNao) +
                                          ",ERRO_MSG=:E WHERE ID=:ID AND STATUS=" + LiteralSql(StatusAguardando));
    fila.ParamInteiro("ID", AItem.ID);
    fila.ParamTexto("E", motivo);
    try {
        fila.Executar();
    } catch (const EFirebirdError& E) {
        // Another process holds the row: it is left to that process, as the claim leaves it.
        if (E.Tipo() == TFbTipoErro::Conflito) return;
        throw;
    }
    if (fila.LinhasAfetadas() != 1) return;
    TFbConsulta& log = AUnidade.Consulta(
        "INSERT INTO IFOOD_CAT_LOG (FILA_ID,SKU,EAN,TIPO,SUCESSO,HTTP_STATUS,ERRO_MSG) "
        "VALUES (:ID,:SKU,:EAN,:TIPO,'N',0,:E)");
    DefinirItem(log, AItem);
    log.ParamTexto("E", motivo);
    log.Executar();
}

// The ERP's change of a product may have found the product's row waiting and queued nothing of
// its own; read before it commits, the row would carry the old values and the change would wait
// for the product's next one. So products are read in a unit that does not read past an
// uncommitted change: the read meets a lock conflict instead. Nothing is written: the unit ends.
TProdutoCatalogo TCatalogoBanco::CarregarProduto(const std::string& ASKU) {
    const TLeituraProduto leitura = CarregarProdutos({ASKU}).front();
    if (leitura.Desfecho == TLeituraProduto::TDesfecho::EmAlteracao) throw EProdutoEmAlteracao(leitura.Erro);
    if (leitura.Desfecho == TLeituraProduto::TDesfecho::Falhou) throw Exception(leitura.Erro);
    return leitura.Produto;
}

std::vector<TLeituraProduto> TCatalogoBanco::CarregarProdutos(const std::vector<std::string>& ASkus) {
    std::vector<TLeituraProduto> leituras(ASkus.size());
    if (ASkus.empty()) return leituras;
    TFbUnidadeTrabalho unidade = NovaUnidade(TFbUnidadeTrabalho::TLeitura::SemAlteracaoPendente);
    for (size_t i = 0; i < ASkus.size(); ++i) {
        TLeituraProduto& leitura = leituras[i];
        // A failed statement is undone alone; the transaction and the other products go on.
        try {
            leitura.Produto = LerProduto(unidade, ASkus[i]);
        } catch (const EFirebirdError& e) {
            if (e.Tipo() == TFbTipoErro::Conexao) throw;
            leitura.Desfecho = e.Tipo() == TFbTipoErro::Conflito ? TLeituraProduto::TDesfecho::EmAlteracao
                                                                 : TLeituraProduto::TDesfecho::Falhou;
            leitura.Erro = DescreverErro(e);
        } catch (const std::exception& e) {
            leitura.Desfecho = TLeituraProduto::TDesfecho::Falhou;
            leitura.Erro = DescreverErro(e);
        }
    }
    return leituras;
}

TProdutoCatalogo TCatalogoBanco::LerProduto(TFbUnidadeTrabalho& AUnidade, const std::string& ASKU) {
    TProdutoCatalogo produto;
    produto.Estoque = produto.Venda = produto.Promocao = Currency{};
    produto.Medicamento = produto.Ativo = produto.Valido = false;

    // The procedure is asked for the discount on one unit, so it is not divided by that quantity:
    // the division by 1.000 would carry it to seven decimals, and the price with it in the
    // subtraction, which from a price of about 10^12 overflows the server's 64-bit numerics (the
    // product could then never be read). At the procedure's four decimals any price fits.
    TFbConsulta& query = AUnidade.Consulta(
        "SELECT FIRST 1 P.CODIGO AS SKU, P.CODIGO AS EAN, "
        "COALESCE(P.PRODUTO,'')||' '||COALESCE(P.APRESENTACAO,'') AS DESCRICAO, "
        "COALESCE(P.ESTOQUEATUAL,0) AS ESTOQUE, "
        "COALESCE(P.PRECOVENDA,0) AS PRECOVENDA, "
        "COALESCE(P.PRECOWEB,0) AS PRECOWEB, "
        "CAST(CASE WHEN COALESCE(P.PRECOWEB,0)>0 THEN 0 ELSE COALESCE(P.PRECOVENDA - "
        "CAST((SELECT FIRST 1 PP.VALORDESCONTOVISTA FROM PROC_CALCULAPRECOPROMOCAO(P.CODIGO,1.000,'N') PP) "
        "AS NUMERIC(18,4)), 0) "
        "END AS NUMERIC(15,2)) AS PROMOCAO, "
        "CASE WHEN COALESCE(P.IFOOD_NAOENVIARITEM,'N') IN ('S','Y') OR COALESCE(S.NAOENVIAIFOOD,'N') IN ('S','Y') "
        "THEN 'Y' ELSE 'N' END AS NAOENVIAIFOOD "
        "FROM PRODUTOS P LEFT JOIN SUBSECAO S ON P.SUBSECAO=S.CODIGO WHERE P.CODIGO=:SKU");
    query.ParamTexto("SKU", ASKU);
    query.Abrir();
    if (query.Fim()) return produto;

    produto.SKU = Trim(query.LerTexto("SKU"));
    produto.EAN = Trim(query.LerTexto("EAN"));
    if (produto.EAN.empty()) produto.EAN = produto.SKU;
    produto.Descricao = Trim(query.LerTexto("DESCRICAO"));

    produto.Estoque = LerMoeda(query, "ESTOQUE");
    const Currency precoVenda = LerMoeda(query, "PRECOVENDA");
    const Currency precoWeb = LerMoeda(query, "PRECOWEB");
    const Currency promocional = LerMoeda(query, "PROMOCAO");
    const Currency zero{};

    // The web price wins; otherwise a positive promotional price below the regular one (or
    // standing in for a missing regular price) is what the customer pays.
    produto.Venda = precoVenda;
    if (precoWeb > zero)
        produto.Venda = precoWeb;
    else if (promocional > zero && (precoVenda <= zero || promocional < precoVenda))
        produto.Venda = promocional;
    produto.Promocao = zero;

    const std::string bloqueio = Maiusculas(Trim(query.LerTexto("NAOENVIAIFOOD")));
    produto.Ativo = bloqueio != "S" && bloqueio != "Y";
    if (FConfig.InativarSemEstoque && produto.Estoque <= zero) produto.Ativo = false;
    produto.Medicamento = false;
    produto.Valido = !produto.SKU.empty() && !produto.EAN.empty();
    return produto;
}

namespace {

// A row to record: one of AItens, or a twin of one (Lider its row's ID, 0 for the row itself).
struct TLinhaGravada {
    TFilaCatalogoItem Item;
    int64_t Lider = 0;
};

// Each row of AItens and then its twins, as rows of their own with the same product and type.
std::vector<TLinhaGravada> ComGemeos(const TListaFilaCatalogo& AItens) {
    std::vector<TLinhaGravada> linhas;
    for (const auto& item : AItens) {
        TFilaCatalogoItem base = item;
        base.Gemeos.clear();
        linhas.push_back({base, 0});
        for (int64_t id : item.Gemeos) {
            TFilaCatalogoItem gemeo = base;
            gemeo.ID = id;
            linhas.push_back({std::move(gemeo), item.ID});
        }
    }
    return linhas;
}

}  // namespace

std::string TCatalogoBanco::NotaGemea(int64_t ALider) {
    return "Mesmo produto e tipo da linha " + std::to_string(ALider) + ": o item saiu uma vez, com ela.";
}

namespace {

TDesfechoLinhas Desfecho(TDesfechoLinhas::TTipo ATipo, const TListaFilaCatalogo& AItens, int AHTTP,
                         const std::string& AJSON, const std::string& ARetorno, const std::string& AErro) {
    TDesfechoLinhas d;
    d.Tipo = ATipo;
    d.Itens = AItens;
    d.Http = AHTTP;
    d.Json = AJSON;
    d.Retorno = ARetorno;
    d.Erro = AErro;
    return d;
}

}  // namespace

// A row's update and its history row go in the same commit, so that a failure between them
// cannot leave an attempt counted without its record. Only a reserved row takes an outcome:
// recording again an outcome whose commit went through unseen adds nothing.
void TCatalogoBanco::MarcarSucesso(const TListaFilaCatalogo& AItens, int AHTTP, const std::string& AJSON,
                                   const std::string& ARetorno) {
    RegistrarDesfechos({{Desfecho(TDesfechoLinhas::TTipo::Enviado, AItens, AHTTP, AJSON, ARetorno, "")}, 0});
}

void TCatalogoBanco::MarcarErro(const TListaFilaCatalogo& AItens, int AHTTP, const std::string& AJSON,
                                const std::string& ARetorno, const std::string& AErro) {
    RegistrarDesfechos({{Desfecho(TDesfechoLinhas::TTipo::Falhou, AItens, AHTTP, AJSON, ARetorno, AErro)}, 0});
}

void TCatalogoBanco::MarcarItemInvalido(const TFilaCatalogoItem& AItem, const std::string& AErro) {
    RegistrarDesfechos({{Desfecho(TDesfechoLinhas::TTipo::Invalido, {AItem}, 0, "", "", AErro)}, 0});
}

// On their own, each row's change commits by itself.
void TCatalogoBanco::ConverterParaPostCompleto(const TListaFilaCatalogo& AItens) {
    TFbUnidadeTrabalho unidade = NovaUnidade(TFbUnidadeTrabalho::TModo::CadaComando);
    GravarConversoes(unidade, AItens);
}

void TCatalogoBanco::DevolverAFila(const TListaFilaCatalogo& AItens, const std::string& AMotivo, int AAtrasoSegundos) {
    TFbUnidadeTrabalho unidade = NovaUnidade(TFbUnidadeTrabalho::TModo::CadaComando);
    GravarDevolucoes(unidade, AItens, AMotivo, AAtrasoSegundos);
}

std::string TCatalogoBanco::RegistrarDesfechos(const TRegistroLote& ARegistro, TVeltoIfood* ASessao) {
    if (ARegistro.Vazio() && !ASessao) return "";
    TFbUnidadeTrabalho unidade = NovaUnidade();
    using TTipo = TDesfechoLinhas::TTipo;
    for (const TDesfechoLinhas& d : ARegistro.Desfechos) {
        switch (d.Tipo) {
            case TTipo::Enviado:
                GravarSucessos(unidade, d.Itens, d.Http, d.Json, d.Retorno);
                break;
            case TTipo::Falhou:
                GravarFalhas(unidade, d.Itens, d.Http, d.Json, d.Retorno, d.Erro, false);
                if (d.ConverterEmCompleto) GravarConversoes(unidade, d.Itens);
                break;
            case TTipo::Invalido:
                GravarFalhas(unidade, d.Itens, 0, "", "", d.Erro, true);
                break;
            case TTipo::Devolvido:
                GravarDevolucoes(unidade, d.Itens, d.Erro, d.AtrasoSegundos);
                break;
            case TTipo::Adiado:
                GravarAdiamentos(unidade, d);
                break;
        }
    }
    if (ARegistro.BloquearSegundos > 0) GravarBloqueio(unidade, ARegistro.BloquearSegundos);
    std::string erroSessao;
    if (ASessao) {
        // The statement fails alone: the outcomes must not wait for the session row.
        try {
            GravarSessao(unidade, *ASessao);
        } catch (const EFirebirdError& e) {
            if (e.Tipo() == TFbTipoErro::Conexao) throw;
            erroSessao = DescreverErro(e);
        }
    }
    unidade.Confirmar();
    return erroSessao;
}

void TCatalogoBanco::GravarSucessos(TFbUnidadeTrabalho& AUnidade, const TListaFilaCatalogo& AItens, int AHTTP,
                                    const std::string& AJSON, const std::string& ARetorno) {
    if (AItens.empty()) return;
    TFbConsulta& fila =
        AUnidade.Consulta("UPDATE IFOOD_CAT_FILA SET STATUS=" + LiteralSql(StatusEnviado) +
                          ",DATA_ENVIO=CURRENT_TIMESTAMP,ENVIADO=" + LiteralSql(EnviadoSim) +
                          ",HTTP_STATUS=:H,JSON_ENVIADO=:J,RETORNO=:R,ERRO_MSG=:E WHERE ID=:ID AND STATUS=" +
                          LiteralSql(StatusReservado));
    TFbConsulta& log = AUnidade.Consulta(
        "INSERT INTO IFOOD_CAT_LOG (FILA_ID,SKU,EAN,TIPO,SUCESSO,HTTP_STATUS,JSON_ENVIADO,RETORNO,ERRO_MSG) "
        "VALUES (:ID,:SKU,:EAN,:TIPO,'S',:H,:J,:R,:E)");
    for (const auto& [item, lider] : ComGemeos(AItens)) {
        // A twin's history says that its item went out with another row, not on its own.
        const std::string nota = lider ? NotaGemea(lider) : "";
        fila.ParamInteiro("ID", item.ID);
        fila.ParamInteiro("H", AHTTP);
        DefinirParametroMemo(fila, "J", AJSON);
        DefinirParametroMemo(fila, "R", ARetorno);
        DefinirParametroMemo(fila, "E", nota);
        fila.Executar();
        if (fila.LinhasAfetadas() != 1) continue;

        DefinirItem(log, item);
        log.ParamInteiro("H", AHTTP);
        DefinirParametroMemo(log, "J", AJSON);
        DefinirParametroMemo(log, "R", ARetorno);
        DefinirParametroMemo(log, "E", nota);
        log.Executar();
    }
}

void TCatalogoBanco::GravarFalhas(TFbUnidadeTrabalho& AUnidade, const TListaFilaCatalogo& AItens, int AHTTP,
                                  const std::string& AJSON, const std::string& ARetorno, const std::string& AErro,
                                  bool AEsgotar) {
    if (AItens.empty()) return;
    const std::string erro = CortarCaracteres(AErro, MaxCaracteresErro);
    // An invalid item is given up with its count at the maximum, so the row is plainly used up.
    const std::string status = AEsgotar
                                   ? LiteralSql(StatusDesistido)
                                   : "CASE WHEN :H=400 OR COALESCE(TENTATIVAS,0)+1>=:MAXT THEN " +
                                         LiteralSql(StatusDesistido) + " ELSE " + LiteralSql(StatusAguardando) + " END";
    TFbConsulta& fila =
        AUnidade.Consulta("UPDATE IFOOD_CAT_FILA SET STATUS=" + status + ",TENTATIVAS=" +
                          (AEsgotar ? ":MAXT" : "COALESCE(TENTATIVAS,0)+1") + ",ENVIADO=" + LiteralSql(EnviadoNao) +
                          ",PROXIMA_TENTATIVA=CASE WHEN :H=400 THEN NULL WHEN :H=429 THEN DATEADD(35 MINUTE TO "
                          "CURRENT_TIMESTAMP) ELSE DATEADD(10 MINUTE TO CURRENT_TIMESTAMP) END,"
                          "HTTP_STATUS=:H,JSON_ENVIADO=:J,RETORNO=:R,ERRO_MSG=:E WHERE ID=:ID AND STATUS=" +
                          LiteralSql(StatusReservado));
    TFbConsulta& log = AUnidade.Consulta(
        "INSERT INTO IFOOD_CAT_LOG (FILA_ID,SKU,EAN,TIPO,SUCESSO,HTTP_STATUS,JSON_ENVIADO,RETORNO,ERRO_MSG) "
        "VALUES (:ID,:SKU,:EAN,:TIPO,'N',:H,:J,:R,:E)");
    for (const auto& [item, lider] : ComGemeos(AItens)) {
        fila.ParamInteiro("ID", item.ID);
        fila.ParamInteiro("H", AHTTP);
        fila.ParamInteiro("MAXT", FConfig.MaxTentativas);
        DefinirParametroMemo(fila, "J", AJSON);
        DefinirParametroMemo(fila, "R", ARetorno);
        fila.ParamTexto("E", erro);
        fila.Executar();
        if (fila.LinhasAfetadas() != 1) continue;

        DefinirItem(log, item);
        log.ParamInteiro("H", AHTTP);
        DefinirParametroMemo(log, "J", AJSON);
        DefinirParametroMemo(log, "R", ARetorno);
        log.ParamTexto("E", erro);
        log.Executar();
    }
}

// A row that its failure just gave up (no attempts left) stays given up: turned back into a
// waiting row with its attempts used up it would never be claimed again nor given up.
void TCatalogoBanco::GravarConversoes(TFbUnidadeTrabalho& AUnidade, const TListaFilaCatalogo& AItens) {
    if (AItens.empty()) return;
    TFbConsulta& query =
        AUnidade.Consulta("UPDATE IFOOD_CAT_FILA SET TIPO=" + LiteralSql(TipoReativar) +
                          ",STATUS=" + LiteralSql(StatusAguardando) + ",ENVIADO=" + LiteralSql(EnviadoNao) +
                          ",PROXIMA_TENTATIVA=DATEADD(1 MINUTE TO CURRENT_TIMESTAMP), "
                          "ERRO_MSG='Item nao encontrado no PATCH; sera reenviado por POST' WHERE ID=:ID AND STATUS=" +
                          LiteralSql(StatusAguardando));
    for (const auto& linha : ComGemeos(AItens)) {
        query.ParamInteiro("ID", linha.Item.ID);
        query.Executar();
    }
}

void TCatalogoBanco::GravarDevolucoes(TFbUnidadeTrabalho& AUnidade, const TListaFilaCatalogo& AItens,
                                      const std::string& AMotivo, int AAtrasoSegundos) {
    if (AItens.empty()) return;
    TFbConsulta& query = AUnidade.Consulta(
        "UPDATE IFOOD_CAT_FILA SET STATUS=" + LiteralSql(StatusAguardando) + ",ENVIADO=" + LiteralSql(EnviadoNao) +
        ",DATA_PROCESSAMENTO=NULL,ERRO_MSG=:E,PROXIMA_TENTATIVA=CASE WHEN :S>0 THEN "
        "DATEADD(:S SECOND TO CURRENT_TIMESTAMP) ELSE PROXIMA_TENTATIVA END WHERE ID=:ID AND STATUS=" +
        LiteralSql(StatusReservado));
    const std::string motivo = CortarCaracteres(AMotivo, MaxCaracteresErro);
    for (const auto& linha : ComGemeos(AItens)) {
        query.ParamInteiro("ID", linha.Item.ID);
        query.ParamTexto("E", motivo);
        query.ParamInteiro("S", AAtrasoSegundos);
        query.Executar();
    }
}

int64_t TCatalogoBanco::SegundosEmFalha(TFbUnidadeTrabalho& AUnidade) {
    TFbConsulta& query = AUnidade.Consulta(
        "SELECT CASE WHEN ULTIMO_ERRO IS NULL OR ULTIMO_SUCESSO IS NULL THEN 0 "
        "ELSE DATEDIFF(SECOND FROM ULTIMO_SUCESSO TO CURRENT_TIMESTAMP) END AS S FROM IFOOD_CAT_CONTROLE WHERE ID=1");
    query.Abrir();
    if (query.Fim()) return 0;
    return std::max<int64_t>(0, query.LerInteiro("S"));
}

int TCatalogoBanco::SegundosAdiamento(int64_t ASegundosEmFalha) {
    // Each wait begins once the earlier ones have passed: 1, then 2 at 1 minute, 5 at 3, 10 at
    // 8, 30 from 18 minutes on.
    static constexpr std::pair<int64_t, int> Degraus[] = {{60, 60}, {180, 120}, {480, 300}, {1080, 600}};
    for (const auto& [ate, espera] : Degraus)
        if (ASegundosEmFalha < ate) return espera;
    return 1800;
}

void TCatalogoBanco::GravarAdiamentos(TFbUnidadeTrabalho& AUnidade, const TDesfechoLinhas& ADesfecho) {
    if (ADesfecho.Itens.empty()) return;
    const int espera =
        ADesfecho.AtrasoSegundos > 0 ? ADesfecho.AtrasoSegundos : SegundosAdiamento(SegundosEmFalha(AUnidade));
    const std::string erro = CortarCaracteres(ADesfecho.Erro, MaxCaracteresErro);
    TFbConsulta& fila = AUnidade.Consulta(
        "UPDATE IFOOD_CAT_FILA SET STATUS=" + LiteralSql(StatusAguardando) + ",ENVIADO=" + LiteralSql(EnviadoNao) +
        ",PROXIMA_TENTATIVA=DATEADD(:S SECOND TO CURRENT_TIMESTAMP),HTTP_STATUS=:H,JSON_ENVIADO=:J,RETORNO=:R,"
        "ERRO_MSG=:E WHERE ID=:ID AND STATUS=" +
        LiteralSql(StatusReservado));
    for (const auto& linha : ComGemeos(ADesfecho.Itens)) {
        fila.ParamInteiro("ID", linha.Item.ID);
        fila.ParamInteiro("S", espera);
        fila.ParamInteiro("H", ADesfecho.Http);
        DefinirParametroMemo(fila, "J", ADesfecho.Json);
        DefinirParametroMemo(fila, "R", ADesfecho.Retorno);
        fila.ParamTexto("E", erro);
        fila.Executar();
    }
}
