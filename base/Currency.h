// Currency: signed fixed-point decimal with four decimal places, held as the value x 10000.
// Text conversions are exact (no binary floating point on the way). Value type; thread-safe.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Currency {
    static constexpr int64_t Escala = 10000;

    int64_t Valor = 0;  // the value x 10000

    static constexpr Currency DeValorBruto(int64_t AValor) { return Currency{AValor}; }
    static constexpr Currency DeInteiro(int64_t AInteiro) { return Currency{AInteiro * Escala}; }
    // An integer with a decimal scale, as a database NUMERIC(p, s) holds it: AValor x 10^AEscala
    // (AEscala <= 0). Digits beyond the fourth decimal are rounded half to even.
    static Currency DeDecimal(int64_t AValor, int AEscala);
    // Rounded half to even to four decimals.
    static Currency DeDouble(double AValor);

    // Decimal text: optional sign, digits, optional "." and digits, optional exponent
    // ("e"/"E", sign, digits). Digits beyond the fourth decimal are rounded half to even.
    // Nothing when the text is not a number or the value does not fit.
    static std::optional<Currency> Converter(std::string_view ATexto);

    // Shortest exact decimal text with "." as separator: 12.5, 10, 0.99, -0.0001.
    std::string Texto() const;
    // Fixed number of decimals (0 to 4), "." as separator: Texto(2) of 12.5 is "12.50".
    std::string TextoFixo(int ADecimais) const;
    double ComoDouble() const { return static_cast<double>(Valor) / Escala; }

    friend constexpr auto operator<=>(Currency, Currency) = default;
    friend constexpr Currency operator+(Currency A, Currency B) { return Currency{A.Valor + B.Valor}; }
    friend constexpr Currency operator-(Currency A, Currency B) { return Currency{A.Valor - B.Valor}; }
    friend constexpr Currency operator-(Currency A) { return Currency{-A.Valor}; }
};
