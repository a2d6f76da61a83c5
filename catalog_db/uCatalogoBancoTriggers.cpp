// The two change triggers that queue product changes made by the ERP, and their installation.
// The bodies run inside the ERP's own transactions: an error there fails the ERP's change, so
// they only read the queue and insert into it.
// The texts spell the queue's types, letters and origins out, to stay readable as PSQL; a test
// holds them to FilaCatalogo.h.
#include "catalog_db/uCatalogoBanco.h"

const std::string& TCatalogoBanco::SqlTriggerProdutos() {
    // Rule order matters: the item flag wins over a group move, which wins over the column
    // changes. Partial types fall back to "NOVO" until a full send has succeeded, because
    // iFood cannot patch an item it does not have. A product without a code (NULL or blanks)
    // is never queued: no send could ever name it.
    // In the full-send count, "STATUS || ''" keeps the optimizer off indexes that lead with
    // STATUS: on a queue whose index statistics date from an empty table it otherwise walks
    // every sent row of the queue for each product changed, instead of the product's few rows.
    static const std::string sql =
        R"(CREATE OR ALTER TRIGGER AU_PRODUTOS_IFOOD_CAT FOR PRODUTOS ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 100 AS
DECLARE VARIABLE V_TIPO VARCHAR(30);
DECLARE VARIABLE V_EXISTE INTEGER;
DECLARE VARIABLE V_INTEGRADO INTEGER;
DECLARE VARIABLE V_PRECO_ALTERADO SMALLINT;
DECLARE VARIABLE V_ESTOQUE_ALTERADO SMALLINT;
DECLARE VARIABLE V_DETALHES_ALTERADO SMALLINT;
DECLARE VARIABLE V_SKU VARCHAR(80);
DECLARE VARIABLE V_EAN VARCHAR(80);
DECLARE VARIABLE V_BLOQUEADO_SUBSECAO VARCHAR(1);
BEGIN
  V_TIPO = NULL;
  V_PRECO_ALTERADO = 0;
  V_ESTOQUE_ALTERADO = 0;
  V_DETALHES_ALTERADO = 0;

  IF (DELETING) THEN
  BEGIN
    V_SKU = OLD.CODIGO;
    V_EAN = OLD.CODIGO;
    V_TIPO = 'INATIVO';
  END
  ELSE IF (INSERTING) THEN
  BEGIN
    V_SKU = NEW.CODIGO;
    V_EAN = NEW.CODIGO;
    V_TIPO = 'NOVO';
  END
  ELSE
  BEGIN
    V_SKU = NEW.CODIGO;
    V_EAN = NEW.CODIGO;

    IF (COALESCE(NEW.IFOOD_NAOENVIARITEM, 'N') <> COALESCE(OLD.IFOOD_NAOENVIARITEM, 'N')) THEN
    BEGIN
      IF (UPPER(COALESCE(NEW.IFOOD_NAOENVIARITEM, 'N')) IN ('S', 'Y')) THEN
        V_TIPO = 'INATIVO';
      ELSE
        V_TIPO = 'REATIVAR';
    END
    ELSE IF (NEW.SUBSECAO IS DISTINCT FROM OLD.SUBSECAO) THEN
    BEGIN
      V_BLOQUEADO_SUBSECAO = 'N';
      SELECT FIRST 1 COALESCE(S.NAOENVIAIFOOD, 'N')
        FROM SUBSECAO S
       WHERE S.CODIGO = NEW.SUBSECAO
        INTO :V_BLOQUEADO_SUBSECAO;
      IF (UPPER(V_BLOQUEADO_SUBSECAO) IN ('S', 'Y')) THEN
        V_TIPO = 'INATIVO';
      ELSE
        V_TIPO = 'REATIVAR';
    END
    ELSE
    BEGIN
      IF (COALESCE(NEW.PRODUTO, '') <> COALESCE(OLD.PRODUTO, '')
          OR COALESCE(NEW.APRESENTACAO, '') <> COALESCE(OLD.APRESENTACAO, '')) THEN
        V_DETALHES_ALTERADO = 1;
      IF (COALESCE(NEW.PRECOVENDA, 0) <> COALESCE(OLD.PRECOVENDA, 0)
          OR COALESCE(NEW.PRECOWEB, 0) <> COALESCE(OLD.PRECOWEB, 0)) THEN
        V_PRECO_ALTERADO = 1;
      IF (COALESCE(NEW.ESTOQUEATUAL, 0) <> COALESCE(OLD.ESTOQUEATUAL, 0)) THEN
        V_ESTOQUE_ALTERADO = 1;

      IF ((V_DETALHES_ALTERADO = 1 OR V_PRECO_ALTERADO = 1 OR V_ESTOQUE_ALTERADO = 1)
          AND COALESCE(NEW.PRECOWEB, 0) <= 0 AND COALESCE(NEW.PRECOVENDA, 0) <= 0) THEN
        V_TIPO = 'INATIVO';
      ELSE IF (V_DETALHES_ALTERADO = 1 AND (V_PRECO_ALTERADO = 1 OR V_ESTOQUE_ALTERADO = 1)) THEN
        V_TIPO = 'ATUALIZACAO';
      ELSE IF (V_DETALHES_ALTERADO = 1) THEN
        V_TIPO = 'DETALHES';
      ELSE IF (V_PRECO_ALTERADO = 1 AND V_ESTOQUE_ALTERADO = 1) THEN
        V_TIPO = 'PRECO_ESTOQUE';
      ELSE IF (V_PRECO_ALTERADO = 1) THEN
        V_TIPO = 'PRECO';
      ELSE IF (V_ESTOQUE_ALTERADO = 1) THEN
        V_TIPO = 'ESTOQUE';
    END

    IF (V_TIPO IN ('DETALHES', 'PRECO', 'ESTOQUE', 'PRECO_ESTOQUE', 'ATUALIZACAO')) THEN
    BEGIN
      V_INTEGRADO = 0;
      SELECT COUNT(*)
        FROM IFOOD_CAT_FILA F
       WHERE F.SKU = :V_SKU
         AND F.TIPO IN ('NOVO', 'CATALOGO', 'REATIVAR', 'ATIVO')
         AND F.STATUS || '' = 'S'
         AND COALESCE(F.HTTP_STATUS, 0) BETWEEN 200 AND 299
        INTO :V_INTEGRADO;
      IF (V_INTEGRADO = 0) THEN
        V_TIPO = 'NOVO';
    END
  END

  IF (V_TIPO IS NOT NULL AND TRIM(COALESCE(V_SKU, '')) <> '') THEN
  BEGIN
    V_EXISTE = 0;
    SELECT COUNT(*)
      FROM IFOOD_CAT_FILA F
     WHERE F.SKU = :V_SKU
       AND F.TIPO = :V_TIPO
       AND F.STATUS = 'P'
      INTO :V_EXISTE;
    IF (V_EXISTE = 0) THEN
      INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, ENVIADO, STATUS)
      VALUES (:V_SKU, :V_EAN, :V_TIPO, 'TRIGGER_PRODUTOS', 'N', 'P');
  END
END)";
    return sql;
}

const std::string& TCatalogoBanco::SqlTriggerSubsecao() {
    // Only the group's own flag matters here. Reactivation skips products that could not be
    // shown anyway (no price, or blocked by their own flag as stored); hiding takes them all.
    // Only a waiting row blocks a new one, as in the product trigger: a reserved one may have
    // read the product before this change, and would send it as it was. Products without a code
    // (NULL or blanks) are left out, as in the product trigger.
    static const std::string sql =
        R"(CREATE OR ALTER TRIGGER AU_SUBSECAO_IFOOD_CAT FOR SUBSECAO ACTIVE AFTER UPDATE POSITION 100 AS
DECLARE VARIABLE V_SKU VARCHAR(80);
DECLARE VARIABLE V_TIPO VARCHAR(30);
BEGIN
  IF (COALESCE(NEW.NAOENVIAIFOOD, 'N') <> COALESCE(OLD.NAOENVIAIFOOD, 'N')) THEN
  BEGIN
    IF (UPPER(COALESCE(NEW.NAOENVIAIFOOD, 'N')) IN ('S', 'Y')) THEN
      V_TIPO = 'INATIVO';
    ELSE
      V_TIPO = 'REATIVAR';

    FOR SELECT P.CODIGO
          FROM PRODUTOS P
         WHERE P.SUBSECAO = NEW.CODIGO
           AND TRIM(COALESCE(P.CODIGO, '')) <> ''
           AND (:V_TIPO = 'INATIVO'
                OR ((P.PRECOWEB > 0 OR P.PRECOVENDA > 0)
                    AND COALESCE(P.IFOOD_NAOENVIARITEM, 'N') NOT IN ('S', 'Y')))
          INTO :V_SKU
    DO
    BEGIN
      IF (NOT EXISTS (SELECT 1
                        FROM IFOOD_CAT_FILA F
                       WHERE F.SKU = :V_SKU
                         AND F.TIPO = :V_TIPO
                         AND F.STATUS = 'P')) THEN
        INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, ENVIADO, STATUS)
        VALUES (:V_SKU, :V_SKU, :V_TIPO, 'TRIGGER_SUBSECAO', 'N', 'P');
    END
  END
END)";
    return sql;
}

namespace {

// Firebird's codes for the trigger kinds in the two statements above.
constexpr int kAposIncluirAlterarExcluir = 114;
constexpr int kAposAlterar = 4;
constexpr int kPosicao = 100;

// The source Firebird keeps for a trigger: the statement from the "AS" that ends its first line.
std::string CorpoDoTrigger(const std::string& ASql) { return ASql.substr(ASql.find('\n') - 2); }

}  // namespace

bool TCatalogoBanco::TriggerComoInstalada(TFbUnidadeTrabalho& AUnidade, const std::string& ANome,
                                          const std::string& ATabela, int ATipo, const std::string& ASql) {
    TFbConsulta& query = AUnidade.Consulta(
        "SELECT RDB$TRIGGER_SOURCE AS CORPO FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME=:N AND RDB$RELATION_NAME=:T "
        "AND RDB$TRIGGER_TYPE=:K AND RDB$TRIGGER_SEQUENCE=:P AND COALESCE(RDB$TRIGGER_INACTIVE,0)=0");
    query.ParamTexto("N", ANome);
    query.ParamTexto("T", ATabela);
    query.ParamInteiro("K", ATipo);
    query.ParamInteiro("P", kPosicao);
    query.Abrir();
    return !query.Fim() && query.LerTexto("CORPO") == CorpoDoTrigger(ASql);
}

// Re-created only when what is installed differs: a start must not change the metadata of the
// ERP's busiest table for nothing, and Firebird 3 servers have crashed re-creating a trigger while
// other connections were firing it.
void TCatalogoBanco::InstalarTrigger(TFbUnidadeTrabalho& AUnidade, const std::string& ANome, const std::string& ATabela,
                                     int ATipo, const std::string& ASql) {
    if (!TriggerComoInstalada(AUnidade, ANome, ATabela, ATipo, ASql)) ExecutarSQL(AUnidade, ASql);
}

void TCatalogoBanco::InstalarTriggerProdutos(TFbUnidadeTrabalho& AUnidade) {
    InstalarTrigger(AUnidade, "AU_PRODUTOS_IFOOD_CAT", "PRODUTOS", kAposIncluirAlterarExcluir, SqlTriggerProdutos());
}

void TCatalogoBanco::InstalarTriggerSubsecao(TFbUnidadeTrabalho& AUnidade) {
    InstalarTrigger(AUnidade, "AU_SUBSECAO_IFOOD_CAT", "SUBSECAO", kAposAlterar, SqlTriggerSubsecao());
}
