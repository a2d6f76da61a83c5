/*
 * Checks the base value types and text helpers against fixed results: money held as scaled
 * integers, dates held as fractional days, conversions between encodings, and error descriptions.
 * The tests share no state and can run in any order. Most expectations are exact, since rounding
 * and cutting rules are what these helpers promise; the trip through a time point is given a
 * tolerance.
 */
#include <gtest/gtest.h>

#include "base/Currency.h"
#include "base/DateTime.h"
#include "base/Erros.h"
#include "base/Texto.h"

TEST(Currency, ConverteTextoExatamente) {
    struct Caso {
        const char* texto;
        std::optional<int64_t> bruto;
    };
    // The raw value counts ten-thousandths, and ties go to the even one: 0.00005 is half a unit
    // and gives 0, 0.00015 is one and a half and gives 2, while 0.000051 is past the half and
    // gives 1. Unlike the JSON reader, this one takes a plus sign, "1." and ".5".
    const Caso casos[] = {
        {"12.5", 125000},
        {"10", 100000},
        {"0.99", 9900},
        {"-3", -30000},
        {"0.00005", 0},
        {"0.00015", 2},
        {"0.000051", 1},
        {"1e2", 1000000},
        {"1.5E-2", 150},
        {"+7", 70000},
        {"922337203685477.5807", INT64_MAX},
        {"922337203685477.5808", std::nullopt},
        {"-922337203685477.5808", INT64_MIN},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"1.", 10000},
        {".5", 5000},
        {"1e400", std::nullopt},
        {"1e-400", 0},
        {"1e", std::nullopt},
    };
    for (const auto& c : casos) {
        auto v = Currency::Converter(c.texto);
        ASSERT_EQ(v.has_value(), c.bruto.has_value()) << c.texto;
        if (v) {
            EXPECT_EQ(v->Valor, *c.bruto) << c.texto;
        }
    }
}

TEST(Currency, TextoCurtoEFixo) {
    EXPECT_EQ(Currency::DeValorBruto(125000).Texto(), "12.5");
    EXPECT_EQ(Currency::DeValorBruto(100000).Texto(), "10");
    EXPECT_EQ(Currency::DeValorBruto(9900).Texto(), "0.99");
    EXPECT_EQ(Currency::DeValorBruto(0).Texto(), "0");
    // The integer part is 0 here, so the sign cannot come from it and must be written separately.
    EXPECT_EQ(Currency::DeValorBruto(-1).Texto(), "-0.0001");
    EXPECT_EQ(Currency::DeValorBruto(125000).TextoFixo(2), "12.50");
    EXPECT_EQ(Currency::DeValorBruto(125).TextoFixo(2), "0.01");  // 0.0125 -> ties to even
    // The magnitude of INT64_MIN does not fit in int64_t, so a plain negation before formatting
    // would overflow.
    EXPECT_EQ(Currency::DeValorBruto(INT64_MIN).Texto(), "-922337203685477.5808");
    EXPECT_EQ(Currency::DeDecimal(1234, -2).Valor, 123400);
    // 0.123456 is 1234.56 ten-thousandths, rounded to 1235.
    EXPECT_EQ(Currency::DeDecimal(123456, -6).Valor, 1235);
    EXPECT_EQ(Currency::DeDecimal(7, 0).Valor, 70000);
}

TEST(DateTime, CodificaDecodificaEFormata) {
    EXPECT_EQ(CodificarDataHora(1899, 12, 30), 0.0);
    // Day zero is 30 December 1899, so 1 January 1900 is day 2.
    EXPECT_EQ(CodificarDataHora(1900, 1, 1), 2.0);
    TDateTime t = CodificarDataHora(2026, 12, 16, 23, 59, 58, 987);
    EXPECT_EQ(FormatarDataHora(t), "2026-12-16 23:59:58.987");
    // Two seconds cross midnight, so the date must move on while the milliseconds stay.
    EXPECT_EQ(FormatarDataHora(IncSegundos(t, 2)), "2026-12-17 00:00:00.987");
    EXPECT_EQ(FormatarDataHora(IncMinutos(t, -60 * 24)), "2026-12-15 23:59:58.987");
    EXPECT_EQ(FormatarData(t), "2026-12-16");
    EXPECT_EQ(SegundosEntre(t, IncSegundos(t, 120)), 120);
    TDateTime agora = Agora();
    // The unit is days: 1e-8 is a little under one millisecond.
    EXPECT_NEAR(DeTimePoint(ParaTimePoint(agora)), agora, 1e-8);
}

TEST(Texto, TrimCorteEConversoes) {
    EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
    // Lengths count characters, not bytes: ç and ã take two bytes each, and a cut by bytes could
    // split one.
    EXPECT_EQ(CortarCaracteres("ação", 2), "aç");
    EXPECT_EQ(CortarCaracteres("ação", 10), "ação");
    EXPECT_EQ(ContarCaracteres("ação"), 4u);
    EXPECT_EQ(Utf8ParaLatin1("Pão €"), "P\xE3o ?");
    EXPECT_EQ(Latin1ParaUtf8("P\xE3o"), "Pão");
    EXPECT_EQ(Windows1252ParaUtf8("\x80 caf\xE9"), "€ café");
    EXPECT_TRUE(Utf8Valido("ação"));
    EXPECT_FALSE(Utf8Valido("\xC3"));
    EXPECT_FALSE(Utf8Valido("\xED\xA0\x80"));  // a surrogate in UTF-8
    EXPECT_TRUE(IgualSemCaixa("Patch", "PATCH"));
    EXPECT_EQ(Maiusculas("ifood_cat"), "IFOOD_CAT");
}

// What iFood's user-code answer carries is printed to the operator's terminal: an escape sequence
// in it could rewrite the screen (a different address or code) or the window title.
TEST(Texto, SemCaracteresDeControleParaOTerminal) {
    // Removing the control characters is enough: what is left of a sequence, such as [2J, prints
    // as ordinary text. U+009B goes as one character, while its byte alone is malformed UTF-8 and
    // becomes a question mark. Some literals are split so that the hex escape does not take the
    // digits after it.
    const struct {
        std::string Entrada, Saida;
    } casos[] = {
        {"https://portal.ifood.com.br/?c=AB-12", "https://portal.ifood.com.br/?c=AB-12"},
        {"\x1b[2J\x1b[1;1Hhttps://outro", "[2J[1;1Hhttps://outro"},
        {"\x1b]0;titulo\x07"
         "AB",
         "]0;tituloAB"},
        {"A\rB\nC\tD\x7f" + std::string(1, '\0') + "E", "ABCDE"},
        {"\xc2\x9b"
         "31mX",
         "31mX"},  // U+009B, the 8-bit CSI
        {"\x9b"
         "31mX",
         "?31mX"},  // the same byte alone, malformed UTF-8
        {"Pão ação €", "Pão ação €"},
    };
    for (const auto& caso : casos) EXPECT_EQ(SemCaracteresDeControle(caso.Entrada), caso.Saida) << caso.Entrada;
}

TEST(Erros, DescricaoComNomeDaClasse) {
    EXPECT_EQ(DescreverErro(Exception("falhou")), "Exception: falhou");
    // rfind from position 0 tests the prefix alone, since the rest of the message may vary with
    // the system.
    EXPECT_EQ(DescreverErro(EOSError(2, "open")).rfind("EOSError: ", 0), 0u);
    EXPECT_EQ(DescreverErro(std::runtime_error("x")), "std::runtime_error: x");
}
