// What the operator's commands share: the settings and a connection made as the worker makes it,
// the commands themselves, and questions asked on the console.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/uCatalogoBanco.h"
#include "service/uOperador.h"
#include "support/uCatalogoConfig.h"

// The settings of APasta (empty: the executable's folder) and a connection to the ERP's database
// with a TCatalogoBanco on it; the structure is checked, nothing is installed. Raises when the
// settings cannot be read, the database cannot be reached or its structure is incomplete.
class TConexaoOperador {
public:
    explicit TConexaoOperador(const std::string& APasta);
    ~TConexaoOperador();
    TConexaoOperador(const TConexaoOperador&) = delete;
    TConexaoOperador& operator=(const TConexaoOperador&) = delete;

    const TCatalogoConfig& Config() const { return FConfig; }
    TCatalogoBanco& Banco() { return *FBanco; }

private:
    TCatalogoConfig FConfig;
    std::unique_ptr<TFbConexao> FConn;
    std::unique_ptr<TCatalogoBanco> FBanco;
};

int ExecutarStatus(const TComandoOperador& AComando, std::ostream& ASaida, std::ostream& AErro,
                   const std::string& APasta);
int ExecutarReenfileirar(const TComandoOperador& AComando, std::ostream& ASaida, std::ostream& AErro,
                         const std::string& APasta);
int ExecutarAutorizar(const TComandoOperador& AComando, std::ostream& ASaida, std::ostream& AErro,
                      const std::string& APasta);

// The folder of the ini files (APasta; empty: the executable's) and of the logs the service writes
// there.
std::string PastaDosIni(const std::string& APasta);
std::string PastaDosLogsDe(const std::string& APasta);

// A time as "yyyy-mm-dd hh:nn:ss"; empty for 0.
std::string TextoDataHora(double AValor);
// A text on one line: CR and LF become blanks.
std::string NumaLinha(const std::string& ATexto);
