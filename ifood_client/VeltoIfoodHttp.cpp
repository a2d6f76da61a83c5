// Request core of TVeltoIfood: addresses, form encoding, one HTTP request and its outcome.
#include "base/Erros.h"
#include "base/Texto.h"
#include "ifood_client/VeltoIfood.h"
#include "platform/EnderecoProxy.h"
#include "platform/HttpCliente.h"
#include "support/EnderecoApi.h"

namespace {

constexpr const char* CaminhoOAuth = "/authentication/v1.0/oauth";

}  // namespace

std::string TVeltoIfood::ValidarBaseURL(std::string_view AEndereco) {
    return ValidarEnderecoBaseApi(AEndereco, "BaseURL");
}

// MotivoEnderecoApiRecusado gives the reason for a refusal, so an empty text means the address is
// accepted.
bool TVeltoIfood::EnderecoPermitido(std::string_view AUrl) { return MotivoEnderecoApiRecusado(AUrl, false).empty(); }

// The check runs before the assignment: if it throws, the previous address stays in use.
void TVeltoIfood::SetBaseURL(const std::string& AValor) { FBaseURL = ValidarBaseURL(AValor); }

// An empty value is valid and turns the proxy off. A refused one throws before FProxy is touched,
// so the earlier proxy remains.
void TVeltoIfood::SetProxy(const std::string& AValor) {
    std::string motivo;
    if (!AValor.empty() && !LerEnderecoProxy(AValor, &motivo)) throw Exception("Proxy invalido: " + motivo + ".");
    FProxy = AValor;
}

// AuthBaseURL is built on this, so setting BaseURL moves the token requests along with the API
// calls.
std::string TVeltoIfood::ApiBaseURL() const { return FBaseURL.empty() ? std::string(IfoodBaseURLPadrao) : FBaseURL; }

std::string TVeltoIfood::AuthBaseURL() const { return ApiBaseURL() + CaminhoOAuth; }

// Trimmed so that a token made only of blanks counts as missing, both in TokenValido and in
// ExecutarRequisicao.
std::string TVeltoIfood::AccessTokenAtual() const { return Trim(FAccessToken); }

// Form encoding, byte by byte over the UTF-8 text: "a b&ç" becomes a+b%26%C3%A7. A space turns
// into '+', which suits form bodies and query values but not path segments.
std::string TVeltoIfood::UrlEncode(std::string_view ATexto) {
    static const char hex[] = "0123456789ABCDEF";
    std::string saida;
    // The worst case is three characters out for each byte in, so the text never has to grow
    // again.
    saida.reserve(ATexto.size() * 3);
    for (char c : ATexto) {
        // Needed because char may be signed: a byte from 0x80 up would be negative, and b >> 4
        // would then index outside hex.
        unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '~') {
            saida += c;
        } else if (b == ' ') {
            saida += '+';
        } else {
            saida += '%';
            saida += hex[b >> 4];
            saida += hex[b & 0xF];
        }
    }
    return saida;
}

// Only values are encoded; names are copied as they are and must need no escaping. The pairs
// {grantType, a b} and {clientId, x} give grantType=a+b&clientId=x.
std::string TVeltoIfood::MontarFormulario(const TParesFormulario& APares) {
    std::string corpo;
    for (const auto& [nome, valor] : APares) {
        if (!corpo.empty()) corpo += '&';
        corpo += nome;
        corpo += '=';
        corpo += UrlEncode(valor);
    }
    return corpo;
}

// Built anew for each request, so a changed timeout, certificate or proxy setting applies from the
// next request on.
std::unique_ptr<THttpCliente> TVeltoIfood::CriarHttpClient() const {
    auto cliente = std::make_unique<THttpCliente>(FTimeoutMS, "VeltoIfood " + THttpCliente::RotuloBiblioteca());
    if (!FCertificadosCA.empty()) cliente->DefinirCertificadosCA(FCertificadosCA);
    if (!FProxy.empty()) cliente->DefinirProxy(FProxy);
    return cliente;
}

// Used by SendJson and directly by the OAuth flows. An HTTP error status doesn't throw, it returns
// false; an empty token or an unsupported method throws before anything is sent.
bool TVeltoIfood::ExecutarRequisicao(const std::string& AMetodo, const std::string& AUrl, const std::string& ACorpo,
                                     const std::string& AContentType, bool AUsarToken, std::string& AResposta,
                                     int32_t& AStatus) {
    AResposta.clear();
    AStatus = 0;
    // Cleared ahead of the checks that can throw, so a failed call doesn't leave the answer of the
    // previous one in FRetorno.
    FRetorno = TVeltoIfoodRetorno{};

    std::unique_ptr<THttpCliente> cliente = CriarHttpClient();
    cliente->DefinirCabecalho("Accept", "application/json");
    // The OAuth flows pass false, since they run precisely when there may be no token yet.
    if (AUsarToken) {
        std::string token = AccessTokenAtual();
        if (token.empty()) throw Exception("AccessToken vazio. Faca a autenticacao antes de chamar a API.");
        cliente->DefinirCabecalho("Authorization", "Bearer " + token);
    }
    if (!AContentType.empty()) cliente->DefinirCabecalho("Content-Type", AContentType);

    std::string metodo = Maiusculas(AMetodo);
    bool comCorpo;
    // For these two ACorpo is ignored and a null pointer goes to the client. The other methods
    // pass a body even when it is empty.
    if (metodo == "GET" || metodo == "DELETE") {
        comCorpo = false;
    } else if (metodo == "POST" || metodo == "PUT" || metodo == "PATCH") {
        comCorpo = true;
    } else {
        throw Exception("Metodo HTTP nao suportado: " + AMetodo);
    }

    TRespostaHttp resposta = cliente->Executar(metodo, AUrl, comCorpo ? &ACorpo : nullptr);

    AStatus = resposta.Status;
    // The body is read as UTF-8 whatever the response declares; bytes that are not UTF-8
    // become U+FFFD so everything downstream holds valid text.
    AResposta = Utf8Valido(resposta.Corpo) ? std::move(resposta.Corpo) : CodificarUtf8(DecodificarUtf8(resposta.Corpo));
    DefinirRetorno(AStatus, AResposta);
    // In seconds. A header that is missing or isn't a 32-bit integer, such as the date form HTTP
    // allows for Retry-After, gives 0, so 0 means "no usable value" as well as "no wait".
    FRetorno.RetryAfterSeconds = LerInteiroDecimal<int32_t>(Trim(resposta.Cabecalho("Retry-After"))).value_or(0);
    FRetorno.RateLimitResetSeconds =
        LerInteiroDecimal<int32_t>(Trim(resposta.Cabecalho("X-RateLimit-Reset"))).value_or(0);
    return AStatus >= 200 && AStatus <= 299;
}

bool TVeltoIfood::SendJson(const std::string& AMethod, const std::string& APath, const std::string& ABodyJson,
                           std::string& AJson, int32_t& AStatus) {
    AJson.clear();
    AStatus = 0;
    // A full address gets the bearer token too, so it must meet the same rule as BaseURL; it is
    // checked before any token request is made for it.
    bool enderecoCompleto = ComecaComSemCaixa(APath, "http");
    if (enderecoCompleto && !EnderecoPermitido(APath))
        throw Exception("Endereco recusado para requisicao autenticada: " + APath +
                        ". Use https:// (ou http:// para 127.0.0.1, [::1] ou localhost).");
    // May run a token request of its own, which also writes FRetorno; the request below resets it.
    // The OAuth flows call ExecutarRequisicao rather than SendJson, so this doesn't recurse.
    GarantirToken();
    std::string url = enderecoCompleto ? APath : ApiBaseURL() + APath;
    return ExecutarRequisicao(AMethod, url, ABodyJson, "application/json", true, AJson, AStatus);
}
