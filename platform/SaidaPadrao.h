// Standard output as the systemd journal's stream: a service that systemd started with its output
// connected to the journal finds the stream's identity in JOURNAL_STREAM. Thread-safe.
#pragma once

#include <string>

// True when standard output is the stream that JOURNAL_STREAM ("device:inode") names. Always
// false on Windows, which has no such stream.
bool SaidaPadraoNoJournal();

// Writes the whole text to standard output at once, unbuffered; errors are ignored.
void EscreverSaidaPadrao(const std::string& ATexto) noexcept;
