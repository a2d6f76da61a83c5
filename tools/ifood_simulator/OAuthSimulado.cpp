/*
 * Issues and checks the simulator's OAuth credentials. In the portal flow a client first gets a
 * user code and a verifier, the confirmation turns that user code into an authorization code tied
 * to the same verifier, and the token endpoint exchanges the two for tokens. The other grants go
 * straight to the token endpoint. The maps in the shared state link these steps, and expiry
 * follows the simulator's clock, so advancing it ages user codes and access tokens alike.
 */
#include "tools/ifood_simulator/OAuthSimulado.h"

#include "base/Texto.h"

namespace {

constexpr int64_t SegundosCodigoUsuario = 600;

// Same time for every mismatch position, so the secret cannot be found byte by byte.
bool IguaisTempoConstante(const std::string& A, const std::string& B) {
    // A length mismatch settles the result at once, but the loop still runs.
    unsigned char diferenca = A.size() == B.size() ? 0 : 1;
    // With unequal lengths A is compared with itself, which keeps the index within bounds; the 1
    // set above still makes the result false.
    const std::string& referencia = A.size() == B.size() ? B : A;
    for (size_t i = 0; i < A.size(); ++i) diferenca |= static_cast<unsigned char>(A[i] ^ referencia[i]);
    return diferenca == 0;
}

// OAuth errors have their own body, with the code under "error" and the text under "message".
void ErroOAuth(httplib::Response& ARes, int AStatus, const std::string& ACodigo, const std::string& AMensagem) {
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("error", TJsonValor::Texto(ACodigo)).Adicionar("message", TJsonValor::Texto(AMensagem));
    ResponderJson(ARes, AStatus, corpo);
}

void ResponderTokens(httplib::Response& ARes, const TEstadoSimulador::TParTokens& APar) {
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("accessToken", TJsonValor::Texto(APar.Acesso))
        .Adicionar("type", TJsonValor::Texto("bearer"))
        .Adicionar("expiresIn", TJsonValor::Numero(APar.ExpiresIn));
    if (!APar.Refresh.empty()) corpo.Adicionar("refreshToken", TJsonValor::Texto(APar.Refresh));
    ResponderJson(ARes, 200, corpo);
}

std::string NovoCodigoUsuario(TEstadoSimulador& AEstado) {
    // Eight letters from the hex digits' randomness, shown as XXXX-XXXX like a portal code.
    std::string hex = AEstado.NovoSegredo("", 4);
    std::string codigo;
    // Each hex digit 0 to 15 becomes a letter A to P, so "0a9f3c1e" gives "AKJP-DMBO". The dash
    // itself raises the size to 5, so it is added only once.
    for (char c : hex) {
        codigo += static_cast<char>('A' + (c >= 'a' ? c - 'a' + 10 : c - '0'));
        if (codigo.size() == 4) codigo += '-';
    }
    return codigo;
}

void UserCode(TEstadoSimulador& AEstado, TChamada& AChamada) {
    std::string clientId = AChamada.Req.get_param_value("clientId");
    if (clientId.empty()) return ErroOAuth(AChamada.Res, 400, "invalid_request", "clientId is required");
    std::lock_guard trava(AEstado.Trava);
    if (!IguaisTempoConstante(clientId, AEstado.Config.ClientId))
        return ErroOAuth(AChamada.Res, 401, "invalid_client", "Unknown client");
    std::string codigo = NovoCodigoUsuario(AEstado);
    TCodigoUsuario& registro = AEstado.CodigosUsuario[codigo];
    registro.Verificador = AEstado.NovoSegredo("v-", 24);
    // The lifetime is in seconds and the clock in milliseconds, so the code lapses 600000 ms from
    // now.
    registro.ExpiraMs = AEstado.AgoraMs() + SegundosCodigoUsuario * 1000;
    // The verification page is the simulator's own portal path, so the demo can follow it.
    std::string portal = "http://127.0.0.1:" + std::to_string(AChamada.Req.local_port) + "/_admin/portal";
    TJsonValor corpo = TJsonValor::Objeto();
    corpo.Adicionar("userCode", TJsonValor::Texto(codigo))
        .Adicionar("authorizationCodeVerifier", TJsonValor::Texto(registro.Verificador))
        .Adicionar("verificationUrl", TJsonValor::Texto(portal))
        .Adicionar("verificationUrlComplete", TJsonValor::Texto(portal + "?userCode=" + codigo))
        .Adicionar("expiresIn", TJsonValor::Numero(SegundosCodigoUsuario));
    ResponderJson(AChamada.Res, 200, corpo);
}

void Token(TEstadoSimulador& AEstado, TChamada& AChamada) {
    const httplib::Request& req = AChamada.Req;
    httplib::Response& res = AChamada.Res;
    std::string tipo = req.get_param_value("grantType");
    if (tipo.empty()) return ErroOAuth(res, 400, "invalid_request", "grantType is required");
    std::lock_guard trava(AEstado.Trava);
    // Both comparisons are made before either is judged, and one message covers both, so the
    // answer does not tell which value was wrong.
    const bool clienteOk = IguaisTempoConstante(req.get_param_value("clientId"), AEstado.Config.ClientId);
    const bool segredoOk = IguaisTempoConstante(req.get_param_value("clientSecret"), AEstado.Config.ClientSecret);
    if (!clienteOk || !segredoOk) return ErroOAuth(res, 401, "invalid_client", "Invalid client credentials");

    if (tipo == "client_credentials") return ResponderTokens(res, AEstado.EmitirTokens(true));

    if (tipo == "authorization_code") {
        std::string codigo = req.get_param_value("authorizationCode");
        auto it = AEstado.CodigosAutorizacao.find(codigo);
        if (codigo.empty() || it == AEstado.CodigosAutorizacao.end())
            return ErroOAuth(res, 400, "invalid_grant", "Unknown or used authorization code");
        // A wrong verifier leaves the code in place, so the client can still exchange it with the
        // right one.
        if (!IguaisTempoConstante(req.get_param_value("authorizationCodeVerifier"), it->second))
            return ErroOAuth(res, 400, "invalid_grant", "Authorization code verifier does not match");
        AEstado.CodigosAutorizacao.erase(it);  // single use
        return ResponderTokens(res, AEstado.EmitirTokens(true));
    }

    if (tipo == "refresh_token") {
        std::string refresh = req.get_param_value("refreshToken");
        auto it = AEstado.TokensRefresh.find(refresh);
        if (refresh.empty() || it == AEstado.TokensRefresh.end())
            return ErroOAuth(res, 400, "invalid_grant", "Unknown or revoked refresh token");
        // Normally each refresh replaces the token: the old one goes and the answer brings a new
        // one. With ManterRefreshAntigo the old one stays usable beside the new.
        if (!AEstado.Config.ManterRefreshAntigo) AEstado.TokensRefresh.erase(it);
        return ResponderTokens(res, AEstado.EmitirTokens(true));
    }

    // Reached only with valid client credentials; a bad client gets 401 whatever grant it names.
    ErroOAuth(res, 400, "unsupported_grant_type", "Unsupported grantType: " + tipo);
}

}  // namespace

std::string ConfirmarCodigoUsuario(TEstadoSimulador& AEstado, const std::string& AUserCode) {
    auto it = AEstado.CodigosUsuario.find(AUserCode);
    // An unknown code and an expired one look the same to the caller. The code is already expired
    // at the exact millisecond of ExpiraMs.
    if (it == AEstado.CodigosUsuario.end() || AEstado.AgoraMs() >= it->second.ExpiraMs) return "";
    // The pair is entered only on the first confirmation. Confirming again returns the same text
    // without entering it anew, so a code already exchanged for tokens does not become valid
    // again.
    if (it->second.CodigoAutorizacao.empty()) {
        it->second.CodigoAutorizacao = AEstado.NovoSegredo("ac-", 12);
        AEstado.CodigosAutorizacao[it->second.CodigoAutorizacao] = it->second.Verificador;
    }
    return it->second.CodigoAutorizacao;
}

std::string MotivoTokenRecusado(TEstadoSimulador& AEstado, const httplib::Request& AReq) {
    std::string cabecalho = Trim(AReq.get_header_value("Authorization"));
    if (cabecalho.empty()) return "Missing bearer token";
    if (!ComecaComSemCaixa(cabecalho, "Bearer ")) return "Authorization is not a bearer token";
    // 7 is the length of "Bearer ", matched above without regard to letter case.
    std::string token = Trim(std::string_view(cabecalho).substr(7));
    // Taken here, so the caller must not hold the lock already. The header was parsed before it,
    // as that touches no shared state.
    std::lock_guard trava(AEstado.Trava);
    auto it = AEstado.TokensAcesso.find(token);
    if (token.empty() || it == AEstado.TokensAcesso.end()) return "Unknown access token";
    if (it->second.Revogado) return "Access token revoked";
    if (AEstado.AgoraMs() >= it->second.ExpiraMs) return "Access token expired";
    return "";
}

void RegistrarRotasOAuth(TRoteador& ARoteador, TEstadoSimulador& AEstado) {
    ARoteador.Adicionar("POST", "/authentication/v1.0/oauth/userCode", TAcesso::Publico,
                        [&AEstado](TChamada& c) { UserCode(AEstado, c); });
    ARoteador.Adicionar("POST", "/authentication/v1.0/oauth/token", TAcesso::Publico,
                        [&AEstado](TChamada& c) { Token(AEstado, c); });
}
