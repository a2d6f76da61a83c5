/*
 * Proves that the database holds what the service needs before work starts, and supplies the units
 * of work for it. The tables below drive the check: ConferirObjetos walks them through the Exigir
 * helpers, which turn a false answer from a catalogue lookup into an Exception. ConferirEstrutura
 * only reads; GarantirEstrutura makes the same check first, then installs the change triggers when
 * configured and makes sure the control row exists. The lookups share the caller's unit, so one
 * check prepares its statements within one unit of work.
 */
#include "catalog_db/uCatalogoBanco.h"

#include <span>

#include "base/Erros.h"
#include "base/Texto.h"

namespace {

// Begins with the full stop that ends the sentence before it, so the Exigir messages are written
// without one.
const char* const kSufixoInstalacao = ". Execute o script de instalacao do catalogo manualmente.";

// Every object the service reads or writes, in the order the check walks them: a missing
// table stops the check before the tables after it are looked at.
const char* const kCamposFila[] = {"ID",
                                   "SKU",
                                   "EAN",
                                   "TIPO",
                                   "ORIGEM",
                                   "ENVIADO",
                                   "STATUS",
                                   "TENTATIVAS",
                                   "DATA_CRIACAO",
                                   "DATA_PROCESSAMENTO",
                                   "PROXIMA_TENTATIVA",
                                   "DATA_ENVIO",
                                   "HTTP_STATUS",
                                   "JSON_ENVIADO",
                                   "RETORNO",
                                   "ERRO_MSG"};
// DATA_REGISTRO is not demanded: a history table without it passes the check, and housekeeping
// reports it through HistoricoSemData.
const char* const kCamposLog[] = {"ID",      "FILA_ID",     "SKU",          "EAN",     "TIPO",
                                  "SUCESSO", "HTTP_STATUS", "JSON_ENVIADO", "RETORNO", "ERRO_MSG"};
const char* const kCamposControle[] = {"ID",          "PRIMEIRA_CARGA_EM", "ULTIMA_EXECUCAO", "ULTIMO_SUCESSO",
                                       "ULTIMO_ERRO", "BLOQUEADO_ATE"};
const char* const kCamposConfig[] = {"ID",
                                     "PLATFORM",
                                     "MERCHANT_ID",
                                     "CLIENT_ID",
                                     "CLIENT_SECRET",
                                     "ACCESS_TOKEN",
                                     "REFRESH_TOKEN",
                                     "TOKEN_EXPIRATION",
                                     "AUTHORIZATION_CODE",
                                     "AUTHORIZATION_CODE_VERIFIER",
                                     "DATA_ULTIMA_RENOVACAO"};
const char* const kCamposProdutos[] = {"CODIGO",       "SUBSECAO",   "PRODUTO",  "APRESENTACAO",
                                       "ESTOQUEATUAL", "PRECOVENDA", "PRECOWEB", "IFOOD_NAOENVIARITEM"};
const char* const kCamposSubsecao[] = {"CODIGO", "NAOENVIAIFOOD"};

// Campos views a static array and takes its length from it, so a column added to a list is checked
// with no count to update.
struct TTabelaExigida {
    const char* Nome;
    std::span<const char* const> Campos;
};

const TTabelaExigida kTabelasExigidas[] = {
    {"IFOOD_CAT_FILA", kCamposFila}, {"IFOOD_CAT_LOG", kCamposLog}, {"IFOOD_CAT_CONTROLE", kCamposControle},
    {"IFOOD_CONFIG", kCamposConfig}, {"PRODUTOS", kCamposProdutos}, {"SUBSECAO", kCamposSubsecao},
};

// Runs an existence query: true when it returns a row.
bool ConsultaTemLinha(TFbConsulta& AQuery) {
    // Parameters must be bound before this call. Being at the end right after opening means the
    // result is empty.
    AQuery.Abrir();
    return !AQuery.Fim();
}

}  // namespace

// A null connection is accepted here and refused only when an operation asks for a unit.
TCatalogoBanco::TCatalogoBanco(TFbConexao* AConnection, const TCatalogoConfig& AConfig)
    : FConn(AConnection), FConfig(AConfig) {}

// Static because the connection has to be described before an instance, which borrows it, can be
// built.
TFbParametrosConexao TCatalogoBanco::ParametrosConexao(const TCatalogoConfig& AConfig,
                                                       const std::string& APastaExecutavel) {
    TFbParametrosConexao p;
    p.DriverID = "FB";
    p.Database = AConfig.Database;
    p.UserName = AConfig.UserName;
    p.Password = AConfig.Password;
    p.CharacterSet = AConfig.CharacterSet;
    p.Protocol = AConfig.Protocol;
    p.Server = AConfig.Server;
    p.Port = AConfig.Port;
    p.VendorLib = AConfig.VendorLib;
    p.PastaExecutavel = APastaExecutavel;
    return p;
}

// The unit takes the connection by reference, so null must be refused before the dereference. A
// call with no argument lands here, as only this overload has a default.
TFbUnidadeTrabalho TCatalogoBanco::NovaUnidade(TFbUnidadeTrabalho::TLeitura ALeitura) {
    if (FConn == nullptr) throw Exception("Conexao FireDAC nao informada.");
    return TFbUnidadeTrabalho(*FConn, ALeitura);
}

TFbUnidadeTrabalho TCatalogoBanco::NovaUnidade(TFbUnidadeTrabalho::TModo AModo) {
    if (FConn == nullptr) throw Exception("Conexao FireDAC nao informada.");
    return TFbUnidadeTrabalho(*FConn, AModo);
}

void TCatalogoBanco::ExecutarSQL(TFbUnidadeTrabalho& AUnidade, const std::string& ATexto) {
    // No parameter handling: trigger bodies hold ":V_SKU" references meant for the server.
    AUnidade.Consulta(ATexto, false).Executar();
}

// Empty text is stored as NULL, so a reader cannot tell an empty body from one that was never
// there.
void TCatalogoBanco::DefinirParametroMemo(TFbConsulta& AQuery, const std::string& ANome, const std::string& ATexto) {
    if (ATexto.empty())
        AQuery.ParamNulo(ANome);
    else
        AQuery.ParamMemo(ANome, ATexto);
}

// The column's presence is tested before its null state. A column missing from the result and a
// NULL both give the default Currency, without raising.
Currency TCatalogoBanco::LerMoeda(const TFbConsulta& AQuery, const std::string& AColuna) {
    if (!AQuery.TemCampo(AColuna) || AQuery.CampoNulo(AColuna)) return Currency{};
    return AQuery.LerMoeda(AColuna);
}

// Firebird stores unquoted names in upper case, hence Maiusculas; a name created in quotes with
// lower case is not found. A NULL system flag counts as a user object. Views are listed in
// RDB$RELATIONS too, so one with this name also satisfies the check.
bool TCatalogoBanco::TabelaExiste(TFbUnidadeTrabalho& AUnidade, const std::string& ANome) {
    TFbConsulta& query = AUnidade.Consulta(
        "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME=:NOME AND COALESCE(RDB$SYSTEM_FLAG,0)=0");
    query.ParamTexto("NOME", Maiusculas(ANome));
    return ConsultaTemLinha(query);
}

// False for a missing table as well as a missing column, so the table has to be checked first for
// the message to name the right object.
bool TCatalogoBanco::CampoExiste(TFbUnidadeTrabalho& AUnidade, const std::string& ATabela, const std::string& ACampo) {
    TFbConsulta& query =
        AUnidade.Consulta("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:T AND RDB$FIELD_NAME=:C");
    query.ParamTexto("T", Maiusculas(ATabela));
    query.ParamTexto("C", Maiusculas(ACampo));
    return ConsultaTemLinha(query);
}

bool TCatalogoBanco::GeneratorExiste(TFbUnidadeTrabalho& AUnidade, const std::string& ANome) {
    TFbConsulta& query =
        AUnidade.Consulta("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME=:N AND COALESCE(RDB$SYSTEM_FLAG,0)=0");
    query.ParamTexto("N", Maiusculas(ANome));
    return ConsultaTemLinha(query);
}

// An inactive trigger gives the same false as an absent one, which is why ExigirTrigger's message
// names both. Only name and state are looked at; TriggerComoInstalada compares table, kind and
// body.
bool TCatalogoBanco::TriggerAtiva(TFbUnidadeTrabalho& AUnidade, const std::string& ANome) {
    TFbConsulta& query = AUnidade.Consulta(
        "SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME=:N AND COALESCE(RDB$TRIGGER_INACTIVE,0)=0");
    query.ParamTexto("N", Maiusculas(ANome));
    return ConsultaTemLinha(query);
}

void TCatalogoBanco::ExigirTabela(TFbUnidadeTrabalho& AUnidade, const std::string& ANome) {
    if (!TabelaExiste(AUnidade, ANome))
        throw Exception("Estrutura obrigatoria ausente: tabela " + ANome + kSufixoInstalacao);
}

void TCatalogoBanco::ExigirCampo(TFbUnidadeTrabalho& AUnidade, const std::string& ATabela, const std::string& ACampo) {
    if (!CampoExiste(AUnidade, ATabela, ACampo))
        throw Exception("Estrutura obrigatoria ausente: campo " + ATabela + "." + ACampo + kSufixoInstalacao);
}

void TCatalogoBanco::ExigirGenerator(TFbUnidadeTrabalho& AUnidade, const std::string& ANome) {
    if (!GeneratorExiste(AUnidade, ANome))
        throw Exception("Estrutura obrigatoria ausente: generator " + ANome + kSufixoInstalacao);
}

void TCatalogoBanco::ExigirTrigger(TFbUnidadeTrabalho& AUnidade, const std::string& ANome) {
    if (!TriggerAtiva(AUnidade, ANome))
        throw Exception("Trigger obrigatoria ausente ou inativa: " + ANome + kSufixoInstalacao);
}

// Commits nothing of its own, so an operator can run it without altering the database.
void TCatalogoBanco::ConferirEstrutura() {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    ConferirObjetos(unidade);
}

// Raises at the first object missing, so several gaps surface one run at a time. With PRODUTOS
// present but no PRECOWEB, the message names "campo PRODUTOS.PRECOWEB" and SUBSECAO is not
// reached.
void TCatalogoBanco::ConferirObjetos(TFbUnidadeTrabalho& AUnidade) {
    for (const auto& tabela : kTabelasExigidas) {
        ExigirTabela(AUnidade, tabela.Nome);
        for (const char* campo : tabela.Campos) ExigirCampo(AUnidade, tabela.Nome, campo);
    }

    ExigirGenerator(AUnidade, "GEN_IFOOD_CAT_FILA_ID");
    ExigirGenerator(AUnidade, "GEN_IFOOD_CAT_LOG_ID");

    // The AU_ triggers are not demanded here, because their installation depends on
    // CriarTriggerProdutos; a database without them passes this check.
    ExigirTrigger(AUnidade, "BI_IFOOD_CAT_FILA");
    ExigirTrigger(AUnidade, "BI_IFOOD_CAT_LOG");
}

// Each statement commits by itself: a trigger installed stays installed when a later step fails.
void TCatalogoBanco::GarantirEstrutura() {
    TFbUnidadeTrabalho unidade = NovaUnidade(TFbUnidadeTrabalho::TModo::CadaComando);
    // Comes before the writes: when an object is missing, no trigger is installed and no control
    // row inserted.
    ConferirObjetos(unidade);

    // With the setting off, the change triggers are neither installed nor checked.
    if (FConfig.CriarTriggerProdutos) {
        InstalarTriggerProdutos(unidade);
        InstalarTriggerSubsecao(unidade);
        // Asks the server again after installing, so a trigger left inactive stops the start here.
        ExigirTrigger(unidade, "AU_PRODUTOS_IFOOD_CAT");
        ExigirTrigger(unidade, "AU_SUBSECAO_IFOOD_CAT");
    }

    // RDB$DATABASE holds exactly one row, so the SELECT yields one row when ID=1 is missing and
    // none otherwise. Running it again leaves an existing control row, with its times and block,
    // as it was.
    unidade
        .Consulta(
            "INSERT INTO IFOOD_CAT_CONTROLE (ID) SELECT 1 FROM RDB$DATABASE WHERE NOT EXISTS "
            "(SELECT 1 FROM IFOOD_CAT_CONTROLE WHERE ID=1)")
        .Executar();
    // The insert succeeds even when it adds nothing, so the row itself is read back to prove it is
    // there.
    TFbConsulta& controle = unidade.Consulta("SELECT ID FROM IFOOD_CAT_CONTROLE WHERE ID=1");
    controle.Abrir();
    if (controle.Fim()) throw Exception("Nao foi possivel inicializar IFOOD_CAT_CONTROLE.ID=1.");
}
