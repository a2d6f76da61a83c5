// Queue control of TCatalogoBanco: recovery of abandoned reservations, the first load, the
// counts that size the volume window, the HTTP 429 block and the record of each cycle.
#include <string>
#include <unordered_set>

#include "base/Texto.h"
#include "catalog_db/FilaCatalogo.h"
#include "catalog_db/uCatalogoBanco.h"

namespace {

// The four eligibility rules. The flag tests take the stored value as it is: only upper-case
// "S" and "Y" keep a product off; a product without a group row passes the group rule.
const char* const kCondicoesElegivel =
    " COALESCE(P.ESTOQUEATUAL,0)>0"
    " AND (COALESCE(P.PRECOVENDA,0)>0 OR COALESCE(P.PRECOWEB,0)>0)"
    " AND COALESCE(S.NAOENVIAIFOOD,'N') NOT IN ('S','Y')"
    " AND COALESCE(P.IFOOD_NAOENVIARITEM,'N') NOT IN ('S','Y')";

}  // namespace

std::string TCatalogoBanco::SqlProdutosElegiveis() {
    return std::string(
               "SELECT P.CODIGO AS SKU, P.CODIGO AS EAN FROM PRODUTOS P"
               " LEFT JOIN SUBSECAO S ON P.SUBSECAO=S.CODIGO WHERE") +
           kCondicoesElegivel;
}

std::optional<std::string> TCatalogoBanco::OutroEnviador() {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    TFbConsulta& query = unidade.Consulta(
        "SELECT FIRST 1 COALESCE(MON$REMOTE_HOST,'') AS HOST, COALESCE(MON$REMOTE_ADDRESS,'') AS ENDERECO, "
        "COALESCE(MON$REMOTE_PID,0) AS PID FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID<CURRENT_CONNECTION AND "
        "MON$REMOTE_PROCESS=:P ORDER BY MON$ATTACHMENT_ID");
    query.ParamTexto("P", NomeProcessoEnvio);
    query.Abrir();
    if (query.Fim()) return std::nullopt;
    const std::string host = Trim(query.LerTexto("HOST"));
    const std::string endereco = Trim(query.LerTexto("ENDERECO"));
    std::string maquina = host.empty() ? endereco : host + (endereco.empty() ? "" : " (" + endereco + ")");
    if (maquina.empty()) maquina = "maquina desconhecida";
    return "maquina " + maquina + ", processo " + std::to_string(query.LerInteiro("PID"));
}

int TCatalogoBanco::RecuperarProcessamentosAbandonados() {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    TFbConsulta& query = unidade.Consulta(
        "UPDATE IFOOD_CAT_FILA SET STATUS=" + LiteralSql(StatusAguardando) + ", ENVIADO=" + LiteralSql(EnviadoNao) +
        ", DATA_PROCESSAMENTO=NULL, ERRO_MSG='Processamento recuperado apos reinicio do servico' WHERE STATUS=" +
        LiteralSql(StatusReservado) +
        " AND (DATA_PROCESSAMENTO IS NULL OR DATA_PROCESSAMENTO <= DATEADD(:MINUTOS MINUTE TO CURRENT_TIMESTAMP))");
    query.ParamInteiro("MINUTOS", -static_cast<int64_t>(FConfig.MinutosRecuperar));
    query.Executar();
    unidade.Confirmar();
    return static_cast<int>(query.LinhasAfetadas());
}

bool TCatalogoBanco::PrimeiraCargaJaExecutada() {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    TFbConsulta& query = unidade.Consulta("SELECT PRIMEIRA_CARGA_EM FROM IFOOD_CAT_CONTROLE WHERE ID=1");
    query.Abrir();
    return !query.Fim() && !query.CampoNulo("PRIMEIRA_CARGA_EM");
}

namespace {

constexpr int kProdutosPorComando = TCatalogoBanco::ProdutosPorComandoPrimeiraCarga;

// Queues the products bound as :S<i>/:E<i> (unused places bound NULL) that have no whole-catalogue
// row waiting, in flight or sent. The duplicate test runs inside the statement; the products of
// one statement are distinct (the caller makes sure), since a statement does not see its own rows.
std::string SqlEnfileirarProdutos() {
    std::string sql = "INSERT INTO IFOOD_CAT_FILA (SKU,EAN,TIPO,ORIGEM) SELECT V.SKU,V.EAN," +
                      LiteralSql(TipoCatalogo) + "," + LiteralSql(OrigemPrimeiraCarga) + " FROM (";
    for (int i = 0; i < kProdutosPorComando; ++i) {
        const std::string n = std::to_string(i);
        if (i > 0) sql += " UNION ALL ";
        sql +=
            "SELECT CAST(:S" + n + " AS VARCHAR(80)) AS SKU,CAST(:E" + n + " AS VARCHAR(80)) AS EAN FROM RDB$DATABASE";
    }
    sql += ") V WHERE V.SKU IS NOT NULL AND NOT EXISTS (SELECT 1 FROM IFOOD_CAT_FILA F WHERE F.SKU=V.SKU AND F.TIPO=" +
           LiteralSql(TipoCatalogo) + " AND F.STATUS IN " +
           ListaSql({StatusAguardando, StatusReservado, StatusEnviado}) + ")";
    return sql;
}

}  // namespace

int TCatalogoBanco::EnfileirarPrimeiraCarga(const std::function<bool()>& AParar, bool* AConcluida) {
    if (AConcluida != nullptr) *AConcluida = false;
    // Each statement commits by itself, so a failure halfway keeps what the earlier ones queued;
    // the next run's duplicate test skips those rows.
    TFbUnidadeTrabalho unidade = NovaUnidade(TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& produtos = unidade.Consulta(SqlProdutosElegiveis());
    produtos.Abrir();

    TFbConsulta& insercao = unidade.Consulta(SqlEnfileirarProdutos());  // every place is bound again each time
    std::unordered_set<std::string> vistos;  // codes that differ only in outer blanks are one product
    int inseridos = 0;
    while (!produtos.Fim()) {
        // A large catalogue takes a while: a stop request is heard between statements.
        if (AParar && AParar()) return inseridos;
        int postos = 0;
        for (; postos < kProdutosPorComando && !produtos.Fim(); produtos.Proximo()) {
            std::string sku = Trim(produtos.LerTexto("SKU"));
            std::string ean = Trim(produtos.LerTexto("EAN"));
            if (ean.empty()) ean = sku;
            if (sku.empty() || !vistos.insert(sku).second) continue;
            insercao.ParamTexto("S" + std::to_string(postos), sku);
            insercao.ParamTexto("E" + std::to_string(postos), ean);
            ++postos;
        }
        if (postos == 0) break;
        for (int i = postos; i < kProdutosPorComando; ++i) {
            insercao.ParamNulo("S" + std::to_string(i));
            insercao.ParamNulo("E" + std::to_string(i));
        }
        insercao.Executar();
        inseridos += static_cast<int>(insercao.LinhasAfetadas());
    }

    // Marked done even when nothing was queued: an empty catalogue must not reload every cycle.
    unidade.Consulta("UPDATE IFOOD_CAT_CONTROLE SET PRIMEIRA_CARGA_EM=CURRENT_TIMESTAMP WHERE ID=1").Executar();
    if (AConcluida != nullptr) *AConcluida = true;
    return inseridos;
}

int TCatalogoBanco::TotalProdutosElegiveis() {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    TFbConsulta& query =
        unidade.Consulta(std::string("SELECT COUNT(*) AS TOTAL FROM PRODUTOS P LEFT JOIN SUBSECAO S ON "
                                     "P.SUBSECAO = S.CODIGO WHERE P.CODIGO IS NOT NULL AND") +
                         kCondicoesElegivel);
    query.Abrir();
    if (query.Fim()) return 0;
    return static_cast<int>(query.LerInteiro("TOTAL"));
}

int TCatalogoBanco::QuantidadeItensEnviadosJanela(int AMinutos) {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    return ContarEnviadosJanela(unidade, AMinutos);
}

int TCatalogoBanco::ContarEnviadosJanela(TFbUnidadeTrabalho& AUnidade, int AMinutos) {
    TFbConsulta& query = AUnidade.Consulta(
        "SELECT COUNT(*) AS TOTAL FROM IFOOD_CAT_FILA WHERE STATUS=" + LiteralSql(StatusEnviado) +
        " AND COALESCE(HTTP_STATUS,0) BETWEEN 200 AND 299 AND DATA_ENVIO IS NOT NULL AND DATA_ENVIO >= "
        "DATEADD(:MINUTOS MINUTE TO CURRENT_TIMESTAMP)");
    query.ParamInteiro("MINUTOS", -static_cast<int64_t>(AMinutos < 1 ? 1 : AMinutos));
    query.Abrir();
    if (query.Fim()) return 0;
    return static_cast<int>(query.LerInteiro("TOTAL"));
}

bool TCatalogoBanco::IntegracaoBloqueada(TDateTime& ABloqueadoAte) {
    ABloqueadoAte = 0;
    TFbUnidadeTrabalho unidade = NovaUnidade();
    // Written from the server's clock, so compared with it: the service's machine may keep
    // another time or zone.
    TFbConsulta& query = unidade.Consulta(
        "SELECT BLOQUEADO_ATE, CASE WHEN BLOQUEADO_ATE>CURRENT_TIMESTAMP THEN 1 ELSE 0 END AS ATIVO "
        "FROM IFOOD_CAT_CONTROLE WHERE ID=1");
    query.Abrir();
    if (query.Fim() || query.CampoNulo("BLOQUEADO_ATE")) return false;
    // The stored end is handed back even when it has passed; the caller logs it.
    ABloqueadoAte = query.LerDataHora("BLOQUEADO_ATE");
    return query.LerInteiro("ATIVO") == 1;
}

void TCatalogoBanco::BloquearEnvios(int ASegundos) {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    GravarBloqueio(unidade, ASegundos);
    unidade.Confirmar();
}

void TCatalogoBanco::GravarBloqueio(TFbUnidadeTrabalho& AUnidade, int ASegundos) {
    TFbConsulta& query = AUnidade.Consulta(
        "UPDATE IFOOD_CAT_CONTROLE SET BLOQUEADO_ATE=DATEADD(:SEGUNDOS SECOND TO CURRENT_TIMESTAMP), "
        "ULTIMO_ERRO='HTTP 429 - envios temporariamente bloqueados' WHERE ID=1");
    query.ParamInteiro("SEGUNDOS", ASegundos < 1 ? 1 : ASegundos);
    query.Executar();
}

void TCatalogoBanco::RegistrarCicloSemEnvio() {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    const std::string falhaDePe = "ULTIMO_ERRO IS NOT NULL AND EXISTS (SELECT 1 FROM IFOOD_CAT_FILA WHERE STATUS=" +
                                  LiteralSql(StatusAguardando) + ")";
    unidade
        .Consulta("UPDATE IFOOD_CAT_CONTROLE SET ULTIMA_EXECUCAO=CURRENT_TIMESTAMP,ULTIMO_SUCESSO=CASE WHEN " +
                  falhaDePe + " THEN ULTIMO_SUCESSO ELSE CURRENT_TIMESTAMP END,ULTIMO_ERRO=CASE WHEN " + falhaDePe +
                  " THEN ULTIMO_ERRO ELSE NULL END WHERE ID=1")
        .Executar();
    unidade.Confirmar();
}

void TCatalogoBanco::RegistrarExecucao(bool ASucesso, const std::string& AMensagem) {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    if (ASucesso) {
        unidade
            .Consulta(
                "UPDATE IFOOD_CAT_CONTROLE SET ULTIMA_EXECUCAO=CURRENT_TIMESTAMP,ULTIMO_SUCESSO=CURRENT_TIMESTAMP,"
                "ULTIMO_ERRO=NULL WHERE ID=1")
            .Executar();
    } else {
        TFbConsulta& query = unidade.Consulta(
            "UPDATE IFOOD_CAT_CONTROLE SET ULTIMA_EXECUCAO=CURRENT_TIMESTAMP,ULTIMO_ERRO=:E WHERE ID=1");
        query.ParamTexto("E", CortarCaracteres(AMensagem, MaxCaracteresErro));
        query.Executar();
    }
    unidade.Confirmar();
}
