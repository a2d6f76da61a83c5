// Item payloads: which change types travel whole, the GTIN check, the exact JSON text of each
// type, and item acceptance against products of the ERP fixture (missing, blocked, unpriced,
// promotional, vanished but still to be hidden).
#include <gtest/gtest.h>

#include <string>

#include "base/Json.h"
#include "common/FilaTeste.h"
#include "service/uCatalogoPayload.h"

namespace {

Currency Valor(const char* ATexto) { return *Currency::Converter(ATexto); }

TProdutoCatalogo Prod(const std::string& ACodigo, const std::string& ADescricao, const char* AVenda,
                      const char* AEstoque, bool AAtivo = true) {
    TProdutoCatalogo p;
    p.SKU = ACodigo;
    p.EAN = ACodigo;
    p.Descricao = ADescricao;
    p.Venda = Valor(AVenda);
    p.Estoque = Valor(AEstoque);
    p.Ativo = AAtivo;
    p.Valido = true;
    return p;
}

const char* const Rejeicao = "Produto nao localizado, GTIN/EAN invalido ou sem os dados obrigatorios para ";

}  // namespace

TEST(Payload, TipoCompletoSoParaOsTiposDeItemInteiroEmQualquerCaixa) {
    struct Caso {
        const char* tipo;
        bool completo;
    };
    const Caso casos[] = {
        {"NOVO", true},         {"CATALOGO", true}, {"REATIVAR", true}, {"ATIVO", true},          {"novo", true},
        {"Reativar", true},     {"PRECO", false},   {"ESTOQUE", false}, {"PRECO_ESTOQUE", false}, {"DETALHES", false},
        {"ATUALIZACAO", false}, {"INATIVO", false}, {"", false},        {"NOVO ", false},         {"COMPLETO", false}};
    for (const auto& c : casos) EXPECT_EQ(TipoCompleto(c.tipo), c.completo) << "'" << c.tipo << "'";
}

TEST(Payload, GtinValidoPeloDigitoVerificadorGs1) {
    struct Caso {
        const char* codigo;
        bool valido;
    };
    const Caso casos[] = {
        {"73513537", true},        // GTIN-8
        {"036000291452", true},    // GTIN-12
        {"4006381333931", true},   // GTIN-13
        {"10614141000415", true},  // GTIN-14
        {"7891234567895", true},
        {"4006381333932", false},  // wrong check digit
        {"73513530", false},
        {"00000000", false},  // all zeros: the check digit would match
        {"0000000000000", false},
        {"00000000000000", false},
        {"4006381333", false},       // 10 digits
        {"3513537", false},          // 7 digits
        {"035135377", false},        // 9 digits
        {"04006381333931", true},    // GTIN-13 padded to 14 keeps its check digit
        {"040063813339310", false},  // 15 digits
        {"400638133393A", false},
        {" 4006381333931", false},
        {"4006381333931 ", false},
        {"-4006381333931", false},
        {"", false},
    };
    for (const auto& c : casos) EXPECT_EQ(GtinValido(c.codigo), c.valido) << "'" << c.codigo << "'";
}

TEST(Payload, TextoDoItemPorTipo) {
    const std::string b = "7891234567895";
    const std::string precos = R"("prices":{"price":12.5,"promotionPrice":null})";
    struct Caso {
        const char* tipo;
        TProdutoCatalogo produto;
        const char* canal;
        std::string esperado;
    };
    const Caso casos[] = {
        {"NOVO", Prod(b, "Dipirona 500mg", "12.5", "3"), "ifood-app",
         R"({"barcode":"7891234567895","name":"Dipirona 500mg","active":true,"plu":"7891234567895",)"
         R"("channels":["ifood-app"],"prices":{"price":12.5,"promotionPrice":null},"inventory":{"stock":3}})"},
        // A blank channel is left out; whole and small values keep their shortest form.
        {"catalogo", Prod(b, "Soro", "10", "2.5"), "  ",
         R"({"barcode":"7891234567895","name":"Soro","active":true,"plu":"7891234567895",)"
         R"("prices":{"price":10,"promotionPrice":null},"inventory":{"stock":2.5}})"},
        {"REATIVAR", Prod(b, "Gaze", "0.99", "-2"), "",
         R"({"barcode":"7891234567895","name":"Gaze","active":true,"plu":"7891234567895",)"
         R"("prices":{"price":0.99,"promotionPrice":null},"inventory":{"stock":0}})"},
        // Accents and "/" are escaped, so the body is pure ASCII.
        {"ATIVO", Prod(b, "Pão/Leite Ação", "3", "1"), "ifood/app",
         R"({"barcode":"7891234567895","name":"P\u00E3o\/Leite A\u00E7\u00E3o","active":true,)"
         R"("plu":"7891234567895","channels":["ifood\/app"],"prices":{"price":3,"promotionPrice":null},)"
         R"("inventory":{"stock":1}})"},
        {"PRECO", Prod(b, "Dipirona", "12.5", "3"), "ifood-app",
         "{\"barcode\":\"" + b + "\"," + precos + ",\"active\":true}"},
        {"PRECO", Prod(b, "Dipirona", "12.5", "3", false), "",
         "{\"barcode\":\"" + b + "\"," + precos + ",\"active\":false}"},
        // No price: a partial update only hides the item.
        {"PRECO", Prod(b, "Dipirona", "0", "3"), "", R"({"barcode":"7891234567895","active":false})"},
        {"ATUALIZACAO", Prod(b, "Dipirona", "-1", "3"), "", R"({"barcode":"7891234567895","active":false})"},
        {"ESTOQUE", Prod(b, "Dipirona", "12.5", "-2"), "",
         R"({"barcode":"7891234567895","inventory":{"stock":0},"active":true})"},
        {"PRECO_ESTOQUE", Prod(b, "Dipirona", "12.5", "7"), "",
         "{\"barcode\":\"" + b + "\"," + precos + ",\"inventory\":{\"stock\":7},\"active\":true}"},
        {"DETALHES", Prod(b, "Dipirona 1g", "12.5", "7"), "",
         R"({"barcode":"7891234567895","name":"Dipirona 1g","active":true})"},
        {"ATUALIZACAO", Prod(b, "Dipirona 1g", "12.5", "7"), "",
         "{\"barcode\":\"" + b + "\",\"name\":\"Dipirona 1g\"," + precos +
             ",\"inventory\":{\"stock\":7},\"active\":true}"},
        // Hiding goes by the product's state when it is read: one the store shows again is shown.
        {"inativo", Prod(b, "Dipirona", "12.5", "7", false), "", R"({"barcode":"7891234567895","active":false})"},
        {"INATIVO", Prod(b, "Dipirona", "12.5", "7", true), "", R"({"barcode":"7891234567895","active":true})"},
        // At most 15 significant digits.
        {"PRECO", Prod(b, "X", "12345678901.2345", "1"), "",
         R"({"barcode":"7891234567895","prices":{"price":12345678901.2345,"promotionPrice":null},"active":true})"},
        {"PRECO", Prod(b, "X", "123456789012.3456", "1"), "",
         R"({"barcode":"7891234567895","prices":{"price":123456789012.346,"promotionPrice":null},"active":true})"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(EscreverJson(MontarItemJson(c.produto, c.tipo, c.canal)), c.esperado)
            << c.tipo << " " << c.produto.Descricao;
}

namespace {

class Aceitacao : public TFilaTeste {
protected:
    Aceitacao() {
        Sql("INSERT INTO PRODUTOS (CODIGO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA) VALUES "
            "('7891000000014', 'Dipirona', '500mg', 3, 12.5)");
        Sql("INSERT INTO PRODUTOS (CODIGO, PRODUTO, ESTOQUEATUAL, PRECOVENDA) VALUES ('7891000000015', 'Digito', 1, "
            "5)");
        Sql("INSERT INTO PRODUTOS (CODIGO, PRODUTO, ESTOQUEATUAL, PRECOVENDA) VALUES ('00000000', 'Zeros', 1, 5)");
        Sql("INSERT INTO PRODUTOS (CODIGO, PRODUTO, ESTOQUEATUAL, PRECOVENDA, IFOOD_NAOENVIARITEM) VALUES "
            "('7891000000021', 'Bloqueado', 1, 5, 'S')");
        Sql("INSERT INTO PRODUTOS (CODIGO, PRODUTO, ESTOQUEATUAL, PRECOVENDA) VALUES ('7891000000038', 'SemPreco', 1, "
            "0)");
        Sql("INSERT INTO PRODUTOS (CODIGO, PRODUTO, ESTOQUEATUAL, PRECOVENDA) VALUES ('7891000000045', 'Promo', 1, "
            "10)");
        Sql("INSERT INTO PROMOCAO_FIXTURE (CODIGO, VALORDESCONTOVISTA) VALUES ('7891000000045', 2)");
        Sql("INSERT INTO PRODUTOS (CODIGO, ESTOQUEATUAL, PRECOVENDA) VALUES ('7891000000052', 1, 5)");
    }
};

}  // namespace

TEST_F(Aceitacao, AceitaOuRejeitaCadaLinhaEMontaOQueSeguiria) {
    struct Caso {
        const char* sku;
        const char* ean;  // the queue row's barcode
        const char* tipo;
        const char* item;  // the item text, or nullptr when the row is rejected
    };
    const Caso casos[] = {
        {"7891000000014", "7891000000014", "NOVO",
         R"({"barcode":"7891000000014","name":"Dipirona 500mg","active":true,"plu":"7891000000014",)"
         R"("channels":["ifood-app"],"prices":{"price":12.5,"promotionPrice":null},"inventory":{"stock":3}})"},
        // Wrong check digit: only a change of visibility may go, and it says what the product's
        // state is now (these products may be shown).
        {"7891000000015", "7891000000015", "PRECO", nullptr},
        {"7891000000015", "7891000000015", "INATIVO", R"({"barcode":"7891000000015","active":true})"},
        {"00000000", "00000000", "NOVO", nullptr},
        {"00000000", "00000000", "ESTOQUE", nullptr},
        {"00000000", "00000000", "INATIVO", R"({"barcode":"00000000","active":true})"},
        // Kept off iFood: a whole record goes out hidden (a reactivation that the product's
        // state overtook must not leave it on sale), and a partial update says it is inactive.
        {"7891000000021", "7891000000021", "ATIVO",
         R"({"barcode":"7891000000021","name":"Bloqueado","active":false,"plu":"7891000000021",)"
         R"("channels":["ifood-app"],"prices":{"price":5,"promotionPrice":null},"inventory":{"stock":1}})"},
        {"7891000000021", "7891000000021", "PRECO",
         R"({"barcode":"7891000000021","prices":{"price":5,"promotionPrice":null},"active":false})"},
        {"7891000000038", "7891000000038", "NOVO", nullptr},
        {"7891000000038", "7891000000038", "PRECO", R"({"barcode":"7891000000038","active":false})"},
        // The promotional price is the one published.
        {"7891000000045", "7891000000045", "PRECO",
         R"({"barcode":"7891000000045","prices":{"price":8,"promotionPrice":null},"active":true})"},
        {"7891000000052", "7891000000052", "CATALOGO", nullptr},  // no description
        // Gone from the ERP: an inactivation still reaches iFood with the row's barcode.
        {"7891000000069", "7891000000069", "INATIVO", R"({"barcode":"7891000000069","active":false})"},
        {"7891000000069", "123", "INATIVO", R"({"barcode":"123","active":false})"},
        {"7891000000069", "", "INATIVO", nullptr},
        {"7891000000069", "7891000000069", "PRECO", nullptr},
        {"7891000000069", "7891000000069", "NOVO", nullptr},
    };
    for (const auto& c : casos) {
        TFilaCatalogoItem linha;
        linha.ID = 1;
        linha.SKU = c.sku;
        linha.EAN = c.ean;
        linha.Tipo = c.tipo;
        std::string motivo = "anterior";
        std::optional<TProdutoCatalogo> produto = AceitarItem(Banco(), linha, motivo);
        const std::string rotulo = std::string(c.tipo) + " " + c.sku + " '" + c.ean + "'";
        if (!c.item) {
            EXPECT_FALSE(produto) << rotulo;
            EXPECT_EQ(motivo, std::string(Rejeicao) + c.tipo + " no SELECT de atualizacao.") << rotulo;
            continue;
        }
        ASSERT_TRUE(produto) << rotulo << ": " << motivo;
        EXPECT_EQ(motivo, "") << rotulo;
        EXPECT_EQ(EscreverJson(MontarItemJson(*produto, c.tipo, "ifood-app")), c.item) << rotulo;
    }
}
