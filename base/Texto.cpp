/*
 * Trims, compares and converts text held as bytes, with no state between calls. The functions that
 * read UTF-8 walk it with TamanhoSequencia, which gives the length of the sequence at a position
 * or 0 if it is malformed. Utf8Valido stops at a malformed byte; the others step over that single
 * byte and go on, so damaged input shortens nothing after it. Those that produce UTF-8 from codes
 * write it through AnexarUtf8.
 */
#include "base/Texto.h"

namespace {

// Control characters count as blanks too, NUL included. Without the unsigned cast, bytes from 0x80
// up could be negative and accented letters would be trimmed away.
bool EhBranco(char c) { return static_cast<unsigned char>(c) <= 32; }
// Changes ASCII letters only, which leaves the bytes of multi-byte UTF-8 characters intact.
char ParaMaiuscula(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char ParaMinuscula(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Length of the well-formed UTF-8 sequence at ATexto[i], or 0 when malformed.
size_t TamanhoSequencia(std::string_view s, size_t i, char32_t* ACodigo) {
    // Has no bounds check: i must be inside the text, and later positions go through cont, which
    // tests the length first.
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    size_t n = s.size();
    if (c < 0x80) {
        if (ACodigo) *ACodigo = c;
        return 1;
    }
    auto cont = [&](size_t k) { return k < n && (b(k) & 0xC0) == 0x80; };
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        if (!cont(i + 1)) return 0;
        if (ACodigo) *ACodigo = ((c & 0x1Fu) << 6) | (b(i + 1) & 0x3Fu);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        char32_t v = ((c & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
        // The value shows what the lead byte cannot: E0 80 80 decodes to 0, an overlong form. E2
        // 82 AC gives 0x20AC and passes.
        if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) return 0;
        if (ACodigo) *ACodigo = v;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        char32_t v = ((c & 0x07u) << 18) | ((b(i + 1) & 0x3Fu) << 12) | ((b(i + 2) & 0x3Fu) << 6) | (b(i + 3) & 0x3Fu);
        // F4 90 80 80 would be 0x110000, just past the last code point.
        if (v < 0x10000 || v > 0x10FFFF) return 0;
        if (ACodigo) *ACodigo = v;
        return 4;
    }
    return 0;
}

}  // namespace

std::string Trim(std::string_view ATexto) { return TrimDireita(TrimEsquerda(ATexto)); }

std::string TrimEsquerda(std::string_view ATexto) {
    size_t i = 0;
    while (i < ATexto.size() && EhBranco(ATexto[i])) ++i;
    return std::string(ATexto.substr(i));
}

std::string TrimDireita(std::string_view ATexto) {
    size_t n = ATexto.size();
    while (n > 0 && EhBranco(ATexto[n - 1])) --n;
    return std::string(ATexto.substr(0, n));
}

std::string Maiusculas(std::string_view ATexto) {
    std::string r(ATexto);
    for (char& c : r) c = ParaMaiuscula(c);
    return r;
}

std::string Minusculas(std::string_view ATexto) {
    std::string r(ATexto);
    for (char& c : r) c = ParaMinuscula(c);
    return r;
}

bool IgualSemCaixa(std::string_view A, std::string_view B) {
    // Folding never changes the number of bytes, so different sizes settle it at once.
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (ParaMaiuscula(A[i]) != ParaMaiuscula(B[i])) return false;
    return true;
}

bool ComecaComSemCaixa(std::string_view ATexto, std::string_view APrefixo) {
    // The size test comes first, so a text shorter than the prefix is refused. An empty prefix
    // matches any text.
    return ATexto.size() >= APrefixo.size() && IgualSemCaixa(ATexto.substr(0, APrefixo.size()), APrefixo);
}

bool Utf8Valido(std::string_view ATexto) {
    for (size_t i = 0; i < ATexto.size();) {
        size_t t = TamanhoSequencia(ATexto, i, nullptr);
        if (t == 0) return false;
        i += t;
    }
    return true;
}

std::u32string DecodificarUtf8(std::string_view ATexto) {
    std::u32string r;
    // Enough for any input, since every code takes at least one byte.
    r.reserve(ATexto.size());
    for (size_t i = 0; i < ATexto.size();) {
        char32_t c = 0;
        size_t t = TamanhoSequencia(ATexto, i, &c);
        if (t == 0) {
            r.push_back(0xFFFD);
            // Moving on by one byte lets the next good character be found: C3 41 gives U+FFFD and
            // then "A".
            ++i;
        } else {
            r.push_back(c);
            i += t;
        }
    }
    return r;
}

// Writes whatever code it gets, with no test for surrogates or values above U+10FFFF; that is up
// to the caller. 0xE9 takes the two-byte branch and becomes C3 A9.
void AnexarUtf8(std::string& d, char32_t c) {
    if (c < 0x80)
        d += static_cast<char>(c);
    else if (c < 0x800) {
        d += static_cast<char>(0xC0 | (c >> 6));
        d += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        d += static_cast<char>(0xE0 | (c >> 12));
        d += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        d += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        d += static_cast<char>(0xF0 | (c >> 18));
        d += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        d += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        d += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string CodificarUtf8(std::u32string_view ACodigos) {
    std::string r;
    r.reserve(ACodigos.size());
    for (char32_t c : ACodigos) AnexarUtf8(r, c);
    return r;
}

// Counts code points, so a letter followed by a combining accent is two. A malformed byte counts
// as one, in step with DecodificarUtf8.
size_t ContarCaracteres(std::string_view ATexto) {
    size_t n = 0;
    for (size_t i = 0; i < ATexto.size(); ++n) {
        size_t t = TamanhoSequencia(ATexto, i, nullptr);
        i += t == 0 ? 1 : t;
    }
    return n;
}

// The cut falls between whole sequences: "ação" cut to 2 keeps "aç", which is 3 bytes. A limit of
// 0 gives an empty string.
std::string CortarCaracteres(std::string_view ATexto, size_t AMaximo) {
    size_t i = 0;
    for (size_t n = 0; i < ATexto.size() && n < AMaximo; ++n) {
        size_t t = TamanhoSequencia(ATexto, i, nullptr);
        i += t == 0 ? 1 : t;
    }
    return std::string(ATexto.substr(0, i));
}

std::string Utf8ParaLatin1(std::string_view ATexto) {
    std::string r;
    r.reserve(ATexto.size());
    // A malformed byte was decoded as U+FFFD, which is above 0xFF, so it comes out as "?" like any
    // character Latin-1 lacks.
    for (char32_t c : DecodificarUtf8(ATexto)) r += c <= 0xFF ? static_cast<char>(c) : '?';
    return r;
}

std::string SemCaracteresDeControle(std::string_view ATexto) {
    std::string r;
    r.reserve(ATexto.size());
    for (size_t i = 0; i < ATexto.size();) {
        char32_t c = 0;
        const size_t t = TamanhoSequencia(ATexto, i, &c);
        if (t == 0) {
            r += '?';
            ++i;
            continue;
        }
        // Drops the controls below 0x20, DEL and the range up to 0x9F. Tabs and line breaks go
        // too, with nothing in their place: "a", line break, "b" becomes "ab".
        if (c >= 0x20 && !(c >= 0x7F && c <= 0x9F)) r.append(ATexto.substr(i, t));
        i += t;
    }
    return r;
}

std::string Latin1ParaUtf8(std::string_view ATexto) {
    std::string r;
    r.reserve(ATexto.size() + ATexto.size() / 8);
    // Without the unsigned cast a negative char would widen to a huge code instead of 0x80..0xFF.
    for (char c : ATexto) AnexarUtf8(r, static_cast<unsigned char>(c));
    return r;
}

std::string Windows1252ParaUtf8(std::string_view ATexto) {
    // 0x80..0x9F differ from Latin-1; the five unassigned bytes keep their C1 code.
    static constexpr char16_t Tabela[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string r;
    r.reserve(ATexto.size() + ATexto.size() / 8);
    for (char ch : ATexto) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Byte 0x80 reads entry 0, 0x20AC, and is written as E2 82 AC. Each byte has a code, so
        // the conversion cannot fail.
        AnexarUtf8(r, (c >= 0x80 && c <= 0x9F) ? Tabela[c - 0x80] : c);
    }
    return r;
}
