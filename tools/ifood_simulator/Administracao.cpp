/*
 * Puts an HTTP control panel on the simulator's shared state: each route reads or changes one
 * TEstadoSimulador and answers in JSON or with a bare status. Every request enters through the
 * wrapper built in RegistrarRotasAdministracao, which takes the state's lock, runs the routine and
 * turns an EParametro into a 400 answer. The routines therefore neither lock nor catch, and report
 * bad input by throwing. They check their parameters before they touch the state, so a refused
 * request changes nothing.
 */
#include "tools/ifood_simulator/Administracao.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/Erros.h"
#include "base/Texto.h"
#include "tools/ifood_simulator/OAuthSimulado.h"
#include "tools/ifood_simulator/RotasPedidos.h"

namespace {

TJsonValor Numero(int64_t A) { return TJsonValor::Numero(A); }

// A bad parameter; answered with 400 by the handler wrapper below.
class EParametro : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EParametro"; }
};

// The default is returned without a range check, which lets a caller pass a value outside the
// limits to mean "not given", as retryAfter does with -1. A parameter that is present but empty is
// an error, not the default.
int64_t ParametroInteiro(const httplib::Request& AReq, const char* ANome, int64_t APadrao, int64_t AMinimo,
                         int64_t AMaximo) {
    if (!AReq.has_param(ANome)) return APadrao;
    std::string texto = AReq.get_param_value(ANome);
    int64_t valor = 0;
    auto [p, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    // from_chars stops at the first character it can't use, so the end pointer must be compared
    // too: "10x" parses as 10 but stops before the x and is refused. A number too big for int64_t
    // is reported through ec. Leading spaces and a plus sign are refused as well.
    if (texto.empty() || ec != std::errc() || p != texto.data() + texto.size() || valor < AMinimo || valor > AMaximo)
        throw EParametro(std::string(ANome) + " must be an integer from " + std::to_string(AMinimo) + " to " +
                         std::to_string(AMaximo));
    return valor;
}

// A missing parameter reads as an empty string and so counts as false. Only the four lower-case
// spellings below are accepted; "yes" or "True" gets a 400.
bool ParametroBooleano(const httplib::Request& AReq, const char* ANome) {
    std::string texto = AReq.get_param_value(ANome);
    if (texto.empty() || texto == "0" || texto == "false") return false;
    if (texto == "1" || texto == "true") return true;
    throw EParametro(std::string(ANome) + " must be true or false");
}

// Answers both reads and changes of the settings, so a caller sees at once what took effect. The
// window limit and use come from the live window rather than from Config. The clock offset is kept
// in milliseconds and shown in seconds, so 90000 appears as 90.
TJsonValor Configuracao(TEstadoSimulador& AEstado) {
    const int64_t agora = AEstado.AgoraMs();
    TJsonValor o = TJsonValor::Objeto();
    o.Adicionar("merchantId", Texto(AEstado.Config.MerchantId))
        .Adicionar("expiresIn", Numero(AEstado.Config.ExpiresIn))
        .Adicionar("catalogSize", Numero(AEstado.Config.TamanhoCatalogo))
        .Adicionar("windowShare", TJsonValor::NumeroDouble(AEstado.Config.ParcelaJanela))
        .Adicionar("windowSeconds", Numero(AEstado.Config.SegundosJanela))
        .Adicionar("windowLimit", Numero(AEstado.Janela.Limite()))
        .Adicionar("windowUsed", Numero(AEstado.Janela.Usados(agora)))
        .Adicionar("clockOffsetSeconds", Numero(AEstado.DeslocamentoMs / 1000));
    return o;
}

// Shared by the full list and the single-item answer, so both give an item the same shape.
TJsonValor EntradaItem(const std::string& ABarcode, const TItemArmazenado& AGuardado) {
    TJsonValor o = TJsonValor::Objeto();
    o.Adicionar("barcode", Texto(ABarcode))
        .Adicionar("posts", Numero(AGuardado.Posts))
        .Adicionar("patches", Numero(AGuardado.Patches))
        .Adicionar("item", AGuardado.Item);
    return o;
}

void Itens(TEstadoSimulador& AEstado, TChamada& AChamada) {
    TJsonValor lista = TJsonValor::Matriz();
    for (const auto& [barcode, guardado] : AEstado.Itens) lista.Adicionar(EntradaItem(barcode, guardado));
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("merchantId", Texto(AEstado.Config.MerchantId))
        .Adicionar("count", Numero(static_cast<int64_t>(AEstado.Itens.size())))
        .Adicionar("items", std::move(lista));
    ResponderJson(AChamada.Res, 200, corpo);
}

// Partes.at(0) is the path piece that matched the {} of the route, here the barcode. The route
// pattern must keep that placeholder, or at() throws.
void Item(TEstadoSimulador& AEstado, TChamada& AChamada) {
    auto it = AEstado.Itens.find(AChamada.Partes.at(0));
    if (it == AEstado.Itens.end()) return ResponderErro(AChamada.Res, 404, "NotFound", "Item not found");
    ResponderJson(AChamada.Res, 200, EntradaItem(it->first, it->second));
}

// Makes the simulator forget an item, as iFood may: the next PATCH for it gets 404.
void EsquecerItem(TEstadoSimulador& AEstado, TChamada& AChamada) {
    // erase returns how many entries it removed, so one call both looks up and deletes. A second
    // DELETE for the same barcode gets 404.
    if (AEstado.Itens.erase(AChamada.Partes.at(0)) == 0)
        return ResponderErro(AChamada.Res, 404, "NotFound", "Item not found");
    AChamada.Res.status = 204;
}

void Contadores(TEstadoSimulador& AEstado, TChamada& AChamada) {
    TJsonValor requisicoes = TJsonValor::Matriz();
    int64_t total = 0;
    // The map key is the triple of method, path and status, so one path answered with 200 and with
    // 404 gives two entries. With counts of 3 and 1 for them, total grows by 4.
    for (const auto& [chave, quantidade] : AEstado.Contadores) {
        const auto& [metodo, caminho, status] = chave;
        TJsonValor o = TJsonValor::Objeto();
        o.Adicionar("method", Texto(metodo))
            .Adicionar("path", Texto(caminho))
            .Adicionar("status", Numero(status))
            .Adicionar("count", Numero(quantidade));
        requisicoes.Adicionar(std::move(o));
        total += quantidade;
    }
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("total", Numero(total))
        .Adicionar("requests", std::move(requisicoes))
        .Adicionar("itemsAcceptedPost", Numero(AEstado.ItensAceitosPost))
        .Adicionar("itemsAcceptedPatch", Numero(AEstado.ItensAceitosPatch))
        .Adicionar("itemsStored", Numero(static_cast<int64_t>(AEstado.Itens.size())))
        .Adicionar("pendingEvents", Numero(static_cast<int64_t>(AEstado.Eventos.size())));
    ResponderJson(AChamada.Res, 200, corpo);
}

void Ajustes(TEstadoSimulador& AEstado, TChamada& AChamada) {
    const httplib::Request& req = AChamada.Req;
    // Works on a copy that starts from the current settings: a parameter left out keeps its value,
    // and a bad one throws before the copy is stored, so no request is half applied.
    TConfigSimulador novo = AEstado.Config;
    novo.TamanhoCatalogo = ParametroInteiro(req, "catalogSize", novo.TamanhoCatalogo, 0, 1000000000);
    novo.SegundosJanela = ParametroInteiro(req, "windowSeconds", novo.SegundosJanela, 1, 100000000);
    novo.ExpiresIn = ParametroInteiro(req, "expiresIn", novo.ExpiresIn, -1, 100000000);
    if (req.has_param("windowShare")) {
        std::string texto = req.get_param_value("windowShare");
        char* fim = nullptr;
        double parcela = std::strtod(texto.c_str(), &fim);
        // The isfinite test is needed for NaN, which would pass both comparisons because each is
        // false for it. Text left after the number is refused too, so "0.5x" is an error.
        if (texto.empty() || *fim != '\0' || !std::isfinite(parcela) || parcela <= 0 || parcela > 1)
            throw EParametro("windowShare must be a number above 0 and at most 1");
        novo.ParcelaJanela = parcela;
    }
    AEstado.Config = novo;
    // Must come after the assignment, because the window takes its settings from the state's
    // Config. The answer is built last so that it shows the new limit.
    AEstado.AplicarJanela();
    ResponderJson(AChamada.Res, 200, Configuracao(AEstado));
}

void ArmarFalha(TEstadoSimulador& AEstado, TChamada& AChamada) {
    const httplib::Request& req = AChamada.Req;
    // Picks one action in a fixed order: status, then drop, then a plain delay. A delay is stored
    // beside the other two as well: status=503 with delayMs=200 gives the Status action with
    // AtrasoMs 200, while delayMs=200 alone gives Atrasar. Without count the fault is armed for 1
    // use.
    TFalha falha;
    falha.Restantes = ParametroInteiro(req, "count", 1, 1, 1000000);
    falha.AtrasoMs = ParametroInteiro(req, "delayMs", 0, 0, 600000);
    falha.Metodo = req.get_param_value("method");
    falha.Prefixo = req.get_param_value("path");
    const bool derrubar = ParametroBooleano(req, "drop");
    if (req.has_param("status")) {
        if (derrubar) throw EParametro("status and drop exclude each other");
        falha.Acao = TAcaoFalha::Status;
        // The 500 default is never used, since this branch runs only when status is present.
        falha.Status = static_cast<int>(ParametroInteiro(req, "status", 500, 100, 599));
        // -1 marks that no retryAfter was given; a request can't send it, because the accepted
        // range starts at 0.
        falha.RetryAfter = ParametroInteiro(req, "retryAfter", -1, 0, 100000000);
        falha.Corpo = req.get_param_value("body");
    } else if (derrubar) {
        falha.Acao = TAcaoFalha::Derrubar;
    } else if (falha.AtrasoMs > 0) {
        falha.Acao = TAcaoFalha::Atrasar;
    } else {
        throw EParametro("give status, drop=1 or delayMs");
    }
    AEstado.Falhas.Adicionar(std::move(falha));
    ResponderJson(AChamada.Res, 201, AEstado.Falhas.Listar());
}

void EmitirTokens(TEstadoSimulador& AEstado, TChamada& AChamada) {
    // EmitirTokens reads the lifetime from Config, so a lifetime asked for by this request is put
    // there for one call and then set back. The lock held by the wrapper keeps other admin
    // requests from seeing the temporary value.
    const int64_t antes = AEstado.Config.ExpiresIn;
    AEstado.Config.ExpiresIn = ParametroInteiro(AChamada.Req, "expiresIn", antes, -1, 100000000);
    TEstadoSimulador::TParTokens par = AEstado.EmitirTokens(true);
    AEstado.Config.ExpiresIn = antes;
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("accessToken", Texto(par.Acesso))
        .Adicionar("refreshToken", Texto(par.Refresh))
        .Adicionar("expiresIn", Numero(par.ExpiresIn));
    ResponderJson(AChamada.Res, 201, corpo);
}

// token=<value>: that access or refresh token. Otherwise scope=access (the default): every
// access token, so the holders must refresh; scope=all: every access and refresh token.
void RevogarTokens(TEstadoSimulador& AEstado, TChamada& AChamada) {
    const httplib::Request& req = AChamada.Req;
    int64_t revogados = 0;
    if (req.has_param("token")) {
        std::string token = req.get_param_value("token");
        // A revoked access token stays in the map with its flag set, whereas a refresh token is
        // erased. Tokens already flagged aren't counted, so revoking the same one twice gives 404
        // the second time.
        if (auto it = AEstado.TokensAcesso.find(token); it != AEstado.TokensAcesso.end() && !it->second.Revogado) {
            it->second.Revogado = true;
            ++revogados;
        }
        revogados += static_cast<int64_t>(AEstado.TokensRefresh.erase(token));
        if (revogados == 0) return ResponderErro(AChamada.Res, 404, "NotFound", "No such live token");
    } else {
        std::string escopo = req.has_param("scope") ? req.get_param_value("scope") : "access";
        if (escopo != "access" && escopo != "all") throw EParametro("scope must be access or all");
        // Unlike the single-token form, finding nothing to revoke is no error here: the answer is
        // 200 with revoked 0.
        for (auto& [token, dados] : AEstado.TokensAcesso)
            if (!dados.Revogado) {
                dados.Revogado = true;
                ++revogados;
            }
        if (escopo == "all") {
            revogados += static_cast<int64_t>(AEstado.TokensRefresh.size());
            AEstado.TokensRefresh.clear();
        }
    }
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("revoked", Numero(revogados));
    ResponderJson(AChamada.Res, 200, corpo);
}

void AvancarRelogio(TEstadoSimulador& AEstado, TChamada& AChamada) {
    // Moves add up and go only forward, as the minimum is 0: two calls with seconds=30 leave the
    // offset 60000 ms further on. The upper limit keeps each product far inside int64_t.
    AEstado.DeslocamentoMs += ParametroInteiro(AChamada.Req, "seconds", 0, 0, 100000000) * 1000;
    ResponderJson(AChamada.Res, 200, Configuracao(AEstado));
}

void Portal(TEstadoSimulador& AEstado, TChamada& AChamada) {
    std::string userCode = AChamada.Req.get_param_value("userCode");
    std::string codigo = ConfirmarCodigoUsuario(AEstado, userCode);
    if (codigo.empty()) return ResponderErro(AChamada.Res, 404, "NotFound", "Unknown or expired user code");
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("userCode", Texto(userCode)).Adicionar("authorizationCode", Texto(codigo));
    ResponderJson(AChamada.Res, 200, corpo);
}

void Eventos(TEstadoSimulador& AEstado, TChamada& AChamada) {
    std::optional<TJsonValor> corpo = CorpoJson(AChamada.Req);
    bool ok = corpo && (corpo->EhObjeto() || corpo->EhMatriz());
    // Checks every element before any is queued, so one bad entry in an array leaves the queue as
    // it was. An empty array passes and is answered with an empty list. Testing ok first also
    // avoids reading an optional that holds nothing.
    if (ok && corpo->EhMatriz())
        for (const TJsonValor& e : corpo->Elementos()) ok = ok && e.EhObjeto();
    if (!ok) throw EParametro("body must be an event object or an array of them");
    TJsonValor adicionados = TJsonValor::Matriz();
    if (corpo->EhObjeto())
        adicionados.Adicionar(EnfileirarEvento(AEstado, *corpo));
    else
        for (const TJsonValor& e : corpo->Elementos()) adicionados.Adicionar(EnfileirarEvento(AEstado, e));
    ResponderJson(AChamada.Res, 201, adicionados);
}

void Pedidos(TEstadoSimulador& AEstado, TChamada& AChamada) {
    std::optional<TJsonValor> pedido;
    // A body of nothing but blanks counts as empty and gets the sample order. Either way the order
    // goes through RegistrarPedido, so a sample is registered like one that was sent.
    if (Trim(AChamada.Req.body).empty())
        pedido = PedidoExemplo(AEstado);
    else
        pedido = CorpoJson(AChamada.Req);
    if (!pedido || !pedido->EhObjeto()) throw EParametro("body must be an order object, or empty for a sample order");
    ResponderJson(AChamada.Res, 201, RegistrarPedido(AEstado, std::move(*pedido)));
}

void Reiniciar(TEstadoSimulador& AEstado, TChamada& AChamada) {
    AEstado.Reiniciar(ParametroBooleano(AChamada.Req, "keepTokens"));
    ResponderJson(AChamada.Res, 200, Configuracao(AEstado));
}

}  // namespace

void RegistrarRotasAdministracao(TRoteador& ARoteador, TEstadoSimulador& AEstado) {
    using TRotinaAdmin = void (*)(TEstadoSimulador&, TChamada&);
    // TRotinaAdmin is a plain function pointer, so the inline lambdas passed below must capture
    // nothing.
    auto adicionar = [&](const char* AMetodo, const std::string& APadrao, TRotinaAdmin ARotina) {
        // The stored handler keeps a reference to the state, which must outlive the router.
        // ARotina is captured by value because it is a parameter that is gone once this call
        // returns.
        ARoteador.Adicionar(AMetodo, "/_admin" + APadrao, TAcesso::Admin, [&AEstado, ARotina](TChamada& c) {
            // Held until the answer is built, so each routine sees and leaves a consistent state.
            // A routine must not take Trava itself.
            std::lock_guard trava(AEstado.Trava);
            try {
                ARotina(AEstado, c);
            } catch (const EParametro& e) {
                ResponderErro(c.Res, 400, "BadRequest", e.Message());
            }
        });
    };
    adicionar("GET", "/health", [](TEstadoSimulador& e, TChamada& c) { ResponderJson(c.Res, 200, Configuracao(e)); });
    adicionar("GET", "/items", Itens);
    adicionar("GET", "/items/{}", Item);
    adicionar("DELETE", "/items/{}", EsquecerItem);
    adicionar("GET", "/counters", Contadores);
    adicionar("GET", "/settings", [](TEstadoSimulador& e, TChamada& c) { ResponderJson(c.Res, 200, Configuracao(e)); });
    adicionar("POST", "/settings", Ajustes);
    adicionar("GET", "/faults", [](TEstadoSimulador& e, TChamada& c) { ResponderJson(c.Res, 200, e.Falhas.Listar()); });
    adicionar("POST", "/faults", ArmarFalha);
    adicionar("DELETE", "/faults", [](TEstadoSimulador& e, TChamada& c) {
        e.Falhas.Limpar();
        c.Res.status = 204;
    });
    adicionar("POST", "/tokens", EmitirTokens);
    adicionar("POST", "/tokens/revoke", RevogarTokens);
    adicionar("POST", "/clock", AvancarRelogio);
    // Both methods run the same routine, so a GET confirms the user code just as a POST does.
    adicionar("GET", "/portal", Portal);
    adicionar("POST", "/portal", Portal);
    adicionar("POST", "/events", Eventos);
    adicionar("POST", "/orders", Pedidos);
    adicionar("POST", "/reset", Reiniciar);
}
