// Amount text of the order record: a Currency in plain decimal notation (never an exponent),
// without thousands separators, trailing zeros or a trailing separator; zero is "0".
//
// The separator is that of the process's regional settings, which on this platform means the
// C library's LC_NUMERIC locale (localeconv()->decimal_point) at the moment of the call. A
// process that never calls setlocale stays in the "C" locale and gets "."; a host that calls
// setlocale(LC_ALL, "") at start gets its user's separator (for example "," under pt_BR).
// Thread-safe as long as no other thread changes the locale meanwhile.
#pragma once

#include <string>
#include <string_view>

#include "base/Currency.h"

// The amount with ASeparador in place of the decimal point: TextoValor(12.5, ",") is "12,5".
std::string TextoValor(Currency AValor, std::string_view ASeparador);
// localeconv()->decimal_point; "." when the locale gives none.
std::string SeparadorDecimalRegional();
// TextoValor with the regional separator.
std::string TextoValorRegional(Currency AValor);
