// Rewrites ":NAME" parameter markers to the "?" placeholders the server understands, keeping
// the names in order. Pure function; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TSqlParametrizado {
    std::string Texto;               // the statement with every marker replaced by "?"
    std::vector<std::string> Nomes;  // one name per "?", in order, upper case; a name may repeat
};

// A marker is ':' followed by a letter or '_' and then letters, digits, '_' or '$'. Markers
// inside '...' literals (including q'{...}' ones), "..." quoted identifiers, -- and /* */
// comments are text, not parameters. An unterminated literal or comment runs to the end.
TSqlParametrizado ReescreverParametros(std::string_view ATexto);
