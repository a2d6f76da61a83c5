// Prints how the queue operations of TCatalogoBanco behave on a store-sized database: the batch
// reservation and the two counts with a long send history next to an empty one, and the first
// load's speed with forced writes on and off. Throw-away databases on the local test server.
// Usage: bench_fila_operacoes [products, default 50000] [history rows, default 1000000] [--sem-forced-writes]
//        [--so-primeira-carga]
// (--sem-forced-writes skips the first load with forced writes on, which takes long on a slow
// disk; --so-primeira-carga runs only the first load, next to one INSERT ... SELECT of its rows)
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Erros.h"
#include "catalog_db/FilaCatalogo.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "catalog_db/uCatalogoBanco.h"
#include "common/BancoTeste.h"

namespace {

using TRelogio = std::chrono::steady_clock;

const int kChamadas = 50;
const int kTamanhoLote = 100;

double Segundos(TRelogio::time_point AInicio) {
    return std::chrono::duration<double>(TRelogio::now() - AInicio).count();
}

double Mediana(std::vector<double> AValores) {
    std::sort(AValores.begin(), AValores.end());
    const size_t n = AValores.size();
    return n % 2 ? AValores[n / 2] : (AValores[n / 2 - 1] + AValores[n / 2]) / 2;
}

// Times AVezes rounds of one call on each database, alternated so that the load of a shared
// machine weighs on all alike; one untimed round first warms the caches. Medians in ms.
std::vector<double> MedianasMs(int AVezes, const std::vector<std::function<void()>>& AChamadas) {
    for (const auto& chamada : AChamadas) chamada();
    std::vector<std::vector<double>> tempos(AChamadas.size());
    for (int i = 0; i < AVezes; ++i)
        for (size_t b = 0; b < AChamadas.size(); ++b) {
            auto inicio = TRelogio::now();
            AChamadas[b]();
            tempos[b].push_back(Segundos(inicio) * 1000);
        }
    std::vector<double> medianas;
    for (auto& t : tempos) medianas.push_back(Mediana(t));
    return medianas;
}

void Executar(TFbConexao& AConn, const std::string& ASql) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& query = unidade.Consulta();
    query.DefinirSQL(ASql, false);
    query.Executar();
}

int64_t Contar(TFbConexao& AConn, const std::string& ATabela) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& query = unidade.Consulta();
    query.DefinirSQL("SELECT COUNT(*) AS V FROM " + ATabela);
    query.Abrir();
    return query.LerInteiro("V");
}

// ERP products, every one eligible, in one transaction. A few groups, none blocking.
void CarregarProdutos(TFbConexao& AConn, int AProdutos) {
    Executar(AConn,
             "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
             "  WHILE (I <= 20) DO BEGIN INSERT INTO SUBSECAO (CODIGO,NAOENVIAIFOOD) VALUES (:I,'N'); I = I + 1; END "
             "  I = 0; "
             "  WHILE (I < " +
                 std::to_string(AProdutos) +
                 ") DO BEGIN "
                 "    INSERT INTO PRODUTOS (CODIGO,SUBSECAO,PRODUTO,APRESENTACAO,ESTOQUEATUAL,PRECOVENDA,PRECOWEB,"
                 "      IFOOD_NAOENVIARITEM) VALUES ('P' || LPAD(:I, 7, '0'), MOD(:I, 20) + 1, 'PRODUTO ' || :I, "
                 "      '10 UN', MOD(:I, 37) + 1, 5 + MOD(:I, 90), IIF(MOD(:I, 4) = 0, 7.5, 0), 'N'); "
                 "    I = I + 1; "
                 "  END "
                 "END");
}

// A long history: sent rows (nine in ten, HTTP 200) and given-up rows (HTTP 400), one every
// five seconds back from now, across every product and type. One transaction.
void CarregarHistorico(TFbConexao& AConn, int AProdutos, int ALinhas) {
    Executar(AConn,
             "EXECUTE BLOCK AS "
             "DECLARE I INTEGER = 0; DECLARE T VARCHAR(30); DECLARE C TIMESTAMP; DECLARE K VARCHAR(80); "
             "BEGIN "
             "  WHILE (I < " +
                 std::to_string(ALinhas) +
                 ") DO BEGIN "
                 "    T = DECODE(MOD(:I, 8), 0, 'PRECO', 1, 'ESTOQUE', 2, 'PRECO_ESTOQUE', 3, 'DETALHES', "
                 "      4, 'ATUALIZACAO', 5, 'CATALOGO', 6, 'NOVO', 'INATIVO'); "
                 "    C = DATEADD(-5 * (:I + 1) SECOND TO CURRENT_TIMESTAMP); "
                 "    K = 'P' || LPAD(MOD(:I, " +
                 std::to_string(AProdutos) +
                 "), 7, '0'); "
                 "    IF (MOD(:I, 10) = 9) THEN "
                 "      INSERT INTO IFOOD_CAT_FILA (SKU,EAN,TIPO,ORIGEM,ENVIADO,STATUS,TENTATIVAS,DATA_CRIACAO,"
                 "        DATA_PROCESSAMENTO,HTTP_STATUS,ERRO_MSG) "
                 "      VALUES (:K,:K,:T,'TRIGGER_PRODUTOS','N','X',1,:C,DATEADD(1 SECOND TO :C),400,"
                 "        'Resposta HTTP fora da faixa 2xx.'); "
                 "    ELSE "
                 "      INSERT INTO IFOOD_CAT_FILA (SKU,EAN,TIPO,ORIGEM,ENVIADO,STATUS,TENTATIVAS,DATA_CRIACAO,"
                 "        DATA_PROCESSAMENTO,DATA_ENVIO,HTTP_STATUS) "
                 "      VALUES (:K,:K,:T,'TRIGGER_PRODUTOS','S','S',0,:C,DATEADD(1 SECOND TO :C),"
                 "        DATEADD(2 SECOND TO :C),200); "
                 "    I = I + 1; "
                 "  END "
                 "END");
}

// Enough waiting partial rows for every timed reservation, of mixed types and ages.
void CarregarPendentes(TFbConexao& AConn, int ALinhas) {
    Executar(AConn,
             "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE K VARCHAR(80); BEGIN "
             "  WHILE (I < " +
                 std::to_string(ALinhas) +
                 ") DO BEGIN "
                 "    K = 'P' || LPAD(:I, 7, '0'); "
                 "    INSERT INTO IFOOD_CAT_FILA (SKU,EAN,TIPO,ORIGEM,ENVIADO,DATA_CRIACAO) VALUES (:K,:K,"
                 "      DECODE(MOD(:I, 6), 0, 'PRECO', 1, 'ESTOQUE', 2, 'PRECO_ESTOQUE', 3, 'DETALHES', "
                 "        4, 'ATUALIZACAO', 'INATIVO'), 'TRIGGER_PRODUTOS', 'N', "
                 "      DATEADD(-(:I + 1) SECOND TO CURRENT_TIMESTAMP)); "
                 "    I = I + 1; "
                 "  END "
                 "END");
}

struct TBase {
    std::unique_ptr<TBancoTeste> Banco;
    std::unique_ptr<TFbConexao> Conn;
    std::unique_ptr<TCatalogoBanco> Catalogo;
};

TBase NovaBase(int AProdutos) {
    TBase base;
    base.Banco = std::make_unique<TBancoTeste>();
    base.Conn = base.Banco->NovaConexao();
    base.Conn->Conectar();
    Executar(*base.Conn, "INSERT INTO IFOOD_CAT_CONTROLE (ID) VALUES (1)");
    CarregarProdutos(*base.Conn, AProdutos);
    TCatalogoConfig config;
    config.BatchSize = kTamanhoLote;
    base.Catalogo = std::make_unique<TCatalogoBanco>(base.Conn.get(), config);
    return base;
}

// Columns: no history, only the last hour of history, the full history; ratios of the full
// history to the other two.
void Comparar(const char* ANome, const std::function<int(TBase&)>& AChamada, std::vector<TBase*> ABases) {
    std::vector<int> resultados(ABases.size());
    std::vector<std::function<void()>> chamadas;
    for (size_t b = 0; b < ABases.size(); ++b) chamadas.push_back([&, b] { resultados[b] = AChamada(*ABases[b]); });
    const auto ms = MedianasMs(kChamadas, chamadas);
    std::printf("%-34s %8.2f %8.2f %8.2f   %5.2f %5.2f   (results %d / %d / %d)\n", ANome, ms[0], ms[1], ms[2],
                ms[2] / ms[0], ms[2] / ms[1], resultados[0], resultados[1], resultados[2]);
}

// The first load against the floor it is measured by: one INSERT ... SELECT that queues the same
// rows (eligibility and duplicate test alike) in one statement, on a database of its own.
void PrimeiraCarga(int AProdutos, bool AForcedWrites) {
    TBase piso = NovaBase(AProdutos);
    piso.Banco->DefinirForcedWrites(AForcedWrites);
    auto inicio = TRelogio::now();
    Executar(*piso.Conn,
             "INSERT INTO IFOOD_CAT_FILA (SKU,EAN,TIPO,ORIGEM) SELECT TRIM(P.CODIGO),TRIM(P.CODIGO),'CATALOGO',"
             "'PRIMEIRA_CARGA' FROM PRODUTOS P LEFT JOIN SUBSECAO S ON P.SUBSECAO=S.CODIGO WHERE "
             "COALESCE(P.ESTOQUEATUAL,0)>0 AND (COALESCE(P.PRECOVENDA,0)>0 OR COALESCE(P.PRECOWEB,0)>0) "
             "AND COALESCE(S.NAOENVIAIFOOD,'N') NOT IN ('S','Y') AND COALESCE(P.IFOOD_NAOENVIARITEM,'N') NOT IN "
             "('S','Y') AND TRIM(P.CODIGO)<>'' AND NOT EXISTS (SELECT 1 FROM IFOOD_CAT_FILA F WHERE "
             "F.SKU=TRIM(P.CODIGO) AND F.TIPO='CATALOGO' AND F.STATUS IN ('P','R','S'))");
    const double sPiso = Segundos(inicio);
    const int64_t linhasPiso = Contar(*piso.Conn, "IFOOD_CAT_FILA");

    TBase base = NovaBase(AProdutos);
    base.Banco->DefinirForcedWrites(AForcedWrites);
    inicio = TRelogio::now();
    const int linhas = base.Catalogo->EnfileirarPrimeiraCarga();
    const double s = Segundos(inicio);
    std::printf(
        "  forced writes %-3s  EnfileirarPrimeiraCarga %6d rows %7.2f s %8.0f rows/s | "
        "one INSERT ... SELECT %6lld rows %7.2f s | ratio %.2f\n",
        AForcedWrites ? "on" : "off", linhas, s, linhas / s, static_cast<long long>(linhasPiso), sPiso, s / sPiso);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> numeros;
    bool soAssincrono = false;
    bool soPrimeiraCarga = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sem-forced-writes")
            soAssincrono = true;
        else if (arg == "--so-primeira-carga")
            soPrimeiraCarga = true;
        else
            numeros.push_back(arg);
    }
    const int produtos = numeros.size() > 0 ? std::atoi(numeros[0].c_str()) : 50000;
    const int historico = numeros.size() > 1 ? std::atoi(numeros[1].c_str()) : 1000000;
    const int pendentes = (kChamadas + 1) * kTamanhoLote;  // one warm-up batch
    std::setvbuf(stdout, nullptr, _IOLBF, 0);              // progress shows while the long steps run
    try {
        if (soPrimeiraCarga) {
            std::printf("EnfileirarPrimeiraCarga, %d eligible products, empty queue:\n", produtos);
            PrimeiraCarga(produtos, false);
            if (!soAssincrono) PrimeiraCarga(produtos, true);
            return 0;
        }
        std::printf("Queue benchmark: %d products, history of %d sent/given-up rows, %d waiting rows\n", produtos,
                    historico, pendentes);

        TBase vazia = NovaBase(produtos);
        CarregarPendentes(*vazia.Conn, pendentes);
        // The same recent sends as the full history (one every five seconds over the last hour),
        // so the window counts the same rows and only the old history differs.
        TBase recente = NovaBase(produtos);
        CarregarHistorico(*recente.Conn, produtos, std::min(historico, 720));
        CarregarPendentes(*recente.Conn, pendentes);
        TBase cheia = NovaBase(produtos);
        auto inicio = TRelogio::now();
        CarregarHistorico(*cheia.Conn, produtos, historico);
        std::printf("history loaded in %.1f s (one transaction)\n", Segundos(inicio));
        CarregarPendentes(*cheia.Conn, pendentes);
        std::printf("queue rows: %lld / %lld / %lld\n", static_cast<long long>(Contar(*vazia.Conn, "IFOOD_CAT_FILA")),
                    static_cast<long long>(Contar(*recente.Conn, "IFOOD_CAT_FILA")),
                    static_cast<long long>(Contar(*cheia.Conn, "IFOOD_CAT_FILA")));

        std::printf("\nmedian of %d calls, ms           no history  last hour  full   full/none full/hour\n",
                    kChamadas);
        const std::vector<TBase*> bases = {&vazia, &recente, &cheia};
        Comparar(
            "ReservarLote(\"PATCH\", 100)",
            [](TBase& b) {
                return static_cast<int>(b.Catalogo->ReservarLote(std::string(GrupoPatch), kTamanhoLote).size());
            },
            bases);
        Comparar(
            "QuantidadeItensEnviadosJanela(35)", [](TBase& b) { return b.Catalogo->QuantidadeItensEnviadosJanela(35); },
            bases);
        Comparar(
            "TotalProdutosElegiveis", [](TBase& b) { return b.Catalogo->TotalProdutosElegiveis(); }, bases);

        std::printf("\nEnfileirarPrimeiraCarga, %d eligible products, empty queue:\n", produtos);
        PrimeiraCarga(produtos, false);
        if (!soAssincrono) PrimeiraCarga(produtos, true);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", DescreverErro(E).c_str());
        return 1;
    }
    return 0;
}
