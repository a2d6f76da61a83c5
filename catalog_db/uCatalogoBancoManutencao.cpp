// Housekeeping of TCatalogoBanco: what keeps the queue and the send history from growing for
// ever in the ERP's database (a Firebird file never shrinks, but reuses what is deleted), and the
// figures -STATUS shows of them.
#include <string>

#include "catalog_db/FilaCatalogo.h"
#include "catalog_db/uCatalogoBanco.h"

namespace {

// A queue row has ended when it was sent or given up; it ended when it was sent, else at its last
// reservation, else (given up without one) when it was queued.
std::string FilaEncerradaHaDias() {
    return "F.STATUS IN " + ListaSql({StatusEnviado, StatusDesistido}) +
           " AND COALESCE(F.DATA_ENVIO, F.DATA_PROCESSAMENTO, F.DATA_CRIACAO) < DATEADD(:DIAS DAY TO "
           "CURRENT_TIMESTAMP)";
}

// A successful whole send, exactly as the product trigger counts it (uCatalogoBancoTriggers.cpp):
// TIPO and STATUS as stored, any 2xx status.
std::string EnvioCompletoComSucesso(const std::string& AAlias) {
    return AAlias + ".TIPO IN " + ListaSql(TiposCompletos) + " AND " + AAlias + ".STATUS=" + LiteralSql(StatusEnviado) +
           " AND COALESCE(" + AAlias + ".HTTP_STATUS,0) BETWEEN 200 AND 299";
}

// The walk's next rows: after :DEPOIS in ID order, at most :N of them.
std::string Selecao(const std::string& ATabela, const std::string& ACondicoes) {
    return "SELECT FIRST (:N) F.ID FROM " + ATabela + " F WHERE F.ID > :DEPOIS AND " + ACondicoes + " ORDER BY F.ID";
}

const char* const kComCorpo = "(F.JSON_ENVIADO IS NOT NULL OR F.RETORNO IS NOT NULL)";

}  // namespace

TResultadoManutencao TCatalogoBanco::ExecutarManutencao(int ADiasCorpos, int ADiasHistorico,
                                                        const std::function<bool()>& AParar) {
    TResultadoManutencao resultado;
    bool interrompida = false;
    const std::string encerrada = ListaSql({StatusEnviado, StatusDesistido});
    {
        // Databases whose history table came from another script may lack the column that dates it.
        TFbUnidadeTrabalho unidade = NovaUnidade();
        resultado.HistoricoSemData = !CampoExiste(unidade, "IFOOD_CAT_LOG", "DATA_REGISTRO");
    }

    if (ADiasHistorico > 0) {
        // The trigger asks whether a product ever had a whole send accepted; its newest such row
        // answers that for all of them, and it stays while its product lives. A newer one is
        // never deleted before it, so the product keeps at least one at every moment.
        resultado.LinhasFila = ManterEmPartes(
            Selecao("IFOOD_CAT_FILA", FilaEncerradaHaDias() + " AND NOT (" + EnvioCompletoComSucesso("F") +
                                          " AND NOT EXISTS (SELECT 1 FROM IFOOD_CAT_FILA N WHERE N.SKU=F.SKU AND " +
                                          EnvioCompletoComSucesso("N") + " AND N.ID>F.ID))"),
            "DELETE FROM IFOOD_CAT_FILA WHERE ID=:ID AND STATUS IN " + encerrada, ADiasHistorico, AParar, interrompida);
        if (!resultado.HistoricoSemData && !interrompida)
            resultado.LinhasHistorico =
                ManterEmPartes(Selecao("IFOOD_CAT_LOG", "F.DATA_REGISTRO < DATEADD(:DIAS DAY TO CURRENT_TIMESTAMP)"),
                               "DELETE FROM IFOOD_CAT_LOG WHERE ID=:ID", ADiasHistorico, AParar, interrompida);
    }
    if (ADiasCorpos > 0 && !interrompida) {
        resultado.CorposFila = ManterEmPartes(
            Selecao("IFOOD_CAT_FILA", FilaEncerradaHaDias() + " AND " + kComCorpo),
            "UPDATE IFOOD_CAT_FILA SET JSON_ENVIADO=NULL, RETORNO=NULL WHERE ID=:ID AND STATUS IN " + encerrada,
            ADiasCorpos, AParar, interrompida);
        if (!resultado.HistoricoSemData && !interrompida)
            resultado.CorposHistorico = ManterEmPartes(
                Selecao("IFOOD_CAT_LOG",
                        std::string("F.DATA_REGISTRO < DATEADD(:DIAS DAY TO CURRENT_TIMESTAMP) AND ") + kComCorpo),
                "UPDATE IFOOD_CAT_LOG SET JSON_ENVIADO=NULL, RETORNO=NULL WHERE ID=:ID", ADiasCorpos, AParar,
                interrompida);
    }
    resultado.Concluida = !interrompida;
    return resultado;
}

// The rows of a commit are found and changed in the same transaction, by their IDs: a statement
// that changed "the first N old rows" would walk again, in every commit, past the rows that the
// earlier ones kept (cleared bodies, each product's kept send); the walk by ID reads each row once
// per pass. The STATUS test of each change stays, should a row have moved since it was found.
int64_t TCatalogoBanco::ManterEmPartes(const std::string& ASelecao, const std::string& AAcao, int ADias,
                                       const std::function<bool()>& AParar, bool& AInterrompida) {
    int64_t alteradas = 0;
    int64_t depois = 0;
    for (;;) {
        if (AParar && AParar()) {
            AInterrompida = true;
            return alteradas;
        }
        TFbUnidadeTrabalho unidade = NovaUnidade();
        TFbConsulta& selecao = unidade.Consulta(ASelecao);
        selecao.ParamInteiro("N", LinhasPorCommitManutencao);
        selecao.ParamInteiro("DEPOIS", depois);
        selecao.ParamInteiro("DIAS", -static_cast<int64_t>(ADias));
        selecao.Abrir();
        const size_t encontradas = selecao.QuantidadeLinhas();
        TFbConsulta& acao = unidade.Consulta(AAcao);
        for (; !selecao.Fim(); selecao.Proximo()) {
            depois = selecao.LerInteiro("ID");
            acao.ParamInteiro("ID", depois);
            acao.Executar();
            alteradas += acao.LinhasAfetadas();
        }
        unidade.Confirmar();
        if (encontradas < static_cast<size_t>(LinhasPorCommitManutencao)) return alteradas;
    }
}

TOcupacaoCatalogo TCatalogoBanco::LerOcupacao() {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    TOcupacaoCatalogo ocupacao;
    auto ler = [&unidade](const std::string& ATabela) {
        // OCTET_LENGTH of a blob is its stored length; the bodies themselves are not read.
        TFbConsulta& query = unidade.Consulta(
            "SELECT COUNT(*) AS LINHAS, COALESCE(SUM(COALESCE(OCTET_LENGTH(JSON_ENVIADO),0) + "
            "COALESCE(OCTET_LENGTH(RETORNO),0)),0) AS BYTES FROM " +
            ATabela);
        query.Abrir();
        TOcupacaoTabela t;
        if (query.Fim()) return t;
        t.Linhas = query.LerInteiro("LINHAS");
        t.BytesCorpos = query.LerInteiro("BYTES");
        return t;
    };
    ocupacao.Fila = ler("IFOOD_CAT_FILA");
    ocupacao.Historico = ler("IFOOD_CAT_LOG");
    return ocupacao;
}
