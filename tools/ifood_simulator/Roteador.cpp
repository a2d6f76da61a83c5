/*
 * Takes each request from the HTTP server through a fixed sequence: injected fault, route lookup,
 * token check, routine, then counter and log line. Instalar sends the six methods it registers to
 * Atender, which does the matching itself on path segments. Paths under /_admin skip the faults.
 * The state lock is taken for short steps and is not held while a routine runs, so routines lock
 * the state themselves.
 */
#include "tools/ifood_simulator/Roteador.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/Texto.h"
#include "tools/ifood_simulator/DerrubarConexao.h"
#include "tools/ifood_simulator/OAuthSimulado.h"

void ResponderJson(httplib::Response& ARes, int AStatus, const TJsonValor& ACorpo) {
    ARes.status = AStatus;
    ARes.set_content(EscreverJson(ACorpo), "application/json");
}

void ResponderErro(httplib::Response& ARes, int AStatus, const std::string& ACodigo, const std::string& AMensagem,
                   std::optional<TJsonValor> ADetalhes) {
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("code", TJsonValor::Texto(ACodigo)).Adicionar("message", TJsonValor::Texto(AMensagem));
    if (ADetalhes) corpo.Adicionar("details", std::move(*ADetalhes));
    ResponderJson(ARes, AStatus, corpo);
}

std::optional<TJsonValor> CorpoJson(const httplib::Request& AReq) { return LerJson(AReq.body); }

namespace {

// "/a/b/" -> "", "a", "b", "": empty segments are kept, so an empty id still takes its place.
std::vector<std::string> Segmentos(const std::string& ACaminho) {
    std::vector<std::string> partes;
    size_t inicio = 0;
    while (true) {
        size_t barra = ACaminho.find('/', inicio);
        // "/orders/" gives "", "orders", "" and so matches "/orders/{}" with an empty id, not
        // "/orders".
        partes.push_back(ACaminho.substr(inicio, barra == std::string::npos ? std::string::npos : barra - inicio));
        if (barra == std::string::npos) return partes;
        inicio = barra + 1;
    }
}

// "{}" takes any one segment, even an empty one; the others must be equal, case included. On false
// APartes may hold leftovers from a partial match.
bool Casar(const std::vector<std::string>& APadrao, const std::vector<std::string>& ACaminho,
           std::vector<std::string>& APartes) {
    if (APadrao.size() != ACaminho.size()) return false;
    APartes.clear();
    for (size_t i = 0; i < APadrao.size(); ++i) {
        if (APadrao[i] == "{}")
            APartes.push_back(ACaminho[i]);
        else if (APadrao[i] != ACaminho[i])
            return false;
    }
    return true;
}

}  // namespace

// Atender reads FRotas without a lock and keeps a pointer into it, so add routes before the server
// starts.
void TRoteador::Adicionar(const std::string& AMetodo, const std::string& APadrao, TAcesso AAcesso, TRotina ARotina) {
    FRotas.push_back(TRota{AMetodo, Segmentos(APadrao), AAcesso, std::move(ARotina)});
}

void TRoteador::Instalar(httplib::Server& AServidor) {
    // The handlers keep this pointer, so the router must outlive the server's use of them.
    auto atender = [this](const httplib::Request& req, httplib::Response& res) { Atender(req, res); };
    AServidor.Get(".*", atender);
    AServidor.Post(".*", atender);
    AServidor.Put(".*", atender);
    AServidor.Patch(".*", atender);
    AServidor.Delete(".*", atender);
    AServidor.Options(".*", atender);
}

void TRoteador::Atender(const httplib::Request& AReq, httplib::Response& ARes) {
    const std::string& caminho = AReq.path;
    const bool admin = caminho.rfind("/_admin/", 0) == 0 || caminho == "/_admin";
    const char* nota = "";

    if (!admin) {
        std::optional<TFalha> falha;
        {
            std::lock_guard trava(FEstado.Trava);
            // Consumed before routing and the token check, so a fault can also hit an unknown path
            // or a request without a token.
            falha = FEstado.Falhas.Consumir(AReq.method, caminho);
        }
        if (falha) {
            // Sleep outside the lock, so a delayed request holds up no other.
            if (falha->AtrasoMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(falha->AtrasoMs));
            if (falha->Acao == TAcaoFalha::Derrubar) {
                DerrubarConexao(AReq.local_port, AReq.remote_port);
                ARes.status = 500;
                Registrar(AReq, 0, -1, " (conexao derrubada)", true);
                return;
            }
            if (falha->Acao == TAcaoFalha::Status) {
                if (falha->Corpo.empty())
                    ResponderErro(ARes, falha->Status, "InjectedFault", "Fault injected by the simulator");
                else {
                    ARes.status = falha->Status;
                    ARes.set_content(falha->Corpo, "application/json");
                }
                // A negative value means no header; 0 is sent.
                if (falha->RetryAfter >= 0) ARes.set_header("Retry-After", std::to_string(falha->RetryAfter));
                Registrar(AReq, ARes.status, -1, " (falha injetada)", true);
                return;
            }
            // A fault that neither drops nor answers has just delayed the request, which now goes
            // on as usual.
            nota = " (atraso injetado)";
        }
    }

    const TRota* rota = nullptr;
    bool outroMetodo = false;
    const std::vector<std::string> segmentos = Segmentos(caminho);
    std::vector<std::string> partes;
    for (const TRota& r : FRotas) {
        if (!Casar(r.Segmentos, segmentos, partes)) continue;
        if (IgualSemCaixa(r.Metodo, AReq.method)) {
            rota = &r;
            break;
        }
        // The search continues, as another route may have the same path with the right method:
        // POST on interruptions first meets the GET route. The flag then tells 405 from 404.
        outroMetodo = true;
    }
    if (!rota) {
        if (outroMetodo)
            ResponderErro(ARes, 405, "MethodNotAllowed", "Method not allowed on this path");
        else
            ResponderErro(ARes, 404, "NotFound", "No such path");
        Registrar(AReq, ARes.status, -1, nota, !admin);
        return;
    }

    TChamada chamada{AReq, ARes, std::move(partes), -1};

    // Checked after routing, so an unknown path gives 404 even without a token.
    if (rota->Acesso == TAcesso::Token) {
        std::string motivo = MotivoTokenRecusado(FEstado, AReq);
        if (!motivo.empty()) {
            ResponderErro(ARes, 401, "Unauthorized", motivo);
            ARes.set_header("WWW-Authenticate", "Bearer");
            Registrar(AReq, 401, -1, nota, true);
            return;
        }
    }
    // A throwing routine, such as one whose Partes.at() is out of range, becomes a 500 answer.
    try {
        rota->Rotina(chamada);
    } catch (const std::exception& e) {
        ResponderErro(ARes, 500, "InternalError", e.what());
    }
    // httplib starts the status at -1, so a routine that set none answers 200.
    if (ARes.status < 0) ARes.status = 200;
    Registrar(AReq, ARes.status, chamada.Itens, nota, !admin);
}

// Takes the state lock to count, so call it without holding that lock.
void TRoteador::Registrar(const httplib::Request& AReq, int AStatus, int64_t AItens, const char* ANota, bool AContar) {
    if (AContar) {
        std::lock_guard trava(FEstado.Trava);
        ++FEstado.Contadores[{AReq.method, AReq.path, AStatus}];
    }
    // Silent mode drops the log line; the counting above still happens.
    if (FSilencioso) return;
    // The path only: query strings of the admin paths may carry a token. The path is decoded, so
    // control characters are masked to keep one request on one line.
    std::string caminho = AReq.path;
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
    // accented letters would be masked too.
    for (char& c : caminho)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    std::string itens = AItens >= 0 ? std::to_string(AItens) : "-";
    // A separate lock keeps lines whole without holding up the state during output.
    std::lock_guard trava(FTravaLog);
    std::fprintf(stderr, "%s %s %d itens=%s%s\n", AReq.method.c_str(), caminho.c_str(), AStatus, itens.c_str(), ANota);
    std::fflush(stderr);
}
