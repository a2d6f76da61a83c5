/*
 * Sorts change types into the two send groups and builds the SQL fragments that name them. The
 * tests ignore letter case, while the SQL builders copy text unchanged, pass each value through
 * LiteralSql and join the results into a list or a CASE expression. No state is kept between
 * calls.
 */
#include "catalog_db/FilaCatalogo.h"

#include <algorithm>

#include "base/Texto.h"

namespace {

bool Contem(std::span<const std::string_view> ALista, std::string_view ATipo) {
    return std::any_of(ALista.begin(), ALista.end(), [&](std::string_view t) { return IgualSemCaixa(t, ATipo); });
}

}  // namespace

bool TipoCompleto(std::string_view ATipo) { return Contem(TiposCompletos, ATipo); }

bool TipoParcial(std::string_view ATipo) { return Contem(TiposParciais, ATipo); }

std::string_view GrupoDoTipo(std::string_view ATipo) {
    if (TipoCompleto(ATipo)) return GrupoCompleto;
    if (TipoParcial(ATipo)) return GrupoPatch;
    return {};
}

bool EhGrupoCompleto(std::string_view AGrupo) { return IgualSemCaixa(AGrupo, GrupoCompleto); }

std::string LiteralSql(char ALetra) { return LiteralSql(std::string_view(&ALetra, 1)); }

std::string LiteralSql(std::string_view ATexto) {
    std::string sql = "'";
    for (char c : ATexto) {
        if (c == '\'') sql += '\'';
        sql += c;
    }
    return sql + "'";
}

std::string ListaSql(std::span<const std::string_view> AItens) {
    std::string sql = "(";
    for (size_t i = 0; i < AItens.size(); ++i) sql += (i ? "," : "") + LiteralSql(AItens[i]);
    return sql + ")";
}

std::string ListaSql(std::initializer_list<char> ALetras) {
    std::string sql = "(";
    // A length of 1 means only the bracket is there, so the first item gets no comma. An empty
    // list gives (), which SQL does not accept after IN.
    for (char c : ALetras) sql += (sql.size() > 1 ? "," : "") + LiteralSql(c);
    return sql + ")";
}

std::string TiposDoGrupoSql(std::string_view AGrupo) {
    return EhGrupoCompleto(AGrupo) ? ListaSql(TiposCompletos) : ListaSql(TiposParciais);
}

std::string PrioridadeReservaSql() {
    std::string sql = "CASE TIPO";
    size_t posicao = 0;
    // Position in the array is the rank: INATIVO gets 1 and DETALHES 6, so ELSE yields 7.
    for (std::string_view tipo : TiposParciaisPorPrioridade)
        sql += " WHEN " + LiteralSql(tipo) + " THEN " + std::to_string(++posicao);
    return sql + " ELSE " + std::to_string(posicao + 1) + " END";
}
