/*
 * Builds fixed-point amounts from scaled integers, doubles and decimal text, and writes them back
 * as text. Rounding is half to even in each route: integers go through one shared helper, doubles
 * through nearbyint, and text through its own version that works on the digits. Texto is
 * TextoFixo(4) with the trailing zeros cut off.
 */
#include "base/Currency.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Divides by 10^APotencia rounding half to even; nothing on overflow-free paths is lost.
int64_t DividirArredondandoPar(int64_t AValor, int APotencia) {
    if (APotencia <= 0) return AValor;
    if (APotencia > 18) return 0;
    int64_t divisor = 1;
    for (int i = 0; i < APotencia; ++i) divisor *= 10;
    int64_t q = AValor / divisor;
    int64_t r = AValor % divisor;
    int64_t absR = r < 0 ? -r : r;
    int64_t metade = divisor / 2;
    // On an exact half the quotient moves only when it is odd: 25 / 10 stays 2, 35 / 10 becomes 4.
    // The direction comes from AValor because q may be 0 and carry no sign, as in -7 / 10, which
    // gives -1.
    if (absR > metade || (absR == metade && (q % 2 != 0))) q += (AValor < 0 ? -1 : 1);
    return q;
}

}  // namespace

Currency Currency::DeDecimal(int64_t AValor, int AEscala) {
    // Value = AValor x 10^AEscala; we want it x 10^4.
    int shift = AEscala + 4;
    if (shift >= 0) {
        int64_t v = AValor;
        for (int i = 0; i < shift; ++i) v *= 10;
        return Currency{v};
    }
    // With AEscala -6 the shift is -2, so 1234550 is divided by 100 and the exact half goes to the
    // even 12346, that is 1.2346.
    return Currency{DividirArredondandoPar(AValor, -shift)};
}

Currency Currency::DeDouble(double AValor) {
    double escalado = AValor * static_cast<double>(Escala);
    return Currency{static_cast<int64_t>(std::nearbyint(escalado))};
}

// Collects the digits without the point, applies the exponent and the four places, then splits
// them into a kept and a rounded part. "1.00005" gives digits 100005 and potencia -1: kept 10000,
// rest 5, an exact half on an even number, so the result is 1.
std::optional<Currency> Currency::Converter(std::string_view ATexto) {
    size_t i = 0, n = ATexto.size();
    bool negativo = false;
    if (i < n && (ATexto[i] == '-' || ATexto[i] == '+')) negativo = ATexto[i++] == '-';
    std::string digitos;    // significant digits, without the point
    int casasDecimais = 0;  // how many of them follow the point
    bool algumDigito = false;
    while (i < n && ATexto[i] >= '0' && ATexto[i] <= '9') {
        digitos += ATexto[i++];
        algumDigito = true;
    }
    if (i < n && ATexto[i] == '.') {
        ++i;
        while (i < n && ATexto[i] >= '0' && ATexto[i] <= '9') {
            digitos += ATexto[i++];
            ++casasDecimais;
            algumDigito = true;
        }
    }
    // One digit on either side of the point is enough: ".5" and "5." pass, "." and "-" do not.
    if (!algumDigito) return std::nullopt;
    long expoente = 0;
    if (i < n && (ATexto[i] == 'e' || ATexto[i] == 'E')) {
        ++i;
        bool expNeg = false;
        if (i < n && (ATexto[i] == '-' || ATexto[i] == '+')) expNeg = ATexto[i++] == '-';
        if (i >= n || ATexto[i] < '0' || ATexto[i] > '9') return std::nullopt;
        while (i < n && ATexto[i] >= '0' && ATexto[i] <= '9') {
            // The exponent stops growing once it reaches 100000, so a long run of digits cannot
            // overflow it; the remaining digits are still consumed.
            if (expoente < 100000) expoente = expoente * 10 + (ATexto[i] - '0');
            ++i;
        }
        if (expNeg) expoente = -expoente;
    }
    if (i != n) return std::nullopt;

    // Drop leading zeros so large-but-zero inputs stay cheap.
    size_t inicio = digitos.find_first_not_of('0');
    if (inicio == std::string::npos) return Currency{0};
    digitos.erase(0, inicio);
    // Value = digitos x 10^(expoente - casasDecimais); scale it by 10^4.
    long potencia = expoente - casasDecimais + 4;
    if (potencia > 0) {
        // Beyond 19 digits nothing fits in int64_t, and refusing here also avoids appending a huge
        // run of zeros.
        if (static_cast<long>(digitos.size()) + potencia > 19) return std::nullopt;
        digitos.append(static_cast<size_t>(potencia), '0');
        potencia = 0;
    }
    // Keep the digits that form the integer part of the scaled value, round on the rest.
    long descartar = -potencia;
    std::string inteiro, resto;
    if (descartar >= static_cast<long>(digitos.size())) {
        // The zeros keep resto[0] the first dropped digit: 0.000006 has digits 6 and descartar 2,
        // so the rest is 06 and rounds down to 0.
        resto = std::string(static_cast<size_t>(descartar) - digitos.size(), '0') + digitos;
    } else {
        inteiro = digitos.substr(0, digitos.size() - static_cast<size_t>(descartar));
        resto = digitos.substr(digitos.size() - static_cast<size_t>(descartar));
    }
    if (inteiro.size() > 19) return std::nullopt;
    uint64_t q = 0;
    for (char c : inteiro) {
        uint64_t d = static_cast<uint64_t>(c - '0');
        if (q > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
        q = q * 10 + d;
    }
    if (!resto.empty()) {
        char primeiro = resto[0];
        bool alemDaMetade = resto.find_first_not_of('0', 1) != std::string::npos;
        if (primeiro > '5' || (primeiro == '5' && (alemDaMetade || (q % 2) != 0))) ++q;
    }
    const uint64_t limite = negativo ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                                     : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (q > limite) return std::nullopt;
    // Negating in unsigned arithmetic lets q = 2^63 become the smallest int64_t, which has no
    // positive counterpart.
    int64_t v = negativo ? static_cast<int64_t>(0 - q) : static_cast<int64_t>(q);
    return Currency{v};
}

std::string Currency::TextoFixo(int ADecimais) const {
    if (ADecimais < 0) ADecimais = 0;
    if (ADecimais > 4) ADecimais = 4;
    int64_t v = DividirArredondandoPar(Valor, 4 - ADecimais);
    uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::string s = std::to_string(a);
    if (ADecimais > 0) {
        // Leaves a digit before the point: Valor 5 with four decimals is padded to 00005 and
        // becomes 0.0005.
        if (s.size() <= static_cast<size_t>(ADecimais)) s.insert(0, static_cast<size_t>(ADecimais) + 1 - s.size(), '0');
        const size_t ponto = s.size() - static_cast<size_t>(ADecimais);
        s = s.substr(0, ponto) + '.' + s.substr(ponto);
    }
    // The sign follows the rounded value, so -0.004 with two decimals prints 0.00 without a minus.
    if (v < 0) s.insert(s.begin(), '-');
    return s;
}

std::string Currency::Texto() const {
    std::string s = TextoFixo(4);
    size_t ponto = s.find('.');
    size_t fim = s.find_last_not_of('0');
    // For 10.0000 the last character other than zero is the point itself, so the cut goes before
    // it.
    if (fim == ponto) fim = ponto - 1;
    return s.substr(0, fim + 1);
}
