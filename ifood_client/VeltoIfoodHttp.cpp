// Request core of TVeltoIfood: addresses, form encoding, one HTTP request and its outcome.
#include <charconv>

#include "ifood_client/VeltoIfood.h"
#include "platform/HttpCliente.h"
#include "support/Erros.h"
#include "support/Texto.h"

namespace {

constexpr const char* CaminhoOAuth = "/authentication/v1.0/oauth";

bool EhDigito(char c) { return c >= '0' && c <= '9'; }

// Dotted-quad 127.x.y.z, each part a plain decimal 0..255 (no leading zeros: some resolvers read
// them as octal).
bool Ipv4Loopback(std::string_view AHost) {
    int partes = 0;
    size_t i = 0;
    int primeira = -1;
    while (true) {
        size_t inicio = i;
        while (i < AHost.size() && EhDigito(AHost[i])) ++i;
        size_t tamanho = i - inicio;
        if (tamanho == 0 || tamanho > 3 || (tamanho > 1 && AHost[inicio] == '0')) return false;
        int valor = 0;
        std::from_chars(AHost.data() + inicio, AHost.data() + i, valor);
        if (valor > 255) return false;
        if (partes == 0) primeira = valor;
        ++partes;
        if (i == AHost.size()) break;
        if (AHost[i] != '.' || partes == 4) return false;
        ++i;
    }
    return partes == 4 && primeira == 127;
}

bool HostLoopback(std::string_view AHost) {
    return IgualSemCaixa(AHost, "localhost") || AHost == "[::1]" || Ipv4Loopback(AHost);
}

// Why the address may not be used, or empty when it may. ASoOrigem: only scheme, host, port and
// path (a base address); otherwise a query and a fragment may follow.
std::string MotivoEnderecoRecusado(std::string_view AUrl, bool ASoOrigem) {
    for (char c : AUrl) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) return "contem espacos ou caracteres de controle";
        if (ASoOrigem && (c == '?' || c == '#')) return "nao pode ter consulta nem fragmento";
    }
    bool https = ComecaComSemCaixa(AUrl, "https://");
    bool http = !https && ComecaComSemCaixa(AUrl, "http://");
    if (!https && !http) return "use https:// (ou http:// para 127.0.0.1, [::1] ou localhost)";
    std::string_view resto = AUrl.substr(https ? 8 : 7);
    std::string_view autoridade = resto.substr(0, resto.find_first_of("/?#"));
    if (autoridade.find('@') != std::string_view::npos) return "nao pode ter usuario nem senha";
    std::string_view host = autoridade;
    std::string_view porta;
    bool temPorta = false;
    if (!autoridade.empty() && autoridade.front() == '[') {
        size_t fecha = autoridade.find(']');
        if (fecha == std::string_view::npos) return "host IPv6 sem ']'";
        host = autoridade.substr(0, fecha + 1);
        std::string_view depois = autoridade.substr(fecha + 1);
        if (!depois.empty()) {
            if (depois.front() != ':') return "host invalido";
            temPorta = true;
            porta = depois.substr(1);
        }
    } else if (size_t doisPontos = autoridade.find(':'); doisPontos != std::string_view::npos) {
        host = autoridade.substr(0, doisPontos);
        temPorta = true;
        porta = autoridade.substr(doisPontos + 1);
    }
    if (host.empty() || host == "[]") return "host vazio";
    if (temPorta) {
        int valor = 0;
        auto [fim, erro] = std::from_chars(porta.data(), porta.data() + porta.size(), valor);
        if (porta.empty() || erro != std::errc() || fim != porta.data() + porta.size() || valor < 1 ||
            valor > 65535)
            return "porta invalida";
    }
    if (http && !HostLoopback(host)) return "http:// so e aceito para 127.0.0.1, [::1] ou localhost; use https://";
    return std::string();
}

// A decimal 32-bit integer with an optional sign and nothing else.
std::optional<int32_t> LerInteiro32(std::string_view ATexto) {
    bool mais = !ATexto.empty() && ATexto.front() == '+';
    if (mais) ATexto.remove_prefix(1);
    if (ATexto.empty() || (mais && !EhDigito(ATexto.front()))) return std::nullopt;
    int32_t valor = 0;
    auto [fim, erro] = std::from_chars(ATexto.data(), ATexto.data() + ATexto.size(), valor);
    if (erro != std::errc() || fim != ATexto.data() + ATexto.size()) return std::nullopt;
    return valor;
}

}  // namespace

std::string TVeltoIfood::ValidarBaseURL(std::string_view AEndereco) {
    if (AEndereco.empty()) return std::string();
    std::string motivo = MotivoEnderecoRecusado(AEndereco, true);
    if (!motivo.empty()) throw Exception("BaseURL invalida \"" + std::string(AEndereco) + "\": " + motivo + ".");
    std::string normalizado(AEndereco);
    // Paths are appended as given ("/merchant/..."), so the base keeps no trailing "/".
    while (!normalizado.empty() && normalizado.back() == '/') normalizado.pop_back();
    if (!MotivoEnderecoRecusado(normalizado, true).empty())
        throw Exception("BaseURL invalida \"" + std::string(AEndereco) + "\": host vazio.");
    return normalizado;
}

bool TVeltoIfood::EnderecoPermitido(std::string_view AUrl) { return MotivoEnderecoRecusado(AUrl, false).empty(); }

void TVeltoIfood::SetBaseURL(const std::string& AValor) { FBaseURL = ValidarBaseURL(AValor); }

std::string TVeltoIfood::ApiBaseURL() const { return FBaseURL.empty() ? std::string(IfoodBaseURLPadrao) : FBaseURL; }

std::string TVeltoIfood::AuthBaseURL() const { return ApiBaseURL() + CaminhoOAuth; }

std::string TVeltoIfood::AccessTokenAtual() const { return Trim(FAccessToken); }

std::string TVeltoIfood::UrlEncode(std::string_view ATexto) {
    static const char hex[] = "0123456789ABCDEF";
    std::string saida;
    saida.reserve(ATexto.size() * 3);
    for (char c : ATexto) {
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

std::unique_ptr<THttpCliente> TVeltoIfood::CriarHttpClient() const {
    return std::make_unique<THttpCliente>(FTimeoutMS, "VeltoIfood " + THttpCliente::RotuloBiblioteca());
}

bool TVeltoIfood::ExecutarRequisicao(const std::string& AMetodo, const std::string& AUrl, const std::string& ACorpo,
                                     const std::string& AContentType, bool AUsarToken, std::string& AResposta,
                                     int32_t& AStatus) {
    AResposta.clear();
    AStatus = 0;
    FRetorno = TVeltoIfoodRetorno{};

    std::unique_ptr<THttpCliente> cliente = CriarHttpClient();
    cliente->DefinirCabecalho("Accept", "application/json");
    if (AUsarToken) {
        std::string token = AccessTokenAtual();
        if (token.empty()) throw Exception("AccessToken vazio. Faca a autenticacao antes de chamar a API.");
        cliente->DefinirCabecalho("Authorization", "Bearer " + token);
    }
    if (!AContentType.empty()) cliente->DefinirCabecalho("Content-Type", AContentType);

    std::string metodo = Maiusculas(AMetodo);
    bool comCorpo;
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
    AResposta = Utf8Valido(resposta.Corpo) ? std::move(resposta.Corpo)
                                           : CodificarUtf8(DecodificarUtf8(resposta.Corpo));
    DefinirRetorno(AStatus, AResposta);
    FRetorno.RetryAfterSeconds = LerInteiro32(Trim(resposta.Cabecalho("Retry-After"))).value_or(0);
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
    GarantirToken();
    std::string url = enderecoCompleto ? APath : ApiBaseURL() + APath;
    return ExecutarRequisicao(AMethod, url, ABodyJson, "application/json", true, AJson, AStatus);
}
