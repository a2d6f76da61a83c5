// Recursive-descent JSON reader. Every failure path returns "no value": the reader must survive
// anything a server or a fuzzer sends (NUL bytes, bad UTF-8, lone surrogates, deep nesting).
#include "base/Json.h"
#include "base/Texto.h"

namespace {

// A single cursor, FPos, moves over the text. The methods that read an item start at its first
// character and leave FPos just past it. On false the cursor and the destination may be half-way
// through an item; nothing backtracks, because each caller passes the false up until Ler gives up
// on the whole document.
class TLeitorJson {
public:
    TLeitorJson(std::string_view ATexto, const TLimitesJson& ALimites) : FTexto(ATexto), FLimites(ALimites) {}

    // FPos and the counters are never reset, so one reader serves one document. AFalha may be null
    // and is written only on failure.
    std::optional<TJsonValor> Ler(TFalhaJson* AFalha) {
        TJsonValor valor;
        PularBrancos();
        bool lido = LerValor(valor, 0);
        if (lido) PularBrancos();
        // Text left over after the first value fails the read: in "{} x" the object ends at 2, the
        // blank moves FPos to 3, and the size is 4.
        if (lido && FPos == FTexto.size()) return valor;
        if (AFalha) {
            // FExcedido tells a limit stop from bad syntax. Nesting that is too deep does not set
            // it, so that case is reported as malformed.
            AFalha->LimiteExcedido = !FExcedido.empty();
            AFalha->Motivo = FExcedido.empty() ? "JSON malformado" : FExcedido;
        }
        return std::nullopt;
    }

private:
    // A view, not a copy: the caller's text must stay alive until Ler returns.
    std::string_view FTexto;
    TLimitesJson FLimites;
    size_t FPos = 0;
    // This count and the next one run over the whole document, not per object or array.
    size_t FValores = 0;
    size_t FBytesTexto = 0;
    std::string FExcedido;  // set when a limit stopped the reading

    // Counted before each value is built, so the tree never grows past the limit.
    bool ContarValor() {
        // "[1,2]" counts as three values: the array and its two elements. Member names are not
        // counted here, only their bytes in ContarBytesTexto.
        if (++FValores <= FLimites.Valores) return true;
        FExcedido = "mais de " + std::to_string(FLimites.Valores) + " valores JSON";
        return false;
    }

    bool ContarBytesTexto(size_t ATamanho) {
        FBytesTexto += ATamanho;
        if (FBytesTexto <= FLimites.BytesTexto) return true;
        FExcedido = "mais de " + std::to_string(FLimites.BytesTexto) + " bytes de texto JSON";
        return false;
    }

    bool Fim() const { return FPos >= FTexto.size(); }
    // Has no bounds check, so Fim must be tested first.
    char Atual() const { return FTexto[FPos]; }

    void PularBrancos() {
        while (!Fim()) {
            char c = Atual();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++FPos;
        }
    }

    // FPos moves only when the whole word matches; near the end of the text the slice is shorter
    // and simply differs. The character after the word is not examined: "truex" passes here and
    // fails later, when the caller finds the x.
    bool Consumir(std::string_view APalavra) {
        if (FTexto.substr(FPos, APalavra.size()) != APalavra) return false;
        FPos += APalavra.size();
        return true;
    }

    // AProfundidade is the number of containers already open around this value. Blanks must have
    // been skipped by the caller, since a leading one would be taken for a bad number.
    bool LerValor(TJsonValor& ADestino, int AProfundidade) {
        if (Fim() || !ContarValor()) return false;
        switch (Atual()) {
            case '{':
                return LerObjeto(ADestino, AProfundidade + 1);
            case '[':
                return LerMatriz(ADestino, AProfundidade + 1);
            case '"': {
                std::string texto;
                if (!LerTexto(texto)) return false;
                ADestino = TJsonValor::Texto(std::move(texto));
                return true;
            }
            case 't':
                if (!Consumir("true")) return false;
                ADestino = TJsonValor::Booleano(true);
                return true;
            case 'f':
                if (!Consumir("false")) return false;
                ADestino = TJsonValor::Booleano(false);
                return true;
            case 'n':
                if (!Consumir("null")) return false;
                ADestino = TJsonValor::Nulo();
                return true;
            default:
                // Any other character lands here, a stray "]" or letter included, and is refused
                // as an invalid literal.
                return LerNumero(ADestino);
        }
    }

    bool LerObjeto(TJsonValor& ADestino, int AProfundidade) {
        // Tested before going any deeper, which bounds the recursion and so the call stack. The
        // outermost container has depth 1; a scalar inside the deepest permitted container is
        // still accepted.
        if (AProfundidade > JsonProfundidadeMaxima) return false;
        ++FPos;  // '{'
        TJsonValor objeto = TJsonValor::Objeto();
        PularBrancos();
        // The empty object is handled apart because the loop demands a name on every round. That
        // is also what refuses a comma before "}".
        if (!Fim() && Atual() == '}') {
            ++FPos;
            ADestino = std::move(objeto);
            return true;
        }
        while (true) {
            PularBrancos();
            if (Fim() || Atual() != '"') return false;
            std::string nome;
            if (!LerTexto(nome)) return false;
            PularBrancos();
            if (Fim() || Atual() != ':') return false;
            ++FPos;
            PularBrancos();
            TJsonValor valor;
            if (!LerValor(valor, AProfundidade)) return false;
            // A repeated name is added again, not replaced; Membro then finds the first one.
            objeto.Adicionar(std::move(nome), std::move(valor));
            PularBrancos();
            if (Fim()) return false;
            if (Atual() == ',') {
                ++FPos;
                continue;
            }
            if (Atual() != '}') return false;
            ++FPos;
            ADestino = std::move(objeto);
            return true;
        }
    }

    bool LerMatriz(TJsonValor& ADestino, int AProfundidade) {
        if (AProfundidade > JsonProfundidadeMaxima) return false;
        ++FPos;  // '['
        TJsonValor matriz = TJsonValor::Matriz();
        PularBrancos();
        if (!Fim() && Atual() == ']') {
            ++FPos;
            ADestino = std::move(matriz);
            return true;
        }
        while (true) {
            PularBrancos();
            TJsonValor valor;
            // After the comma in "[1,]" this call meets "]", which yields an empty number literal
            // and fails, so trailing commas are refused.
            if (!LerValor(valor, AProfundidade)) return false;
            matriz.Adicionar(std::move(valor));
            PularBrancos();
            if (Fim()) return false;
            if (Atual() == ',') {
                ++FPos;
                continue;
            }
            if (Atual() != ']') return false;
            ++FPos;
            ADestino = std::move(matriz);
            return true;
        }
    }

    bool LerNumero(TJsonValor& ADestino) {
        size_t inicio = FPos;
        // Take the longest run of characters a number may hold, then check it against the grammar.
        while (!Fim()) {
            char c = Atual();
            if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') {
                ++FPos;
            } else {
                break;
            }
        }
        std::string_view literal = FTexto.substr(inicio, FPos - inicio);
        // Numero makes the same check but throws, and the reader must return false instead. "1-2"
        // is taken as one run and refused here.
        if (!LiteralNumeroJsonValido(literal)) return false;
        ADestino = TJsonValor::Numero(literal);
        return true;
    }

    bool LerHex4(uint32_t& AValor) {
        // The subtraction cannot wrap, because FPos never passes the end of the text.
        if (FTexto.size() - FPos < 4) return false;
        AValor = 0;
        for (int i = 0; i < 4; ++i) {
            char c = FTexto[FPos++];
            // Each digit pushes the earlier ones up four bits: "20AC" goes through 0x2, 0x20 and
            // 0x20A to 0x20AC.
            AValor <<= 4;
            if (c >= '0' && c <= '9') {
                AValor |= static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                AValor |= static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                AValor |= static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // Length of the well-formed UTF-8 sequence at FPos (no overlongs, surrogates or values above
    // U+10FFFF), or 0.
    size_t SequenciaUtf8() const {
        auto byte = [&](size_t k) { return static_cast<unsigned char>(FTexto[FPos + k]); };
        size_t resta = FTexto.size() - FPos;
        // The first byte is read without a bounds check, so this must not be called at the end of
        // the text.
        unsigned char b0 = byte(0);
        auto continuacao = [&](size_t k, unsigned char minimo = 0x80, unsigned char maximo = 0xBF) {
            // The length test comes first, so a sequence cut off by the end of the text gives
            // false instead of a read past it.
            return k < resta && byte(k) >= minimo && byte(k) <= maximo;
        };
        if (b0 < 0x80) return 1;
        if (b0 >= 0xC2 && b0 <= 0xDF) return continuacao(1) ? 2 : 0;
        // The narrowed second byte does the work in the special cases: from 0xA0 after 0xE0 and
        // from 0x90 after 0xF0 shuts out overlong forms, up to 0x9F after 0xED shuts out
        // surrogates, and up to 0x8F after 0xF4 stops at U+10FFFF.
        if (b0 == 0xE0) return continuacao(1, 0xA0) && continuacao(2) ? 3 : 0;
        if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return continuacao(1) && continuacao(2) ? 3 : 0;
        if (b0 == 0xED) return continuacao(1, 0x80, 0x9F) && continuacao(2) ? 3 : 0;
        if (b0 == 0xF0) return continuacao(1, 0x90) && continuacao(2) && continuacao(3) ? 4 : 0;
        if (b0 >= 0xF1 && b0 <= 0xF3) return continuacao(1) && continuacao(2) && continuacao(3) ? 4 : 0;
        if (b0 == 0xF4) return continuacao(1, 0x80, 0x8F) && continuacao(2) && continuacao(3) ? 4 : 0;
        return 0;
    }

    // Appends to ADestino, which must arrive empty because its final size is what gets counted.
    bool LerTexto(std::string& ADestino) {
        ++FPos;  // '"'
        while (true) {
            if (Fim()) return false;
            unsigned char c = static_cast<unsigned char>(Atual());
            if (c == '"') {
                ++FPos;
                return ContarBytesTexto(ADestino.size());
            }
            if (c < 0x20) return false;  // raw control characters, NUL included, must be escaped
            if (c == '\\') {
                ++FPos;
                if (Fim()) return false;
                char e = FTexto[FPos++];
                switch (e) {
                    case '"':
                        ADestino += '"';
                        break;
                    case '\\':
                        ADestino += '\\';
                        break;
                    case '/':
                        ADestino += '/';
                        break;
                    case 'b':
                        ADestino += '\b';
                        break;
                    case 'f':
                        ADestino += '\f';
                        break;
                    case 'n':
                        ADestino += '\n';
                        break;
                    case 'r':
                        ADestino += '\r';
                        break;
                    case 't':
                        ADestino += '\t';
                        break;
                    case 'u': {
                        uint32_t unidade = 0;
                        if (!LerHex4(unidade)) return false;
                        if (unidade >= 0xDC00 && unidade <= 0xDFFF) return false;  // lone low surrogate
                        if (unidade >= 0xD800 && unidade <= 0xDBFF) {
                            uint32_t baixa = 0;
                            if (!Consumir("\\u") || !LerHex4(baixa)) return false;
                            if (baixa < 0xDC00 || baixa > 0xDFFF) return false;
                            // Each half carries ten bits. For D83D and DE00 this is 0x10000 +
                            // (0x3D << 10) + 0x200 = 0x1F600.
                            unidade = 0x10000 + ((unidade - 0xD800) << 10) + (baixa - 0xDC00);
                        }
                        AnexarUtf8(ADestino, static_cast<char32_t>(unidade));
                        break;
                    }
                    default:
                        return false;
                }
                continue;
            }
            size_t tamanho = SequenciaUtf8();
            if (tamanho == 0) return false;
            ADestino.append(FTexto.substr(FPos, tamanho));
            FPos += tamanho;
        }
    }
};

}  // namespace

// The returned tree owns copies of its strings and number literals, so ATexto may go away after
// the call.
std::optional<TJsonValor> LerJson(std::string_view ATexto, TFalhaJson* AFalha, const TLimitesJson& ALimites) {
    return TLeitorJson(ATexto, ALimites).Ler(AFalha);
}
