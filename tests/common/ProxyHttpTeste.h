// A plain-HTTP proxy inside the test process, on 127.0.0.1 and an ephemeral port. It takes
// requests in absolute form ("GET http://127.0.0.1:<port>/path HTTP/1.1"), as a client speaks to
// a proxy (or in origin form with a Host header, as Wine's WinHTTP does), records each one and
// passes it on to the origin it names, or answers 407 when it wants credentials the request does
// not carry. Plain http only: no CONNECT tunnel.
//
//   TProxyHttpTeste proxy;
//   proxy.ExigirCredenciais("loja", "segredo");
//   cliente.DefinirProxy("http://loja:segredo@127.0.0.1:" + std::to_string(proxy.Porta()));
//   ... then proxy.Requisicoes() (Alvo: the target as received; Destino: where it was addressed) ...
//
// Thread-safe: the proxy answers on its own threads; every member may be called from the test.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ServidorHttpTeste.h"

namespace httplib {
class Server;
}

class TProxyHttpTeste {
public:
    // Listening when the constructor returns; passes every request on until told otherwise.
    TProxyHttpTeste();
    ~TProxyHttpTeste();
    TProxyHttpTeste(const TProxyHttpTeste&) = delete;
    TProxyHttpTeste& operator=(const TProxyHttpTeste&) = delete;

    int Porta() const { return FPorta; }
    // "127.0.0.1:<port>", as the client's error messages name it.
    std::string HostPorta() const { return "127.0.0.1:" + std::to_string(FPorta); }

    // From now on a request passes only with "Proxy-Authorization: Basic" of this user and
    // password; any other gets 407 with a Basic challenge.
    void ExigirCredenciais(const std::string& AUsuario, const std::string& ASenha);

    // Every request received, whether passed on or refused.
    std::vector<TRequisicaoGravada> Requisicoes() const;

    // Where a request received was addressed: its absolute target, or, for the origin form with a
    // Host header that Wine's WinHTTP sends to a named proxy, "http://" + Host + target.
    static std::string Destino(const TRequisicaoGravada& ARequisicao);

    // An address of AServidor that the client does not take for loopback (so it goes through a
    // proxy), "http://ifood.localhost:<port>": this proxy passes it on to 127.0.0.1, and nothing
    // leaves the machine.
    static std::string UrlPeloProxy(const TServidorHttpTeste& AServidor);

private:
    std::unique_ptr<httplib::Server> FServidor;
    std::thread FThread;
    int FPorta = 0;

    mutable std::mutex FMutex;
    std::string FAutorizacaoExigida;  // the whole header value; empty: none asked
    std::vector<TRequisicaoGravada> FRequisicoes;
};
