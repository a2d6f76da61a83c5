// The worker's settings: the ERP's database location from "corvana.ini" and the worker's tuning
// from the optional "srvveltoifood.ini", both next to the executable. Loaded once at start-up;
// a plain value afterwards (copy freely).
#pragma once

#include <string>

struct TCatalogoConfig {
    std::string Database;
    std::string UserName = "SYSDBA";
    std::string Password;  // from "corvana.ini" Senha, else the shipped default setting
    std::string CharacterSet = "ISO8859_1";
    std::string Protocol = "TCPIP";
    std::string Server = "localhost";
    int Port = 3050;
    // Bare name: that file next to the executable, else in the Firebird server's folder (Windows),
    // else the system library (TFbParametrosConexao::VendorLib).
    std::string VendorLib = "fbclient.dll";
    int IntervaloSegundos = 30;
    int BatchSize = 100;
    int MaxTentativas = 8;
    int MinutosRecuperar = 15;
    bool PrimeiraCarga = true;
    bool InativarSemEstoque = false;
    bool CriarTriggerProdutos = true;
    std::string Canal = "ifood-app";
    int ConfigID = 1;
    std::string ApiBaseURL;  // empty: the iFood address; else https under ifood.com.br, or loopback
    // Plain http:// to a loopback ApiBaseURL (tests, the local simulator, the demo): the secret and
    // the tokens then cross the machine without TLS, to whatever listens on that port. Never
    // written by the installers; the worker logs it at every start while on.
    bool HttpLocalSemTls = false;
    // PEM file of CA certificates trusted besides the system's (a proxy that inspects TLS); an
    // absolute path, a relative one taken from the ini files' folder; empty: none. Where the
    // transport uses it, it must be protected as the program's folder is (ProtecaoPasta.h).
    std::string CertificadosCA;
    // HTTP proxy of the requests to iFood, "http://[user[:password]@]host[:port]"; empty: the
    // system's (Linux: libcurl's environment variables; Windows: the automatic proxy). Holds a
    // password: never log it whole (TEnderecoProxy::HostPorta is what may be shown).
    std::string Proxy;
    // Daily housekeeping, in days; 0 keeps everything of that kind. Request and answer bodies of
    // queue and history rows that ended longer ago are cleared; ended queue rows and history rows
    // older than DiasManterHistorico are deleted (each product's last successful whole send stays:
    // the change trigger reads it); day log files older than DiasManterLogs are deleted.
    int DiasManterCorpos = 7;
    int DiasManterHistorico = 90;
    int DiasManterLogs = 90;
    // Each queue and history row keeps its own item's request body (a one-element array, as a
    // row-by-row resend sends) instead of the whole batch's.
    bool CorpoPorItem = false;

    // Reads both files from APasta (empty: the running executable's folder). Raises Exception
    // with the system's messages when the database settings are missing.
    static TCatalogoConfig Carregar(const std::string& APasta = "");
};
