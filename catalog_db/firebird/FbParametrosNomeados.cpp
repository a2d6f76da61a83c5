#include "catalog_db/firebird/FbParametrosNomeados.h"

#include "base/Texto.h"

namespace {

bool InicioNome(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool ParteNome(char c) { return InicioNome(c) || (c >= '0' && c <= '9') || c == '$'; }

// End (one past) of a quoted run that opens at i with AAspas; a doubled quote is an escaped one.
size_t FimCitacao(std::string_view s, size_t i, char AAspas) {
    size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == AAspas) {
            if (j + 1 < s.size() && s[j + 1] == AAspas) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

// End of a q'<d>...<d>' literal whose "q" is at i: the closing delimiter (the matching bracket
// for ( [ { <) followed by a quote. No escapes inside.
size_t FimLiteralQ(std::string_view s, size_t i) {
    char abre = s[i + 2];
    char fecha = abre == '(' ? ')' : abre == '[' ? ']' : abre == '{' ? '}' : abre == '<' ? '>' : abre;
    for (size_t j = i + 3; j + 1 < s.size(); ++j)
        if (s[j] == fecha && s[j + 1] == '\'') return j + 2;
    return s.size();
}

}  // namespace

TSqlParametrizado ReescreverParametros(std::string_view ATexto) {
    TSqlParametrizado r;
    r.Texto.reserve(ATexto.size());
    const std::string_view s = ATexto;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        char c = s[i];
        size_t fim = i;
        if ((c == 'q' || c == 'Q') && i + 2 < n && s[i + 1] == '\'' && (i == 0 || !ParteNome(s[i - 1]))) {
            fim = FimLiteralQ(s, i);
        } else if (c == '\'' || c == '"') {
            fim = FimCitacao(s, i, c);
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            fim = s.find('\n', i);
            if (fim == std::string_view::npos) fim = n;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            fim = s.find("*/", i + 2);
            fim = fim == std::string_view::npos ? n : fim + 2;
        } else if (c == ':' && i + 1 < n && InicioNome(s[i + 1])) {
            size_t j = i + 2;
            while (j < n && ParteNome(s[j])) ++j;
            r.Nomes.push_back(Maiusculas(s.substr(i + 1, j - i - 1)));
            r.Texto += '?';
            i = j;
            continue;
        } else if (ParteNome(c)) {
            // A whole word at once, so that the "q" test above only sees a word's first letter.
            fim = i + 1;
            while (fim < n && ParteNome(s[fim])) ++fim;
        } else {
            fim = i + 1;
        }
        r.Texto.append(s.substr(i, fim - i));
        i = fim;
    }
    return r;
}
