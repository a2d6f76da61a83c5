// Throw-away certificates for loopback TLS servers, made with the openssl command in a temporary
// folder that goes with the object: a test CA, a server certificate it signed for 127.0.0.1 and
// localhost, one for iFood's API name, one for another host name only, and a second CA that
// signed none.
// Private keys never leave the folder (mode 0700). Single-threaded.
#pragma once

#include <string>

#include "common/ServidorHttpTeste.h"

class TCertificadosTeste {
public:
    TCertificadosTeste();
    ~TCertificadosTeste();
    TCertificadosTeste(const TCertificadosTeste&) = delete;
    TCertificadosTeste& operator=(const TCertificadosTeste&) = delete;

    const std::string& Pasta() const { return FPasta; }
    // PEM of the test CA (what a store's inspecting proxy would hand out).
    std::string CA() const;
    // PEM of a CA that signed none of the server certificates.
    std::string OutraCA() const;
    // Signed by CA() for IP 127.0.0.1 and DNS localhost.
    TCertificadoServidor Loopback() const;
    // Signed by CA() for "outro.exemplo.invalid" only.
    TCertificadoServidor OutroNome() const;
    // Signed by CA() for "merchant-api.ifood.com.br" (what an inspecting proxy would present).
    TCertificadoServidor Ifood() const;

private:
    void Openssl(const std::string& AArgumentos);
    std::string FPasta;
};
