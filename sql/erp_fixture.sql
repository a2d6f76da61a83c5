/* The ERP's product tables, as far as the catalogue service relies on them, for tests and the
   demo: products, product groups, and the promotion procedure driven by a small table so a
   test can give a product a cash discount. Run after catalogo.sql (or alone) with isql. */

SET AUTODDL ON;

CREATE TABLE SUBSECAO (
    CODIGO          INTEGER NOT NULL,
    DESCRICAO       VARCHAR(60),
    NAOENVIAIFOOD   CHAR(1),
    CONSTRAINT PK_SUBSECAO PRIMARY KEY (CODIGO)
);

/* CODIGO may be NULL in the ERP (the service skips such rows), so it is unique, not the key.
   SUBSECAO has no foreign key: a product may name a group that has no row. */
CREATE TABLE PRODUTOS (
    CODIGO               VARCHAR(80),
    SUBSECAO             INTEGER,
    PRODUTO              VARCHAR(100),
    APRESENTACAO         VARCHAR(100),
    ESTOQUEATUAL         NUMERIC(15,3),
    PRECOVENDA           NUMERIC(15,2),
    PRECOWEB             NUMERIC(15,2),
    IFOOD_NAOENVIARITEM  CHAR(1),
    CONSTRAINT UQ_PRODUTOS_CODIGO UNIQUE (CODIGO)
);

CREATE INDEX IX_PRODUTOS_SUBSECAO ON PRODUTOS (SUBSECAO);

/* Cash discount per unit for a product; no row means no promotion. */
CREATE TABLE PROMOCAO_FIXTURE (
    CODIGO              VARCHAR(80) NOT NULL,
    VALORDESCONTOVISTA  NUMERIC(15,4),
    CONSTRAINT PK_PROMOCAO_FIXTURE PRIMARY KEY (CODIGO)
);

SET TERM ^ ;

/* The cash discount for QUANTIDADE units of CODIGO: one row when the product has a promotion,
   none otherwise (callers read "nothing" as no discount). FLAG is accepted and ignored. */
CREATE OR ALTER PROCEDURE PROC_CALCULAPRECOPROMOCAO (
    CODIGO      VARCHAR(80),
    QUANTIDADE  NUMERIC(15,3),
    FLAG        CHAR(1))
RETURNS (
    VALORDESCONTOVISTA  NUMERIC(15,4))
AS
BEGIN
    FOR SELECT F.VALORDESCONTOVISTA * :QUANTIDADE
          FROM PROMOCAO_FIXTURE F
         WHERE F.CODIGO = :CODIGO
          INTO :VALORDESCONTOVISTA
    DO
        SUSPEND;
END^

SET TERM ; ^

COMMIT;
