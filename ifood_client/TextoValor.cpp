/*
 * Formats an amount with its decimal point swapped for a given separator or for that of the
 * current C locale.
 */
#include "ifood_client/TextoValor.h"

#include <clocale>

std::string TextoValor(Currency AValor, std::string_view ASeparador) {
    std::string texto = AValor.Texto();
    size_t ponto = texto.find('.');
    // A whole amount has no point and passes unchanged.
    if (ponto != std::string::npos) texto.replace(ponto, 1, ASeparador);
    return texto;
}

std::string SeparadorDecimalRegional() {
    const std::lconv* convencoes = std::localeconv();
    if (convencoes == nullptr || convencoes->decimal_point == nullptr || convencoes->decimal_point[0] == '\0')
        return ".";
    return convencoes->decimal_point;
}

std::string TextoValorRegional(Currency AValor) { return TextoValor(AValor, SeparadorDecimalRegional()); }
