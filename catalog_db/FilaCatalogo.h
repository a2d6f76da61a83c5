// The words of the change queue IFOOD_CAT_FILA, in one place: the change types and the two send
// groups they fall into, the letters of STATUS and ENVIADO, who queued a row (ORIGEM), the order in
// which a batch claims partial changes, and the length of the error texts the catalogue tables keep.
// The service's statements are built from these. The change triggers (uCatalogoBancoTriggers.cpp)
// and the installation script (sql/catalogo.sql) spell them out for readability; tests hold them
// to these constants. Pure functions; thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// Change types (TIPO). Full types travel as whole item records (POST), partial ones as patches of
// the members that changed.
inline constexpr std::string_view TipoNovo = "NOVO";
inline constexpr std::string_view TipoCatalogo = "CATALOGO";
inline constexpr std::string_view TipoReativar = "REATIVAR";
inline constexpr std::string_view TipoAtivo = "ATIVO";
inline constexpr std::string_view TipoPreco = "PRECO";
inline constexpr std::string_view TipoEstoque = "ESTOQUE";
inline constexpr std::string_view TipoPrecoEstoque = "PRECO_ESTOQUE";
inline constexpr std::string_view TipoDetalhes = "DETALHES";
inline constexpr std::string_view TipoAtualizacao = "ATUALIZACAO";
inline constexpr std::string_view TipoInativo = "INATIVO";

inline constexpr std::array<std::string_view, 4> TiposCompletos = {TipoNovo, TipoCatalogo, TipoReativar, TipoAtivo};
inline constexpr std::array<std::string_view, 6> TiposParciais = {TipoPreco,    TipoEstoque,     TipoPrecoEstoque,
                                                                  TipoDetalhes, TipoAtualizacao, TipoInativo};

// The partial types in the order a batch claims them. Hiding a product and stock changes go
// first: they keep iFood from selling what the store cannot deliver. Full types share one rank
// after these, so that group goes by age.
inline constexpr std::array<std::string_view, 6> TiposParciaisPorPrioridade = {
    TipoInativo, TipoEstoque, TipoPrecoEstoque, TipoPreco, TipoAtualizacao, TipoDetalhes};

// Send groups: one batch holds the types of one group only.
inline constexpr std::string_view GrupoPatch = "PATCH";
inline constexpr std::string_view GrupoCompleto = "COMPLETO";

// STATUS of a row.
inline constexpr char StatusAguardando = 'P';  // waiting for a batch
inline constexpr char StatusReservado = 'R';   // claimed by a batch being sent
inline constexpr char StatusEnviado = 'S';     // iFood took it (HTTP 2xx)
inline constexpr char StatusDesistido = 'X';   // given up: no attempts left, or refused for good

// ENVIADO of a row.
inline constexpr char EnviadoNao = 'N';
inline constexpr char EnviadoEmCurso = 'P';
inline constexpr char EnviadoSim = 'S';

// ORIGEM: who queued the row.
inline constexpr std::string_view OrigemPrimeiraCarga = "PRIMEIRA_CARGA";
inline constexpr std::string_view OrigemTriggerProdutos = "TRIGGER_PRODUTOS";
inline constexpr std::string_view OrigemTriggerSubsecao = "TRIGGER_SUBSECAO";
// Queued again by an operator (srvveltoifood -REENFILEIRAR) after the store fixed the product.
inline constexpr std::string_view OrigemOperador = "OPERADOR";

// Characters of ERRO_MSG (queue and send log) and of ULTIMO_ERRO (control row): every error text
// is cut to this before it is stored.
inline constexpr size_t MaxCaracteresErro = 1000;

// Type tests in any letter case, as the ERP may have written the row.
bool TipoCompleto(std::string_view ATipo);
bool TipoParcial(std::string_view ATipo);
// GrupoCompleto or GrupoPatch for a known type (any letter case); empty for anything else.
std::string_view GrupoDoTipo(std::string_view ATipo);
// True for GrupoCompleto in any letter case. The batch operations take every other name for the
// partial group.
bool EhGrupoCompleto(std::string_view AGrupo);

// SQL literals: 'P', 'NOVO' (a quote inside is doubled).
std::string LiteralSql(char ALetra);
std::string LiteralSql(std::string_view ATexto);
// A parenthesised list of literals without blanks: ('NOVO','CATALOGO','REATIVAR','ATIVO').
std::string ListaSql(std::span<const std::string_view> AItens);
std::string ListaSql(std::initializer_list<char> ALetras);
// The group's types as an SQL list (see EhGrupoCompleto).
std::string TiposDoGrupoSql(std::string_view AGrupo);
// CASE expression on column TIPO giving each type its claim rank (1 first).
std::string PrioridadeReservaSql();
