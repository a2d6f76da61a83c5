// The service's daily text log: "logs/srvveltoifood-yyyy-mm-dd.log" in the executable's folder,
// one ASCII line per entry ("yyyy-mm-dd hh:nn:ss.zzz | message" and CR LF). Every call opens the
// file, appends its line with one write and closes it, so a line is in the file when the call
// returns. When standard output is the systemd journal's stream, each message also goes there,
// once and without the time stamp, which the journal adds. Thread-safe: writers within the
// process are serialised by one lock.
#pragma once

#include <string>

#include "base/DateTime.h"

// Appends AMensagem as one line to the file of the current local date. The message's CR LF
// pairs become one blank each, any other CR or LF a blank, and accented letters are folded to
// ASCII (RemoverAcentos). Never raises: when the folder or the file cannot be written, the line
// is lost and the caller carries on.
void GravarLog(const std::string& AMensagem) noexcept;

// GravarLog as if the call began at AMomento (local time): the line's stamp and the day file
// both come from that one instant, so a line written across midnight stays in the file of the
// day it was stamped with.
void GravarLogNoMomento(TDateTime AMomento, const std::string& AMensagem) noexcept;

// Sets the folder that holds "logs" (empty: the running executable's folder, the default).
// For tests and tools that run the log outside the installation; thread-safe.
void DefinirPastaBaseLog(const std::string& APasta);

// The folder that holds the day files ("logs" in the base folder).
std::string PastaDosLogs();

// Deletes the day files (exactly "srvveltoifood-yyyy-mm-dd.log") of APastaLogs (empty:
// PastaDosLogs()) whose date, as named, is before ADataLimite's; other files are left alone.
// Returns how many went. Never raises: a file that cannot be deleted is skipped.
int ExcluirLogsAnteriores(TDateTime ADataLimite, const std::string& APastaLogs = "") noexcept;

// The log's folding of a UTF-8 text to ASCII, per UTF-16 code unit: Portuguese and other
// Latin-1 accented letters lose their accent, every other character from U+0080 up becomes "?"
// (a character beyond the Basic Multilingual Plane "??", a malformed byte "?"), and U+0000 to
// U+007F stay as they are. The result has as many characters as the input has UTF-16 code units.
std::string RemoverAcentos(const std::string& ATexto);
