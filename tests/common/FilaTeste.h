// Fixture of the queue tests: a throw-away catalogue database with its control row, a
// TCatalogoBanco on it, and plain SQL helpers to arrange rows and read them back without going
// through the class under test. Single-threaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "catalog_db/uCatalogoBanco.h"
#include "common/BancoTeste.h"

class TFilaTeste : public ::testing::Test {
protected:
    TFilaTeste();

    // A TCatalogoBanco on the fixture's connection with the current FConfig.
    TCatalogoBanco& Banco();
    // Rebuilds Banco() after FConfig changed.
    void RecriarBanco();

    // Runs one statement (no parameters) in its own transaction.
    void Sql(const std::string& ATexto);
    // Column V of the first row of a SELECT; raises when there is no row.
    int64_t Inteiro(const std::string& ASelect);
    std::string Texto(const std::string& ASelect);
    bool Nulo(const std::string& ASelect);
    TDateTime DataHora(const std::string& ASelect);
    // The database server's CURRENT_TIMESTAMP.
    TDateTime AgoraServidor();

    // Queues a row (SKU and EAN = ASku) and returns its ID. AColunas/AValores add more
    // columns, e.g. ", STATUS, TENTATIVAS" and ", 'R', 2".
    int64_t InserirFila(const std::string& ASku, const std::string& ATipo, const std::string& AColunas = "",
                        const std::string& AValores = "");
    // One column of a queue row as text ("" for NULL).
    std::string CampoFila(int64_t AID, const std::string& ACampo);

    TBancoTeste FBancoTeste;
    std::unique_ptr<TFbConexao> FConn;
    TCatalogoConfig FConfig;

private:
    std::unique_ptr<TCatalogoBanco> FBanco;
};
