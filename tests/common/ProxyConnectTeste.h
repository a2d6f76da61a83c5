// An HTTPS proxy inside the test process (Linux), on 127.0.0.1 and an ephemeral port: it answers
// CONNECT host:port, asking for Basic credentials when told to, and tunnels the connection to
// 127.0.0.1 on that port, whatever the host (a TLS test server holding a certificate for that
// name): the client resolves nothing and nothing leaves the machine.
//
//   TProxyConnectTeste proxy;
//   proxy.ExigirCredenciais("loja", "segredo");
//   ... ApiBaseURL=https://merchant-api.ifood.com.br:<server's port>, Proxy=http://loja:segredo@<proxy> ...
//   proxy.Alvos()  // "merchant-api.ifood.com.br:<port>", one per CONNECT received
//
// Thread-safe: the proxy serves on its own threads; every member may be called from the test.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TProxyConnectTeste {
public:
    // Listening when the constructor returns.
    TProxyConnectTeste();
    // Stops listening and ends every tunnel.
    ~TProxyConnectTeste();
    TProxyConnectTeste(const TProxyConnectTeste&) = delete;
    TProxyConnectTeste& operator=(const TProxyConnectTeste&) = delete;

    int Porta() const { return FPorta; }
    std::string HostPorta() const { return "127.0.0.1:" + std::to_string(FPorta); }

    // From now on a CONNECT passes only with "Proxy-Authorization: Basic" of this user and
    // password; any other gets 407 with a Basic challenge.
    void ExigirCredenciais(const std::string& AUsuario, const std::string& ASenha);

    // The target of every CONNECT received, passed or refused.
    std::vector<std::string> Alvos() const;

private:
    void Aceitar();
    void Atender(int ACliente);

    int FEscuta = -1;
    int FPorta = 0;
    std::atomic<bool> FParando{false};
    std::thread FThread;

    mutable std::mutex FMutex;
    std::string FAutorizacaoExigida;
    std::vector<std::string> FAlvos;
    std::vector<int> FSockets;  // open connections, shut down when the proxy stops
    std::vector<std::thread> FTuneis;
};
