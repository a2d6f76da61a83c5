#include "base/Json.h"
#include "base/Texto.h"

namespace {

void AnexarEscapeU(std::string& ADestino, uint32_t AUnidade) {
    static const char hex[] = "0123456789ABCDEF";
    ADestino += "\\u";
    ADestino += hex[(AUnidade >> 12) & 0xF];
    ADestino += hex[(AUnidade >> 8) & 0xF];
    ADestino += hex[(AUnidade >> 4) & 0xF];
    ADestino += hex[AUnidade & 0xF];
}

void AnexarTexto(std::string& ADestino, std::string_view ATexto) {
    ADestino += '"';
    size_t i = 0;
    while (i < ATexto.size()) {
        // Where char is signed, a byte such as 0xC3 would be negative and pass for ASCII without
        // this cast.
        unsigned char c = static_cast<unsigned char>(ATexto[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    ADestino += "\\\"";
                    break;
                case '\\':
                    ADestino += "\\\\";
                    break;
                // JSON also allows a bare slash, and readers get the same string either way, but
                // the output bytes would differ.
                case '/':
                    ADestino += "\\/";
                    break;
                case '\b':
                    ADestino += "\\b";
                    break;
                case '\t':
                    ADestino += "\\t";
                    break;
                case '\n':
                    ADestino += "\\n";
                    break;
                case '\f':
                    ADestino += "\\f";
                    break;
                case '\r':
                    ADestino += "\\r";
                    break;
                default:
                    if (c < 0x20) {
                        AnexarEscapeU(ADestino, c);
                    } else {
                        ADestino += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        // A non-ASCII run: decode it (bad bytes become U+FFFD) and write UTF-16 code units.
        size_t inicio = i;
        while (i < ATexto.size() && static_cast<unsigned char>(ATexto[i]) >= 0x80) ++i;
        // The run is decoded whole, so no character is split: every byte of a multi-byte UTF-8
        // sequence is 0x80 or higher, and an ASCII byte ends the run.
        for (char32_t codigo : DecodificarUtf8(ATexto.substr(inicio, i - inicio))) {
            if (codigo >= 0x10000) {
                uint32_t v = static_cast<uint32_t>(codigo) - 0x10000;
                AnexarEscapeU(ADestino, 0xD800 + (v >> 10));
                AnexarEscapeU(ADestino, 0xDC00 + (v & 0x3FF));
            } else {
                AnexarEscapeU(ADestino, static_cast<uint32_t>(codigo));
            }
        }
    }
    ADestino += '"';
}

// Calls itself once per nesting level, so stack use grows with the depth of the tree.
void AnexarValor(std::string& ADestino, const TJsonValor& AValor) {
    switch (AValor.Tipo()) {
        case TJsonTipo::Nulo:
            ADestino += "null";
            break;
        case TJsonTipo::Booleano:
            ADestino += AValor.ComoBooleano() ? "true" : "false";
            break;
        case TJsonTipo::Numero:
            // Copied without reformatting, so 12.50 is not shortened to 12.5.
            ADestino += AValor.TextoBruto();
            break;
        case TJsonTipo::Texto:
            AnexarTexto(ADestino, AValor.TextoBruto());
            break;
        case TJsonTipo::Objeto: {
            ADestino += '{';
            bool primeiro = true;
            for (const auto& membro : AValor.Membros()) {
                // The comma goes before each member but the first, since JSON forbids a trailing
                // one; an empty object gives {}.
                if (!primeiro) ADestino += ',';
                primeiro = false;
                AnexarTexto(ADestino, membro.Nome);
                ADestino += ':';
                AnexarValor(ADestino, membro.Valor);
            }
            ADestino += '}';
            break;
        }
        case TJsonTipo::Matriz: {
            ADestino += '[';
            bool primeiro = true;
            for (const auto& elemento : AValor.Elementos()) {
                if (!primeiro) ADestino += ',';
                primeiro = false;
                AnexarValor(ADestino, elemento);
            }
            ADestino += ']';
            break;
        }
    }
}

}  // namespace

std::string EscreverJson(const TJsonValor& AValor) {
    std::string texto;
    AnexarValor(texto, AValor);
    return texto;
}

// Takes the same path as a string value in EscreverJson without building a TJsonValor; empty text
// gives just the two quotes.
std::string EscreverTextoJson(std::string_view ATexto) {
    std::string texto;
    AnexarTexto(texto, ATexto);
    return texto;
}
