// Prints how fast the queue's hot statements run on a large queue, and the throughput of
// auto-committed statements through the access layer, on a throw-away database of the local
// test server. Usage: bench_fila_sql [queue rows, default 1000000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Erros.h"
#include "catalog_db/FilaCatalogo.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/BancoTeste.h"

namespace {

using TRelogio = std::chrono::steady_clock;

// The fraction is kept, so a run shorter than one millisecond still adds to a mean; callers divide
// by 1000 where they print seconds.
double Milissegundos(TRelogio::time_point AInicio) {
    return std::chrono::duration<double, std::milli>(TRelogio::now() - AInicio).count();
}

// Runs one query AVezes times (with its own binds) and prints the mean time.
template <class F>
void Medir(const char* ANome, int AVezes, F&& AUmaVez) {
    // No untimed round comes first, so the cost of a cold cache on run 0 is part of the mean. The
    // clock covers the whole callback: setting the SQL text, binding and opening.
    auto inicio = TRelogio::now();
    for (int i = 0; i < AVezes; ++i) AUmaVez(i);
    double total = Milissegundos(inicio);
    std::printf("%-44s %8.3f ms/run (%d runs)\n", ANome, total / AVezes, AVezes);
}

}  // namespace

// The database, connection and statements are locals here, apart from main, so an exception
// destroys them in reverse order, the database last, before main's handler prints the error.
static int Medicoes(int argc, char** argv) {
    const long linhas = argc > 1 ? std::atol(argv[1]) : 1000000;
    TBancoTeste banco;
    auto conexao = banco.NovaConexao();
    TFbUnidadeTrabalho unidade(*conexao, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();

    // A queue as it looks after months: nearly everything sent, a few hundred rows waiting,
    // 50,000 products with several rows each, the sends spread over the last 30 days.
    auto inicio = TRelogio::now();
    q.DefinirSQL(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE T VARCHAR(30); DECLARE M INTEGER; BEGIN\n"
        "  WHILE (I < " +
            std::to_string(linhas) +
            ") DO BEGIN\n"
            "    T = DECODE(MOD(I, 5), 0, 'CATALOGO', 1, 'PRECO', 2, 'ESTOQUE', 3, 'NOVO', 'INATIVO');\n"
            "    M = CAST(:I AS BIGINT) * 43200 / " +
            std::to_string(linhas) +
            " - 43200;\n"
            "    INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, STATUS, ENVIADO, HTTP_STATUS, DATA_CRIACAO, "
            "DATA_ENVIO)\n"
            "    VALUES ('789' || MOD(:I, 50000), '789' || MOD(:I, 50000), :T, 'TRIGGER_PRODUTOS',\n"
            "            IIF(MOD(:I, 1999) = 0, 'P', 'S'), 'S', 200,\n"
            "            DATEADD(:M MINUTE TO CURRENT_TIMESTAMP), DATEADD(:M MINUTE TO CURRENT_TIMESTAMP));\n"
            "    I = I + 1;\n"
            "  END\n"
            "END",
        false);
    q.Executar();
    std::printf("filled %ld queue rows in %.1f s\n", linhas, Milissegundos(inicio) / 1000);
    // The server picks plans by stored index selectivity, which inserts do not refresh. Without
    // this step the queries below could be planned as if the table were still empty.
    for (const char* indice : {"IX_IFOOD_CAT_FILA_SKU", "IX_IFOOD_CAT_FILA_RESERVA", "IX_IFOOD_CAT_FILA_ENVIO"}) {
        q.DefinirSQL(std::string("SET STATISTICS INDEX ") + indice, false);
        q.Executar();
    }

    // RDB$DATABASE holds exactly one row, so this is the fixed cost of a statement, to be taken
    // off the figures that follow.
    Medir("trivial select (per-statement overhead)", 1000, [&](int) {
        q.DefinirSQL("SELECT 1 AS UM FROM RDB$DATABASE");
        q.Abrir();
    });
    Medir("trigger count (SKU, TIPO, STATUS='P')", 1000, [&](int i) {
        q.DefinirSQL("SELECT COUNT(*) AS N FROM IFOOD_CAT_FILA WHERE SKU=:SKU AND TIPO=:TIPO AND STATUS=" +
                     LiteralSql(StatusAguardando));
        // Steps of 37 reach a different SKU in each of the 1000 runs (0, 37, 74 up to 36963), so
        // one cached key does not answer them all.
        q.ParamTexto("SKU", "789" + std::to_string(i * 37 % 50000));
        q.ParamTexto("TIPO", std::string(TipoPreco));
        q.Abrir();
    });
    Medir("trigger integration count (full types, 'S')", 1000, [&](int i) {
        q.DefinirSQL("SELECT COUNT(*) AS N FROM IFOOD_CAT_FILA WHERE SKU=:SKU AND TIPO IN " +
                     TiposDoGrupoSql(GrupoCompleto) + " AND STATUS=" + LiteralSql(StatusEnviado) +
                     " AND COALESCE(HTTP_STATUS,0) BETWEEN 200 AND 299");
        q.ParamTexto("SKU", "789" + std::to_string(i * 37 % 50000));
        q.Abrir();
    });
    // This only selects and claims nothing, so all 200 runs face the same waiting rows. ID comes
    // last in the order to settle ties between equal dates.
    Medir("reservation select (FIRST 50, partial group)", 200, [&](int) {
        q.DefinirSQL(
            "SELECT FIRST 50 ID, SKU, EAN, TIPO FROM IFOOD_CAT_FILA WHERE STATUS=" + LiteralSql(StatusAguardando) +
            " AND COALESCE(TENTATIVAS,0)<:MAXT AND (PROXIMA_TENTATIVA IS NULL OR "
            "PROXIMA_TENTATIVA<=CURRENT_TIMESTAMP) AND TIPO IN " +
            TiposDoGrupoSql(GrupoPatch) + " ORDER BY " + PrioridadeReservaSql() + ", DATA_CRIACAO, ID");
        q.ParamInteiro("MAXT", 5);
        q.Abrir();
    });
    Medir("window count (STATUS='S', last 35 minutes)", 200, [&](int) {
        q.DefinirSQL("SELECT COUNT(*) AS TOTAL FROM IFOOD_CAT_FILA WHERE STATUS=" + LiteralSql(StatusEnviado) +
                     " AND COALESCE(HTTP_STATUS,0) BETWEEN 200 AND 299 AND DATA_ENVIO IS NOT NULL AND DATA_ENVIO >= "
                     "DATEADD(:MINUTOS MINUTE TO CURRENT_TIMESTAMP)");
        // Negative because DATEADD adds. At 1000000 rows the fill puts about 23 rows in each
        // minute, so at most some 810 fall inside the window, fewer as time passes since the fill.
        q.ParamInteiro("MINUTOS", -35);
        q.Abrir();
    });
    // q still holds the result of the last timed run, and a COUNT without grouping returns one row
    // even when nothing matches.
    std::printf("  (window count found %lld rows)\n", static_cast<long long>(q.LerInteiro("TOTAL")));

    const int vezes = 2000;
    inicio = TRelogio::now();
    for (int i = 0; i < vezes; ++i) {
        q.DefinirSQL("INSERT INTO IFOOD_CAT_FILA (SKU,EAN,TIPO,ORIGEM) VALUES (:SKU,:SKU," + LiteralSql(TipoCatalogo) +
                     "," + LiteralSql(OrigemPrimeiraCarga) + ")");
        // The "B" prefix keeps these rows apart from the filled ones, whose SKUs start with 789,
        // so that the claim below can pick out just them.
        q.ParamTexto("SKU", "B" + std::to_string(i));
        q.Executar();
    }
    std::printf("%-44s %8.0f statements/s\n", "auto-committed insert", vezes / (Milissegundos(inicio) / 1000));
    // The clock restarts before the SELECT, so finding and fetching the rows counts in the claim
    // rate too.
    inicio = TRelogio::now();
    q.DefinirSQL("SELECT ID FROM IFOOD_CAT_FILA WHERE SKU STARTING WITH 'B' AND STATUS=" +
                 LiteralSql(StatusAguardando));
    q.Abrir();
    // A second query is needed because q is still being walked while each claim runs.
    TFbConsulta& reservar = unidade.Consulta();
    // The text is set once and only ID changes per row, unlike the insert loop, which sets its SQL
    // every time. Repeating the STATUS test in the WHERE makes the claim conditional: a row no
    // longer waiting is left alone and affects 0 rows.
    reservar.DefinirSQL(
        "UPDATE IFOOD_CAT_FILA SET STATUS=" + LiteralSql(StatusReservado) + ", ENVIADO=" + LiteralSql(EnviadoEmCurso) +
        ", DATA_PROCESSAMENTO=CURRENT_TIMESTAMP WHERE ID=:ID AND STATUS=" + LiteralSql(StatusAguardando));
    int64_t reservadas = 0;
    for (; !q.Fim(); q.Proximo()) {
        reservar.ParamInteiro("ID", q.LerInteiro("ID"));
        reservar.Executar();
        // Adds up rows really changed, not statements run, so the printed rate counts successful
        // claims only.
        reservadas += reservar.LinhasAfetadas();
    }
    std::printf("%-44s %8.0f statements/s (%lld claimed)\n", "auto-committed claim with rows affected",
                static_cast<double>(reservadas) / (Milissegundos(inicio) / 1000), static_cast<long long>(reservadas));
    return 0;
}

int main(int argc, char** argv) {
    // Caught here so the throw-away database is dropped on every path.
    try {
        return Medicoes(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", DescreverErro(e).c_str());
        return 1;
    }
}
