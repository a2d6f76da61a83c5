// Appending to a text file (the daily log), with paths in UTF-8 on every platform.
// Thread-safe as the system's file calls are; callers serialize their own lines if they must.
#pragma once

#include <string>
#include <string_view>

// Appends ABytes to the file ANome in the folder ASubpasta of APasta, creating that folder and
// the file when missing. The bytes leave in one write at the end of the file, so concurrent
// appenders never interleave within one call. False when the folder or the file cannot be
// created, opened or written; never raises.
bool AnexarArquivo(const std::string& APasta, const std::string& ASubpasta, const std::string& ANome,
                   std::string_view ABytes) noexcept;
