// JSON values, reader and writer. Numbers keep the literal text they were read or built with;
// object members keep their order and their duplicates, and lookup takes the first member of a
// name. The reader never throws: malformed text gives no value. The writer produces the compact
// form with every character above U+007F as a \u escape (upper-case hex, UTF-16 code units).
// Values are plain data: a value is safe to read from many threads, not to change from many.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Currency.h"

enum class TJsonTipo { Nulo, Booleano, Numero, Texto, Objeto, Matriz };

struct TJsonMembro;

class TJsonValor {
public:
    // null
    TJsonValor();

    static TJsonValor Nulo();
    static TJsonValor Booleano(bool AValor);
    // A number from its JSON literal ("12.50", "-0", "1e400"); raises Exception when the text
    // is not a JSON number.
    static TJsonValor Numero(std::string_view ALiteral);
    static TJsonValor Numero(int64_t AValor);
    // Exact shortest decimal text of the currency value: 12.5, 10, -0.0001.
    static TJsonValor Numero(Currency AValor);
    // Shortest decimal text in plain (non-exponent) notation that reads back as the same double;
    // raises Exception for infinities and NaN, which JSON cannot hold.
    static TJsonValor NumeroDouble(double AValor);
    static TJsonValor Texto(std::string AValor);
    static TJsonValor Objeto();
    static TJsonValor Matriz();

    TJsonTipo Tipo() const { return FTipo; }
    bool EhNulo() const { return FTipo == TJsonTipo::Nulo; }
    bool EhBooleano() const { return FTipo == TJsonTipo::Booleano; }
    bool EhNumero() const { return FTipo == TJsonTipo::Numero; }
    bool EhTexto() const { return FTipo == TJsonTipo::Texto; }
    bool EhObjeto() const { return FTipo == TJsonTipo::Objeto; }
    bool EhMatriz() const { return FTipo == TJsonTipo::Matriz; }

    // Value of a boolean (false for every other kind).
    bool ComoBooleano() const { return FBooleano; }
    // Contents of a string (UTF-8, unescaped) or literal text of a number; empty for other kinds.
    const std::string& TextoBruto() const { return FTexto; }
    // A number's value as a double; nothing for other kinds or when out of the double's range.
    std::optional<double> ComoDouble() const;

    // Objects. Adicionar appends a member (a name already present is kept twice) and returns
    // this object, so calls chain. Raises Exception when this value is not an object.
    TJsonValor& Adicionar(std::string ANome, TJsonValor AValor);
    // The first member of that name (exact, case-sensitive), or null when absent or not an object.
    const TJsonValor* Membro(std::string_view ANome) const;
    TJsonValor* Membro(std::string_view ANome);
    const std::vector<TJsonMembro>& Membros() const { return FMembros; }

    // Arrays. Raises Exception when this value is not an array.
    TJsonValor& Adicionar(TJsonValor AValor);
    const std::vector<TJsonValor>& Elementos() const { return FElementos; }

    // Members of an object or elements of an array; 0 for other kinds.
    size_t Tamanho() const;

    // Same kind and same contents; numbers compare by literal text, members in order.
    friend bool operator==(const TJsonValor& A, const TJsonValor& B);

private:
    TJsonTipo FTipo = TJsonTipo::Nulo;
    bool FBooleano = false;
    std::string FTexto;
    std::vector<TJsonMembro> FMembros;
    std::vector<TJsonValor> FElementos;
};

struct TJsonMembro {
    std::string Nome;
    TJsonValor Valor;
    friend bool operator==(const TJsonMembro&, const TJsonMembro&) = default;
};

// Deepest nesting of arrays and objects the reader accepts; deeper text counts as malformed.
inline constexpr int JsonProfundidadeMaxima = 512;

// What the reader will build from one text: a tree costs far more memory than its text (each
// value about a hundred bytes), so a small hostile answer ("[0,0,0,...]" of a few megabytes) could
// otherwise take gigabytes. The defaults hold the largest answer iFood sends many times over.
struct TLimitesJson {
    size_t Valores = 1000000;              // values of every kind, containers included
    size_t BytesTexto = size_t{16} << 20;  // strings and member names, after unescaping
};

// Why LerJson gave nothing: the text was malformed, or it went past a limit (Motivo says which).
struct TFalhaJson {
    bool LimiteExcedido = false;
    std::string Motivo;
};

// Parses the whole text (one value, optional blanks around it). Nothing when the text is not
// well-formed JSON in strict UTF-8, including lone surrogate escapes and nesting too deep, or when
// it holds more than ALimites allows; AFalha (optional) then tells which.
std::optional<TJsonValor> LerJson(std::string_view ATexto, TFalhaJson* AFalha = nullptr,
                                  const TLimitesJson& ALimites = {});

// True when the text is a JSON number literal (RFC 8259 grammar).
bool LiteralNumeroJsonValido(std::string_view ATexto);

// Compact JSON text: no blanks, members in order; inside strings \b \t \n \f \r \" \/ \\, other
// characters below U+0020 and every UTF-16 code unit above U+007F as \uXXXX (upper-case hex).
// A string holding malformed UTF-8 has each bad byte written as U+FFFD.
std::string EscreverJson(const TJsonValor& AValor);
// One string in that escaped form, quotes included.
std::string EscreverTextoJson(std::string_view ATexto);
