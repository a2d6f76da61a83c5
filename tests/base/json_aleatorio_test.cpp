// Randomized checks of the JSON reader and writer: generated documents must survive a round trip
// unchanged, and mutated text (bad bytes, cut escapes, deep brackets) must never crash the reader.
// The seed is fixed so a failure repeats; VELTO_JSON_SEMENTE picks another.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "base/Json.h"
#include "base/Texto.h"

namespace {

// Builds random documents and damaged texts out of a single engine. Each draw advances that
// engine, so adding, removing or reordering a call to Entre changes what follows for the same
// seed, and a failure seen before no longer appears at the same document number.
class TGerador {
public:
    explicit TGerador(uint32_t ASemente) : FAleatorio(ASemente) {}

    // Both ends are included, so Entre(0, 3) == 0 holds one time in four. AMin must not exceed
    // AMax, a precondition of the distribution.
    int Entre(int AMin, int AMax) { return std::uniform_int_distribution<int>(AMin, AMax)(FAleatorio); }

    // The length counts code points, not bytes: twelve astral characters make 48 bytes of UTF-8.
    // Zero gives the empty string, which Valor also uses as a member name.
    std::string Texto() {
        std::string saida;
        int tamanho = Entre(0, 12);
        for (int i = 0; i < tamanho; ++i) {
            char32_t c;
            switch (Entre(0, 5)) {
                case 0:
                    c = static_cast<char32_t>(Entre(0, 0x1F));
                    break;  // controls, NUL too
                case 1:
                    // Quote, backslash and slash are the printable characters the writer must
                    // escape; the space is a neutral fourth.
                    c = U"\"\\/ "[Entre(0, 3)];
                    break;
                case 2:
                    c = static_cast<char32_t>(Entre(0x80, 0x7FF));
                    break;
                case 3:
                    c = static_cast<char32_t>(Entre(0xE000, 0xFFFF));
                    break;  // past the surrogates
                case 4:
                    c = static_cast<char32_t>(Entre(0x10000, 0x10FFFF));
                    break;  // astral: surrogate pairs
                default:
                    c = static_cast<char32_t>(Entre(0x20, 0x7F));
                    break;
            }
            AnexarUtf8(saida, c);
        }
        return saida;
    }

    // Follows the JSON number grammar, because the result goes to the reader as it stands. Sizes
    // go past int64 and double on purpose (up to 26 integer digits, exponents up to four digits),
    // which works since a number keeps its text.
    std::string Numero() {
        std::string n;
        if (Entre(0, 2) == 0) n += '-';
        // A zero integer part stands alone: the grammar refuses a leading zero, as in 01.
        if (Entre(0, 3) == 0) {
            n += '0';
        } else {
            n += static_cast<char>('1' + Entre(0, 8));
            for (int i = Entre(0, 25); i > 0; --i) n += static_cast<char>('0' + Entre(0, 9));
        }
        if (Entre(0, 1)) {
            n += '.';
            for (int i = Entre(1, 6); i > 0; --i) n += static_cast<char>('0' + Entre(0, 9));
        }
        if (Entre(0, 3) == 0) {
            n += "eE"[Entre(0, 1)];
            if (Entre(0, 1)) n += "+-"[Entre(0, 1)];
            for (int i = Entre(1, 4); i > 0; --i) n += static_cast<char>('0' + Entre(0, 9));
        }
        return n;
    }

    // Depth 0 is the root. From depth 6 on the draw stops at 3, leaving scalars, so the recursion
    // ends and brackets nest at most six deep. Texts take two of the kinds and come up twice as
    // often as numbers.
    TJsonValor Valor(int AProfundidade) {
        int tipo = AProfundidade >= 6 ? Entre(0, 3) : Entre(0, 5);
        switch (tipo) {
            case 0:
                return Entre(0, 1) ? TJsonValor::Nulo() : TJsonValor::Booleano(Entre(0, 1));
            case 1:
                return TJsonValor::Numero(Numero());
            case 2:
            case 3:
                return TJsonValor::Texto(Texto());
            case 4: {
                TJsonValor matriz = TJsonValor::Matriz();
                for (int i = Entre(0, 5); i > 0; --i) matriz.Adicionar(Valor(AProfundidade + 1));
                return matriz;
            }
            default: {
                TJsonValor objeto = TJsonValor::Objeto();
                std::string anterior;
                for (int i = Entre(0, 5); i > 0; --i) {
                    // Now and then repeat a name: duplicates must survive in order.
                    std::string nome = (!anterior.empty() && Entre(0, 4) == 0) ? anterior : Texto();
                    // Remembers the name just used, so a repeat lands right after its twin. An
                    // empty name is not repeated on purpose, as an empty anterior also means that
                    // there is no previous member.
                    anterior = nome;
                    objeto.Adicionar(nome, Valor(AProfundidade + 1));
                }
                return objeto;
            }
        }
    }

    // Applies one to four edits, each at a position drawn again from the current text, so later
    // edits can hit what earlier ones left. The result may still be valid JSON.
    std::string Mutar(std::string ATexto) {
        // Cut escapes, lone surrogates, malformed UTF-8, stray punctuation and a run of 600
        // brackets. The NUL is built with a count because a plain literal would convert to an
        // empty string.
        static const std::string pedacos[] = {
            std::string(1, '\0'),
            "\\",
            "\"",
            "\\u",
            "\\ud800",
            "\\udc00",
            "\xED\xA0\x80",
            "\xC0\xAF",
            "\xFF",
            "\xF4\x90\x80\x80",
            "\xC3",
            ",",
            ":",
            "[",
            "]",
            "{",
            "}",
            "-",
            "e",
            ".",
            "0",
            "1e400",
            std::string(600, '['),
            "null",
            "tru",
        };
        for (int n = Entre(1, 4); n > 0; --n) {
            // The position may equal the size: insertion then appends, while erasing and
            // overwriting have no byte there and skip the edit.
            size_t pos = ATexto.empty() ? 0 : static_cast<size_t>(Entre(0, static_cast<int>(ATexto.size())));
            switch (Entre(0, 4)) {
                case 0:
                    if (pos < ATexto.size()) ATexto.erase(pos, static_cast<size_t>(Entre(1, 8)));
                    break;
                case 1:
                    if (pos < ATexto.size()) ATexto[pos] = static_cast<char>(Entre(0, 255));
                    break;
                case 2:
                    ATexto.insert(pos, pedacos[Entre(0, std::size(pedacos) - 1)]);
                    break;
                case 3: {
                    size_t inicio = pos == 0 ? 0 : static_cast<size_t>(Entre(0, static_cast<int>(pos)));
                    // Repeats the slice that ends at pos: in "[1,2" with pos 4 and inicio 1 the
                    // text becomes "[1,21,2".
                    ATexto.insert(pos, ATexto.substr(inicio, pos - inicio));
                    break;
                }
                default:
                    ATexto = ATexto.substr(0, pos);
                    break;
            }
        }
        return ATexto;
    }

private:
    std::mt19937 FAleatorio;
};

// Values and string bytes (names included) of a tree: what the reader's limits count.
void Contar(const TJsonValor& AValor, size_t& AValores, size_t& ABytes) {
    // A container counts as one value besides its contents, and a member name adds bytes but no
    // value: {"ab":"cd"} gives 2 values and 4 bytes. Text of numbers is left out. This must match
    // the reader's own counting, or the limits test fails.
    ++AValores;
    if (AValor.EhTexto()) ABytes += AValor.TextoBruto().size();
    for (const TJsonValor& e : AValor.Elementos()) Contar(e, AValores, ABytes);
    for (const TJsonMembro& m : AValor.Membros()) {
        ABytes += m.Nome.size();
        Contar(m.Valor, AValores, ABytes);
    }
}

// Each test adds its own offset to this seed, so the three draw different sequences. A variable
// that does not start with a number gives 0, as strtoul does.
uint32_t Semente() {
    const char* texto = std::getenv("VELTO_JSON_SEMENTE");
    return texto ? static_cast<uint32_t>(std::strtoul(texto, nullptr, 10)) : 20260601u;
}

TEST(JsonAleatorio, IdaEVoltaDeDocumentosGerados) {
    TGerador gerador(Semente());
    for (int i = 0; i < 20000; ++i) {
        TJsonValor original = gerador.Valor(0);
        std::string texto = EscreverJson(original);
        // The writer's output is pure ASCII.
        for (char c : texto) ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << texto;
        std::optional<TJsonValor> lido = LerJson(texto);
        ASSERT_TRUE(lido.has_value()) << "documento " << i << ": " << texto;
        // Equality of the trees is checked before the text is compared, so a loss in reading is
        // told apart from a difference in writing.
        ASSERT_TRUE(*lido == original) << "documento " << i << ": " << texto;
        ASSERT_EQ(EscreverJson(*lido), texto);
    }
}

TEST(JsonAleatorio, TextoMutadoNuncaDerrubaOLeitor) {
    TGerador gerador(Semente() + 1);
    int aceitos = 0;
    for (int i = 0; i < 30000; ++i) {
        // The tree is written first and damaged afterwards, so edits fall on text that was valid.
        std::string texto = gerador.Mutar(EscreverJson(gerador.Valor(0)));
        std::optional<TJsonValor> lido;
        ASSERT_NO_THROW(lido = LerJson(texto)) << "documento " << i;
        // A refusal is a correct answer to damaged text; the checks below are for what was
        // accepted.
        if (!lido) continue;
        ++aceitos;
        // Whatever the reader accepts it must also write in a form it reads back the same.
        std::string escrito = EscreverJson(*lido);
        std::optional<TJsonValor> relido = LerJson(escrito);
        ASSERT_TRUE(relido.has_value()) << escrito;
        ASSERT_TRUE(*relido == *lido) << escrito;
    }
    // Mutation must leave some documents valid, or the second half of the check tested nothing.
    EXPECT_GT(aceitos, 100);
}

// The limits refuse exactly the documents that hold more than they allow, and nothing else:
// for generated documents, limits just below, at and above what each holds.
TEST(JsonAleatorio, LimitesRecusamExatamenteOQuePassa) {
    TGerador gerador(Semente() + 2);
    for (int i = 0; i < 5000; ++i) {
        const TJsonValor original = gerador.Valor(0);
        const std::string texto = EscreverJson(original);
        size_t valores = 0, bytes = 0;
        Contar(original, valores, bytes);
        // Each limit lands one below, at or one above the real count: 4 values give 3, 4 or 5.
        // There is at least one value, but the bytes may be 0, and then 0 - 1 wraps to the largest
        // size_t, which simply sets no bound; cabe is worked out from the resulting limit and
        // stays right.
        const TLimitesJson limites{.Valores = valores + static_cast<size_t>(gerador.Entre(0, 2)) - 1,
                                   .BytesTexto = bytes + static_cast<size_t>(gerador.Entre(0, 2)) - 1};
        const bool cabe = valores <= limites.Valores && bytes <= limites.BytesTexto;
        TFalhaJson falha;
        std::optional<TJsonValor> lido = LerJson(texto, &falha, limites);
        ASSERT_EQ(lido.has_value(), cabe) << "documento " << i << ": " << texto;
        if (cabe) {
            ASSERT_TRUE(*lido == original) << texto;
        } else {
            // The text is well formed, so a refusal can come from a limit alone and must be
            // reported as such.
            ASSERT_TRUE(falha.LimiteExcedido) << texto;
        }
    }
}

}  // namespace
