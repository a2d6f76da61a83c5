// HTTP client: one blocking request at a time over the platform's HTTP stack (libcurl on Linux,
// WinHTTP on Windows). TLS 1.2 or newer, with peer and host verification always on; only http and
// https URLs are followed; redirects are not followed. A client belongs to one thread at a time;
// separate clients may run in parallel.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Erros.h"

// The request could not be made or completed: name resolution, connection, TLS, time-out, a
// refused URL. No HTTP status arrived. Codigo is the HTTP stack's own error code.
class EHttpClientError : public Exception {
public:
    EHttpClientError(int ACodigo, const std::string& AMensagem, bool ATempoEsgotado = false)
        : Exception(AMensagem), FCodigo(ACodigo), FTempoEsgotado(ATempoEsgotado) {}
    const char* ClassName() const noexcept override { return "EHttpClientError"; }
    int Codigo() const noexcept { return FCodigo; }
    // The connection or the response time-out expired.
    bool TempoEsgotado() const noexcept { return FTempoEsgotado; }

private:
    int FCodigo;
    bool FTempoEsgotado;
};

// A proxy on the way answered 407: it wants credentials it was not given, or refused the ones it
// was. Nothing reached the server, so no answer of the server's is to be read into it. Codigo 407.
class EHttpProxyAutenticacao : public EHttpClientError {
public:
    explicit EHttpProxyAutenticacao(const std::string& AMensagem) : EHttpClientError(407, AMensagem) {}
    const char* ClassName() const noexcept override { return "EHttpProxyAutenticacao"; }
};

using TCabecalhosHttp = std::vector<std::pair<std::string, std::string>>;

struct TRespostaHttp {
    int Status = 0;
    std::string Corpo;           // bytes as received
    TCabecalhosHttp Cabecalhos;  // of the final response, names as sent by the server

    // Value of the first header of that name (letter case ignored); empty when absent.
    std::string Cabecalho(std::string_view ANome) const;
};

class THttpCliente {
public:
    // Largest response body a request takes. The API's largest answers (a catalogue's items, a
    // page of orders) are a few MB; a body past this comes from something else on the way (a
    // proxy's page, a wrong address) and would only fill memory, and then the send history that
    // stores answers. Generous on purpose: refusing costs the request, which is retried later.
    static constexpr size_t MaxBytesResposta = 32 * 1024 * 1024;

    // ATimeoutMS bounds the connection and, again, the whole request from its start to the last
    // byte of the answer (a server that trickles its answer ends in a time-out too); 0: no limit.
    THttpCliente(int ATimeoutMS, std::string AUserAgent);
    ~THttpCliente();
    THttpCliente(const THttpCliente&) = delete;
    THttpCliente& operator=(const THttpCliente&) = delete;

    // Sent with every request of this client; a second call with the same name replaces the value.
    void DefinirCabecalho(const std::string& ANome, const std::string& AValor);

    // A PEM file of CA certificates trusted for https, besides the system's (a store behind a
    // proxy that inspects TLS with a CA of its own). Empty: the system's only. Only where
    // AceitaCertificadosCA() is true; elsewhere the system's certificate store decides alone.
    void DefinirCertificadosCA(const std::string& ACaminho);
    static bool AceitaCertificadosCA();

    // The proxy every request of this client goes through: "http://[user[:password]@]host[:port]"
    // (EnderecoProxy.h), for every host, loopback included. Empty: the platform's own choice
    // (libcurl: the http_proxy, https_proxy, all_proxy and no_proxy environment variables;
    // WinHTTP: the automatic proxy where the system has it, Windows 8.1 on, else the netsh winhttp
    // setting). Raises EHttpClientError for an address it cannot read; its message never quotes
    // the address, which may hold a password.
    void DefinirProxy(const std::string& AProxy);

    // Performs one request. AMetodo is sent as given (upper case expected). ACorpo null sends no
    // body; otherwise its bytes (possibly none) are sent with a Content-Length. Any HTTP status
    // is a normal return but 407, which is the proxy's (EHttpProxyAutenticacao, after the proxy's
    // credentials were offered once where there are any); EHttpClientError when no response
    // arrived, when the connection ended before the whole body its Content-Length announced, or
    // when its body exceeds MaxBytesResposta (reading stops there, or never starts when the
    // announced length does; the message says so).
    TRespostaHttp Executar(const std::string& AMetodo, const std::string& AUrl, const std::string* ACorpo);

    // Label of the HTTP stack for the User-Agent, e.g. "libcurl/7.88.1".
    static std::string RotuloBiblioteca();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
