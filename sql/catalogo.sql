/* Catalogue service objects: the queue, the send log, the control row and the iFood session.
   Run once with isql against the ERP database (whose default character set is ISO8859_1), e.g.
     isql-fb -q -b -i catalogo.sql localhost/3050:/path/to/erp.fdb
   The service checks these objects at start-up and never creates or alters them. It installs
   its product change triggers itself. */

SET AUTODDL ON;

CREATE GENERATOR GEN_IFOOD_CAT_FILA_ID;
CREATE GENERATOR GEN_IFOOD_CAT_LOG_ID;

/* One row per queued change of one product. The words of TIPO and ORIGEM, the letters of STATUS
   and ENVIADO and the length of the error texts (here and in the two tables below) are those of
   catalog_db/FilaCatalogo.h. */
CREATE TABLE IFOOD_CAT_FILA (
    ID                  BIGINT NOT NULL,
    SKU                 VARCHAR(80),
    EAN                 VARCHAR(80),
    TIPO                VARCHAR(30),
    ORIGEM              VARCHAR(30),
    ENVIADO             CHAR(1) DEFAULT 'N',
    STATUS              CHAR(1) DEFAULT 'P',
    TENTATIVAS          INTEGER DEFAULT 0,
    DATA_CRIACAO        TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    DATA_PROCESSAMENTO  TIMESTAMP,
    PROXIMA_TENTATIVA   TIMESTAMP,
    DATA_ENVIO          TIMESTAMP,
    HTTP_STATUS         INTEGER,
    JSON_ENVIADO        BLOB SUB_TYPE TEXT,
    RETORNO             BLOB SUB_TYPE TEXT,
    ERRO_MSG            VARCHAR(1000),
    CONSTRAINT PK_IFOOD_CAT_FILA PRIMARY KEY (ID)
);

/* The change triggers' duplicate and integration counts, and the first load's duplicate test:
   equality on SKU and TIPO (or a short IN list of types) and on STATUS. SKU leads because it
   alone narrows millions of rows to the few of one product. */
CREATE INDEX IX_IFOOD_CAT_FILA_SKU ON IFOOD_CAT_FILA (SKU, TIPO, STATUS);

/* The batch reservation: STATUS = 'P' and TIPO in the group's list, then PROXIMA_TENTATIVA.
   Waiting rows are few next to the sent and given-up ones, so STATUS leads. */
CREATE INDEX IX_IFOOD_CAT_FILA_RESERVA ON IFOOD_CAT_FILA (STATUS, TIPO, PROXIMA_TENTATIVA, DATA_CRIACAO);

/* The volume window: STATUS = 'S' and DATA_ENVIO in the last minutes, a range scan over the
   recent sends only. */
CREATE INDEX IX_IFOOD_CAT_FILA_ENVIO ON IFOOD_CAT_FILA (STATUS, DATA_ENVIO);

/* One row per item and send outcome; written, never read, by the service. */
CREATE TABLE IFOOD_CAT_LOG (
    ID              BIGINT NOT NULL,
    FILA_ID         BIGINT,
    SKU             VARCHAR(80),
    EAN             VARCHAR(80),
    TIPO            VARCHAR(30),
    SUCESSO         CHAR(1),
    HTTP_STATUS     INTEGER,
    JSON_ENVIADO    BLOB SUB_TYPE TEXT,
    RETORNO         BLOB SUB_TYPE TEXT,
    ERRO_MSG        VARCHAR(1000),
    DATA_REGISTRO   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    CONSTRAINT PK_IFOOD_CAT_LOG PRIMARY KEY (ID)
);

/* The history of one queue row, for whoever investigates a send. */
CREATE INDEX IX_IFOOD_CAT_LOG_FILA ON IFOOD_CAT_LOG (FILA_ID);

/* Exactly one row, ID = 1; the service inserts it at start-up. */
CREATE TABLE IFOOD_CAT_CONTROLE (
    ID                  INTEGER NOT NULL,
    PRIMEIRA_CARGA_EM   TIMESTAMP,
    ULTIMA_EXECUCAO     TIMESTAMP,
    ULTIMO_SUCESSO      TIMESTAMP,
    ULTIMO_ERRO         VARCHAR(1000),
    BLOQUEADO_ATE       TIMESTAMP,
    CONSTRAINT PK_IFOOD_CAT_CONTROLE PRIMARY KEY (ID),
    CONSTRAINT CK_IFOOD_CAT_CONTROLE_ID CHECK (ID = 1)
);

/* One row per configuration, shared with the configuration program. The secret (in its
   protected form, several hundred characters) and the OAuth tokens (a few thousand) are
   long text. */
CREATE TABLE IFOOD_CONFIG (
    ID                           INTEGER NOT NULL,
    PLATFORM                     VARCHAR(30),
    MERCHANT_ID                  VARCHAR(100),
    CLIENT_ID                    VARCHAR(200),
    CLIENT_SECRET                BLOB SUB_TYPE TEXT,
    ACCESS_TOKEN                 BLOB SUB_TYPE TEXT,
    REFRESH_TOKEN                BLOB SUB_TYPE TEXT,
    TOKEN_EXPIRATION             TIMESTAMP,
    AUTHORIZATION_CODE           VARCHAR(1000),
    AUTHORIZATION_CODE_VERIFIER  VARCHAR(1000),
    DATA_ULTIMA_RENOVACAO        TIMESTAMP,
    CONSTRAINT PK_IFOOD_CONFIG PRIMARY KEY (ID)
);

SET TERM ^ ;

/* The first load inserts without STATUS, ENVIADO, TENTATIVAS or DATA_CRIACAO; an explicit
   NULL gets the same values as an omitted column. */
CREATE TRIGGER BI_IFOOD_CAT_FILA FOR IFOOD_CAT_FILA ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
    IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR GEN_IFOOD_CAT_FILA_ID;
    IF (NEW.STATUS IS NULL) THEN NEW.STATUS = 'P';
    IF (NEW.ENVIADO IS NULL) THEN NEW.ENVIADO = 'N';
    IF (NEW.TENTATIVAS IS NULL) THEN NEW.TENTATIVAS = 0;
    IF (NEW.DATA_CRIACAO IS NULL) THEN NEW.DATA_CRIACAO = CURRENT_TIMESTAMP;
END^

CREATE TRIGGER BI_IFOOD_CAT_LOG FOR IFOOD_CAT_LOG ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
    IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR GEN_IFOOD_CAT_LOG_ID;
    IF (NEW.DATA_REGISTRO IS NULL) THEN NEW.DATA_REGISTRO = CURRENT_TIMESTAMP;
END^

SET TERM ; ^

COMMIT;
