// When the worker's daily housekeeping last ran, kept in "srvveltoifood-manutencao.txt" beside
// the day logs, so that a restart neither repeats it within the day nor skips it for a day: one
// line, the local time stamp "yyyy-mm-dd hh:nn:ss.zzz". Thread-safe as the file system is.
#pragma once

#include <optional>
#include <string>

#include "base/DateTime.h"

// The kept moment in APastaLogs (empty: PastaDosLogs()); nothing when there is none or it cannot
// be read.
std::optional<TDateTime> LerUltimaManutencao(const std::string& APastaLogs = "");
// Replaces the kept moment. Never raises: a file that cannot be written is skipped (the next
// start then runs the housekeeping again, which is harmless).
void GravarUltimaManutencao(TDateTime AMomento, const std::string& APastaLogs = "") noexcept;
