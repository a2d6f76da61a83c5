// An HTTP server inside the test process, on 127.0.0.1 and an ephemeral port. It records every
// request (method, path, raw target, query, headers, body) and answers from a script: a handler
// per path when one is registered, otherwise the next queued response, otherwise 500.
//
//   TServidorHttpTeste servidor;
//   servidor.Enfileirar({.Status = 429, .Corpo = "{}", .Cabecalhos = {{"Retry-After", "30"}}});
//   servidor.Rota("/authentication/v1.0/oauth/token", [](const TRequisicaoGravada&) {
//       return TRespostaRoteiro{.Corpo = R"({"accessToken":"T","expiresIn":21600})"};
//   });
//   cliente.SetBaseURL(servidor.Url());
//   ... then servidor.Requisicoes() ...
//
// Thread-safe: the server answers on its own threads; every member may be called from the test.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

struct TRequisicaoGravada {
    std::string Metodo;    // as sent: "GET", "PATCH", ...
    std::string Caminho;   // path without the query, percent-decoded
    std::string Alvo;      // request target exactly as sent (path and query, still encoded)
    std::string Consulta;  // raw text after "?", empty when none
    std::vector<std::pair<std::string, std::string>> Cabecalhos;  // as received, ordered by name
    std::string Corpo = {};

    // First header of that name (letter case ignored); empty when absent.
    std::string Cabecalho(std::string_view ANome) const;
    bool TemCabecalho(std::string_view ANome) const;
};

struct TRespostaRoteiro {
    int Status = 200;
    std::string Corpo = {};
    std::string ContentType = "application/json";
    std::vector<std::pair<std::string, std::string>> Cabecalhos = {};
    // Wait this long before answering (for client time-outs); cut short when the server stops.
    int AtrasoMS = 0;
};

using TManipuladorRoteiro = std::function<TRespostaRoteiro(const TRequisicaoGravada&)>;

// PEM files of the certificate (with its chain) and private key a TLS server presents.
struct TCertificadoServidor {
    std::string Certificado;
    std::string Chave;
};

class TServidorHttpTeste {
public:
    // Listening when the constructor returns.
    TServidorHttpTeste();
    // The same over TLS with that certificate (where cpp-httplib has TLS: the Linux build).
    explicit TServidorHttpTeste(const TCertificadoServidor& ACertificado);
    // Stops listening; pending delays end at once.
    ~TServidorHttpTeste();
    TServidorHttpTeste(const TServidorHttpTeste&) = delete;
    TServidorHttpTeste& operator=(const TServidorHttpTeste&) = delete;

    int Porta() const { return FPorta; }
    // "http://127.0.0.1:<port>" ("https://" over TLS), no trailing "/".
    std::string Url() const;

    // Answers, in order, the requests that no handler takes.
    void Enfileirar(TRespostaRoteiro AResposta);
    // Answers every request whose decoded path is exactly ACaminho, whatever the method; replaces
    // an earlier handler of the same path. The handler runs on a server thread.
    void Rota(const std::string& ACaminho, TManipuladorRoteiro AManipulador);

    std::vector<TRequisicaoGravada> Requisicoes() const;
    size_t Quantidade() const;
    // The last request; raises std::out_of_range when none arrived.
    TRequisicaoGravada Ultima() const;
    // Forgets the recorded requests (queue and handlers stay).
    void LimparRequisicoes();

private:
    void Iniciar();
    TRespostaRoteiro Atender(const TRequisicaoGravada& ARequisicao);

    std::unique_ptr<httplib::Server> FServidor;
    std::thread FThread;
    int FPorta = 0;
    bool FTls = false;

    mutable std::mutex FMutex;
    std::condition_variable FParando;
    bool FParado = false;
    std::deque<TRespostaRoteiro> FFila;
    std::map<std::string, TManipuladorRoteiro> FRotas;
    std::vector<TRequisicaoGravada> FRequisicoes;
};
