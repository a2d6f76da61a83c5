// The queue's vocabulary: the type and group tests, the SQL it builds, and the two places that
// spell it out by hand (the change triggers' PSQL and the installation script's columns), which
// must say the same as the constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "catalog_db/FilaCatalogo.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "catalog_db/uCatalogoBanco.h"
#include "common/BancoTeste.h"

namespace {

std::set<std::string> Conjunto(std::span<const std::string_view> ALista) {
    return std::set<std::string>(ALista.begin(), ALista.end());
}

// The quoted words of the parenthesised list that follows AInicio in ATexto ("F.TIPO IN ").
std::vector<std::string> ListaApos(const std::string& ATexto, const std::string& AInicio) {
    const size_t inicio = ATexto.find(AInicio + "(");
    if (inicio == std::string::npos) return {};
    const size_t abre = inicio + AInicio.size();
    const std::string lista = ATexto.substr(abre, ATexto.find(')', abre) - abre);
    static const std::regex palavra("'([^']*)'");
    std::vector<std::string> palavras;
    for (std::sregex_iterator i(lista.begin(), lista.end(), palavra), fim; i != fim; ++i) palavras.push_back((*i)[1]);
    return palavras;
}

// Every type the text assigns to or compares with V_TIPO.
std::set<std::string> TiposDeVTipo(const std::string& ATexto) {
    static const std::regex atribuicao("V_TIPO = '([^']*)'");
    std::set<std::string> tipos;
    for (std::sregex_iterator i(ATexto.begin(), ATexto.end(), atribuicao), fim; i != fim; ++i) tipos.insert((*i)[1]);
    return tipos;
}

TEST(FilaVocabulario, TiposGruposEmQualquerCaixa) {
    struct Caso {
        std::string tipo;
        bool completo, parcial;
        std::string_view grupo;
    };
    const Caso casos[] = {
        {"NOVO", true, false, GrupoCompleto},
        {"CATALOGO", true, false, GrupoCompleto},
        {"REATIVAR", true, false, GrupoCompleto},
        {"ATIVO", true, false, GrupoCompleto},
        {"novo", true, false, GrupoCompleto},
        {"Ativo", true, false, GrupoCompleto},
        {"PRECO", false, true, GrupoPatch},
        {"ESTOQUE", false, true, GrupoPatch},
        {"PRECO_ESTOQUE", false, true, GrupoPatch},
        {"DETALHES", false, true, GrupoPatch},
        {"ATUALIZACAO", false, true, GrupoPatch},
        {"INATIVO", false, true, GrupoPatch},
        {"inativo", false, true, GrupoPatch},
        // Not types: near misses, blanks (rows are trimmed before they get here), nothing.
        {"", false, false, {}},
        {"NOVO ", false, false, {}},
        {" ATIVO", false, false, {}},
        {"ATIVOS", false, false, {}},
        {"PRECO ESTOQUE", false, false, {}},
        {"COMPLETO", false, false, {}},
        {"PATCH", false, false, {}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(TipoCompleto(c.tipo), c.completo) << "'" << c.tipo << "'";
        EXPECT_EQ(TipoParcial(c.tipo), c.parcial) << "'" << c.tipo << "'";
        EXPECT_EQ(GrupoDoTipo(c.tipo), c.grupo) << "'" << c.tipo << "'";
    }

    struct CasoGrupo {
        std::string grupo;
        bool completo;
    };
    const CasoGrupo grupos[] = {{"COMPLETO", true}, {"completo", true},   {"Completo", true}, {"PATCH", false},
                                {"", false},        {"COMPLETO ", false}, {"COMPLET", false}};
    for (const auto& g : grupos) EXPECT_EQ(EhGrupoCompleto(g.grupo), g.completo) << "'" << g.grupo << "'";
}

TEST(FilaVocabulario, ListasSemRepeticaoECadaTipoEmUmGrupo) {
    const std::set<std::string> completos = Conjunto(TiposCompletos);
    const std::set<std::string> parciais = Conjunto(TiposParciais);
    EXPECT_EQ(completos.size(), TiposCompletos.size());
    EXPECT_EQ(parciais.size(), TiposParciais.size());
    for (const auto& t : completos) EXPECT_FALSE(parciais.count(t)) << t << " is in both groups";
    // The claim order ranks every partial type once, and only those.
    EXPECT_EQ(Conjunto(TiposParciaisPorPrioridade), parciais);
    EXPECT_EQ(TiposParciaisPorPrioridade.size(), TiposParciais.size());

    const std::set<char> status = {StatusAguardando, StatusReservado, StatusEnviado, StatusDesistido};
    EXPECT_EQ(status.size(), 4u);
    const std::set<char> enviado = {EnviadoNao, EnviadoEmCurso, EnviadoSim};
    EXPECT_EQ(enviado.size(), 3u);
}

// The exact texts the reservation and the benchmarks put into their statements.
TEST(FilaVocabulario, TextosSql) {
    struct Caso {
        std::string obtido, esperado;
    };
    const std::string_view nenhum[] = {""};
    const Caso casos[] = {
        {TiposDoGrupoSql(GrupoCompleto), "('NOVO','CATALOGO','REATIVAR','ATIVO')"},
        {TiposDoGrupoSql("completo"), "('NOVO','CATALOGO','REATIVAR','ATIVO')"},
        {TiposDoGrupoSql(GrupoPatch), "('PRECO','ESTOQUE','PRECO_ESTOQUE','DETALHES','ATUALIZACAO','INATIVO')"},
        {TiposDoGrupoSql(""), "('PRECO','ESTOQUE','PRECO_ESTOQUE','DETALHES','ATUALIZACAO','INATIVO')"},
        {PrioridadeReservaSql(),
         "CASE TIPO WHEN 'INATIVO' THEN 1 WHEN 'ESTOQUE' THEN 2 WHEN 'PRECO_ESTOQUE' THEN 3 WHEN 'PRECO' THEN 4 "
         "WHEN 'ATUALIZACAO' THEN 5 WHEN 'DETALHES' THEN 6 ELSE 7 END"},
        {ListaSql({StatusAguardando, StatusReservado, StatusEnviado}), "('P','R','S')"},
        {ListaSql({StatusDesistido}), "('X')"},
        {ListaSql(std::span<const std::string_view>(nenhum, 0)), "()"},
        {ListaSql(nenhum), "('')"},
        {LiteralSql(StatusEnviado), "'S'"},
        {LiteralSql(EnviadoEmCurso), "'P'"},
        {LiteralSql(TipoPrecoEstoque), "'PRECO_ESTOQUE'"},
        {LiteralSql(std::string_view("D'AGUA")), "'D''AGUA'"},
        {LiteralSql('\''), "''''"},
        {LiteralSql(std::string_view()), "''"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado);
}

// The triggers' PSQL keeps its literals for readability; these are the places where it names
// the queue's words, each of which must be the header's.
TEST(FilaVocabulario, TriggersUsamOsMesmosTiposLetrasEOrigens) {
    const std::set<std::string> todos = [] {
        std::set<std::string> t = Conjunto(TiposCompletos);
        t.merge(Conjunto(TiposParciais));
        return t;
    }();
    struct Caso {
        const char* nome;
        const std::string& texto;
        std::vector<std::string> trechos;
    };
    const Caso casos[] = {
        {"produtos",
         TCatalogoBanco::SqlTriggerProdutos(),
         {// integration count: full types sent with success
          "F.STATUS || '' = " + LiteralSql(StatusEnviado),
          // duplicate test: one waiting row per product and type
          "F.STATUS = " + LiteralSql(StatusAguardando),
          // a partial change of a product never sent whole goes as a new item
          "V_TIPO = " + LiteralSql(TipoNovo) + ";\n    END",
          "VALUES (:V_SKU, :V_EAN, :V_TIPO, " + LiteralSql(OrigemTriggerProdutos) + ", " + LiteralSql(EnviadoNao) +
              ", " + LiteralSql(StatusAguardando) + ")"}},
        {"subsecao",
         TCatalogoBanco::SqlTriggerSubsecao(),
         {// duplicate test: one waiting row per product and type
          "F.STATUS = " + LiteralSql(StatusAguardando) + "))",
          "VALUES (:V_SKU, :V_SKU, :V_TIPO, " + LiteralSql(OrigemTriggerSubsecao) + ", " + LiteralSql(EnviadoNao) +
              ", " + LiteralSql(StatusAguardando) + ")"}},
    };
    for (const auto& c : casos) {
        for (const auto& trecho : c.trechos)
            EXPECT_NE(c.texto.find(trecho), std::string::npos) << c.nome << " lacks: " << trecho;
        const std::set<std::string> tipos = TiposDeVTipo(c.texto);
        EXPECT_FALSE(tipos.empty()) << c.nome;
        for (const auto& t : tipos) EXPECT_TRUE(todos.count(t)) << c.nome << " uses unknown type " << t;
    }

    const std::string& produtos = TCatalogoBanco::SqlTriggerProdutos();
    // "Sent whole" is the full group, in the order of the header.
    const std::vector<std::string> completos(TiposCompletos.begin(), TiposCompletos.end());
    EXPECT_EQ(ListaApos(produtos, "F.TIPO IN "), completos);
    // Every partial type but the hiding one falls back to a whole send.
    std::set<std::string> recuam;
    for (const auto& t : ListaApos(produtos, "V_TIPO IN ")) recuam.insert(t);
    std::set<std::string> esperado = Conjunto(TiposParciais);
    esperado.erase(std::string(TipoInativo));
    EXPECT_EQ(recuam, esperado);
}

// The installation script keeps its literal lengths and defaults; a database made from it must
// agree with the header.
class FilaVocabularioBanco : public ::testing::Test {
protected:
    TBancoTeste FBanco{{"catalogo.sql"}};
    std::unique_ptr<TFbConexao> FConexao = FBanco.NovaConexao();
};

TEST_F(FilaVocabularioBanco, ColunasDoScriptTemAsLargurasDoCabecalho) {
    constexpr int kVarchar = 37, kChar = 14;  // RDB$FIELD_TYPE
    size_t maiorTipo = 0;
    for (auto t : TiposCompletos) maiorTipo = std::max(maiorTipo, t.size());
    for (auto t : TiposParciais) maiorTipo = std::max(maiorTipo, t.size());
    const size_t maiorOrigem = std::max({OrigemPrimeiraCarga.size(), OrigemTriggerProdutos.size(),
                                         OrigemTriggerSubsecao.size(), OrigemOperador.size()});

    struct Caso {
        const char* tabela;
        const char* coluna;
        int tipo;
        size_t minimo, maximo;  // characters
    };
    const Caso casos[] = {
        {"IFOOD_CAT_FILA", "ERRO_MSG", kVarchar, MaxCaracteresErro, MaxCaracteresErro},
        {"IFOOD_CAT_LOG", "ERRO_MSG", kVarchar, MaxCaracteresErro, MaxCaracteresErro},
        {"IFOOD_CAT_CONTROLE", "ULTIMO_ERRO", kVarchar, MaxCaracteresErro, MaxCaracteresErro},
        {"IFOOD_CAT_FILA", "STATUS", kChar, 1, 1},
        {"IFOOD_CAT_FILA", "ENVIADO", kChar, 1, 1},
        {"IFOOD_CAT_FILA", "TIPO", kVarchar, maiorTipo, SIZE_MAX},
        {"IFOOD_CAT_LOG", "TIPO", kVarchar, maiorTipo, SIZE_MAX},
        {"IFOOD_CAT_FILA", "ORIGEM", kVarchar, maiorOrigem, SIZE_MAX},
    };
    TFbUnidadeTrabalho unidade(*FConexao, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(
        "SELECT F.RDB$FIELD_TYPE AS TIPO, F.RDB$CHARACTER_LENGTH AS TAMANHO FROM RDB$RELATION_FIELDS R "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
        "WHERE R.RDB$RELATION_NAME = :T AND R.RDB$FIELD_NAME = :C");
    for (const auto& c : casos) {
        q.ParamTexto("T", c.tabela);
        q.ParamTexto("C", c.coluna);
        q.Abrir();
        ASSERT_FALSE(q.Fim()) << c.tabela << "." << c.coluna << " is missing";
        EXPECT_EQ(q.LerInteiro("TIPO"), c.tipo) << c.tabela << "." << c.coluna;
        const auto tamanho = static_cast<size_t>(q.LerInteiro("TAMANHO"));
        EXPECT_GE(tamanho, c.minimo) << c.tabela << "." << c.coluna;
        EXPECT_LE(tamanho, c.maximo) << c.tabela << "." << c.coluna;
        q.Fechar();
    }
}

TEST_F(FilaVocabularioBanco, LinhaSemStatusNasceAguardandoENaoEnviada) {
    // As the first load inserts (columns left out) and as a hand-written insert might (NULLs).
    const char* insercoes[] = {
        "INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM) VALUES ('A', 'A', 'NOVO', 'TESTE') RETURNING ID",
        "INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, STATUS, ENVIADO) "
        "VALUES ('B', 'B', 'NOVO', 'TESTE', NULL, NULL) RETURNING ID",
    };
    for (const char* sql : insercoes) {
        TFbUnidadeTrabalho unidade(*FConexao, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& q = unidade.Consulta();
        q.DefinirSQL(sql);
        q.Executar();
        const int64_t id = q.LerInteiro("ID");
        q.DefinirSQL("SELECT STATUS, ENVIADO FROM IFOOD_CAT_FILA WHERE ID = :ID");
        q.ParamInteiro("ID", id);
        q.Abrir();
        EXPECT_EQ(q.LerTexto("STATUS"), std::string(1, StatusAguardando)) << sql;
        EXPECT_EQ(q.LerTexto("ENVIADO"), std::string(1, EnviadoNao)) << sql;
    }
}

}  // namespace
