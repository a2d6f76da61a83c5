/*
 * Builds, queries and compares the nodes of a JSON tree. A node's type tag decides which of its
 * fields counts: the factories set both, and the other methods test the tag before touching a
 * field. Numbers are kept as their literal text, so no digit is lost on the way through, and
 * conversion to double happens only on request. All the number factories end in the one that takes
 * a literal, which admits nothing LiteralNumeroJsonValido refuses.
 */
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/Erros.h"
#include "base/Json.h"

namespace {

// Decimal exponent of the first significant digit of a valid, non-zero JSON number literal:
// 0 for 1..9.99, 2 for 123, -3 for 0.00123. Saturates far beyond any double's range.
long OrdemDeGrandeza(std::string_view ALiteral) {
    size_t i = ALiteral.front() == '-' ? 1 : 0;
    long posicao = 0;  // exponent of the digit at i
    bool achou = false;
    long ordem = 0;
    size_t fimInteiro = ALiteral.find_first_of(".eE", i);
    if (fimInteiro == std::string_view::npos) fimInteiro = ALiteral.size();
    // The last integer digit has exponent 0, so "123.4" starts at 2. "0.00123" starts at 0 and
    // steps down once per digit, the point not counting, until the 1 is met at -3.
    posicao = static_cast<long>(fimInteiro - i) - 1;
    for (; i < ALiteral.size() && ALiteral[i] != 'e' && ALiteral[i] != 'E'; ++i) {
        if (ALiteral[i] == '.') continue;
        if (!achou && ALiteral[i] != '0') {
            achou = true;
            ordem = posicao;
        }
        --posicao;
    }
    long expoente = 0;
    if (i < ALiteral.size()) {
        ++i;
        bool negativo = false;
        // A valid literal has a digit after the "e" and its sign, so these reads stay inside the
        // text.
        if (ALiteral[i] == '+' || ALiteral[i] == '-') negativo = ALiteral[i++] == '-';
        // Digits stop being added once the exponent reaches a million. It thus stays below ten
        // million and cannot overflow a 32-bit long, however many digits the literal has.
        for (; i < ALiteral.size(); ++i)
            if (expoente < 1000000) expoente = expoente * 10 + (ALiteral[i] - '0');
        if (negativo) expoente = -expoente;
    }
    return ordem + expoente;
}

}  // namespace

TJsonValor::TJsonValor() = default;

TJsonValor TJsonValor::Nulo() { return TJsonValor(); }

TJsonValor TJsonValor::Booleano(bool AValor) {
    TJsonValor v;
    v.FTipo = TJsonTipo::Booleano;
    v.FBooleano = AValor;
    return v;
}

// The text is stored as written, so "1.0" and "1.00" stay different literals.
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
    // JSON has no form for NaN or the infinities.
    if (!std::isfinite(AValor)) throw Exception("Numero JSON invalido: valor nao finito");
    // Fixed notation keeps amounts readable ("0.0001", not "1e-04"); a double's widest fixed
    // form needs about 330 characters.
    char buffer[400];
    // Without a precision argument to_chars writes the shortest digits that read back as the same
    // double, and it ignores the locale: 0.1 gives "0.1".
    auto [fim, erro] = std::to_chars(buffer, buffer + sizeof buffer, AValor, std::chars_format::fixed);
    if (erro != std::errc()) throw Exception("Numero JSON invalido: falha ao formatar");
    std::string texto(buffer, fim);
    // Negative zero would otherwise be written with its sign.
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

// Gives nothing for a value that is not a number, even a string holding digits.
std::optional<double> TJsonValor::ComoDouble() const {
    if (FTipo != TJsonTipo::Numero) return std::nullopt;
    double valor = 0;
    const char* inicio = FTexto.data();
    const char* fim = inicio + FTexto.size();
    auto [ptr, erro] = std::from_chars(inicio, fim, valor);
    if (erro == std::errc() && ptr == fim) return valor;
    // from_chars reports overflow and underflow with this same code and leaves valor untouched, so
    // the direction has to be worked out from the literal.
    if (erro != std::errc::result_out_of_range) return std::nullopt;
    // Out of range either way: too large has no double, too small is zero (with its sign).
    if (OrdemDeGrandeza(FTexto) >= 0) return std::nullopt;
    return FTexto.front() == '-' ? -0.0 : 0.0;
}

TJsonValor& TJsonValor::Adicionar(std::string ANome, TJsonValor AValor) {
    if (FTipo != TJsonTipo::Objeto) throw Exception("Valor JSON nao e um objeto");
    // No search for an existing name: duplicates are kept in the order they were added.
    FMembros.push_back(TJsonMembro{std::move(ANome), std::move(AValor)});
    return *this;
}

TJsonValor& TJsonValor::Adicionar(TJsonValor AValor) {
    if (FTipo != TJsonTipo::Matriz) throw Exception("Valor JSON nao e uma matriz");
    FElementos.push_back(std::move(AValor));
    return *this;
}

// Null means either "not an object" or "no such member"; a member whose value is JSON null still
// gives a pointer. The search is linear and stops at the first match.
const TJsonValor* TJsonValor::Membro(std::string_view ANome) const {
    if (FTipo != TJsonTipo::Objeto) return nullptr;
    for (const auto& membro : FMembros)
        if (membro.Nome == ANome) return &membro.Valor;
    return nullptr;
}

TJsonValor* TJsonValor::Membro(std::string_view ANome) {
    // Casting const away is allowed here because this overload runs only on a non-const object.
    return const_cast<TJsonValor*>(static_cast<const TJsonValor*>(this)->Membro(ANome));
}

// Counts direct children only. A string gives 0, not its length.
size_t TJsonValor::Tamanho() const {
    if (FTipo == TJsonTipo::Objeto) return FMembros.size();
    if (FTipo == TJsonTipo::Matriz) return FElementos.size();
    return 0;
}

bool operator==(const TJsonValor& A, const TJsonValor& B) {
    if (A.FTipo != B.FTipo) return false;
    switch (A.FTipo) {
        case TJsonTipo::Nulo:
            return true;
        case TJsonTipo::Booleano:
            return A.FBooleano == B.FBooleano;
        // Numbers compare by spelling, not by value: 1 and 1.0 are different.
        case TJsonTipo::Numero:
        case TJsonTipo::Texto:
            return A.FTexto == B.FTexto;
        case TJsonTipo::Objeto:
            return A.FMembros == B.FMembros;
        case TJsonTipo::Matriz:
            return A.FElementos == B.FElementos;
    }
    return false;
}

bool LiteralNumeroJsonValido(std::string_view ATexto) {
    size_t i = 0, n = ATexto.size();
    auto digito = [&](size_t k) { return k < n && ATexto[k] >= '0' && ATexto[k] <= '9'; };
    if (i < n && ATexto[i] == '-') ++i;
    if (!digito(i)) return false;
    // A leading zero must stand alone: in "012" the scan stops after the 0, and the final length
    // test refuses the rest.
    if (ATexto[i] == '0') {
        ++i;
    } else {
        while (digito(i)) ++i;
    }
    if (i < n && ATexto[i] == '.') {
        ++i;
        // A point needs a digit on both sides, so "1." and ".5" are refused.
        if (!digito(i)) return false;
        while (digito(i)) ++i;
    }
    if (i < n && (ATexto[i] == 'e' || ATexto[i] == 'E')) {
        ++i;
        if (i < n && (ATexto[i] == '+' || ATexto[i] == '-')) ++i;
        if (!digito(i)) return false;
        while (digito(i)) ++i;
    }
    return i == n;
}
