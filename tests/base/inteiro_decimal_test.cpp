// The sign-plus-digits reader behind Retry-After, expiresIn and the cancellation codes: what it
// takes, what it refuses, and where each width overflows.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Texto.h"

namespace {

using std::nullopt;

struct TCaso {
    std::string_view texto;
    std::optional<int32_t> como32;
    std::optional<int64_t> como64;
};

const TCaso kCasos[] = {
    // Accepted: digits, either sign, leading zeros.
    {"0", 0, 0},
    {"7", 7, 7},
    {"+7", 7, 7},
    {"-7", -7, -7},
    {"007", 7, 7},
    {"+007", 7, 7},
    {"-0", 0, 0},
    {"+0", 0, 0},
    {"3600", 3600, 3600},
    // The edges of each width.
    {"2147483647", INT32_MAX, 2147483647},
    {"+2147483647", INT32_MAX, 2147483647},
    {"-2147483648", INT32_MIN, -2147483648LL},
    {"2147483648", nullopt, 2147483648LL},
    {"-2147483649", nullopt, -2147483649LL},
    {"9223372036854775807", nullopt, INT64_MAX},
    {"-9223372036854775808", nullopt, INT64_MIN},
    {"9223372036854775808", nullopt, nullopt},
    {"-9223372036854775809", nullopt, nullopt},
    {"000000000000000000000000000042", 42, 42},
    {"99999999999999999999999999999", nullopt, nullopt},
    // Nothing, or a sign alone or doubled.
    {"", nullopt, nullopt},
    {"+", nullopt, nullopt},
    {"-", nullopt, nullopt},
    {"+-1", nullopt, nullopt},
    {"-+1", nullopt, nullopt},
    {"++1", nullopt, nullopt},
    {"--1", nullopt, nullopt},
    // Blanks are the caller's to trim.
    {" 1", nullopt, nullopt},
    {"1 ", nullopt, nullopt},
    {"+ 1", nullopt, nullopt},
    {"- 1", nullopt, nullopt},
    {"\t5", nullopt, nullopt},
    {"5\n", nullopt, nullopt},
    // Anything after the digits.
    {"1.0", nullopt, nullopt},
    {"1,000", nullopt, nullopt},
    {"1e3", nullopt, nullopt},
    {"0x10", nullopt, nullopt},
    {"12abc", nullopt, nullopt},
    {std::string_view("1\0", 2), nullopt, nullopt},
    // Not decimal digits at all.
    {"abc", nullopt, nullopt},
    {"+a", nullopt, nullopt},
    {"\xEF\xBC\x95", nullopt, nullopt},                   // FULLWIDTH DIGIT FIVE
    {"\xD9\xA1", nullopt, nullopt},                       // ARABIC-INDIC DIGIT ONE
    {"Wed, 21 Oct 2015 07:28:00 GMT", nullopt, nullopt},  // Retry-After as a date
};

TEST(LerInteiroDecimal, TabelaDeCasosNasDuasLarguras) {
    for (const auto& c : kCasos) {
        const std::string mostrado = "\"" + std::string(c.texto) + "\"";
        EXPECT_EQ(LerInteiroDecimal<int32_t>(c.texto), c.como32) << mostrado << " as 32 bits";
        EXPECT_EQ(LerInteiroDecimal<int64_t>(c.texto), c.como64) << mostrado << " as 64 bits";
    }
}

// A text inside a longer buffer: only the view's own characters count.
TEST(LerInteiroDecimal, LeSoOTrechoDaVista) {
    const std::string buffer = "+12345xyz";
    EXPECT_EQ(LerInteiroDecimal<int32_t>(std::string_view(buffer).substr(0, 6)), 12345);
    EXPECT_EQ(LerInteiroDecimal<int32_t>(std::string_view(buffer).substr(0, 1)), nullopt);
    EXPECT_EQ(LerInteiroDecimal<int64_t>(std::string_view(buffer).substr(1, 3)), 123);
}

}  // namespace
