// THttpCliente over WinHTTP, synchronous: a session, a connection and a request handle per
// request, every handle closed on every path. WinHTTP's time-outs are per step (resolve, connect,
// send, each receive), so a server that trickles its answer would hold the caller for ever: each
// blocking step is given what is left of the request's deadline, and the deadline is checked
// between the reads of the body.
// windows.h first: the header below builds on its types.
// clang-format off
#include "platform/windows/Windows.h"
#include <winhttp.h>
// clang-format on

#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>

#include "base/HostLoopback.h"
#include "base/Texto.h"
#include "platform/EnderecoProxy.h"
#include "platform/HttpCliente.h"
#include "platform/HttpTexto.h"
#include "platform/MemoriaSegura.h"

namespace {

// WSAETIMEDOUT: Wine's WinHTTP reports an expired receive time-out with the socket's code.
constexpr DWORD CodigoTempoEsgotadoSocket = 10060;

class TInternet {
public:
    explicit TInternet(HINTERNET AHandle = nullptr) noexcept : FHandle(AHandle) {}
    ~TInternet() {
        if (FHandle != nullptr) ::WinHttpCloseHandle(FHandle);
    }
    TInternet(const TInternet&) = delete;
    TInternet& operator=(const TInternet&) = delete;
    HINTERNET Get() const noexcept { return FHandle; }

private:
    HINTERNET FHandle;
};

bool TempoEsgotado(DWORD ACodigo) { return ACodigo == ERROR_WINHTTP_TIMEOUT || ACodigo == CodigoTempoEsgotadoSocket; }

// The moment a request must have ended by; none when the client has no time-out.
class TPrazo {
public:
    explicit TPrazo(int AMilissegundos)
        : FFim(AMilissegundos > 0
                   ? std::optional(std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilissegundos))
                   : std::nullopt) {}
    bool Limitado() const { return FFim.has_value(); }
    // Milliseconds left, at least 1 while any is left; 0 once the deadline has passed.
    DWORD Restante() const {
        if (!FFim) return 0;
        const auto resto =
            std::chrono::ceil<std::chrono::milliseconds>(*FFim - std::chrono::steady_clock::now()).count();
        return resto <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(resto, LONG_MAX));
    }

private:
    std::optional<std::chrono::steady_clock::time_point> FFim;
};

// The session: none for a loopback host (a proxy would see plain http meant never to leave the
// machine), else the proxy named by the setting, else the system's automatic proxy (Windows 8.1
// on; refused as an unknown access type before it), else the netsh winhttp setting.
HINTERNET AbrirSessao(const std::wstring& AAgente, const std::optional<TEnderecoProxy>& AProxy, bool ALoopback) {
    if (ALoopback)
        return ::WinHttpOpen(AAgente.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
    if (AProxy) {
        const std::wstring nome = velto_win::Utf16(AProxy->HostPorta());
        return ::WinHttpOpen(AAgente.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, nome.c_str(), WINHTTP_NO_PROXY_BYPASS,
                             0);
    }
    HINTERNET sessao = ::WinHttpOpen(AAgente.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0);
    if (sessao != nullptr) return sessao;
    return ::WinHttpOpen(AAgente.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                         WINHTTP_NO_PROXY_BYPASS, 0);
}

// TLS 1.2 and 1.3; a system that does not know 1.3 refuses that flag, and then gets 1.2 alone.
bool ExigirTls12(HINTERNET ASessao) {
    DWORD protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (::WinHttpSetOption(ASessao, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof protocolos)) return true;
    protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    return ::WinHttpSetOption(ASessao, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof protocolos) != FALSE;
}

// The strongest scheme the proxy offers among those WinHTTP answers by itself.
DWORD EsquemaProxy(DWORD AOferecidos) {
    for (DWORD esquema : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_DIGEST,
                          WINHTTP_AUTH_SCHEME_BASIC})
        if (AOferecidos & esquema) return esquema;
    return 0;
}

// The response's headers: WinHTTP gives them as one text, the status line first.
TCabecalhosHttp LerCabecalhos(HINTERNET ARequisicao) {
    DWORD tamanho = 0;
    ::WinHttpQueryHeaders(ARequisicao, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &tamanho,
                          WINHTTP_NO_HEADER_INDEX);
    TCabecalhosHttp cabecalhos;
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || tamanho == 0) return cabecalhos;
    std::wstring texto(tamanho / sizeof(wchar_t) + 1, L'\0');
    if (!::WinHttpQueryHeaders(ARequisicao, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, texto.data(),
                               &tamanho, WINHTTP_NO_HEADER_INDEX))
        return cabecalhos;
    texto.resize(tamanho / sizeof(wchar_t));
    std::string linhas = velto_win::Utf8(texto);
    size_t inicio = 0;
    bool primeira = true;
    while (inicio < linhas.size()) {
        size_t fim = linhas.find("\r\n", inicio);
        if (fim == std::string::npos) fim = linhas.size();
        std::string_view linha(linhas.data() + inicio, fim - inicio);
        inicio = fim + 2;
        if (primeira) {  // the status line
            primeira = false;
            continue;
        }
        size_t doisPontos = linha.find(':');
        if (doisPontos == std::string_view::npos) continue;
        cabecalhos.emplace_back(Trim(linha.substr(0, doisPontos)), Trim(linha.substr(doisPontos + 1)));
    }
    return cabecalhos;
}

// The body's length as the response announced it; none for a response that has no body (to a
// HEAD, a 1xx, 204 or 304) or whose length was not given (chunked, or up to the close).
std::optional<uint64_t> TamanhoAnunciado(HINTERNET ARequisicao, const std::string& AMetodo, DWORD AStatus) {
    if (AMetodo == "HEAD" || AStatus < 200 || AStatus == 204 || AStatus == 304) return std::nullopt;
    wchar_t texto[32] = {};
    DWORD tamanho = sizeof texto;
    if (!::WinHttpQueryHeaders(ARequisicao, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, texto, &tamanho,
                               WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    const std::wstring_view valor(texto, tamanho / sizeof(wchar_t));
    if (valor.empty() || valor.size() > 19 || valor.find_first_not_of(L"0123456789") != std::wstring_view::npos)
        return std::nullopt;
    uint64_t bytes = 0;
    for (wchar_t c : valor) bytes = bytes * 10 + static_cast<uint64_t>(c - L'0');
    return bytes;
}

}  // namespace

struct THttpCliente::TImpl {
    int TimeoutMS = 0;
    std::string UserAgent;
    TCabecalhosHttp Cabecalhos;
    std::optional<TEnderecoProxy> Proxy;
};

std::string TRespostaHttp::Cabecalho(std::string_view ANome) const {
    for (const auto& [nome, valor] : Cabecalhos)
        if (IgualSemCaixa(nome, ANome)) return valor;
    return std::string();
}

THttpCliente::THttpCliente(int ATimeoutMS, std::string AUserAgent) : FImpl(std::make_unique<TImpl>()) {
    FImpl->TimeoutMS = ATimeoutMS < 0 ? 0 : ATimeoutMS;
    FImpl->UserAgent = std::move(AUserAgent);
}

THttpCliente::~THttpCliente() = default;

void THttpCliente::DefinirCabecalho(const std::string& ANome, const std::string& AValor) {
    // A line break would let a value inject headers of its own; the value is left out of the
    // message because it may be a token.
    if (!CabecalhoHttpValido(ANome, AValor))
        throw EHttpClientError(ERROR_INVALID_PARAMETER, "Cabecalho HTTP invalido: " + ANome);
    for (auto& [nome, valor] : FImpl->Cabecalhos) {
        if (IgualSemCaixa(nome, ANome)) {
            valor = AValor;
            return;
        }
    }
    FImpl->Cabecalhos.emplace_back(ANome, AValor);
}

// WinHTTP checks certificates against the system's store only; a proxy's CA belongs there
// (certlm.msc, "Trusted Root Certification Authorities").
void THttpCliente::DefinirCertificadosCA(const std::string&) {}

bool THttpCliente::AceitaCertificadosCA() { return false; }

void THttpCliente::DefinirProxy(const std::string& AProxy) {
    if (AProxy.empty()) {
        FImpl->Proxy.reset();
        return;
    }
    std::string motivo;
    std::optional<TEnderecoProxy> proxy = LerEnderecoProxy(AProxy, &motivo);
    if (!proxy) throw EHttpClientError(ERROR_INVALID_PARAMETER, "Endereco de proxy invalido: " + motivo + ".");
    FImpl->Proxy = std::move(proxy);
}

TRespostaHttp THttpCliente::Executar(const std::string& AMetodo, const std::string& AUrl, const std::string* ACorpo) {
    const std::string url = NormalizarUrl(AUrl);
    auto falha = [&](DWORD ACodigo, const std::string& AEtapa, const std::string& ADetalhe = "") -> EHttpClientError {
        return EHttpClientError(static_cast<int>(ACodigo),
                                "Falha na requisicao HTTP " + AMetodo + " " + url + " (WinHTTP " +
                                    std::to_string(ACodigo) + " em " + AEtapa +
                                    "): " + (ADetalhe.empty() ? velto_win::TextoErro(ACodigo) : ADetalhe),
                                TempoEsgotado(ACodigo));
    };
    if (ACorpo != nullptr && ACorpo->size() > ULONG_MAX) throw falha(ERROR_INVALID_PARAMETER, "corpo grande demais");

    std::wstring urlLarga, metodo, agente;
    try {
        urlLarga = velto_win::Utf16(url);
        metodo = velto_win::Utf16(AMetodo);
        agente = velto_win::Utf16(FImpl->UserAgent);
    } catch (const velto_win::EErroWindows& e) {
        throw falha(static_cast<DWORD>(e.Codigo()), "texto da requisicao");
    }
    URL_COMPONENTS partes{};
    partes.dwStructSize = sizeof partes;
    partes.dwSchemeLength = static_cast<DWORD>(-1);
    partes.dwHostNameLength = static_cast<DWORD>(-1);
    partes.dwUrlPathLength = static_cast<DWORD>(-1);
    partes.dwExtraInfoLength = static_cast<DWORD>(-1);
    // Only http and https pass: WinHttpCrackUrl refuses every other scheme.
    if (!::WinHttpCrackUrl(urlLarga.c_str(), static_cast<DWORD>(urlLarga.size()), 0, &partes))
        throw falha(::GetLastError(), "URL");
    const bool seguro = partes.nScheme == INTERNET_SCHEME_HTTPS;
    if (!seguro && partes.nScheme != INTERNET_SCHEME_HTTP) throw falha(ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "URL");
    const std::wstring host(partes.lpszHostName, partes.dwHostNameLength);
    std::wstring caminho(partes.lpszUrlPath, partes.dwUrlPathLength);
    caminho.append(partes.lpszExtraInfo, partes.dwExtraInfoLength);
    if (caminho.empty()) caminho = L"/";

    const TPrazo prazo(FImpl->TimeoutMS);
    // Every blocking step gets what is left of the deadline; past it the request ends as a
    // time-out, as it would have inside a step.
    auto restante = [&](const char* AEtapa) -> DWORD {
        if (!prazo.Limitado()) return 0;
        const DWORD ms = prazo.Restante();
        if (ms == 0) throw falha(ERROR_WINHTTP_TIMEOUT, AEtapa);
        return ms;
    };
    auto darPrazo = [&](HINTERNET AHandle, const char* AEtapa) {
        const DWORD ms = restante(AEtapa);
        const int t = static_cast<int>(ms);
        if (!::WinHttpSetTimeouts(AHandle, t, t, t, t)) throw falha(::GetLastError(), "WinHttpSetTimeouts");
        // The wait for the response's headers has a limit of its own, which Wine leaves infinite
        // (Windows: 90 s) and which the receive time-out above does not cover there.
        DWORD espera = ms;
        ::WinHttpSetOption(AHandle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &espera, sizeof espera);
    };

    TInternet sessao(AbrirSessao(agente, FImpl->Proxy, UrlDeLoopback(url)));
    if (sessao.Get() == nullptr) throw falha(::GetLastError(), "WinHttpOpen");
    if (!ExigirTls12(sessao.Get())) throw falha(::GetLastError(), "protocolos TLS");
    darPrazo(sessao.Get(), "WinHttpOpen");

    TInternet conexao(::WinHttpConnect(sessao.Get(), host.c_str(), partes.nPort, 0));
    if (conexao.Get() == nullptr) throw falha(::GetLastError(), "WinHttpConnect");
    TInternet requisicao(::WinHttpOpenRequest(conexao.Get(), metodo.c_str(), caminho.c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              seguro ? WINHTTP_FLAG_SECURE : 0));
    if (requisicao.Get() == nullptr) throw falha(::GetLastError(), "WinHttpOpenRequest");
    // Redirects are not followed and no cookie is kept between requests; certificate checks
    // stay as the system has them (always on: no SECURITY_FLAG_IGNORE_* is ever set).
    DWORD desligar = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    if (!::WinHttpSetOption(requisicao.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &desligar, sizeof desligar))
        throw falha(::GetLastError(), "WinHttpSetOption");
    // The machine's own logon (LocalSystem's is the computer account's on a domain) goes only to a
    // proxy the setting names: an automatic proxy is whoever answers WPAD on the network, and
    // would get credentials it can relay.
    if (!FImpl->Proxy) {
        DWORD politica = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
        if (!::WinHttpSetOption(requisicao.Get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &politica, sizeof politica))
            throw falha(::GetLastError(), "WinHttpSetOption");
    }

    std::string cabecalhos;
    for (const auto& [nome, valor] : FImpl->Cabecalhos) cabecalhos += nome + ": " + valor + "\r\n";
    if (!cabecalhos.empty()) {
        std::wstring largos;
        try {
            largos = velto_win::Utf16(cabecalhos);
        } catch (const velto_win::EErroWindows& e) {
            throw falha(static_cast<DWORD>(e.Codigo()), "cabecalhos");
        }
        if (!::WinHttpAddRequestHeaders(requisicao.Get(), largos.c_str(), static_cast<DWORD>(largos.size()),
                                        WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
            throw falha(::GetLastError(), "WinHttpAddRequestHeaders");
    }

    const DWORD tamanhoCorpo = ACorpo != nullptr ? static_cast<DWORD>(ACorpo->size()) : 0;
    // An empty body still goes out with "Content-Length: 0", as a body was asked for.
    if (ACorpo != nullptr && tamanhoCorpo == 0)
        ::WinHttpAddRequestHeaders(requisicao.Get(), L"Content-Length: 0\r\n", static_cast<DWORD>(-1),
                                   WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
    LPVOID dados = ACorpo != nullptr && tamanhoCorpo > 0 ? const_cast<char*>(ACorpo->data()) : WINHTTP_NO_REQUEST_DATA;

    auto status = [&]() -> DWORD {
        DWORD valor = 0;
        DWORD tamanho = sizeof valor;
        if (!::WinHttpQueryHeaders(requisicao.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &valor, &tamanho, WINHTTP_NO_HEADER_INDEX))
            throw falha(::GetLastError(), "status da resposta");
        return valor;
    };
    const std::string rotuloProxy = FImpl->Proxy ? FImpl->Proxy->HostPorta() : std::string();
    DWORD codigo = 0;
    // A 407 is answered once with the proxy's credentials: ours from the setting, or the
    // service account's own for Negotiate and NTLM (a domain's proxy) when the setting names the
    // proxy without a user. An automatic proxy's 407 is never answered.
    for (bool credenciaisDadas = false;; credenciaisDadas = true) {
        darPrazo(requisicao.Get(), "WinHttpSendRequest");
        if (!::WinHttpSendRequest(requisicao.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, dados, tamanhoCorpo, tamanhoCorpo,
                                  0))
            throw falha(::GetLastError(), "WinHttpSendRequest");
        if (!::WinHttpReceiveResponse(requisicao.Get(), nullptr))
            throw falha(::GetLastError(), "WinHttpReceiveResponse");
        codigo = status();
        if (codigo != 407) break;
        DWORD oferecidos = 0, primeiro = 0, alvo = 0;
        const DWORD esquema =
            ::WinHttpQueryAuthSchemes(requisicao.Get(), &oferecidos, &primeiro, &alvo) ? EsquemaProxy(oferecidos) : 0;
        const bool temUsuario = FImpl->Proxy && !FImpl->Proxy->Usuario.empty();
        const bool contaDoServico = FImpl->Proxy && !temUsuario &&
                                    (esquema == WINHTTP_AUTH_SCHEME_NEGOTIATE || esquema == WINHTTP_AUTH_SCHEME_NTLM);
        if (credenciaisDadas || esquema == 0 || (!temUsuario && !contaDoServico))
            throw EHttpProxyAutenticacao(MensagemProxyExigeAutenticacao(AMetodo, url, rotuloProxy));
        std::wstring usuario, senha;
        if (temUsuario) {
            try {
                usuario = velto_win::Utf16(FImpl->Proxy->Usuario);
                senha = velto_win::Utf16(FImpl->Proxy->Senha);
            } catch (const velto_win::EErroWindows& e) {
                throw falha(static_cast<DWORD>(e.Codigo()), "credenciais do proxy");
            }
        }
        const BOOL definidas = ::WinHttpSetCredentials(requisicao.Get(), WINHTTP_AUTH_TARGET_PROXY, esquema,
                                                       temUsuario ? usuario.c_str() : nullptr,
                                                       temUsuario ? senha.c_str() : nullptr, nullptr);
        ApagarMemoria(senha.data(), senha.size() * sizeof(wchar_t));
        if (!definidas) throw falha(::GetLastError(), "WinHttpSetCredentials");
    }

    TRespostaHttp resposta;
    resposta.Status = static_cast<int>(codigo);
    resposta.Cabecalhos = LerCabecalhos(requisicao.Get());
    // An announced length over the limit ends the request before a byte of the body is read.
    const std::optional<uint64_t> anunciado = TamanhoAnunciado(requisicao.Get(), AMetodo, codigo);
    if (anunciado && *anunciado > MaxBytesResposta)
        throw EHttpClientError(ERROR_FILE_TOO_LARGE, MensagemRespostaGrandeDemais(AMetodo, url));

    for (;;) {
        // A server that sends a byte now and then never lets a receive time-out expire.
        darPrazo(requisicao.Get(), "WinHttpQueryDataAvailable");
        DWORD disponivel = 0;
        if (!::WinHttpQueryDataAvailable(requisicao.Get(), &disponivel))
            throw falha(::GetLastError(), "WinHttpQueryDataAvailable");
        if (disponivel == 0) break;
        const size_t antes = resposta.Corpo.size();
        if (disponivel > MaxBytesResposta - antes)
            throw EHttpClientError(ERROR_FILE_TOO_LARGE, MensagemRespostaGrandeDemais(AMetodo, url));
        resposta.Corpo.resize(antes + disponivel);
        DWORD lidos = 0;
        if (!::WinHttpReadData(requisicao.Get(), resposta.Corpo.data() + antes, disponivel, &lidos))
            throw falha(::GetLastError(), "WinHttpReadData");
        resposta.Corpo.resize(antes + lidos);
        if (lidos == 0) break;
    }
    // The end of the data is not the end of the body: a connection that drops mid-body ends the
    // reading the same way (under Wine without any error), and a short answer must not pass for
    // the whole one.
    if (anunciado && resposta.Corpo.size() < *anunciado)
        throw falha(ERROR_WINHTTP_CONNECTION_ERROR, "WinHttpReadData",
                    "a conexao terminou com " + std::to_string(resposta.Corpo.size()) + " de " +
                        std::to_string(*anunciado) + " bytes do corpo anunciado.");
    return resposta;
}

std::string THttpCliente::RotuloBiblioteca() { return "WinHTTP"; }
