// ":NAME" markers to "?" placeholders (no server needed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_db/firebird/FbParametrosNomeados.h"

// Feeds a table of SQL texts to ReescreverParametros and checks the rewritten text together with
// the collected names. Nomes follows the order of the placeholders and is in upper case, so a
// marker used twice is listed twice (":h" and ":H" give "H", "H") and the n-th name belongs to the
// n-th "?".
TEST(FbParametrosNomeados, ReescreveSoForaDeLiteraisIdentificadoresEComentarios) {
    struct Caso {
        const char* entrada;
        const char* saida;
        std::vector<std::string> nomes;
    };
    // A name may start with a letter or an underscore but not a digit, so "10:30" and ":1" stay as
    // text. An unterminated literal or comment runs to the end, hiding its ":X".
    const Caso casos[] = {
        {"SELECT 1 FROM T WHERE ID=:ID", "SELECT 1 FROM T WHERE ID=?", {"ID"}},
        {"UPDATE T SET A=:h WHERE B=:H OR C=:Sku2", "UPDATE T SET A=? WHERE B=? OR C=?", {"H", "H", "SKU2"}},
        {"VALUES (:A,:B_1,:_c$)", "VALUES (?,?,?)", {"A", "B_1", "_C$"}},
        {"SELECT ':X', 'it''s :Y' FROM T", "SELECT ':X', 'it''s :Y' FROM T", {}},
        {"SELECT \"A:B\", \"q\"\":C\" FROM T", "SELECT \"A:B\", \"q\"\":C\" FROM T", {}},
        {"SELECT 1 -- :X\nFROM T WHERE A=:A", "SELECT 1 -- :X\nFROM T WHERE A=?", {"A"}},
        {"SELECT /* :X \n :Y */ :Z FROM T", "SELECT /* :X \n :Y */ ? FROM T", {"Z"}},
        {"SELECT q'{a:b'}' , :P FROM T", "SELECT q'{a:b'}' , ? FROM T", {"P"}},
        {"SELECT Q'!:x!', :P FROM T", "SELECT Q'!:x!', ? FROM T", {"P"}},
        {"SELECT seq'x:', :P FROM T", "SELECT seq'x:', ? FROM T", {"P"}},  // not a q-literal: a word ending in q
        {"SELECT a/b, c-d, 10:30, :1 FROM T", "SELECT a/b, c-d, 10:30, :1 FROM T", {}},
        {"DATEADD(:MINUTOS MINUTE TO CURRENT_TIMESTAMP)", "DATEADD(? MINUTE TO CURRENT_TIMESTAMP)", {"MINUTOS"}},
        {"SELECT 'unterminated :X", "SELECT 'unterminated :X", {}},
        {"SELECT 1 /* unterminated :X", "SELECT 1 /* unterminated :X", {}},
        {"ends with :", "ends with :", {}},
        {"", "", {}},
    };
    for (const auto& c : casos) {
        TSqlParametrizado r = ReescreverParametros(c.entrada);
        EXPECT_EQ(r.Texto, c.saida) << c.entrada;
        EXPECT_EQ(r.Nomes, c.nomes) << c.entrada;
    }
}
