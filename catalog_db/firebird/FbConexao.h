// A connection to a Firebird database through the client library's OO API, loaded at run time.
// Every statement runs in its own read-committed, no-wait transaction that is committed when
// the statement completes and rolled back when it fails (auto-commit), unless a unit of work
// (TFbUnidadeTrabalho) is open on the connection. One connection belongs to one thread at a time.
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

    // Frees the prepared statements kept for reuse. A prepared statement keeps the tables and
    // procedures it names in use: while it lives, another attachment cannot drop or recreate
    // them (its transaction waits, or fails with "object ... is in use"). Free them at the end
    // of each unit of work. A statement still executing holds its own reference and is freed
    // when it is done. Never raises; on a lost attachment only the client's objects go.
    void LiberarComandos() noexcept;

    // The library path that Conectar loads for these parameters (see VendorLib).
    static std::string ResolverVendorLib(const TFbParametrosConexao& AParametros);
    // The same with the Firebird server's installation folder given (PastaInstalacaoFirebird's).
    static std::string ResolverVendorLib(const TFbParametrosConexao& AParametros,
                                         const std::optional<std::string>& APastaFirebird);

    struct TImpl;  // OO API objects; used by TFbConsulta
    TImpl& Impl() { return *FImpl; }

private:
    TFbParametrosConexao FParametros;
    std::unique_ptr<TImpl> FImpl;
};

// Calls LiberarComandos on the connection (when there is one) as the scope ends, on every path.
// Declared before a unit of work's queries, so that they are gone first.
class TFbEscopoComandos {
public:
    explicit TFbEscopoComandos(TFbConexao* AConexao) : FConexao(AConexao) {}
    ~TFbEscopoComandos() {
        if (FConexao != nullptr) FConexao->LiberarComandos();
    }
    TFbEscopoComandos(const TFbEscopoComandos&) = delete;
    TFbEscopoComandos& operator=(const TFbEscopoComandos&) = delete;

private:
    TFbConexao* FConexao;
};

// Statements run on the connection while a unit of work is open share one transaction: they are
// committed together by Confirmar, or rolled back together when the unit ends without it (an
// error on the way). A statement that fails inside the unit is undone alone; the unit goes on.
// When the attachment is lost the unit is over: its later statements and Confirmar raise
// EFirebirdConexaoPerdida. Units do not nest.
class TFbUnidadeTrabalho {
public:
    // How the unit reads a record that another transaction changed and has not committed yet.
    enum class TLeitura {
        UltimaConfirmada,     // its last committed version
        SemAlteracaoPendente  // not at all: the statement fails with a lock conflict (Conflito)
    };
    // Attaches when needed and starts the transaction. Raises EFirebirdError.
    explicit TFbUnidadeTrabalho(TFbConexao& AConexao, TLeitura ALeitura = TLeitura::UltimaConfirmada);
    ~TFbUnidadeTrabalho();
    TFbUnidadeTrabalho(const TFbUnidadeTrabalho&) = delete;
    TFbUnidadeTrabalho& operator=(const TFbUnidadeTrabalho&) = delete;

    // Commits. EFirebirdConexaoPerdida when the connection went during the commit: the server
    // may or may not have committed.
    void Confirmar();

private:
    TFbConexao& FConexao;
};
