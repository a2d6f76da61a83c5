// A throw-away Firebird database on the local test server: created empty in a folder the
// firebird user can write, forced writes off, optionally loaded with the scripts of sql/,
// dropped when the object goes. The SYSDBA password comes from FB_PASSWORD (scripts/settings.env)
// or, failing that, from the server's /etc/firebird/3.0/SYSDBA.password.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalog_db/firebird/FbConexao.h"

class TBancoTeste {
public:
    // AScripts: files under sql/ to load in order (default: the catalogue installation script
    // and the ERP fixture).
    explicit TBancoTeste(std::vector<std::string> AScripts = {"catalogo.sql", "erp_fixture.sql"});
    ~TBancoTeste();
    TBancoTeste(const TBancoTeste&) = delete;
    TBancoTeste& operator=(const TBancoTeste&) = delete;

    const std::string& Caminho() const { return FCaminho; }  // database file on the server
    // Parameters of a SYSDBA connection to this database through 127.0.0.1.
    TFbParametrosConexao Parametros() const;
    std::unique_ptr<TFbConexao> NovaConexao() const;
    // Runs a script file (SET TERM allowed) or a text through isql against this database.
    void ExecutarScript(const std::string& AArquivo) const;
    void ExecutarIsql(const std::string& ATexto) const;
    // Forced writes on (every commit waits for the disk, as in production) or off (the default
    // of a test database).
    void DefinirForcedWrites(bool ALigado) const;

    static std::string SenhaSysdba();
    static std::string PastaSql();  // the source tree's sql/ folder

private:
    std::string FCaminho;
};
