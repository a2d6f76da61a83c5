// The worker's daily housekeeping: when it is due, and one pass of it. A pass deletes ended queue
// rows and history rows past DiasManterHistorico (each product's last successful whole send
// stays), clears the bodies past DiasManterCorpos and deletes the day logs past DiasManterLogs,
// then logs one line of what it did. The moment of the last pass is kept beside the logs
// (uUltimaManutencao.h), so a restart neither repeats it within the day nor skips it.
// One object per worker start-up; it borrows the database and the settings. Worker thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/DateTime.h"
#include "catalog_db/uCatalogoBanco.h"
#include "support/uCatalogoConfig.h"

class TManutencaoDiaria {
public:
    // ARelogio: local time. AParar: asked between the pass's commits; once true the pass ends
    // there, unrecorded, and the next start runs it again.
    TManutencaoDiaria(TCatalogoBanco& ABanco, const TCatalogoConfig& AConfig, std::function<TDateTime()> ARelogio,
                      std::function<bool()> AParar);
    // The settings are borrowed: a temporary would be gone before the first pass.
    TManutencaoDiaria(TCatalogoBanco&, TCatalogoConfig&&, std::function<TDateTime()>, std::function<bool()>) = delete;
    TManutencaoDiaria(const TManutencaoDiaria&) = delete;
    TManutencaoDiaria& operator=(const TManutencaoDiaria&) = delete;

    // Some kind is not kept for ever (a setting above 0), and the pass never ran, or the last one
    // ran a day or more ago, or is dated ahead of the clock (moved back since: waiting for it to
    // catch up could skip days).
    bool Devida() const;
    // A pass when one is due. A failure is logged and counts as the day's pass: a database that
    // refuses it is not asked again every cycle.
    void ExecutarSeDevida();
    // A pass now, whatever the schedule; raises what the database raises (the logs are done first).
    void Executar();

    // The pass's log line for its figures (ALogs: day files deleted).
    static std::string Resumo(const TCatalogoConfig& AConfig, const TResultadoManutencao& AResultado, int ALogs);

private:
    TCatalogoBanco& FBanco;
    const TCatalogoConfig& FConfig;
    std::function<TDateTime()> FRelogio;
    std::function<bool()> FParar;
    std::optional<TDateTime> FUltima;
};
