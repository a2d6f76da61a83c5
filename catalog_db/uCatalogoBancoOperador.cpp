// What the operator's commands read and write: the queue by status and type, the control row,
// the volume window's next opening, the given-up rows, queueing given-up rows again, and the
// application's credentials in the session row. Reads never touch a secret or a token's text.
#include <string>

#include "base/Erros.h"
#include "base/Texto.h"
#include "catalog_db/FilaCatalogo.h"
#include "catalog_db/uCatalogoBanco.h"
#include "support/uProtecaoCredenciais.h"

namespace {

// NULL becomes 0, the value the result structs carry for a date that was not recorded, so callers
// test for 0 and need no separate null flag.
TDateTime DataOuZero(const TFbConsulta& AQuery, const std::string& AColuna) {
    return AQuery.CampoNulo(AColuna) ? 0 : AQuery.LerDataHora(AColuna);
}

}  // namespace

// The database groups by the values as stored, while trimming and upper-casing happen afterwards,
// row by row. Types stored as "preco" and "PRECO" under one status therefore come back as two
// entries that both read "PRECO"; a caller that wants one figure per type has to add them up.
std::vector<TContagemFila> TCatalogoBanco::ContarFilaPorStatusETipo() {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    TFbConsulta& query = unidade.Consulta(
        "SELECT STATUS, TIPO, COUNT(*) AS QUANTIDADE FROM IFOOD_CAT_FILA GROUP BY STATUS, TIPO ORDER BY STATUS, TIPO");
    query.Abrir();
    std::vector<TContagemFila> contagens;
    for (; !query.Fim(); query.Proximo()) {
        const std::string status = Trim(query.LerTexto("STATUS"));
        // A status that is empty after trimming is reported as a blank character, so its rows
        // still appear in the counts.
        contagens.push_back({status.empty() ? ' ' : status[0], Maiusculas(Trim(query.LerTexto("TIPO"))),
                             query.LerInteiro("QUANTIDADE")});
    }
    return contagens;
}

TControleCatalogo TCatalogoBanco::LerControle() {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    TFbConsulta& query = unidade.Consulta(
        "SELECT PRIMEIRA_CARGA_EM, ULTIMA_EXECUCAO, ULTIMO_SUCESSO, ULTIMO_ERRO, BLOQUEADO_ATE "
        "FROM IFOOD_CAT_CONTROLE WHERE ID=1");
    query.Abrir();
    TControleCatalogo controle;
    // Without the control row the caller gets a default-constructed TControleCatalogo, not an
    // exception.
    if (query.Fim()) return controle;
    controle.PrimeiraCargaEm = DataOuZero(query, "PRIMEIRA_CARGA_EM");
    controle.UltimaExecucao = DataOuZero(query, "ULTIMA_EXECUCAO");
    controle.UltimoSucesso = DataOuZero(query, "ULTIMO_SUCESSO");
    controle.UltimoErro = query.LerTexto("ULTIMO_ERRO");
    controle.BloqueadoAte = DataOuZero(query, "BLOQUEADO_ATE");
    return controle;
}

// Returns 0 when a send may go now, else the moment at which the window next has room for one
// item. Both arguments are raised to at least 1, so a zero or negative setting acts as a
// one-minute window or a limit of one item.
TDateTime TCatalogoBanco::ProximaLiberacaoJanela(int AMinutos, int ALimite) {
    const int minutos = AMinutos < 1 ? 1 : AMinutos;
    const int limite = ALimite < 1 ? 1 : ALimite;
    TFbUnidadeTrabalho unidade = NovaUnidade();
    const int enviados = ContarEnviadosJanela(unidade, minutos);
    if (enviados < limite) return 0;
    // One item may go once the window holds limite - 1: when the (enviados - limite + 1)-th
    // oldest send of the window leaves it. Counted as QuantidadeItensEnviadosJanela counts.
    TFbConsulta& query = unidade.Consulta(
        "SELECT DATEADD(:MINUTOS MINUTE TO DATA_ENVIO) AS LIBERA FROM IFOOD_CAT_FILA WHERE STATUS=" +
        LiteralSql(StatusEnviado) +
        " AND COALESCE(HTTP_STATUS,0) BETWEEN 200 AND 299 AND DATA_ENVIO IS NOT NULL AND DATA_ENVIO >= "
        "DATEADD(:MENOS MINUTE TO CURRENT_TIMESTAMP) ORDER BY DATA_ENVIO ROWS :N TO :N");
    // The same length is used with both signs: added to a send it gives the moment that send
    // leaves the window, and negated it gives the window's start. With 60 minutes, a send at 10:05
    // leaves at 11:05, and at 10:40 the window reaches back to 9:40.
    query.ParamInteiro("MINUTOS", minutos);
    query.ParamInteiro("MENOS", -static_cast<int64_t>(minutos));
    // With a limit of 100 and 103 sends in the window, N is 4: once the four oldest have left, 99
    // remain and one more fits. At exactly the limit N is 1, the oldest send. The return above
    // keeps N from falling below 1, and ROWS counts from 1.
    query.ParamInteiro("N", enviados - limite + 1);
    query.Abrir();
    // A send that left the window between the two reads: room now.
    return query.Fim() ? 0 : query.LerDataHora("LIBERA");
}

std::vector<TFilaDesistida> TCatalogoBanco::UltimosDesistidos(int AQuantidade) {
    std::vector<TFilaDesistida> linhas;
    // A request for no rows is answered before a transaction is opened.
    if (AQuantidade < 1) return linhas;
    TFbUnidadeTrabalho unidade = NovaUnidade();
    // ORDER BY 6 means the sixth selected column, the date of the last reservation or else of
    // queueing; a column added before it would change the sort unless the number moves too. ID
    // settles equal dates, newest row first.
    TFbConsulta& query = unidade.Consulta(
        "SELECT FIRST (:N) ID, SKU, TIPO, COALESCE(HTTP_STATUS,0) AS HTTP, ERRO_MSG, "
        "COALESCE(DATA_PROCESSAMENTO, DATA_CRIACAO) AS DATA FROM IFOOD_CAT_FILA WHERE STATUS=" +
        LiteralSql(StatusDesistido) + " ORDER BY 6 DESC NULLS LAST, ID DESC");
    query.ParamInteiro("N", AQuantidade);
    query.Abrir();
    for (; !query.Fim(); query.Proximo()) {
        TFilaDesistida linha;
        linha.ID = query.LerInteiro("ID");
        linha.SKU = Trim(query.LerTexto("SKU"));
        linha.Tipo = Maiusculas(Trim(query.LerTexto("TIPO")));
        linha.HttpStatus = static_cast<int>(query.LerInteiro("HTTP"));
        linha.Erro = query.LerTexto("ERRO_MSG");
        linha.Data = DataOuZero(query, "DATA");
        linhas.push_back(std::move(linha));
    }
    return linhas;
}

TResumoSessao TCatalogoBanco::LerResumoSessao() {
    // A token made only of spaces counts as absent, because its length is taken after TRIM.
    TFbUnidadeTrabalho unidade = NovaUnidade();
    // Only whether the tokens exist leaves the database, never their text.
    TFbConsulta& query = unidade.Consulta(
        "SELECT MERCHANT_ID, IIF(CHAR_LENGTH(TRIM(COALESCE(ACCESS_TOKEN,'')))>0,1,0) AS TEM_ACCESS, "
        "IIF(CHAR_LENGTH(TRIM(COALESCE(REFRESH_TOKEN,'')))>0,1,0) AS TEM_REFRESH, TOKEN_EXPIRATION, "
        "DATA_ULTIMA_RENOVACAO FROM IFOOD_CONFIG WHERE ID=:ID");
    query.ParamInteiro("ID", FConfig.ConfigID);
    query.Abrir();
    TResumoSessao resumo;
    if (query.Fim()) return resumo;
    resumo.Existe = true;
    resumo.MerchantID = Trim(query.LerTexto("MERCHANT_ID"));
    resumo.TemAccessToken = query.LerInteiro("TEM_ACCESS") != 0;
    resumo.TemRefreshToken = query.LerInteiro("TEM_REFRESH") != 0;
    resumo.TokenExpiration = DataOuZero(query, "TOKEN_EXPIRATION");
    resumo.UltimaRenovacao = DataOuZero(query, "DATA_ULTIMA_RENOVACAO");
    return resumo;
}

// Returns how many rows were queued. An empty list means every product with given-up rows, whereas
// a list holding only blank codes queues nothing and returns 0.
int TCatalogoBanco::ReenfileirarDesistidos(const std::vector<std::string>& ASkus) {
    // One new row per product and type, whatever the number of given-up rows behind it; the
    // given-up rows stay as they are, the history of what failed.
    const std::string base =
        "INSERT INTO IFOOD_CAT_FILA (SKU,EAN,TIPO,ORIGEM,ENVIADO,STATUS,TENTATIVAS) "
        "SELECT X.SKU, MAX(X.EAN), X.TIPO, " +
        LiteralSql(OrigemOperador) + ", " + LiteralSql(EnviadoNao) + ", " + LiteralSql(StatusAguardando) +
        ", 0 FROM IFOOD_CAT_FILA X WHERE X.STATUS=" + LiteralSql(StatusDesistido) +
        " AND NOT EXISTS (SELECT 1 FROM IFOOD_CAT_FILA A WHERE A.SKU=X.SKU AND A.TIPO=X.TIPO AND A.STATUS=" +
        LiteralSql(StatusAguardando) + ")";
    // A product with three given-up PRECO rows and one ESTOQUE row gets two new rows, one of each
    // type. Their EANs may differ, hence the MAX in the select. A type that already has a waiting
    // row is left out, so repeating the call, or naming a product twice, adds nothing while the
    // first new row still waits.
    const std::string agrupar = " GROUP BY X.SKU, X.TIPO";
    // Each product's rows commit by themselves.
    TFbUnidadeTrabalho unidade = NovaUnidade(TFbUnidadeTrabalho::TModo::CadaComando);
    if (ASkus.empty()) {
        TFbConsulta& todos = unidade.Consulta(base + agrupar);
        todos.Executar();
        return static_cast<int>(todos.LinhasAfetadas());
    }
    TFbConsulta& query = unidade.Consulta(base + " AND X.SKU=:SKU" + agrupar);
    int total = 0;
    // Should one product fail, those queued before it stay queued; running the list again skips
    // them as long as their rows wait.
    for (const auto& bruto : ASkus) {
        const std::string sku = Trim(bruto);
        if (sku.empty()) continue;
        query.ParamTexto("SKU", sku);
        query.Executar();
        total += static_cast<int>(query.LinhasAfetadas());
    }
    return total;
}

// A missing table throws, but a missing row only leaves Existe unset. The secret is handed over as
// stored, without the DesprotegerCredencial step that CarregarSessao applies.
TCredenciaisIfood TCatalogoBanco::LerCredenciais() {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    if (!TabelaExiste(unidade, "IFOOD_CONFIG")) throw Exception("Tabela IFOOD_CONFIG nao encontrada.");
    TFbConsulta& query =
        unidade.Consulta("SELECT CLIENT_ID, CLIENT_SECRET, MERCHANT_ID FROM IFOOD_CONFIG WHERE ID=:ID");
    query.ParamInteiro("ID", FConfig.ConfigID);
    query.Abrir();
    TCredenciaisIfood credenciais;
    if (query.Fim()) return credenciais;
    credenciais.Existe = true;
    credenciais.ClientID = Trim(query.LerTexto("CLIENT_ID"));
    credenciais.ClientSecretArmazenado = Trim(query.LerTexto("CLIENT_SECRET"));
    credenciais.MerchantID = Trim(query.LerTexto("MERCHANT_ID"));
    return credenciais;
}

void TCatalogoBanco::GravarCredenciais(const std::string& AClientID, const std::string& AClientSecret,
                                       const std::string& AMerchantID) {
    // Protected before the transaction starts, so an exception here leaves the row as it was.
    const std::string protegido = ProtegerCredencial(AClientSecret);
    TFbUnidadeTrabalho unidade = NovaUnidade();
    // An existing row keeps its other columns, the session's tokens among them; a missing one is
    // created with just these four.
    TFbConsulta& query = unidade.Consulta(
        "UPDATE OR INSERT INTO IFOOD_CONFIG (ID, CLIENT_ID, CLIENT_SECRET, MERCHANT_ID) VALUES (:ID, :C, :S, :M) "
        "MATCHING (ID)");
    query.ParamInteiro("ID", FConfig.ConfigID);
    query.ParamTexto("C", Trim(AClientID));
    DefinirParametroMemo(query, "S", protegido);
    query.ParamTexto("M", Trim(AMerchantID));
    query.Executar();
    unidade.Confirmar();
}
