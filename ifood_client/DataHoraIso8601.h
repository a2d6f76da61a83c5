// ISO 8601 date-times as iFood writes them (event createdAt), read into local TDateTime.
// Pure functions apart from the C library's time zone; thread-safe.
#pragma once

#include <optional>
#include <string_view>

#include "base/DateTime.h"

// Reads "yyyy-mm-ddThh:nn:ss.fff" with a zone "Z", "+hh:mm", "-hhmm" or "+hh", or without one,
// which counts as UTC; also the basic forms without "-" and ":", "hh:nn" without seconds, a
// fraction after "." or "," (kept to the millisecond, the rest cut), and a bare date (midnight
// UTC). The instant comes back in the machine's local time. Nothing for any other text, blanks
// around it included, and for impossible dates or times (2023-02-29, 25:00, an offset of 24 h).
std::optional<TDateTime> LerDataHoraIso8601Local(std::string_view ATexto);
