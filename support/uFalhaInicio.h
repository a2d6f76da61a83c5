// The worker's last start-up failure, kept in "srvveltoifood-inicio.txt" beside the day logs
// while it lasts, so that -STATUS can show it when the database is what fails. One line: the
// local time stamp "yyyy-mm-dd hh:nn:ss.zzz", " | ", the message. Removed once start-up succeeds.
#pragma once

#include <optional>
#include <string>

#include "base/DateTime.h"

struct TFalhaInicio {
    TDateTime Momento = 0;
    std::string Mensagem;
};

// Replaces the kept failure. Never raises: a file that cannot be written is skipped.
void GravarFalhaInicio(TDateTime AMomento, const std::string& AMensagem) noexcept;
// Removes it; never raises.
void LimparFalhaInicio() noexcept;
// The kept failure in APastaLogs (empty: PastaDosLogs()); nothing when there is none or it cannot
// be read.
std::optional<TFalhaInicio> LerFalhaInicio(const std::string& APastaLogs = "");
