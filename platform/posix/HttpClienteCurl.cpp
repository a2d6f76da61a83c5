// THttpCliente over libcurl.
#include <curl/curl.h>

#include <memory>
#include <optional>

#include "base/HostLoopback.h"
#include "base/Texto.h"
#include "platform/EnderecoProxy.h"
#include "platform/HttpCliente.h"
#include "platform/HttpTexto.h"

namespace {

// curl_global_init is not thread-safe and must run once per process, before any handle.
void IniciarCurl() {
    static const bool iniciado = [] {
        CURLcode codigo = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (codigo != CURLE_OK)
            throw EHttpClientError(codigo,
                                   std::string("Falha ao iniciar o cliente HTTP: ") + curl_easy_strerror(codigo));
        return true;
    }();
    (void)iniciado;
}

struct TLiberarCurl {
    void operator()(CURL* AHandle) const { curl_easy_cleanup(AHandle); }
};
struct TLiberarLista {
    void operator()(curl_slist* ALista) const { curl_slist_free_all(ALista); }
};
using TCurl = std::unique_ptr<CURL, TLiberarCurl>;
using TListaCurl = std::unique_ptr<curl_slist, TLiberarLista>;

void Anexar(TListaCurl& ALista, const std::string& ALinha) {
    curl_slist* nova = curl_slist_append(ALista.get(), ALinha.c_str());
    if (!nova) throw EHttpClientError(CURLE_OUT_OF_MEMORY, "Sem memoria para os cabecalhos HTTP");
    // curl_slist_append returns the same head once the list exists.
    (void)ALista.release();
    ALista.reset(nova);
}

// Where the body goes, and whether it outgrew the limit (the transfer is then aborted).
struct TDestinoCorpo {
    std::string* Corpo;
    bool Excedeu = false;
};

size_t GravarCorpo(char* ADados, size_t ATamanho, size_t AQuantidade, void* AContexto) {
    auto* destino = static_cast<TDestinoCorpo*>(AContexto);
    const size_t total = ATamanho * AQuantidade;
    if (total > THttpCliente::MaxBytesResposta - destino->Corpo->size()) {
        destino->Excedeu = true;
        return 0;  // makes curl abort with a write error
    }
    try {
        destino->Corpo->append(ADados, total);
        return total;
    } catch (...) {
        return 0;
    }
}

size_t GravarCabecalho(char* ADados, size_t ATamanho, size_t AQuantidade, void* AContexto) {
    size_t total = ATamanho * AQuantidade;
    try {
        auto* cabecalhos = static_cast<TCabecalhosHttp*>(AContexto);
        std::string_view linha(ADados, total);
        // A status line opens a new response (after a 100 Continue, say): keep only the last one's.
        if (linha.starts_with("HTTP/")) {
            cabecalhos->clear();
            return total;
        }
        size_t doisPontos = linha.find(':');
        if (doisPontos == std::string_view::npos) return total;
        cabecalhos->emplace_back(Trim(linha.substr(0, doisPontos)), Trim(linha.substr(doisPontos + 1)));
        return total;
    } catch (...) {
        return 0;
    }
}

// Every option is checked: a libcurl built without one (a TLS floor, a protocol list) would
// otherwise drop it without a word and the request would go out weaker than written.
template <class T>
void Opcao(CURL* AHandle, CURLoption AOpcao, T AValor) {
    const CURLcode codigo = curl_easy_setopt(AHandle, AOpcao, AValor);
    if (codigo != CURLE_OK)
        throw EHttpClientError(codigo, "Falha ao configurar o cliente HTTP (opcao " +
                                           std::to_string(static_cast<int>(AOpcao)) +
                                           " da libcurl): " + curl_easy_strerror(codigo));
}

}  // namespace

struct THttpCliente::TImpl {
    int TimeoutMS = 0;
    std::string UserAgent;
    TCabecalhosHttp Cabecalhos;
    std::string CertificadosCA;
    std::optional<TEnderecoProxy> Proxy;
};

std::string TRespostaHttp::Cabecalho(std::string_view ANome) const {
    for (const auto& [nome, valor] : Cabecalhos)
        if (IgualSemCaixa(nome, ANome)) return valor;
    return std::string();
}

THttpCliente::THttpCliente(int ATimeoutMS, std::string AUserAgent) : FImpl(std::make_unique<TImpl>()) {
    IniciarCurl();
    FImpl->TimeoutMS = ATimeoutMS < 0 ? 0 : ATimeoutMS;
    FImpl->UserAgent = std::move(AUserAgent);
}

THttpCliente::~THttpCliente() = default;

void THttpCliente::DefinirCabecalho(const std::string& ANome, const std::string& AValor) {
    // A line break would let a value inject headers of its own; the value is left out of the
    // message because it may be a token.
    if (!CabecalhoHttpValido(ANome, AValor))
        throw EHttpClientError(CURLE_BAD_FUNCTION_ARGUMENT, "Cabecalho HTTP invalido: " + ANome);
    for (auto& [nome, valor] : FImpl->Cabecalhos) {
        if (IgualSemCaixa(nome, ANome)) {
            valor = AValor;
            return;
        }
    }
    FImpl->Cabecalhos.emplace_back(ANome, AValor);
}

void THttpCliente::DefinirCertificadosCA(const std::string& ACaminho) { FImpl->CertificadosCA = ACaminho; }

bool THttpCliente::AceitaCertificadosCA() { return true; }

void THttpCliente::DefinirProxy(const std::string& AProxy) {
    if (AProxy.empty()) {
        FImpl->Proxy.reset();
        return;
    }
    std::string motivo;
    std::optional<TEnderecoProxy> proxy = LerEnderecoProxy(AProxy, &motivo);
    if (!proxy) throw EHttpClientError(CURLE_BAD_FUNCTION_ARGUMENT, "Endereco de proxy invalido: " + motivo + ".");
    FImpl->Proxy = std::move(proxy);
}

TRespostaHttp THttpCliente::Executar(const std::string& AMetodo, const std::string& AUrl, const std::string* ACorpo) {
    // libcurl may use the header list and the error buffer (and the response it writes into) until
    // curl_easy_cleanup, so they are declared before the handle and destroyed after it.
    char erro[CURL_ERROR_SIZE] = {0};
    TListaCurl lista;
    bool temContentType = false;
    for (const auto& [nome, valor] : FImpl->Cabecalhos) {
        if (IgualSemCaixa(nome, "Content-Type")) temContentType = true;
        // "Name;" is curl's way of sending a header with an empty value.
        Anexar(lista, valor.empty() ? nome + ";" : nome + ": " + valor);
    }
    if (ACorpo) {
        Anexar(lista, "Expect:");
        // Otherwise curl would label the body as a form.
        if (!temContentType) Anexar(lista, "Content-Type:");
    }

    std::string url = NormalizarUrl(AUrl);
    TRespostaHttp resposta;

    TCurl curl(curl_easy_init());
    if (!curl) throw EHttpClientError(CURLE_FAILED_INIT, "Falha ao criar o cliente HTTP");
    CURL* h = curl.get();
    Opcao(h, CURLOPT_URL, url.c_str());
    Opcao(h, CURLOPT_NOSIGNAL, 1L);
    Opcao(h, CURLOPT_PROTOCOLS_STR, "http,https");
    Opcao(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Opcao(h, CURLOPT_FOLLOWLOCATION, 0L);
    Opcao(h, CURLOPT_SSL_VERIFYPEER, 1L);
    Opcao(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Debian's OpenSSL refuses older protocols already; the floor is ours all the same, whatever
    // the library's build or configuration.
    Opcao(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // Without a proxy of its own, libcurl reads the usual environment variables itself. A loopback
    // host never goes through a proxy, named or from the environment: a proxy would see plain http
    // (the secret, the tokens) that was meant never to leave the machine.
    const bool loopback = UrlDeLoopback(url);
    const std::string proxy = FImpl->Proxy ? "http://" + FImpl->Proxy->HostPorta() : std::string();
    if (loopback) {
        Opcao(h, CURLOPT_PROXY, "");
    } else if (FImpl->Proxy) {
        Opcao(h, CURLOPT_PROXY, proxy.c_str());
        Opcao(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        // The setting names the proxy for every other host: no_proxy from the environment does
        // not send some requests around it.
        Opcao(h, CURLOPT_NOPROXY, "");
        // Given apart from the address, so that no message of libcurl's can carry them.
        if (!FImpl->Proxy->Usuario.empty()) {
            Opcao(h, CURLOPT_PROXYUSERNAME, FImpl->Proxy->Usuario.c_str());
            Opcao(h, CURLOPT_PROXYPASSWORD, FImpl->Proxy->Senha.c_str());
            Opcao(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
        }
    }
    // Replaces the default bundle file only; the system's certificate folder is still searched.
    if (!FImpl->CertificadosCA.empty()) Opcao(h, CURLOPT_CAINFO, FImpl->CertificadosCA.c_str());
    Opcao(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FImpl->TimeoutMS));
    Opcao(h, CURLOPT_TIMEOUT_MS, static_cast<long>(FImpl->TimeoutMS));
    Opcao(h, CURLOPT_USERAGENT, FImpl->UserAgent.c_str());
    Opcao(h, CURLOPT_HTTPHEADER, lista.get());
    TDestinoCorpo destino{&resposta.Corpo};
    Opcao(h, CURLOPT_WRITEFUNCTION, GravarCorpo);
    Opcao(h, CURLOPT_WRITEDATA, &destino);
    // A body announced larger than the limit is refused before any of it is read.
    Opcao(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBytesResposta));
    Opcao(h, CURLOPT_HEADERFUNCTION, GravarCabecalho);
    Opcao(h, CURLOPT_HEADERDATA, &resposta.Cabecalhos);
    Opcao(h, CURLOPT_ERRORBUFFER, erro);

    if (AMetodo == "GET" && !ACorpo) {
        Opcao(h, CURLOPT_HTTPGET, 1L);
    } else if (AMetodo == "POST" && ACorpo) {
        Opcao(h, CURLOPT_POST, 1L);
    } else {
        Opcao(h, CURLOPT_CUSTOMREQUEST, AMetodo.c_str());
    }
    if (ACorpo) {
        // POSTFIELDS does not copy: ACorpo outlives curl_easy_perform.
        Opcao(h, CURLOPT_POSTFIELDS, ACorpo->data());
        Opcao(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ACorpo->size()));
    }

    CURLcode codigo = curl_easy_perform(h);
    long statusProxy = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &statusProxy);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // A 407 comes from the proxy, whether to the tunnel's CONNECT (https) or to the request itself
    // (http): the server never saw the request.
    if (statusProxy == 407 || (codigo == CURLE_OK && status == 407))
        throw EHttpProxyAutenticacao(
            MensagemProxyExigeAutenticacao(AMetodo, url, FImpl->Proxy ? FImpl->Proxy->HostPorta() : ""));
    if (destino.Excedeu || codigo == CURLE_FILESIZE_EXCEEDED)
        throw EHttpClientError(CURLE_FILESIZE_EXCEEDED, MensagemRespostaGrandeDemais(AMetodo, url));
    if (codigo != CURLE_OK) {
        std::string detalhe = erro[0] ? std::string(erro) : std::string(curl_easy_strerror(codigo));
        throw EHttpClientError(codigo,
                               "Falha na requisicao HTTP " + AMetodo + " " + url + " (curl " +
                                   std::to_string(static_cast<int>(codigo)) + "): " + detalhe,
                               codigo == CURLE_OPERATION_TIMEDOUT);
    }
    resposta.Status = static_cast<int>(status);
    return resposta;
}

std::string THttpCliente::RotuloBiblioteca() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return std::string("libcurl/") + (info && info->version ? info->version : "?");
}
