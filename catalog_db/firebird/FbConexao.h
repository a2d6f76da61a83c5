// A connection to a Firebird database through the client library's OO API, loaded at run time.
// Statements run in units of work (TFbUnidadeTrabalho), which own them and their transaction;
// the connection holds the attachment alone, and no statement between units. One connection
// belongs to one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

struct TFbParametrosConexao {
    std::string DriverID = "FB";
    std::string Database;  // file path or alias on the server
    std::string UserName = "SYSDBA";
    std::string Password;
    std::string CharacterSet = "ISO8859_1";  // text crosses the boundary in this set, UTF-8 inside
    std::string Protocol = "TCPIP";
    std::string Server = "localhost";
    int Port = 3050;
    // Client library. A bare name means that file in PastaExecutavel when it exists there, else in
    // the Firebird server's installation folder (Windows: its registry entry) when it exists there,
    // otherwise the system's client library (Linux: libfbclient.so.2, by name; Windows: the path
    // in PastaExecutavel, never a search of the current folder or PATH). An absolute path is used
    // as given, a relative one from PastaExecutavel. Empty: the system's client library's name, by
    // the same rule.
    std::string VendorLib;
    std::string PastaExecutavel;  // empty: the running executable's folder
    // The process name the server's monitoring shows for the attachment (MON$REMOTE_PROCESS);
    // empty: the program's own path, as the client library sends it.
    std::string NomeProcesso;
};

class TFbConexao {
public:
    explicit TFbConexao(TFbParametrosConexao AParametros);
    ~TFbConexao();
    TFbConexao(const TFbConexao&) = delete;
    TFbConexao& operator=(const TFbConexao&) = delete;

    // Attaches as "Server/Port:Database". Raises EFirebirdError (Login, Conexao, Biblioteca...).
    void Conectar();
    // Detaches; never raises. Safe when not connected.
    void Desconectar();
    bool Conectado() const;
    const TFbParametrosConexao& Parametros() const { return FParametros; }

    // The library path that Conectar loads for these parameters (see VendorLib).
    static std::string ResolverVendorLib(const TFbParametrosConexao& AParametros);
    // The same with the Firebird server's installation folder given (PastaInstalacaoFirebird's).
    static std::string ResolverVendorLib(const TFbParametrosConexao& AParametros,
                                         const std::optional<std::string>& APastaFirebird);

    struct TImpl;  // OO API objects; used by the units of work and their statements
    TImpl& Impl() { return *FImpl; }

private:
    TFbParametrosConexao FParametros;
    std::unique_ptr<TImpl> FImpl;
};
