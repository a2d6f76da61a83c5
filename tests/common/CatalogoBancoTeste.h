// Test access to the private helpers of TCatalogoBanco (it names this class its friend).
// Thin forwarding only: no logic of its own, so tests exercise the real members. A helper that
// works within its caller's unit of work gets a unit of its own here.
#pragma once

#include <string>

#include "catalog_db/uCatalogoBanco.h"

class TCatalogoBancoTeste {
public:
    static TFbUnidadeTrabalho NovaUnidade(TCatalogoBanco& ABanco) { return ABanco.NovaUnidade(); }
    static void ExecutarSQL(TCatalogoBanco& ABanco, const std::string& ATexto) {
        TFbUnidadeTrabalho unidade = ABanco.NovaUnidade(TFbUnidadeTrabalho::TModo::CadaComando);
        TCatalogoBanco::ExecutarSQL(unidade, ATexto);
    }
    static void DefinirParametroMemo(TFbConsulta& AQuery, const std::string& ANome, const std::string& ATexto) {
        TCatalogoBanco::DefinirParametroMemo(AQuery, ANome, ATexto);
    }
    static Currency LerMoeda(const TFbConsulta& AQuery, const std::string& AColuna) {
        return TCatalogoBanco::LerMoeda(AQuery, AColuna);
    }

    static bool TabelaExiste(TCatalogoBanco& ABanco, const std::string& ANome) {
        TFbUnidadeTrabalho unidade = ABanco.NovaUnidade();
        return TCatalogoBanco::TabelaExiste(unidade, ANome);
    }
    static bool CampoExiste(TCatalogoBanco& ABanco, const std::string& ATabela, const std::string& ACampo) {
        TFbUnidadeTrabalho unidade = ABanco.NovaUnidade();
        return TCatalogoBanco::CampoExiste(unidade, ATabela, ACampo);
    }
    static bool GeneratorExiste(TCatalogoBanco& ABanco, const std::string& ANome) {
        TFbUnidadeTrabalho unidade = ABanco.NovaUnidade();
        return TCatalogoBanco::GeneratorExiste(unidade, ANome);
    }
    static bool TriggerAtiva(TCatalogoBanco& ABanco, const std::string& ANome) {
        TFbUnidadeTrabalho unidade = ABanco.NovaUnidade();
        return TCatalogoBanco::TriggerAtiva(unidade, ANome);
    }

    static void InstalarTriggerProdutos(TCatalogoBanco& ABanco) {
        TFbUnidadeTrabalho unidade = ABanco.NovaUnidade(TFbUnidadeTrabalho::TModo::CadaComando);
        TCatalogoBanco::InstalarTriggerProdutos(unidade);
    }
    static void InstalarTriggerSubsecao(TCatalogoBanco& ABanco) {
        TFbUnidadeTrabalho unidade = ABanco.NovaUnidade(TFbUnidadeTrabalho::TModo::CadaComando);
        TCatalogoBanco::InstalarTriggerSubsecao(unidade);
    }
};
