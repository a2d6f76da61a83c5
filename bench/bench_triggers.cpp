// Cost of the product change trigger on a bulk ERP price update: 50,000 products, one UPDATE
// of PRECOVENDA in one transaction, without and with the triggers installed, and with a trigger
// that only writes the queue row (what the counts add on top of it). Every product has had a
// successful full send, so each updated row queues a "PRECO" row (the steady state).
// Runs on a throw-away database of the local server (forced writes off). Prints; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Erros.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "catalog_db/uCatalogoBanco.h"
#include "common/BancoTeste.h"

namespace {

constexpr int kProdutos = 50000;
constexpr int kRodadas = 5;

void Executar(TFbConexao& AConn, const std::string& ASql) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(ASql, false);
    q.Executar();
}

int64_t Contar(TFbConexao& AConn, const std::string& ASql) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(ASql);
    q.Abrir();
    return q.LerInteiro("N");
}

double Segundos(TFbConexao& AConn, const std::string& ASql) {
    const auto inicio = std::chrono::steady_clock::now();
    Executar(AConn, ASql);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

double Mediana(std::vector<double> AValores) {
    std::sort(AValores.begin(), AValores.end());
    return AValores[AValores.size() / 2];
}

const char* const kAtualizacao = "UPDATE PRODUTOS SET PRECOVENDA = PRECOVENDA + 0.01";

}  // namespace

int main() {
    try {
        TBancoTeste banco;
        auto conn = banco.NovaConexao();
        TCatalogoConfig config;
        config.CriarTriggerProdutos = false;
        TCatalogoBanco(conn.get(), config).GarantirEstrutura();

        Executar(*conn, "DELETE FROM PRODUTOS");
        Executar(*conn, "DELETE FROM SUBSECAO");
        Executar(*conn, "INSERT INTO SUBSECAO (CODIGO, NAOENVIAIFOOD) VALUES (1, 'N')");
        // One statement, one transaction: the products go in at server speed.
        Executar(*conn,
                 "EXECUTE BLOCK AS DECLARE VARIABLE I INTEGER = 0; BEGIN "
                 "WHILE (I < " +
                     std::to_string(kProdutos) +
                     ") DO BEGIN "
                     "INSERT INTO PRODUTOS (CODIGO, SUBSECAO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA, "
                     "PRECOWEB, IFOOD_NAOENVIARITEM) VALUES ('789' || LPAD(:I, 10, '0'), 1, 'PRODUTO ' || :I, "
                     "'UN', 10, 9.90, 0, 'N'); I = I + 1; END END");
        Executar(*conn,
                 "INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, ENVIADO, STATUS, HTTP_STATUS) "
                 "SELECT CODIGO, CODIGO, 'CATALOGO', 'PRIMEIRA_CARGA', 'S', 'S', 200 FROM PRODUTOS");

        config.CriarTriggerProdutos = true;
        TCatalogoBanco catalogo(conn.get(), config);
        catalogo.GarantirEstrutura();
        const std::string desligar = "ALTER TRIGGER AU_PRODUTOS_IFOOD_CAT INACTIVE";
        // The floor: a trigger that only writes the queue row, without the two counts.
        const std::string soInsercao =
            "CREATE OR ALTER TRIGGER AU_PRODUTOS_IFOOD_CAT FOR PRODUTOS ACTIVE AFTER INSERT OR UPDATE OR DELETE "
            "POSITION 100 AS BEGIN INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, ENVIADO, STATUS) "
            "VALUES (NEW.CODIGO, NEW.CODIGO, 'PRECO', 'TRIGGER_PRODUTOS', 'N', 'P'); END";

        // One timed update; afterwards the queue goes back to one sent row per product, and a
        // full read lets the server collect the deleted versions before the next run.
        auto rodada = [&](const std::string& ATrigger, int64_t* AEnfileiradas) {
            Executar(*conn, ATrigger);
            const double s = Segundos(*conn, kAtualizacao);
            const int64_t n = Contar(*conn, "SELECT COUNT(*) AS N FROM IFOOD_CAT_FILA WHERE STATUS = 'P'");
            if (AEnfileiradas) *AEnfileiradas = n;
            Executar(*conn, "DELETE FROM IFOOD_CAT_FILA WHERE STATUS = 'P'");
            Contar(*conn, "SELECT COUNT(*) AS N FROM IFOOD_CAT_FILA");
            return s;
        };

        rodada(desligar, nullptr);  // warm-up: caches and the first back versions
        // Interleaved, so that a change in the machine's load weighs on all three alike.
        std::vector<double> sem, com, piso;
        int64_t enfileiradas = 0;
        for (int i = 0; i < kRodadas; ++i) {
            sem.push_back(rodada(desligar, nullptr));
            com.push_back(rodada(TCatalogoBanco::SqlTriggerProdutos(), &enfileiradas));
            piso.push_back(rodada(soInsercao, nullptr));
        }

        const double medSem = Mediana(sem), medCom = Mediana(com), medPiso = Mediana(piso);
        std::printf(
            "bulk PRECOVENDA update of %d products in one transaction (forced writes off), "
            "median of %d interleaved runs\n",
            kProdutos, kRodadas);
        std::printf("  without triggers:      %.3f s\n", medSem);
        std::printf("  with triggers:         %.3f s  (%lld PRECO rows queued per run)\n", medCom,
                    static_cast<long long>(enfileiradas));
        std::printf("  ratio:                 %.2f  (target <= 3.00)\n", medCom / medSem);
        std::printf("  trigger cost:          %.1f us per row\n", (medCom - medSem) / kProdutos * 1e6);
        std::printf("  queue insert alone:    %.3f s, ratio %.2f, %.1f us per row\n", medPiso, medPiso / medSem,
                    (medPiso - medSem) / kProdutos * 1e6);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", DescreverErro(e).c_str());
        return 1;
    }
}
