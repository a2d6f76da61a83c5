/*
 * Runs the housekeeping at most once a day in normal running, judged by FUltima, which is loaded
 * when the object is built and stored again each time it changes. ExecutarSeDevida is the guarded
 * way in: it asks Devida, calls Executar and turns an exception into a logged and recorded
 * attempt. Executar deletes the old logs, hands the database part to FBanco and moves FUltima only
 * after a pass that finished.
 */
#include "service/uManutencaoDiaria.h"

#include "base/Erros.h"
#include "support/uCatalogoLog.h"
#include "support/uUltimaManutencao.h"

TManutencaoDiaria::TManutencaoDiaria(TCatalogoBanco& ABanco, const TCatalogoConfig& AConfig,
                                     std::function<TDateTime()> ARelogio, std::function<bool()> AParar)
    : FBanco(ABanco),
      FConfig(AConfig),
      FRelogio(std::move(ARelogio)),
      FParar(std::move(AParar)),
      FUltima(LerUltimaManutencao()) {}

bool TManutencaoDiaria::Devida() const {
    // Everything kept: a pass would have nothing to do.
    if (FConfig.DiasManterCorpos <= 0 && FConfig.DiasManterHistorico <= 0 && FConfig.DiasManterLogs <= 0) return false;
    if (!FUltima) return true;
    const TDateTime agora = FRelogio();
    // One unit is one day, so a pass recorded at 45000.25 is due again from 45001.25, not from the
    // next midnight.
    return agora - *FUltima >= 1.0 || *FUltima > agora;
}

void TManutencaoDiaria::ExecutarSeDevida() {
    if (!Devida()) return;
    try {
        Executar();
    } catch (const std::exception& e) {
        GravarLog("Manutencao diaria falhou (tentada de novo em um dia): " + DescreverErro(e));
        // A fresh reading of the clock: the day's wait runs from the failure, not from the start
        // of the pass.
        FUltima = FRelogio();
        GravarUltimaManutencao(*FUltima);
    }
}

void TManutencaoDiaria::Executar() {
    // Read once before the work, so the log cutoff and the recorded time agree and a long pass
    // does not push the schedule later.
    const TDateTime inicio = FRelogio();
    // The files first: they do not depend on the database being well.
    const int logs = FConfig.DiasManterLogs > 0 ? ExcluirLogsAnteriores(inicio - FConfig.DiasManterLogs) : 0;
    const TResultadoManutencao resultado =
        FBanco.ExecutarManutencao(FConfig.DiasManterCorpos, FConfig.DiasManterHistorico, FParar);
    GravarLog(Resumo(FConfig, resultado, logs));
    if (!resultado.Concluida) return;
    FUltima = inicio;
    GravarUltimaManutencao(inicio);
}

namespace {

// With 30 this gives "mais de 30 dia(s)"; a setting of zero or below gives "DiasManterLogs=0,
// nada", so a negative one also reads as 0.
std::string Dias(const char* ANome, int ADias) {
    return ADias > 0 ? "mais de " + std::to_string(ADias) + " dia(s)" : std::string(ANome) + "=0, nada";
}

}  // namespace

std::string TManutencaoDiaria::Resumo(const TCatalogoConfig& AConfig, const TResultadoManutencao& AResultado,
                                      int ALogs) {
    std::string texto = AResultado.Concluida ? "Manutencao diaria: " : "Manutencao diaria interrompida pela parada: ";
    texto += "corpos limpos em " + std::to_string(AResultado.CorposFila) + " linha(s) da fila e " +
             std::to_string(AResultado.CorposHistorico) + " do historico (" +
             Dias("DiasManterCorpos", AConfig.DiasManterCorpos) + "); excluidas " +
             std::to_string(AResultado.LinhasFila) + " linha(s) da fila e " +
             std::to_string(AResultado.LinhasHistorico) + " do historico (" +
             Dias("DiasManterHistorico", AConfig.DiasManterHistorico) + "); " + std::to_string(ALogs) +
             " arquivo(s) de log excluido(s) (" + Dias("DiasManterLogs", AConfig.DiasManterLogs) + ").";
    if (AResultado.HistoricoSemData) texto += " IFOOD_CAT_LOG sem a coluna DATA_REGISTRO: historico mantido inteiro.";
    return texto;
}
