/*
 * Builds, reads and compares JSON values held as a type tag plus the field that type uses. Values
 * come from the static makers, and containers are then filled through Adicionar, which refuses the
 * wrong type. Numbers are kept as their literal text, so each number maker ends in the one that
 * checks the JSON grammar, and conversion to double happens only on request. Reading is lenient
 * where building is strict: a wrong type gives null, nullopt or zero instead of an exception.
 */
#include <charconv>
#include <cmath>
#include <system_error>

#include "support/Erros.h"
#include "support/Json.h"

TJsonValor::TJsonValor() = default;

TJsonValor TJsonValor::Nulo() { return TJsonValor(); }

TJsonValor TJsonValor::Booleano(bool AValor) {
    TJsonValor v;
    v.FTipo = TJsonTipo::Booleano;
    v.FBooleano = AValor;
    return v;
}

// The literal is stored unchanged, so digits that a double could not hold are not lost.
TJsonValor TJsonValor::Numero(std::string_view ALiteral) {
    if (!LiteralNumeroJsonValido(ALiteral)) throw Exception("Numero JSON invalido: " + std::string(ALiteral));
    TJsonValor v;
    v.FTipo = TJsonTipo::Numero;
    v.FTexto = std::string(ALiteral);
    return v;
}

TJsonValor TJsonValor::Numero(int64_t AValor) { return Numero(std::to_string(AValor)); }

TJsonValor TJsonValor::Numero(Currency AValor) { return Numero(AValor.Texto()); }

TJsonValor TJsonValor::NumeroDouble(double AValor) {
    // Infinity and NaN have no JSON form.
    if (!std::isfinite(AValor)) throw Exception("Numero JSON invalido: valor nao finito");
    // Fixed notation keeps amounts readable ("0.0001", not "1e-04"); a double's widest fixed
    // form needs about 330 characters.
    char buffer[400];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // so 0.1 becomes "0.1".
    auto [fim, erro] = std::to_chars(buffer, buffer + sizeof buffer, AValor, std::chars_format::fixed);
    if (erro != std::errc()) throw Exception("Numero JSON invalido: falha ao formatar");
    std::string texto(buffer, fim);
    // Negative zero is written as plain zero, so the two also compare equal as text.
    if (texto == "-0") texto = "0";
    return Numero(texto);
}

TJsonValor TJsonValor::Texto(std::string AValor) {
    TJsonValor v;
    v.FTipo = TJsonTipo::Texto;
    v.FTexto = std::move(AValor);
    return v;
}

TJsonValor TJsonValor::Objeto() {
    TJsonValor v;
    v.FTipo = TJsonTipo::Objeto;
    return v;
}

TJsonValor TJsonValor::Matriz() {
    TJsonValor v;
    v.FTipo = TJsonTipo::Matriz;
    return v;
}

std::optional<double> TJsonValor::ComoDouble() const {
    if (FTipo != TJsonTipo::Numero) return std::nullopt;
    double valor = 0;
    const char* inicio = FTexto.data();
    const char* fim = inicio + FTexto.size();
    auto [ptr, erro] = std::from_chars(inicio, fim, valor);
    // Requires the whole literal to be used. One beyond a double's range, such as "1e999", sets
    // the error and gives nullopt.
    if (erro != std::errc() || ptr != fim) return std::nullopt;
    return valor;
}

// Appends without looking for the name, so duplicates are kept in order and Membro finds the
// first. Returning the object lets calls be chained.
TJsonValor& TJsonValor::Adicionar(std::string ANome, TJsonValor AValor) {
    if (FTipo != TJsonTipo::Objeto) throw Exception("Valor JSON nao e um objeto");
    FMembros.push_back(TJsonMembro{std::move(ANome), std::move(AValor)});
    return *this;
}

TJsonValor& TJsonValor::Adicionar(TJsonValor AValor) {
    if (FTipo != TJsonTipo::Matriz) throw Exception("Valor JSON nao e uma matriz");
    FElementos.push_back(std::move(AValor));
    return *this;
}

const TJsonValor* TJsonValor::Membro(std::string_view ANome) const {
    if (FTipo != TJsonTipo::Objeto) return nullptr;
    for (const auto& membro : FMembros)
        if (membro.Nome == ANome) return &membro.Valor;
    return nullptr;
}

// Reuses the const search; casting the const away is legitimate because this object itself is not
// const.
TJsonValor* TJsonValor::Membro(std::string_view ANome) {
    return const_cast<TJsonValor*>(static_cast<const TJsonValor*>(this)->Membro(ANome));
}

size_t TJsonValor::Tamanho() const {
    if (FTipo == TJsonTipo::Objeto) return FMembros.size();
    if (FTipo == TJsonTipo::Matriz) return FElementos.size();
    return 0;
}

// Numbers compare by their text, so 1 and 1.0 differ. Objects compare member by member in order,
// so the same members added in another order are unequal.
bool operator==(const TJsonValor& A, const TJsonValor& B) {
    if (A.FTipo != B.FTipo) return false;
    switch (A.FTipo) {
        case TJsonTipo::Nulo: return true;
        case TJsonTipo::Booleano: return A.FBooleano == B.FBooleano;
        case TJsonTipo::Numero:
        case TJsonTipo::Texto: return A.FTexto == B.FTexto;
        case TJsonTipo::Objeto: return A.FMembros == B.FMembros;
        case TJsonTipo::Matriz: return A.FElementos == B.FElementos;
    }
    return false;
}

// Walks the text once: optional minus, integer part, optional fraction, optional exponent. The
// digit test checks the bound itself, so a text that ends early, like "-", "1." or "1e", fails
// without reading past its end.
bool LiteralNumeroJsonValido(std::string_view ATexto) {
    size_t i = 0, n = ATexto.size();
    auto digito = [&](size_t k) { return k < n && ATexto[k] >= '0' && ATexto[k] <= '9'; };
    if (i < n && ATexto[i] == '-') ++i;
    if (!digito(i)) return false;
    // A leading zero stands alone: in "01" the index stops at 1 while the length is 2, so the
    // final test refuses it. "0.5" goes on to the fraction.
    if (ATexto[i] == '0') {
        ++i;
    } else {
        while (digito(i)) ++i;
    }
    if (i < n && ATexto[i] == '.') {
        ++i;
        if (!digito(i)) return false;
        while (digito(i)) ++i;
    }
    if (i < n && (ATexto[i] == 'e' || ATexto[i] == 'E')) {
        ++i;
        if (i < n && (ATexto[i] == '+' || ATexto[i] == '-')) ++i;
        if (!digito(i)) return false;
        while (digito(i)) ++i;
    }
    // Anything left over, such as a space or a second dot, makes the literal invalid.
    return i == n;
}
