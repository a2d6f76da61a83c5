// The daily housekeeping's schedule and its pass, against the real database and the log folder:
// the worker runs it after its first cycle; a restart within the day does not repeat it, a day
// later it is due again; a stop leaves it due; a failure counts as the day's pass; one log line
// per pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "catalog_db/firebird/FbConexao.h"
#include "common/WorkerTeste.h"
#include "service/uManutencaoDiaria.h"
#include "support/uUltimaManutencao.h"

namespace fs = std::filesystem;

namespace {

class ManutencaoDiaria : public TWorkerTeste {
protected:
    std::string PastaLogs() const { return (fs::path(FPasta) / "logs").string(); }

    // A day file of long ago, which the pass deletes with DiasManterLogs above 0.
    fs::path LogAntigo() const {
        fs::create_directories(PastaLogs());
        const fs::path caminho = fs::path(PastaLogs()) / "srvveltoifood-2001-02-03.log";
        std::ofstream(caminho) << "2001-02-03 10:00:00.000 | antiga\r\n";
        return caminho;
    }

    // One sent row 100 days old and one of yesterday, each with its history row.
    void FilaAntigaERecente() {
        for (int dias : {100, 1}) {
            const int64_t id =
                InserirFila("7891", "PRECO", ", STATUS, HTTP_STATUS, DATA_ENVIO, JSON_ENVIADO",
                            ", 'S', 200, DATEADD(-" + std::to_string(dias) + " DAY TO CURRENT_TIMESTAMP), '[{}]'");
            Sql("INSERT INTO IFOOD_CAT_LOG (FILA_ID, SKU, SUCESSO, JSON_ENVIADO, DATA_REGISTRO) VALUES (" +
                std::to_string(id) + ", '7891', 'S', '[{}]', DATEADD(-" + std::to_string(dias) +
                " DAY TO CURRENT_TIMESTAMP))");
        }
    }

    static TCatalogoConfig Ajustes(int ACorpos, int AHistorico, int ALogs) {
        TCatalogoConfig c;
        c.DiasManterCorpos = ACorpos;
        c.DiasManterHistorico = AHistorico;
        c.DiasManterLogs = ALogs;
        return c;
    }
};

const char* const kLinhaPadrao =
    "Manutencao diaria: corpos limpos em 0 linha(s) da fila e 0 do historico (mais de 7 dia(s)); excluidas 1 "
    "linha(s) da fila e 1 do historico (mais de 90 dia(s)); 1 arquivo(s) de log excluido(s) (mais de 90 dia(s)).";

}  // namespace

TEST_F(ManutencaoDiaria, WorkerFazAPassagemDepoisDoPrimeiroCiclo) {
    EscreverIniServico("DiasManterCorpos=7\nDiasManterHistorico=90\nDiasManterLogs=90\nIntervaloSegundos=3600\n");
    FilaAntigaERecente();
    const fs::path antigo = LogAntigo();

    Worker().Start();
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("Manutencao diaria") > 0; })) << ::testing::PrintToString(Log());
    Worker().SolicitarParada();
    Worker().Terminate();
    Worker().WaitFor();
    EXPECT_EQ(ContarLog(kLinhaPadrao), 1) << ::testing::PrintToString(Log());
    EXPECT_FALSE(fs::exists(antigo));
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA"), 1);
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_LOG"), 1);
    // Marked with the worker's clock.
    const std::optional<TDateTime> marca = LerUltimaManutencao(PastaLogs());
    ASSERT_TRUE(marca);
    EXPECT_NEAR(*marca, FAgora.load(), 1.0 / 86400);
}

TEST_F(ManutencaoDiaria, UmaVezPorDiaMesmoComReinicios) {
    TDateTime agora = FAgora;
    const TCatalogoConfig config = Ajustes(7, 90, 90);
    auto nova = [&](const TCatalogoConfig& AConfig) {
        return std::make_unique<TManutencaoDiaria>(
            Banco(), AConfig, [&] { return agora; }, [] { return false; });
    };

    // Never run: due. Its pass logs one line and marks the moment beside the logs.
    FilaAntigaERecente();
    LogAntigo();
    auto m = nova(config);
    EXPECT_TRUE(m->Devida());
    m->ExecutarSeDevida();
    EXPECT_EQ(Log(), std::vector<std::string>{kLinhaPadrao});
    EXPECT_FALSE(m->Devida());

    // A restart reads the mark: not again within the day, due once a day has passed.
    struct TCaso {
        const char* nome;
        double dias;  // clock moved from the mark
        bool devida;
    };
    const TCaso casos[] = {
        {"restart a minute later", 1.0 / 1440, false},
        {"restart 23 hours later", 23.0 / 24, false},
        {"a day later", 1.0, true},
        {"clock moved back an hour", -1.0 / 24, true},
    };
    const TDateTime marca = agora;
    for (const TCaso& c : casos) {
        agora = marca + c.dias;
        EXPECT_EQ(nova(config)->Devida(), c.devida) << c.nome;
    }
    // With every kind kept there is nothing to do, and no pass.
    agora = marca + 2;
    EXPECT_FALSE(nova(Ajustes(0, 0, 0))->Devida());

    // A pass with nothing to do still says so.
    LimparLog();
    m = nova(config);
    m->ExecutarSeDevida();
    EXPECT_EQ(Log(), std::vector<std::string>{
                         "Manutencao diaria: corpos limpos em 0 linha(s) da fila e 0 do historico (mais de 7 dia(s)); "
                         "excluidas 0 linha(s) da fila e 0 do historico (mais de 90 dia(s)); 0 arquivo(s) de log "
                         "excluido(s) (mais de 90 dia(s))."});
    ASSERT_TRUE(LerUltimaManutencao(PastaLogs()));
    EXPECT_NEAR(*LerUltimaManutencao(PastaLogs()), agora, 1.0 / 86400000);
}

TEST_F(ManutencaoDiaria, ParadaDeixaAPassagemDevidaEFalhaContaComoADoDia) {
    TDateTime agora = FAgora;
    LimparLog();
    FilaAntigaERecente();

    // Stopped before its first commit: said so, not marked, still due at the next start.
    const TCatalogoConfig semLogs = Ajustes(7, 90, 0);  // borrowed by the object: outlives it
    TManutencaoDiaria parada(
        Banco(), semLogs, [&] { return agora; }, [] { return true; });
    parada.ExecutarSeDevida();
    EXPECT_EQ(Log(), std::vector<std::string>{
                         "Manutencao diaria interrompida pela parada: corpos limpos em 0 linha(s) da fila e 0 do "
                         "historico (mais de 7 dia(s)); excluidas 0 linha(s) da fila e 0 do historico (mais de 90 "
                         "dia(s)); 0 arquivo(s) de log excluido(s) (DiasManterLogs=0, nada)."});
    EXPECT_FALSE(LerUltimaManutencao(PastaLogs()));
    EXPECT_TRUE(parada.Devida());
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA"), 2);

    // A database that cannot be reached: the old logs still go, the failure is logged once, and
    // the day's pass counts as done.
    LimparLog();
    const fs::path antigo = LogAntigo();
    TFbParametrosConexao parametros = FBancoTeste.Parametros();
    parametros.Database += ".nao-existe";
    TFbConexao semBanco(parametros);
    TCatalogoConfig config = Ajustes(7, 90, 90);
    TCatalogoBanco banco(&semBanco, config);
    TManutencaoDiaria falha(
        banco, config, [&] { return agora; }, [] { return false; });
    falha.ExecutarSeDevida();
    EXPECT_FALSE(fs::exists(antigo));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].rfind("Manutencao diaria falhou (tentada de novo em um dia): EFirebird", 0), 0u) << Log()[0];
    EXPECT_FALSE(falha.Devida());
    ASSERT_TRUE(LerUltimaManutencao(PastaLogs()));
    EXPECT_NEAR(*LerUltimaManutencao(PastaLogs()), agora, 1.0 / 86400000);
}
