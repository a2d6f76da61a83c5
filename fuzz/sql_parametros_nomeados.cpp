// The rewriter of ":NAME" parameter markers with any statement text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog_db/firebird/FbParametrosNomeados.h"
#include "fuzz/Exigir.h"

namespace {

size_t Interrogacoes(std::string_view ATexto) {
    size_t n = 0;
    for (char c : ATexto) n += c == '?';
    return n;
}

bool NomeValido(const std::string& ANome) {
    if (ANome.empty()) return false;
    const char c0 = ANome[0];
    if (!((c0 >= 'A' && c0 <= 'Z') || c0 == '_')) return false;
    for (char c : ANome)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view texto(reinterpret_cast<const char*>(AData), ASize);
    const TSqlParametrizado r = ReescreverParametros(texto);
    // One "?" per name, besides those the text already had (in literals, say).
    Exigir(Interrogacoes(r.Texto) == Interrogacoes(texto) + r.Nomes.size(), "numero de '?' difere do de nomes");
    size_t tamanhoNomes = 0;
    for (const std::string& nome : r.Nomes) {
        Exigir(NomeValido(nome), "nome de parametro fora da gramatica");
        tamanhoNomes += nome.size();
    }
    // Each ":name" became one "?"; the rest of the text is kept as it was.
    Exigir(r.Texto.size() == texto.size() - tamanhoNomes, "o texto fora dos marcadores mudou de tamanho");
    // A "?" takes no part in quotes, comments or names, so the result has the same literals and
    // comments as the text and no marker left outside them: rewriting it again changes nothing.
    const TSqlParametrizado denovo = ReescreverParametros(r.Texto);
    Exigir(denovo.Nomes.empty() && denovo.Texto == r.Texto, "reescrever o resultado mudou algo");
    return 0;
}
