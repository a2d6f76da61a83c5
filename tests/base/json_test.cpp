/*
 * Pins down the JSON reader and writer with fixed texts, where each expected result is spelled
 * out. Reading is checked through the writer: a text goes through LerJson and the tree through
 * EscreverJson, so an accepted case fails if either side changes. Other cases look at the tree
 * itself, at the reason given in TFalhaJson, or at trees built by hand. Malformed text and
 * exceeded limits come back as an empty optional, while misuse of the constructors raises
 * Exception.
 */
#include "base/Json.h"

#include <gtest/gtest.h>

#include <string>

#include "base/Erros.h"

namespace {

using namespace std::string_literals;

struct TCasoLeitura {
    std::string Texto;
    std::string Compacto;  // EscreverJson of the result; empty when the text must be refused
};

TEST(JsonLeitura, AceitaEReescreveCompacto) {
    const TCasoLeitura casos[] = {
        {"12.50", "12.50"},
        {"-0", "-0"},
        {"1e400", "1e400"},
        {"-1.5E+2", "-1.5E+2"},
        {"0.000", "0.000"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {" \t\r\n[1 , 2 ,3]\n", "[1,2,3]"},
        {"true", "true"},
        {"null", "null"},
        {"[]", "[]"},
        {"{}", "{}"},
        {R"({"b":1,"a":[true,false,null],"b":"x"})", R"({"b":1,"a":[true,false,null],"b":"x"})"},
        {R"("a\/b\"c\\d")", R"("a\/b\"c\\d")"},
        {R"("\b\f\n\r\t\u0001\u001f")", R"("\b\f\n\r\t\u0001\u001F")"},
        {R"("\u00e9")", R"("\u00E9")"},
        {"\"\xC3\xA9\"", R"("\u00E9")"},
        {R"("\ud83d\ude00")", R"("\uD83D\uDE00")"},
        {"\"\xF0\x9F\x98\x80\"", R"("\uD83D\uDE00")"},
        {"\"\x7F\"", "\"\x7F\""},
        {R"("\u0000")", R"("\u0000")"},
        {R"({"":""})", R"({"":""})"},
    };
    for (const auto& caso : casos) {
        std::optional<TJsonValor> valor = LerJson(caso.Texto);
        ASSERT_TRUE(valor.has_value()) << caso.Texto;
        EXPECT_EQ(EscreverJson(*valor), caso.Compacto) << caso.Texto;
    }
}

TEST(JsonLeitura, RecusaTextoMalformadoSemExcecao) {
    // The s suffix marks texts with a NUL inside: converted from a plain literal they would end at
    // the NUL, and "1\0" would be tested as the valid text 1.
    const std::string casos[] = {
        "",
        " ",
        "01",
        "-01",
        "1.",
        ".5",
        "+1",
        "-",
        "1e",
        "1e+",
        "0x10",
        "NaN",
        "Infinity",
        "1 2",
        "[1,]",
        "[,1]",
        "[1 2]",
        "{,}",
        R"({"a"})",
        R"({"a":})",
        R"({"a":1,})",
        R"({"a":1 "b":2})",
        "{a:1}",
        "'a'",
        "[",
        "]",
        "{",
        "nul",
        "truex",
        "[1]x",
        R"("abc)",
        R"("\x")",
        R"("\u12")",
        R"("\u12G4")",
        R"("\ud800")",
        R"("\udc00")",
        R"("\ud800\u0041")",
        R"("\ud800x")",
        R"("\ude00\ud83d")",
        "\"a\x01b\"",
        "\"a\tb\"",
        "\"a\nb\"",
        "\"a\0b\""s,
        "1\0"s,
        "\0"s,
        "[1,\0 2]"s,
        "\"\xC3\"",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xFF\"",
        "\"\x80\"",
        "\xEF\xBB\xBF{}",
        "\xC3\xA9",
    };
    for (const auto& caso : casos) {
        std::optional<TJsonValor> valor;
        // EXPECT instead of ASSERT lets the loop go on, so one run shows each case that was
        // wrongly accepted.
        EXPECT_NO_THROW(valor = LerJson(caso));
        EXPECT_FALSE(valor.has_value()) << "aceitou: " << caso;
    }
}

TEST(JsonLeitura, ProfundidadeLimitada) {
    // Two levels of square brackets give [[]]: the innermost empty array counts as a level too.
    auto aninhado = [](int ANiveis, char AAbre, char AFecha) {
        return std::string(ANiveis, AAbre) + std::string(ANiveis, AFecha);
    };
    EXPECT_TRUE(LerJson(aninhado(JsonProfundidadeMaxima, '[', ']')).has_value());
    EXPECT_FALSE(LerJson(aninhado(JsonProfundidadeMaxima + 1, '[', ']')).has_value());
    std::string objetos;
    // Objects must count towards the same cap as arrays. The scalar 1 inside is no level, so this
    // text is one past the cap through its braces.
    for (int i = 0; i < JsonProfundidadeMaxima + 1; ++i) objetos += R"({"a":)";
    objetos += "1" + std::string(JsonProfundidadeMaxima + 1, '}');
    EXPECT_FALSE(LerJson(objetos).has_value());
    // Far past the cap, unterminated: must neither crash nor overflow the stack.
    EXPECT_FALSE(LerJson(std::string(200000, '[')).has_value());
}

TEST(JsonLeitura, LimitesDeValoresEDeTexto) {
    // [0,0,0] holds four values, the array and its three zeros, so a limit of 3 refuses it. Names
    // count as text bytes but not as values. In the escape cases é takes two bytes and the newline
    // one, hence 3 fits and 2 does not.
    struct {
        const char* Texto;
        TLimitesJson Limites;
        const char* Motivo;  // nullptr: read
    } casos[] = {
        {"[0,0,0]", {.Valores = 4, .BytesTexto = 0}, nullptr},
        {"[0,0,0]", {.Valores = 3, .BytesTexto = 0}, "mais de 3 valores JSON"},
        {"[[],{}]", {.Valores = 2, .BytesTexto = 0}, "mais de 2 valores JSON"},
        {R"({"ab":"cd"})", {.Valores = 2, .BytesTexto = 4}, nullptr},
        {R"({"ab":"cd"})", {.Valores = 2, .BytesTexto = 3}, "mais de 3 bytes de texto JSON"},
        // Bytes are counted as built: an escape counts what it becomes.
        {R"("\u00e9\n")", {.Valores = 1, .BytesTexto = 3}, nullptr},
        {R"("\u00e9\n")", {.Valores = 1, .BytesTexto = 2}, "mais de 2 bytes de texto JSON"},
        // Malformed text is still malformed, not a limit.
        {"[0,0,", {.Valores = 100, .BytesTexto = 100}, "JSON malformado"},
    };
    for (const auto& caso : casos) {
        TFalhaJson falha;
        std::optional<TJsonValor> valor = LerJson(caso.Texto, &falha, caso.Limites);
        EXPECT_EQ(valor.has_value(), caso.Motivo == nullptr) << caso.Texto;
        if (!caso.Motivo) continue;
        EXPECT_EQ(falha.Motivo, caso.Motivo) << caso.Texto;
        // LimiteExcedido lets a caller tell a document that is too large from one that is broken,
        // so it must be false for malformed text.
        EXPECT_EQ(falha.LimiteExcedido, std::string(caso.Motivo) != "JSON malformado") << caso.Texto;
    }
    // The default limits refuse what would take gigabytes as a tree: millions of small values
    // in a few megabytes, or a few very long strings.
    std::string zeros = "[0";
    // Two million zeros and the array around them make 2000001 values in about 4 MB, twice the
    // default limit of values.
    for (int i = 1; i < 2000000; ++i) zeros += ",0";
    zeros += "]";
    TFalhaJson falha;
    EXPECT_FALSE(LerJson(zeros, &falha).has_value());
    EXPECT_EQ(falha.Motivo, "mais de 1000000 valores JSON");
    // Each string holds 9437184 bytes. One fits under the default 16777216, but two add up to
    // 18874368, which shows that the limit covers the whole document and not each string.
    const std::string longo = "\"" + std::string(9u << 20, 'a') + "\"";
    EXPECT_FALSE(LerJson("[" + longo + "," + longo + "]", &falha).has_value());
    EXPECT_EQ(falha.Motivo, "mais de 16777216 bytes de texto JSON");
    EXPECT_TRUE(LerJson("[" + longo + "]").has_value());
}

// All three members stay in Membros, in the order read, while Membro looks up by name and returns
// the first match. A null pointer means the name is absent, which differs from a member whose
// value is null.
TEST(JsonLeitura, MembrosDuplicadosPrimeiroVence) {
    std::optional<TJsonValor> valor = LerJson(R"({"id":"1","x":null,"id":"2"})");
    ASSERT_TRUE(valor && valor->EhObjeto());
    ASSERT_EQ(valor->Tamanho(), 3u);
    EXPECT_EQ(valor->Membros()[2].Nome, "id");
    ASSERT_NE(valor->Membro("id"), nullptr);
    EXPECT_EQ(valor->Membro("id")->TextoBruto(), "1");
    ASSERT_NE(valor->Membro("x"), nullptr);  // a null member is present
    EXPECT_TRUE(valor->Membro("x")->EhNulo());
    EXPECT_EQ(valor->Membro("ID"), nullptr);  // names are case-sensitive
    EXPECT_EQ(valor->Membro("y"), nullptr);
}

// The text is kept whatever the size, and the conversion decides later: too large gives no value,
// too small gives zero. The exponent alone does not settle it: 0.0001e315 is 1e311, past the range
// of double, and 123456e-330 is about 1.2e-325, below its smallest positive value.
TEST(JsonLeitura, NumerosGuardamTextoEValor) {
    struct {
        std::string Texto;
        std::optional<double> Valor;
    } casos[] = {{"12.50", 12.5},         {"-0", -0.0},         {"21600", 21600},
                 {"1e400", std::nullopt}, {"1E-2", 0.01},       {"1e-400", 0.0},
                 {"-0.000e-999", -0.0},   {"123456e-330", 0.0}, {"0.0001e315", std::nullopt},
                 {"0.00001e-320", 0.0}};
    for (const auto& caso : casos) {
        std::optional<TJsonValor> valor = LerJson(caso.Texto);
        ASSERT_TRUE(valor && valor->EhNumero()) << caso.Texto;
        EXPECT_EQ(valor->TextoBruto(), caso.Texto);
        EXPECT_EQ(valor->ComoDouble(), caso.Valor) << caso.Texto;
    }
}

TEST(JsonEscrita, ConstrucaoEmOrdemComEscapes) {
    TJsonValor itens = TJsonValor::Matriz();
    // A Currency holds ten-thousandths, so 125000 is written as 12.5 and 100000 as 10. The number
    // given as text keeps its trailing zero, 1e21 is written out without an exponent, and negative
    // zero becomes 0.
    itens.Adicionar(TJsonValor::Numero(int64_t{-3}))
        .Adicionar(TJsonValor::Numero(Currency::DeValorBruto(125000)))
        .Adicionar(TJsonValor::Numero(Currency::DeValorBruto(100000)))
        .Adicionar(TJsonValor::Numero("1.50"))
        .Adicionar(TJsonValor::NumeroDouble(0.0001))
        .Adicionar(TJsonValor::NumeroDouble(1e21))
        .Adicionar(TJsonValor::NumeroDouble(-0.0));
    TJsonValor raiz = TJsonValor::Objeto();
    raiz.Adicionar("z", TJsonValor::Texto("a/b \"c\" \\ \x01\x1F\x7F"))
        .Adicionar("a", TJsonValor::Texto("\b\t\n\f\r"))
        .Adicionar("nome", TJsonValor::Texto("Jos\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"))
        .Adicionar("z", TJsonValor::Booleano(false))
        .Adicionar("n", TJsonValor::Nulo())
        .Adicionar("itens", std::move(itens))
        .Adicionar("ruim", TJsonValor::Texto("a\xFF"
                                             "b"));
    // The expected text is pieced together because DEL is written raw, and a raw string literal
    // cannot spell it as an escape.
    EXPECT_EQ(EscreverJson(raiz), R"({"z":"a\/b \"c\" \\ \u0001\u001F)"
                                  "\x7F"
                                  R"(","a":"\b\t\n\f\r","nome":"Jos\u00E9 \u20AC \uD83D\uDE00","z":false,"n":null,)"
                                  R"("itens":[-3,12.5,10,1.50,0.0001,1000000000000000000000,0],"ruim":"a\uFFFDb"})");
    EXPECT_EQ(EscreverTextoJson("\xC3\xA7/"), R"("\u00E7\/")");
}

// Number text is checked against the JSON grammar when the value is built, and infinity has no
// JSON form. An array takes elements without a name and an object takes members with one; mixing
// them up raises Exception.
TEST(JsonEscrita, ConstrutoresRecusamUsoErrado) {
    EXPECT_THROW(TJsonValor::Numero("1."), Exception);
    EXPECT_THROW(TJsonValor::Numero("abc"), Exception);
    EXPECT_THROW(TJsonValor::NumeroDouble(1.0 / 0.0), Exception);
    TJsonValor matriz = TJsonValor::Matriz();
    EXPECT_THROW(matriz.Adicionar("a", TJsonValor::Nulo()), Exception);
    TJsonValor objeto = TJsonValor::Objeto();
    EXPECT_THROW(objeto.Adicionar(TJsonValor::Nulo()), Exception);
}

}  // namespace
