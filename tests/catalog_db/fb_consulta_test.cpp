// The Firebird access layer's statements against the real server: binds, reads, text conversion,
// errors, auto-commit and the recovery from a dropped attachment. The unit of work itself is
// fb_unidade_trabalho_test's.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "base/Erros.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/BancoTeste.h"
#include "common/ErroFirebird.h"

namespace {

// A fresh empty database per test, and one connection to it.
class FbConsultaTeste : public ::testing::Test {
protected:
    // Declared before the connection so that the database exists when NovaConexao runs. Members
    // are destroyed in reverse order, so the connection goes away first.
    TBancoTeste FBanco{{}};
    std::unique_ptr<TFbConexao> FConexao = FBanco.NovaConexao();

    // Statements whose executions commit one by one, as each test sets up and reads.
    static constexpr auto kCadaComando = TFbUnidadeTrabalho::TModo::CadaComando;

    // The unit lives only for this call, and in this mode the statement is committed before it
    // returns. Tables created here are therefore visible to the units a test opens afterwards. An
    // error from the server passes straight through to the caller, which
    // ErrosDoServidorComMensagemEClasse relies on.
    void Executar(const std::string& ASql) {
        TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
        unidade.Consulta(ASql).Executar();
    }
};

}  // namespace

TEST_F(FbConsultaTeste, ParametrosNomeadosRepetidosEDoisPontosQueNaoSaoParametros) {
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& q = unidade.Consulta();
    // Colons appear here inside a string literal, a quoted identifier, a block comment and a line
    // comment, next to real parameters. The line break ends the "--" comment, so :A in the WHERE
    // is a parameter again.
    q.DefinirSQL(
        "SELECT CAST(:A AS INTEGER) * 10 + CAST(:a AS INTEGER) AS SOMA, ':X' AS LITERAL, 1 AS \"B:C\" /* :Y */ FROM "
        "RDB$DATABASE -- :Z\n"
        "WHERE :A > 0");
    // One bind feeds all three places, whatever the case of the name: 2 * 10 + 2 gives the 22
    // expected below, and 2 > 0 lets the row through.
    q.ParamInteiro("A", 2);
    q.Abrir();
    ASSERT_FALSE(q.Fim());
    EXPECT_EQ(q.LerInteiro("SOMA"), 22);
    EXPECT_EQ(q.LerTexto("LITERAL"), ":X");
    EXPECT_TRUE(q.TemCampo("b:c"));
    EXPECT_EQ(q.QuantidadeLinhas(), 1u);

    // Neither the comment's nor the literal's names became parameters.
    for (const char* nome : {"X", "Y", "Z", "B"}) {
        EXPECT_EQ(ErroDe([&] { q.ParamInteiro(nome, 1); }).Tipo(), TFbTipoErro::Uso) << nome;
    }

    // The same query object runs again with a new value; the WHERE uses the repeated name too.
    q.ParamInteiro("a", -1);
    // With -1 the condition -1 > 0 fails and no row comes back. A result without rows still counts
    // as open, so Fim and Aberta are both true.
    q.Abrir();
    EXPECT_TRUE(q.Fim());
    EXPECT_TRUE(q.Aberta());
}

// A new bind replaces everything the name held, its type included, and the statement prepared
// once takes the new types: the input message is laid out afresh on every execution.
TEST_F(FbConsultaTeste, NovoVinculoTrocaOTipoNoMesmoComandoPreparado) {
    Executar("CREATE TABLE P (ID INTEGER, N NUMERIC(15,4), V VARCHAR(40), TS TIMESTAMP)");
    const TDateTime momento = CodificarDataHora(2024, 2, 29, 13, 45, 7, 123);
    // One execution of the shared INSERT: how its three values are bound, and how they must read
    // back as text.
    struct Caso {
        std::function<void(TFbConsulta&)> vincular;  // binds :N, :V and :TS
        std::array<const char*, 3> lidos;            // LerTexto of N, V and TS; nullptr: NULL
    };
    // The order matters, since each case runs on the statement the previous one left behind.
    // Currency gives way to integer, integer to NULL, NULL to text, so a type, scale or null flag
    // kept from the last bind would show up in the next row.
    const Caso casos[] = {
        {[&](TFbConsulta& q) {
             q.ParamMoeda("N", *Currency::Converter("1.2345"));
             q.ParamTexto("V", "a");
             q.ParamDataHora("TS", momento);
         },
         {"1.2345", "a", "2024-02-29 13:45:07.123"}},
        {[](TFbConsulta& q) {
             q.ParamInteiro("N", 3);  // no scale left over from the currency before
             q.ParamInteiro("V", 42);
             q.ParamTexto("TS", "2024-03-01 08:00:00");
         },
         {"3", "42", "2024-03-01 08:00:00.000"}},
        {[](TFbConsulta& q) {
             q.ParamNulo("N");
             q.ParamNulo("V");
             q.ParamNulo("TS");
         },
         {nullptr, nullptr, nullptr}},
        {[](TFbConsulta& q) {
             q.ParamTexto("N", "2.5");
             // Currency goes out with four decimals, so the server's conversion to VARCHAR writes
             // 0.5000. Read from a NUMERIC column, trailing zeros are dropped instead, as with the
             // 2.5 of this same case.
             q.ParamMoeda("V", *Currency::Converter("0.5"));
             q.ParamMemo("TS", "2024-03-02");  // a memo to a parameter that is not a BLOB goes as text
         },
         {"2.5", "0.5000", "2024-03-02 00:00:00.000"}},
        {[&](TFbConsulta& q) {
             q.ParamMemo("N", "-8");
             q.ParamMemo("V", "memo");
             q.ParamDataHora("TS", momento);
         },
         {"-8", "memo", "2024-02-29 13:45:07.123"}},
    };
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& q = unidade.Consulta();
    // Set once, outside the loop. Calling it again for each case would start from a new statement
    // text and no longer test the change of types.
    q.DefinirSQL("INSERT INTO P (ID, N, V, TS) VALUES (:ID, :N, :V, :TS)");
    int id = 0;
    for (const auto& c : casos) {
        q.ParamInteiro("ID", ++id);
        c.vincular(q);
        q.Executar();
    }
    TFbConsulta& ler = unidade.Consulta();
    ler.DefinirSQL("SELECT N, V, TS FROM P ORDER BY ID");
    ler.Abrir();
    // Has to stop the test on a mismatch, because the loop below moves through rows and cases in
    // step and would otherwise read without a current row.
    ASSERT_EQ(ler.QuantidadeLinhas(), std::size(casos));
    for (size_t linha = 0; linha < std::size(casos); ++linha, ler.Proximo()) {
        const char* colunas[] = {"N", "V", "TS"};
        for (size_t i = 0; i < std::size(colunas); ++i) {
            const char* esperado = casos[linha].lidos[i];
            // LerTexto gives an empty string for NULL, so the text alone can't tell NULL from an
            // empty value. The null flag is checked separately for that reason.
            EXPECT_EQ(ler.CampoNulo(colunas[i]), esperado == nullptr) << "linha " << linha << " " << colunas[i];
            EXPECT_EQ(ler.LerTexto(colunas[i]), esperado != nullptr ? esperado : "")
                << "linha " << linha << " " << colunas[i];
        }
    }
}

TEST_F(FbConsultaTeste, TextoBrutoLevaTriggerComVariavelPsqlEDdlValeParaInstrucoesJaPreparadas) {
    Executar("CREATE TABLE T (ID INTEGER, NOME VARCHAR(40))");
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& inserir = unidade.Consulta();
    inserir.DefinirSQL("INSERT INTO T (ID, NOME) VALUES (:ID, :NOME)");
    inserir.ParamInteiro("ID", 1);
    inserir.ParamTexto("NOME", "antes");
    inserir.Executar();  // prepared (and kept) before the trigger exists

    TFbConsulta& ddl = unidade.Consulta();
    // The false at the end sends the text as it stands. The :V_X in the trigger body is a PSQL
    // variable, and with parameters recognised it would be taken for a bind that nobody supplies.
    ddl.DefinirSQL(
        "CREATE OR ALTER TRIGGER BI_T FOR T ACTIVE BEFORE INSERT POSITION 0 AS\n"
        "DECLARE VARIABLE V_X VARCHAR(40);\n"
        "BEGIN\n"
        "  V_X = 'via trigger: ' || NEW.NOME;\n"
        "  NEW.NOME = :V_X;\n"
        "END",
        false);
    ddl.Executar();

    // No new DefinirSQL here: the INSERT prepared before the trigger existed is executed again,
    // and its row must still pass through the trigger. Row 1 keeps "antes", since the trigger acts
    // on later inserts only.
    inserir.ParamInteiro("ID", 2);
    inserir.ParamTexto("NOME", "depois");
    inserir.Executar();

    TFbConsulta& ler = unidade.Consulta();
    ler.DefinirSQL("SELECT ID, NOME FROM T ORDER BY ID");
    ler.Abrir();
    ASSERT_EQ(ler.QuantidadeLinhas(), 2u);
    EXPECT_EQ(ler.LerTexto("NOME"), "antes");
    ler.Proximo();
    EXPECT_EQ(ler.LerTexto("NOME"), "via trigger: depois");
    ler.Proximo();
    EXPECT_TRUE(ler.Fim());

    // A statement prepared before a raw ALTER TABLE sees the new column afterwards.
    TFbConsulta& todos = unidade.Consulta();
    // The asterisk is expanded when the statement is prepared, which is why a new column is a good
    // probe for a stale preparation.
    todos.DefinirSQL("SELECT * FROM T");
    todos.Abrir();
    EXPECT_FALSE(todos.TemCampo("NOTA"));
    ddl.DefinirSQL("ALTER TABLE T ADD NOTA INTEGER", false);
    ddl.Executar();
    // Reopening is enough to pick up the new column. The SQL is not set again, so the layer itself
    // has to notice that what it had prepared is out of date.
    todos.Abrir();
    EXPECT_TRUE(todos.TemCampo("NOTA"));
}

TEST_F(FbConsultaTeste, BlobDeTextoGrandeVazioENulo) {
    Executar("CREATE TABLE B (ID INTEGER, CORPO BLOB SUB_TYPE TEXT)");
    // Grows past 100 KB, more than the 65,535 bytes a single BLOB segment can hold, so it can't
    // travel in one piece. The accented letters take two bytes each in UTF-8 and one in Latin-1,
    // so the size changes on the way as well.
    std::string grande;
    while (grande.size() < 100 * 1024) grande += "{\"descrição\":\"linha " + std::to_string(grande.size()) + "\"}\n";

    struct Caso {
        int id;
        const char* bind;  // "memo", "texto", "nulo"
        std::string valor;
        bool nulo;
    };
    // Rows 2 and 3 both read back as an empty string, and only the null flag separates the empty
    // BLOB from the missing one.
    const Caso casos[] = {
        {1, "memo", grande, false},
        {2, "memo", "", false},  // an empty memo is an empty BLOB, not NULL
        {3, "nulo", "", true},
        {4, "texto", "curto ç", false},  // plain text bound to a BLOB parameter
    };
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL("INSERT INTO B (ID, CORPO) VALUES (:ID, :CORPO)");
    for (const auto& c : casos) {
        q.ParamInteiro("ID", c.id);
        // Exactly one of the three binds applies to each case. Since CORPO is bound again every
        // time, the large text of the first case can't leak into the next row.
        if (std::string(c.bind) == "memo") q.ParamMemo("CORPO", c.valor);
        if (std::string(c.bind) == "texto") q.ParamTexto("CORPO", c.valor);
        if (std::string(c.bind) == "nulo") q.ParamNulo("CORPO");
        q.Executar();
    }
    TFbConsulta& ler = unidade.Consulta();
    ler.DefinirSQL("SELECT CORPO FROM B WHERE ID = :ID");
    for (const auto& c : casos) {
        ler.ParamInteiro("ID", c.id);
        ler.Abrir();
        ASSERT_FALSE(ler.Fim()) << c.id;
        EXPECT_EQ(ler.CampoNulo("CORPO"), c.nulo) << c.id;
        // Compared inside EXPECT_TRUE so that a failure reports the id and not two texts of 100
        // KB.
        EXPECT_TRUE(ler.LerTexto("CORPO") == c.valor) << c.id;
    }
}

TEST_F(FbConsultaTeste, NumerosLidosExatamente) {
    Executar(
        "CREATE TABLE N (ID INTEGER, D2 NUMERIC(15,2), D3 NUMERIC(15,3), D4 NUMERIC(15,4), I INTEGER, "
        "G BIGINT, F DOUBLE PRECISION)");
    struct Caso {
        const char* d2;
        const char* d3;
        const char* d4;
        int64_t i;
        // Kept apart from d2 because the text form drops trailing zeros: 12.50 is read as "12.5"
        // and 19.90 as "19.9".
        const char* textoD2;  // LerTexto of D2
    };
    // The fourth case fills all 15 digits of each NUMERIC column, and the third has negative
    // values with fractions. Both would expose rounding, or a sign lost when the integer part is
    // zero, as in -0.05.
    const Caso casos[] = {
        {"0.01", "0.001", "0.0001", 0, "0.01"},
        {"12.50", "1.500", "123.4567", 7, "12.5"},
        {"-0.05", "-2.125", "-99.9999", -3, "-0.05"},
        {"9999999999999.99", "999999999999.999", "99999999999.9999", 2147483647, "9999999999999.99"},
        {"19.90", "0", "0.1", 1, "19.9"},
    };
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL("INSERT INTO N (ID, D2, D3, D4, I, G, F) VALUES (:ID, :D2, :D3, :D4, :I, :G, :F)");
    int id = 0;
    for (const auto& c : casos) {
        q.ParamInteiro("ID", ++id);
        q.ParamMoeda("D2", *Currency::Converter(c.d2));
        q.ParamTexto("D3", c.d3);  // text to NUMERIC: the server converts
        q.ParamMoeda("D4", *Currency::Converter(c.d4));
        q.ParamInteiro("I", c.i);
        // The factor pushes the value past 32 bits: 2147483647 becomes 2147483647000000, which
        // fits only the BIGINT column. The product is computed in int64_t, so it doesn't overflow
        // here either.
        q.ParamInteiro("G", c.i * 1000000);
        q.ParamMoeda("F", *Currency::Converter(c.d4));
        q.Executar();
    }
    TFbConsulta& ler = unidade.Consulta();
    ler.DefinirSQL("SELECT * FROM N ORDER BY ID");
    ler.Abrir();
    for (const auto& c : casos) {
        ASSERT_FALSE(ler.Fim());
        EXPECT_EQ(ler.LerMoeda("D2"), *Currency::Converter(c.d2)) << c.d2;
        EXPECT_EQ(ler.LerMoeda("D3"), *Currency::Converter(c.d3)) << c.d3;
        EXPECT_EQ(ler.LerMoeda("D4"), *Currency::Converter(c.d4)) << c.d4;
        // An INTEGER column has no scale, so 7 must become exactly 7 as currency and not 0.0007.
        EXPECT_EQ(ler.LerMoeda("I"), Currency::DeInteiro(c.i)) << c.i;
        EXPECT_EQ(ler.LerInteiro("G"), c.i * 1000000) << c.i;
        EXPECT_EQ(ler.LerTexto("D2"), c.textoD2);
        // Truncation goes toward zero, not down: -2.125 gives -2 and 1.500 gives 1.
        EXPECT_EQ(ler.LerInteiro("D3"), static_cast<int64_t>(std::stod(c.d3)));  // truncated
        EXPECT_DOUBLE_EQ(ler.LerDouble("F"), std::stod(c.d4));
        ler.Proximo();
    }
    EXPECT_TRUE(ler.Fim());

    // Arithmetic on the server keeps its exact scale too.
    TFbConsulta& conta = unidade.Consulta();
    // The division yields 1.50000 and the subtraction 8.50000, which the CAST brings back to 8.50.
    // The sum is 0.01 + 12.50 - 0.05 + 9999999999999.99 + 19.90, or 10000000000032.35, one digit
    // longer than the column's declared precision.
    conta.DefinirSQL("SELECT CAST(10.00 - 1.50 / 1.000 AS NUMERIC(15,2)) AS P, SUM(D2) AS S FROM N");
    conta.Abrir();
    EXPECT_EQ(conta.LerMoeda("P"), *Currency::Converter("8.50"));
    EXPECT_EQ(conta.LerMoeda("S"), *Currency::Converter("10000000000032.35"));
}

// Text read as a number: blanks around it are allowed, anything else in it is an error of use.
TEST_F(FbConsultaTeste, TextoLidoComoNumero) {
    struct Caso {
        std::string texto;
        std::optional<int64_t> inteiro;  // nothing: LerInteiro raises
        std::optional<double> real;      // nothing: LerDouble raises
    };
    // "4.5" and "1e3" are valid reals but not integers: LerInteiro raises instead of truncating,
    // unlike its reading of a NUMERIC column. An empty text is not zero either, although a NULL is
    // read as zero.
    const Caso casos[] = {
        {" 42 ", 42, 42.0},
        {"-7", -7, -7.0},
        {"4.5", std::nullopt, 4.5},
        {"1e3", std::nullopt, 1000.0},
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"4 2", std::nullopt, std::nullopt},
    };
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& q = unidade.Consulta();
    // The CAST makes the result a text column whatever the bind, and VARCHAR keeps the blanks of "
    // 42 " so that the reader has to deal with them.
    q.DefinirSQL("SELECT CAST(:T AS VARCHAR(10)) AS T FROM RDB$DATABASE");
    for (const auto& c : casos) {
        q.ParamTexto("T", c.texto);
        q.Abrir();
        // The expected message ends with the column's text unchanged, so for the empty string it
        // stops right after the colon and the space.
        if (c.inteiro)
            EXPECT_EQ(q.LerInteiro("T"), *c.inteiro) << c.texto;
        else
            EXPECT_EQ(ErroDe([&] { (void)q.LerInteiro("T"); }).Message(),
                      "O campo T nao contem um inteiro: " + c.texto);
        if (c.real)
            EXPECT_DOUBLE_EQ(q.LerDouble("T"), *c.real) << c.texto;
        else
            EXPECT_EQ(ErroDe([&] { (void)q.LerDouble("T"); }).Message(),
                      "O campo T nao contem um valor numerico: " + c.texto);
    }
    // "1" would pass as an integer or a real, so the error below comes from asking a text column
    // for a date and not from a malformed number.
    q.ParamTexto("T", "1");
    q.Abrir();
    EFirebirdError e = ErroDe([&] { (void)q.LerDataHora("T"); });
    EXPECT_EQ(e.Tipo(), TFbTipoErro::Uso);
    EXPECT_EQ(e.Message(), "O campo T nao contem data e hora.");
}

TEST_F(FbConsultaTeste, DataHoraComMilissegundos) {
    Executar("CREATE TABLE D (ID INTEGER, TS TIMESTAMP, DT DATE)");
    const TDateTime valor = CodificarDataHora(2024, 2, 29, 13, 45, 7, 123);
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& q = unidade.Consulta();
    // The same :TS fills a TIMESTAMP and a DATE column. The server drops the time for DT, which is
    // why DT is expected to be midnight of the same day.
    q.DefinirSQL("INSERT INTO D (ID, TS, DT) VALUES (:ID, :TS, :TS)");
    q.ParamInteiro("ID", 1);
    q.ParamDataHora("TS", valor);
    q.Executar();
    q.ParamInteiro("ID", 2);
    q.ParamNulo("TS");
    q.Executar();
    // Firebird keeps ten-thousandths of a second, finer than the milliseconds read here. The extra
    // digit must not push the value over into the year 2000.
    unidade.Consulta("INSERT INTO D (ID, TS) VALUES (3, '1999-12-31 23:59:59.9994')").Executar();

    TFbConsulta& ler = unidade.Consulta();
    ler.DefinirSQL("SELECT TS, DT, EXTRACT(MILLISECOND FROM TS) AS MS FROM D ORDER BY ID");
    ler.Abrir();
    EXPECT_EQ(ler.LerDataHora("TS"), valor);
    EXPECT_EQ(FormatarDataHora(ler.LerDataHora("TS")), "2024-02-29 13:45:07.123");
    EXPECT_EQ(ler.LerDataHora("DT"), CodificarDataHora(2024, 2, 29));
    // The server extracts the milliseconds by itself, so this confirms what was stored. A write
    // and a read that both lost the fraction in the same way would pass the other checks but not
    // this one.
    EXPECT_EQ(ler.LerMoeda("MS"), *Currency::Converter("123"));
    ler.Proximo();
    EXPECT_TRUE(ler.CampoNulo("TS"));
    // Zero is also a real date in TDateTime, 1899-12-30, so CampoNulo is the way to recognise a
    // NULL date.
    EXPECT_EQ(ler.LerDataHora("TS"), 0.0);
    ler.Proximo();
    EXPECT_EQ(FormatarDataHora(ler.LerDataHora("TS")), "1999-12-31 23:59:59.999");
}

// Every column type the layer reads, written through the typed binds and read back; then NULL
// bound to each, which keeps the column's own type and reads as the empty value.
TEST_F(FbConsultaTeste, CadaTipoDeColunaIdaEVoltaENuloDeCadaUm) {
    const TDateTime momento = CodificarDataHora(2024, 2, 29, 13, 45, 7, 123);
    struct Caso {
        const char* coluna;  // name and type
        // Receives the column's name, which doubles as the parameter's name in the generated
        // INSERT.
        std::function<void(TFbConsulta&, const std::string&)> vincular;
        std::string lido;  // LerTexto of the value read back
    };
    // Some values change form on the way back. A DATE loses the time, a TIME lands on day zero of
    // TDateTime (1899-12-30), a true BOOLEAN reads as 1 and a CHAR(6) comes back without its
    // padding. G takes the lowest 64-bit integer, which has no positive counterpart.
    const Caso casos[] = {
        {"S SMALLINT", [](auto& q, auto& n) { q.ParamInteiro(n, -7); }, "-7"},
        {"I INTEGER", [](auto& q, auto& n) { q.ParamInteiro(n, 2147483647); }, "2147483647"},
        {"G BIGINT", [](auto& q, auto& n) { q.ParamInteiro(n, std::numeric_limits<int64_t>::min()); },
         "-9223372036854775808"},
        {"N1 NUMERIC(4,1)", [](auto& q, auto& n) { q.ParamMoeda(n, *Currency::Converter("123.4")); }, "123.4"},
        {"N2 NUMERIC(9,2)", [](auto& q, auto& n) { q.ParamMoeda(n, *Currency::Converter("-1.05")); }, "-1.05"},
        {"F FLOAT", [](auto& q, auto& n) { q.ParamMoeda(n, *Currency::Converter("0.5")); }, "0.5"},
        {"DP DOUBLE PRECISION", [](auto& q, auto& n) { q.ParamTexto(n, "1.25"); }, "1.25"},
        {"L BOOLEAN", [](auto& q, auto& n) { q.ParamTexto(n, "true"); }, "1"},
        {"V VARCHAR(10)", [](auto& q, auto& n) { q.ParamTexto(n, "olá"); }, "olá"},
        {"C CHAR(6)", [](auto& q, auto& n) { q.ParamTexto(n, "ab"); }, "ab"},
        {"TS TIMESTAMP", [&](auto& q, auto& n) { q.ParamDataHora(n, momento); }, "2024-02-29 13:45:07.123"},
        {"D DATE", [&](auto& q, auto& n) { q.ParamDataHora(n, momento); }, "2024-02-29 00:00:00.000"},
        {"H TIME", [](auto& q, auto& n) { q.ParamTexto(n, "13:45:07.123"); }, "1899-12-30 13:45:07.123"},
        {"BT BLOB SUB_TYPE TEXT", [](auto& q, auto& n) { q.ParamMemo(n, "ação"); }, "ação"},
        // Binary data: the bytes go and come back as they are, never through Latin-1.
        {"BB BLOB SUB_TYPE 0", [](auto& q, auto& n) { q.ParamMemo(n, "ação"); }, "ação"},
    };
    // Cuts the declaration at its first space, so "N1 NUMERIC(4,1)" gives N1. Every entry in the
    // table above must therefore start with the name followed by a space.
    auto nome = [](const Caso& c) {
        std::string coluna = c.coluna;
        return coluna.substr(0, coluna.find(' '));
    };
    // The three lists grow together and must stay in the same order. After the first case they
    // hold "ID INTEGER, S SMALLINT", "ID, S" and ":ID, :S". A new column type needs only a new
    // entry in casos.
    std::string definicao = "ID INTEGER", nomes = "ID", marcadores = ":ID";
    for (const auto& c : casos) {
        definicao += ", " + std::string(c.coluna);
        nomes += ", " + nome(c);
        marcadores += ", :" + nome(c);
    }
    Executar("CREATE TABLE TIPOS (" + definicao + ")");
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& inserir = unidade.Consulta();
    inserir.DefinirSQL("INSERT INTO TIPOS (" + nomes + ") VALUES (" + marcadores + ")");
    inserir.ParamInteiro("ID", 1);
    for (const auto& c : casos) c.vincular(inserir, nome(c));
    inserir.Executar();
    // The second execution reuses the statement with every typed value replaced by NULL, so
    // nothing from row 1 may remain in row 2.
    inserir.ParamInteiro("ID", 2);
    for (const auto& c : casos) inserir.ParamNulo(nome(c));
    inserir.Executar();

    TFbConsulta& ler = unidade.Consulta();
    // Both BLOBs read back as the same text, so only their size on the server shows how they were
    // stored. The word has four characters, two of which take two bytes in UTF-8: four bytes in
    // Latin-1, six as bound.
    ler.DefinirSQL("SELECT T.*, OCTET_LENGTH(BT) AS BT_BYTES, OCTET_LENGTH(BB) AS BB_BYTES FROM TIPOS T ORDER BY ID");
    ler.Abrir();
    ASSERT_EQ(ler.QuantidadeLinhas(), 2u);
    for (const auto& c : casos) {
        EXPECT_FALSE(ler.CampoNulo(nome(c))) << c.coluna;
        EXPECT_EQ(ler.LerTexto(nome(c)), c.lido) << c.coluna;
    }
    EXPECT_EQ(ler.LerInteiro("BT_BYTES"), 4);  // Latin-1 on the server
    EXPECT_EQ(ler.LerInteiro("BB_BYTES"), 6);  // the UTF-8 bytes as bound
    ler.Proximo();
    for (const auto& c : casos) {
        EXPECT_TRUE(ler.CampoNulo(nome(c))) << c.coluna;
        EXPECT_EQ(ler.LerTexto(nome(c)), "") << c.coluna;
        // On a NULL all the readers give their empty value, whatever the column's type.
        // LerDataHora on a VARCHAR column returns 0 here, while on a text that isn't null it
        // raises, as TextoLidoComoNumero shows.
        EXPECT_EQ(ler.LerInteiro(nome(c)), 0) << c.coluna;
        EXPECT_EQ(ler.LerMoeda(nome(c)), Currency{}) << c.coluna;
        EXPECT_EQ(ler.LerDouble(nome(c)), 0.0) << c.coluna;
        EXPECT_EQ(ler.LerDataHora(nome(c)), 0.0) << c.coluna;
    }

    // Values that only come from the server: binary text (kept byte for byte, padding included),
    // a boolean and a bare NULL.
    TFbConsulta& literais = unidade.Consulta();
    literais.DefinirSQL(
        "SELECT x'E9' AS VO, CAST('AB' AS CHAR(4) CHARACTER SET OCTETS) AS CO, FALSE AS B, NULL AS NADA "
        "FROM RDB$DATABASE");
    literais.Abrir();
    // The byte E9 would be an accented e in Latin-1 and become two bytes if converted. Binary text
    // must come back as that single byte.
    EXPECT_EQ(literais.LerTexto("VO"), "\xE9");
    // The explicit length is needed: built from the pointer alone, the string would end at the
    // first zero byte and lose the padding the server adds to a binary CHAR.
    EXPECT_EQ(literais.LerTexto("CO"), std::string("AB\0\0", 4));
    EXPECT_EQ(literais.LerInteiro("B"), 0);
    // LerInteiro gives 0 for NULL as well, so this check is what proves that FALSE arrived as a
    // value.
    EXPECT_FALSE(literais.CampoNulo("B"));
    EXPECT_TRUE(literais.CampoNulo("NADA"));
}

TEST_F(FbConsultaTeste, TextoLatin1NaFronteiraEUtf8PorDentro) {
    Executar("CREATE TABLE L (ID INTEGER, V VARCHAR(60), C CHAR(30), M BLOB SUB_TYPE TEXT)");
    struct Caso {
        int id;
        std::string entrada;
        std::string lido;
    };
    // In the second case the euro sign and the arrow take three bytes each in UTF-8 and the emoji
    // four. Replacing byte by byte would leave ten question marks instead of three, while the ç,
    // which Latin-1 has, survives.
    const Caso casos[] = {
        {1, "Pão de Açúcar ÀÉÎõü ñ ÿ", "Pão de Açúcar ÀÉÎõü ñ ÿ"},
        {2, "preço 10€ → ok 😀", "preço 10? ? ok ?"},  // outside Latin-1: one "?" per character
        {3, "", ""},
    };
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& q = unidade.Consulta();
    // T goes to both V and C as plain text, and M is bound separately as a memo, so the conversion
    // is tested on both routes.
    q.DefinirSQL("INSERT INTO L (ID, V, C, M) VALUES (:ID, :T, :T, :M)");
    for (const auto& c : casos) {
        q.ParamInteiro("ID", c.id);
        q.ParamTexto("T", c.entrada);
        q.ParamMemo("M", c.entrada);
        q.Executar();
    }
    TFbConsulta& ler = unidade.Consulta();
    ler.DefinirSQL("SELECT V, C, M, OCTET_LENGTH(V) AS BYTES, CHAR_LENGTH(V) AS CARACTERES FROM L WHERE ID = :ID");
    for (const auto& c : casos) {
        ler.ParamInteiro("ID", c.id);
        ler.Abrir();
        EXPECT_EQ(ler.LerTexto("V"), c.lido) << c.id;
        EXPECT_EQ(ler.LerTexto("C"), c.lido) << c.id;  // CHAR without its padding
        EXPECT_EQ(ler.LerTexto("M"), c.lido) << c.id;
        // Stored as Latin-1: one byte per character.
        EXPECT_EQ(ler.LerInteiro("BYTES"), ler.LerInteiro("CARACTERES")) << c.id;
    }

    // A UTF8 connection gets the server's own conversion and passes the bytes through.
    TFbParametrosConexao p = FBanco.Parametros();
    // Changes a local copy of the parameters, so FConexao keeps its own character set and both
    // connections work on the same database side by side.
    p.CharacterSet = "UTF8";
    TFbConexao utf8(p);
    TFbUnidadeTrabalho unidadeUtf8(utf8, kCadaComando);
    TFbConsulta& q8 = unidadeUtf8.Consulta();
    q8.DefinirSQL("INSERT INTO L (ID, V, C, M) VALUES (4, :T, :T, :T)");
    q8.ParamTexto("T", "Ação Ü");
    q8.Executar();
    // Row 1 was written through the Latin-1 connection and is read here through the UTF8 one. Row
    // 4 then goes the opposite way, read by ler. Each insert was committed on its own, or the
    // other connection would not see it.
    q8.DefinirSQL("SELECT V, C, M FROM L WHERE ID IN (1, 4) ORDER BY ID");
    q8.Abrir();
    EXPECT_EQ(q8.LerTexto("V"), casos[0].lido);
    EXPECT_EQ(q8.LerTexto("M"), casos[0].lido);
    ler.ParamInteiro("ID", 4);
    ler.Abrir();
    EXPECT_EQ(ler.LerTexto("V"), "Ação Ü");
    EXPECT_EQ(ler.LerTexto("C"), "Ação Ü");
    EXPECT_EQ(ler.LerTexto("M"), "Ação Ü");
}

TEST_F(FbConsultaTeste, LinhasAfetadasEAutoCommit) {
    Executar("CREATE TABLE A (ID INTEGER, S CHAR(1))");
    // RDB$DATABASE has a single row, so each SELECT contributes one: two rows with P and one with
    // S.
    Executar(
        "INSERT INTO A SELECT 1, 'P' FROM RDB$DATABASE UNION ALL SELECT 2, 'P' FROM RDB$DATABASE "
        "UNION ALL SELECT 3, 'S' FROM RDB$DATABASE");
    struct Caso {
        const char* sql;
        int64_t linhas;
    };
    // The cases run in order on the same table, and the counts depend on it. The first UPDATE
    // leaves no P for the second, and the first INSERT makes the second find ID 4. The DELETE then
    // removes 3 and 4, which leaves rows 1 and 2 marked R.
    const Caso casos[] = {
        {"UPDATE A SET S = 'R' WHERE S = 'P'", 2},
        {"UPDATE A SET S = 'R' WHERE S = 'P'", 0},
        {"INSERT INTO A (ID, S) SELECT 4, 'P' FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM A WHERE ID = 4)", 1},
        {"INSERT INTO A (ID, S) SELECT 4, 'P' FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM A WHERE ID = 4)", 0},
        {"DELETE FROM A WHERE ID >= 3", 2},
        {"SELECT ID FROM A", 0},
    };
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& q = unidade.Consulta();
    for (const auto& c : casos) {
        q.DefinirSQL(c.sql);
        q.Executar();
        // The count covers changed rows, so the final SELECT gives 0 although two rows are still
        // in the table.
        EXPECT_EQ(q.LinhasAfetadas(), c.linhas) << c.sql;
    }
    // Each statement committed on its own: another connection sees the result at once.
    auto outra = FBanco.NovaConexao();
    TFbUnidadeTrabalho unidadeOutra(*outra, kCadaComando);
    TFbConsulta& ver = unidadeOutra.Consulta();
    ver.DefinirSQL("SELECT COUNT(*) AS N, MIN(S) AS S FROM A");
    ver.Abrir();
    EXPECT_EQ(ver.LerInteiro("N"), 2);
    EXPECT_EQ(ver.LerTexto("S"), "R");
}

TEST_F(FbConsultaTeste, ErrosDoServidorComMensagemEClasse) {
    Executar("CREATE TABLE U (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(5))");
    Executar("INSERT INTO U (ID) VALUES (1)");
    struct Caso {
        const char* sql;
        TFbTipoErro tipo;
        const char* trecho;
    };
    // The server's message has several lines, and those after the first start with a dash, as the
    // first fragment shows. The last INSERT fails because its text has 12 characters and V holds
    // 5.
    const Caso casos[] = {
        {"SELECT * FROM NAO_EXISTE", TFbTipoErro::ObjetoAusente, "Table unknown\n-NAO_EXISTE"},
        {"SELECT NAO_EXISTE FROM U", TFbTipoErro::ObjetoAusente, "Column unknown"},
        {"INSERT INTO U (ID) VALUES (1)", TFbTipoErro::Restricao, "violation of PRIMARY or UNIQUE KEY"},
        {"SELEC 1 FROM RDB$DATABASE", TFbTipoErro::Sintaxe, "Token unknown"},
        {"INSERT INTO U (ID, V) VALUES (2, 'longo demais')", TFbTipoErro::Outro, "string right truncation"},
    };
    for (const auto& c : casos) {
        // Runs in a unit of its own, so a failed statement leaves nothing open for the next case.
        EFirebirdError e = ErroDe([&] { Executar(c.sql); });
        EXPECT_EQ(e.Tipo(), c.tipo) << c.sql;
        EXPECT_NE(e.Message().find(c.trecho), std::string::npos) << c.sql << "\n" << e.Message();
        EXPECT_FALSE(e.Codigos().empty()) << c.sql;
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the description begins with the class name.
        EXPECT_EQ(DescreverErro(e).rfind("EFirebirdError: ", 0), 0u) << DescreverErro(e);
    }
    // A failed statement rolled back its own transaction and left the connection usable.
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL("SELECT COUNT(*) AS N FROM U");
    q.Abrir();
    // Still the one row inserted at the top: neither the duplicate key nor the text that was too
    // long left anything behind.
    EXPECT_EQ(q.LerInteiro("N"), 1);
    EXPECT_TRUE(FConexao->Conectado());
}

TEST_F(FbConsultaTeste, ErrosDeUsoDaCamada) {
    Executar("CREATE TABLE V (ID INTEGER, T VARCHAR(100), B BLOB SUB_TYPE TEXT)");
    // One byte over the 32765 quoted in the expected message, the smallest text that must be
    // refused.
    const std::string longo(32766, 'x');
    struct Caso {
        const char* nome;
        std::function<void(TFbConsulta&)> acao;
        std::string mensagem;
    };
    const Caso casos[] = {
        {"parametro sem valor",
         [](TFbConsulta& q) {
             // The missing value is noticed when the statement is opened. Setting the SQL alone
             // raises nothing, since the next case gets past it with the same text.
             q.DefinirSQL("SELECT ID FROM V WHERE ID = :ID");
             q.Abrir();
         },
         "Parametro ID sem valor na instrucao: SELECT ID FROM V WHERE ID = :ID"},
        {"parametro que a instrucao nao tem",
         [](TFbConsulta& q) {
             q.DefinirSQL("SELECT ID FROM V WHERE ID = :ID");
             q.ParamInteiro("OUTRO", 1);
         },
         "Parametro OUTRO nao existe na instrucao: SELECT ID FROM V WHERE ID = :ID"},
        {"texto bruto nao cria parametros",
         [](TFbConsulta& q) {
             q.DefinirSQL("SELECT ID FROM V WHERE ID = :ID", false);
             q.ParamInteiro("ID", 1);
         },
         "Parametro ID nao existe na instrucao: SELECT ID FROM V WHERE ID = :ID"},
        {"marcador do servidor sem nome",
         [](TFbConsulta& q) {
             q.DefinirSQL("SELECT ID FROM V WHERE ID = ?");
             q.Abrir();
         },
         "A instrucao tem 1 parametro(s) e 0 nome(s) de parametro: SELECT ID FROM V WHERE ID = ?"},
        {"campo que o resultado nao tem",
         [](TFbConsulta& q) {
             // V is empty at this point, yet the error names the field and not the missing row:
             // the name is checked first. TemCampo only answers false and doesn't raise.
             q.DefinirSQL("SELECT ID FROM V");
             q.Abrir();
             (void)q.TemCampo("X");
             (void)q.LerTexto("X");
         },
         "Campo X nao existe no resultado."},
        {"leitura sem linha corrente",
         [](TFbConsulta& q) {
             // The field exists but the table has no rows, so Abrir succeeds and it is the read
             // that fails.
             q.DefinirSQL("SELECT ID FROM V");
             q.Abrir();
             (void)q.LerInteiro("ID");
         },
         "Nenhuma linha corrente para ler o campo ID."},
        {"texto maior que um VARCHAR",
         [&](TFbConsulta& q) {
             q.DefinirSQL("INSERT INTO V (ID, T) VALUES (1, :T)");
             q.ParamTexto("T", longo);
             q.Executar();
         },
         "Texto de 32766 bytes excede o limite de 32765 bytes do parametro T (so uma coluna BLOB recebe textos "
         "maiores)."},
    };
    // A new unit and query for each case, so an error in one can't affect the message of the next.
    for (const auto& c : casos) {
        TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
        TFbConsulta& q = unidade.Consulta();
        EFirebirdError e = ErroDe([&] { c.acao(q); });
        EXPECT_EQ(e.Tipo(), TFbTipoErro::Uso) << c.nome;
        EXPECT_EQ(e.Message(), c.mensagem) << c.nome;
        // The exact class matters: a mistake in using the layer must not look like
        // EFirebirdConexaoPerdida, which tells the caller that the attachment is gone.
        EXPECT_STREQ(e.ClassName(), "EFirebirdError") << c.nome;
    }
    // The same long text goes through a BLOB parameter.
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL("INSERT INTO V (ID, B) VALUES (1, :B)");
    q.ParamTexto("B", longo);
    q.Executar();
    EXPECT_EQ(q.LinhasAfetadas(), 1);
}

TEST_F(FbConsultaTeste, ConexaoDerrubadaPeloServidorReconectaNoUsoSeguinte) {
    Executar("CREATE TABLE R (ID INTEGER)");
    TFbUnidadeTrabalho unidade(*FConexao, kCadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL("INSERT INTO R (ID) VALUES (:ID)");
    q.ParamInteiro("ID", 1);
    q.Executar();  // attached, statement prepared and kept by its unit

    auto outra = FBanco.NovaConexao();
    TFbUnidadeTrabalho unidadeOutra(*outra, kCadaComando);
    TFbConsulta& derrubar = unidadeOutra.Consulta();
    // Deleting a row of MON$ATTACHMENTS makes the server end that attachment. The condition spares
    // the connection that runs the statement, so FConexao is the one dropped.
    derrubar.DefinirSQL("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    derrubar.Executar();
    ASSERT_GE(derrubar.LinhasAfetadas(), 1);

    q.ParamInteiro("ID", 2);
    try {
        // The execution that meets the dropped attachment fails and is not repeated behind the
        // caller's back, so row 2 is lost. The caller has to decide whether to run it again.
        q.Executar();
        FAIL() << "the dropped attachment went unnoticed";
    } catch (const EFirebirdConexaoPerdida& e) {
        EXPECT_EQ(e.Tipo(), TFbTipoErro::Conexao);
        EXPECT_STREQ(e.ClassName(), "EFirebirdConexaoPerdida");
        EXPECT_FALSE(e.Message().empty());
    }
    EXPECT_FALSE(FConexao->Conectado());

    // Same unit, same query and no new DefinirSQL: this execution has to attach again and prepare
    // the INSERT anew, since the old statement died with its attachment.
    q.ParamInteiro("ID", 3);
    q.Executar();
    EXPECT_EQ(q.LinhasAfetadas(), 1);
    EXPECT_TRUE(FConexao->Conectado());

    TFbConsulta& ler = unidade.Consulta();
    ler.DefinirSQL("SELECT LIST(ID) AS IDS FROM (SELECT ID FROM R ORDER BY ID)");
    ler.Abrir();
    // A 2 in this list would mean that the failed INSERT had been applied or replayed on
    // reconnection.
    EXPECT_EQ(ler.LerTexto("IDS"), "1,3");
}
