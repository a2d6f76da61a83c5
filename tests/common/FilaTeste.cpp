/*
 * Lets queue tests arrange and read rows with plain SQL on the same connection that the tested
 * class uses. Reads go through LerPrimeiraLinha, where each caller supplies the conversion of
 * column V. The TCatalogoBanco is built only when Banco() is first called, so a test can still
 * change FConfig before that.
 */
#include "common/FilaTeste.h"

#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"

namespace {

// Opens a SELECT and reads its first row with ALer; raises when it has none. Helper queries
// name their value V.
template <class F>
auto LerPrimeiraLinha(TFbConexao& AConn, const std::string& ASelect, F&& ALer) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& query = unidade.Consulta(ASelect);
    query.Abrir();
    if (query.Fim()) throw std::runtime_error("no row: " + ASelect);
    // ALer runs while the unit and its query still exist, and its result is returned by value.
    return ALer(query);
}

}  // namespace

TFilaTeste::TFilaTeste() : FConn(FBancoTeste.NovaConexao()) {
    FConn->Conectar();
    // RDB$DATABASE holds exactly one row, so this inserts one control row, or none when ID 1 is
    // already there.
    Sql("INSERT INTO IFOOD_CAT_CONTROLE (ID) SELECT 1 FROM RDB$DATABASE WHERE NOT EXISTS "
        "(SELECT 1 FROM IFOOD_CAT_CONTROLE WHERE ID=1)");
}

TCatalogoBanco& TFilaTeste::Banco() {
    if (!FBanco) FBanco = std::make_unique<TCatalogoBanco>(FConn.get(), FConfig);
    return *FBanco;
}

// Only drops the object; the next Banco() builds it with the FConfig of that moment. References
// taken from an earlier Banco() dangle after this.
void TFilaTeste::RecriarBanco() { FBanco.reset(); }

void TFilaTeste::Sql(const std::string& ATexto) {
    TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& query = unidade.Consulta();
    query.DefinirSQL(ATexto, false);
    query.Executar();
}

int64_t TFilaTeste::Inteiro(const std::string& ASelect) {
    return LerPrimeiraLinha(*FConn, ASelect, [](const TFbConsulta& q) { return q.LerInteiro("V"); });
}

std::string TFilaTeste::Texto(const std::string& ASelect) {
    return LerPrimeiraLinha(*FConn, ASelect, [](const TFbConsulta& q) { return q.LerTexto("V"); });
}

bool TFilaTeste::Nulo(const std::string& ASelect) {
    return LerPrimeiraLinha(*FConn, ASelect, [](const TFbConsulta& q) { return q.CampoNulo("V"); });
}

TDateTime TFilaTeste::DataHora(const std::string& ASelect) {
    return LerPrimeiraLinha(*FConn, ASelect, [](const TFbConsulta& q) { return q.LerDataHora("V"); });
}

TDateTime TFilaTeste::AgoraServidor() { return DataHora("SELECT CURRENT_TIMESTAMP AS V FROM RDB$DATABASE"); }

int64_t TFilaTeste::InserirFila(const std::string& ASku, const std::string& ATipo, const std::string& AColunas,
                                const std::string& AValores) {
    TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& query = unidade.Consulta();
    // The extra text is spliced in as is, hence its leading comma: ", STATUS" with ", 'R'" gives
    // "ORIGEM, STATUS) VALUES (:SKU,:SKU,:TIPO,'TESTE', 'R')".
    query.DefinirSQL("INSERT INTO IFOOD_CAT_FILA (SKU,EAN,TIPO,ORIGEM" + AColunas +
                     ") VALUES (:SKU,:SKU,:TIPO,'TESTE'" + AValores + ") RETURNING ID");
    query.ParamTexto("SKU", ASku);
    query.ParamTexto("TIPO", ATipo);
    query.Executar();
    return query.LerInteiro("ID");
}

std::string TFilaTeste::CampoFila(int64_t AID, const std::string& ACampo) {
    return Texto("SELECT " + ACampo + " AS V FROM IFOOD_CAT_FILA WHERE ID=" + std::to_string(AID));
}
