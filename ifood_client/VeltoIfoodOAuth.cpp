// OAuth flows of TVeltoIfood: user code, authorization code, refresh token, client credentials,
// and the token upkeep that SendJson runs before each request.
#include "base/Erros.h"
#include "base/Texto.h"
#include "ifood_client/VeltoIfood.h"
#include "platform/AbrirUrl.h"

namespace {

constexpr const char* ContentTypeFormulario = "application/x-www-form-urlencoded";
// Seconds a token must still have left to count as valid.
constexpr int MargemValidadeSegundos = 120;
// Taken off a long token lifetime, on top of the validity margin.
constexpr int MargemExpiracaoSegundos = 60;

// An OAuth answer may hold tokens even when it is not what was expected: only its status and
// length are told.
std::string DescricaoResposta(int32_t AStatus, const std::string& AResposta) {
    return "HTTP " + std::to_string(AStatus) + ", resposta de " + std::to_string(AResposta.size()) +
           " bytes que nao e um objeto JSON";
}

}  // namespace

bool TVeltoIfood::TokenValido() const {
    if (AccessTokenAtual().empty()) return false;
    return IncSegundos(Agora(), MargemValidadeSegundos) < FTokenExpiration;
}

bool TVeltoIfood::LerRetornoToken(const std::string& AResposta, int32_t AStatus, bool AManterRefreshAntigo) {
    std::unique_ptr<TJsonValor> json = ParseJson(AResposta);
    if (!json || !json->EhObjeto())
        throw Exception("Retorno OAuth invalido (" + DescricaoResposta(AStatus, AResposta) + ")");

    FAccessToken = JsonStr(json.get(), "accessToken", "");
    std::string refresh = JsonStr(json.get(), "refreshToken", "");
    if (!refresh.empty() || !AManterRefreshAntigo) FRefreshToken = refresh;

    // expiresIn as a 32-bit integer, blanks around it allowed; 0 when it is not one.
    int32_t expiraEm = LerInteiroDecimal<int32_t>(Trim(JsonStr(json.get(), "expiresIn", "0"))).value_or(0);
    TDateTime agora = Agora();
    if (expiraEm > MargemValidadeSegundos) {
        FTokenExpiration = IncSegundos(agora, static_cast<int64_t>(expiraEm) - MargemExpiracaoSegundos);
    } else if (expiraEm >= 1) {
        FTokenExpiration = IncSegundos(agora, expiraEm);
    } else {
        FTokenExpiration = 0;
    }
    return !Trim(FAccessToken).empty();
}

bool TVeltoIfood::SolicitarCodigoUsuario(bool AAbrirNavegador) {
    ValidarCredenciais(false);
    std::string resposta;
    int32_t status = 0;
    ExecutarRequisicao("POST", AuthBaseURL() + "/userCode", MontarFormulario({{"clientId", FClientID}}),
                       ContentTypeFormulario, false, resposta, status);
    ValidarHttpOAuth("Solicitar codigo de usuario", status, resposta);

    std::unique_ptr<TJsonValor> json = ParseJson(resposta);
    if (!json || !json->EhObjeto())
        throw Exception("Retorno userCode invalido (" + DescricaoResposta(status, resposta) + ")");
    FUserCode = JsonStr(json.get(), "userCode", "");
    FAuthorizationCodeVerifier = JsonStr(json.get(), "authorizationCodeVerifier", "");
    FCompleteURL = JsonStr(json.get(), "verificationUrlComplete", JsonStr(json.get(), "verificationUrl", ""));
    json.reset();

    bool resultado = !FUserCode.empty();
    if (resultado && AAbrirNavegador && FAutoOpenBrowser && !FCompleteURL.empty()) AbrirUrl(FCompleteURL);
    return resultado;
}

bool TVeltoIfood::AutorizarComCodigo(const std::string& AAuthorizationCode) {
    ValidarCredenciais(true);
    std::string codigo = Trim(AAuthorizationCode);
    if (!codigo.empty()) FAuthorizationCode = codigo;
    if (Trim(FAuthorizationCode).empty())
        throw Exception("AuthorizationCode vazio. Informe o codigo gerado no Portal do Parceiro.");
    if (Trim(FAuthorizationCodeVerifier).empty())
        throw Exception("AuthorizationCodeVerifier vazio. Execute SolicitarCodigoUsuario antes.");

    std::string resposta;
    int32_t status = 0;
    ExecutarRequisicao("POST", AuthBaseURL() + "/token",
                       MontarFormulario({{"grantType", "authorization_code"},
                                         {"clientId", FClientID},
                                         {"clientSecret", FClientSecret},
                                         {"authorizationCode", FAuthorizationCode},
                                         {"authorizationCodeVerifier", FAuthorizationCodeVerifier}}),
                       ContentTypeFormulario, false, resposta, status);
    ValidarHttpOAuth("Autorizar com codigo", status, resposta);
    return LerRetornoToken(resposta, status, false);
}

bool TVeltoIfood::AtualizarToken() {
    ValidarCredenciais(true);
    if (Trim(FRefreshToken).empty()) throw Exception("RefreshToken vazio. Autorize a loja novamente.");

    std::string resposta;
    int32_t status = 0;
    ExecutarRequisicao("POST", AuthBaseURL() + "/token",
                       MontarFormulario({{"grantType", "refresh_token"},
                                         {"clientId", FClientID},
                                         {"clientSecret", FClientSecret},
                                         {"refreshToken", FRefreshToken}}),
                       ContentTypeFormulario, false, resposta, status);
    ValidarHttpOAuth("Atualizar token", status, resposta);
    return LerRetornoToken(resposta, status, true);
}

bool TVeltoIfood::ObterTokenClientCredentials() {
    ValidarCredenciais(true);

    std::string resposta;
    int32_t status = 0;
    ExecutarRequisicao(
        "POST", AuthBaseURL() + "/token",
        MontarFormulario(
            {{"grantType", "client_credentials"}, {"clientId", FClientID}, {"clientSecret", FClientSecret}}),
        ContentTypeFormulario, false, resposta, status);
    ValidarHttpOAuth("Obter token client_credentials", status, resposta);
    return LerRetornoToken(resposta, status, true);
}

bool TVeltoIfood::GetFirstToken() { return SolicitarCodigoUsuario(true); }

bool TVeltoIfood::LiberarLoja() { return AutorizarComCodigo(FAuthorizationCode); }

bool TVeltoIfood::GetToken() {
    GarantirToken();
    return TokenValido() || !AccessTokenAtual().empty();
}

void TVeltoIfood::GarantirToken() {
    if (TokenValido()) return;
    if (FAuthFlow != iafCentralized && Trim(FRefreshToken).empty() && Trim(FAuthorizationCode).empty())
        throw Exception(
            "Sem token valido. Execute SolicitarCodigoUsuario, informe AuthorizationCode e chame "
            "AutorizarComCodigo.");
    // The outcome of the call is not examined: a call that brought no token leaves AccessToken
    // empty, and the request that follows reports it. A token answer never stays as the answer of
    // the request it was made for: a caller keeps that one (a queue row's RETORNO, say), and this
    // one may hold the tokens.
    try {
        if (FAuthFlow == iafCentralized)
            ObterTokenClientCredentials();
        else if (!Trim(FRefreshToken).empty())
            AtualizarToken();
        else
            AutorizarComCodigo(FAuthorizationCode);
    } catch (...) {
        FRetorno.Json.clear();
        FRetorno.Mensagem.clear();
        throw;
    }
    FRetorno.Json.clear();
    FRetorno.Mensagem.clear();
}
