// Dispatches every request of the simulator: armed faults, the bearer-token check, the route's
// handler, the counters and one log line on stderr per request. Handlers run on cpp-httplib's
// worker threads; they take the state lock themselves.
#pragma once

#include <httplib.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"
#include "tools/ifood_simulator/EstadoSimulador.h"

// One request as a handler sees it.
struct TChamada {
    const httplib::Request& Req;
    httplib::Response& Res;
    std::vector<std::string> Partes;  // the path segments that matched "{}" in the pattern, in order
    int64_t Itens = -1;               // items in an ingestion body, for the log line; -1: none
};

using TRotina = std::function<void(TChamada&)>;

// A JSON string: the handlers build their answers from many.
inline TJsonValor Texto(const std::string& A) { return TJsonValor::Texto(A); }

enum class TAcesso {
    Publico,  // OAuth endpoints
    Token,    // the API: a valid bearer token is required
    Admin     // /_admin/: no token, no faults, not counted
};

class TRoteador {
public:
    TRoteador(TEstadoSimulador& AEstado, bool ASilencioso) : FEstado(AEstado), FSilencioso(ASilencioso) {}

    // APadrao: the path with "{}" for a segment of any text (empty included), e.g.
    // "/merchant/v1.0/merchants/{}/status". It must match the whole decoded path, segment by segment.
    void Adicionar(const std::string& AMetodo, const std::string& APadrao, TAcesso AAcesso, TRotina ARotina);
    // Sends every request of every method on AServidor through this router.
    void Instalar(httplib::Server& AServidor);

private:
    struct TRota {
        std::string Metodo;
        std::vector<std::string> Segmentos;
        TAcesso Acesso;
        TRotina Rotina;
    };
    void Atender(const httplib::Request& AReq, httplib::Response& ARes);
    void Registrar(const httplib::Request& AReq, int AStatus, int64_t AItens, const char* ANota, bool AContar);

    TEstadoSimulador& FEstado;
    bool FSilencioso;
    std::vector<TRota> FRotas;
    std::mutex FTravaLog;
};

// A JSON answer.
void ResponderJson(httplib::Response& ARes, int AStatus, const TJsonValor& ACorpo);
// The error body of the API: {"code": ..., "message": ..., "details": [...]} (details optional).
void ResponderErro(httplib::Response& ARes, int AStatus, const std::string& ACodigo, const std::string& AMensagem,
                   std::optional<TJsonValor> ADetalhes = std::nullopt);
// The request body parsed as JSON, or nothing when it is not well-formed.
std::optional<TJsonValor> CorpoJson(const httplib::Request& AReq);
