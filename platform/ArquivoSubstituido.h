// Small state files in a folder another account may write (logs/, the service account's, read and
// written by root's commands too): written whole under a private temporary name and renamed over
// the old one, and read only when the name is a regular file. A link or a pipe put there by the
// folder's owner must not make root truncate a file elsewhere or wait for ever. Paths in UTF-8.
// Thread-safe as the system's file calls are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Replaces ACaminho with ABytes: a new temporary of a random name beside it (created exclusively,
// never through a link), then renamed over it, so a reader sees the old content or the new one.
// Creates the folder when missing. False on any failure (the temporary is removed); never raises.
bool SubstituirArquivo(const std::string& ACaminho, std::string_view ABytes) noexcept;

// At most AMaxBytes of ACaminho when it is a regular file, opened without following a link and
// without waiting on a pipe or a device; nothing otherwise (missing, another kind, unreadable).
std::optional<std::string> LerArquivoRegular(const std::string& ACaminho, size_t AMaxBytes) noexcept;
