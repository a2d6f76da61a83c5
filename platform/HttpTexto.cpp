/*
 * Pure string functions: one accepts or refuses a header pair, one escapes a URL byte by byte, and
 * two build error texts from their arguments.
 */
#include "platform/HttpTexto.h"

#include "platform/HttpCliente.h"

namespace {

bool TemQuebraOuNulo(const std::string& ATexto) {
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end at it and
    // let NULs pass.
    return ATexto.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

bool CabecalhoHttpValido(const std::string& ANome, const std::string& AValor) {
    return !ANome.empty() && ANome.find(':') == std::string::npos && !TemQuebraOuNulo(ANome) &&
           !TemQuebraOuNulo(AValor);
}

std::string NormalizarUrl(const std::string& AUrl) {
    static const char hex[] = "0123456789ABCDEF";
    std::string saida;
    saida.reserve(AUrl.size());
    for (char c : AUrl) {
        // Unsigned, so that bytes from 0x80 up compare as large and b >> 4 stays within hex.
        unsigned char b = static_cast<unsigned char>(c);
        // '%' is not listed, so escapes already in the URL pass unchanged and a second call alters
        // nothing; a blank (0x20) becomes "%20".
        if (b <= 0x20 || b >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            saida += '%';
            saida += hex[b >> 4];
            saida += hex[b & 0xF];
        } else {
            saida += c;
        }
    }
    return saida;
}

std::string MensagemRespostaGrandeDemais(const std::string& AMetodo, const std::string& AUrl) {
    return "Resposta da requisicao HTTP " + AMetodo + " " + AUrl + " passa de " +
           std::to_string(THttpCliente::MaxBytesResposta / (1024 * 1024)) + " MB (limite do cliente): descartada.";
}

std::string MensagemProxyExigeAutenticacao(const std::string& AMetodo, const std::string& AUrl,
                                           const std::string& AProxy) {
    return "O proxy " + (AProxy.empty() ? std::string() : AProxy + " ") +
           "exige autenticacao (HTTP 407): a requisicao " + AMetodo + " " + AUrl +
           " nao chegou ao servidor. Confira o usuario e a senha do proxy.";
}
