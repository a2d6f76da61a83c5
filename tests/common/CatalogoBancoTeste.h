// Test access to the private helpers of TCatalogoBanco (it names this class its friend).
// Thin forwarding only: no logic of its own, so tests exercise the real members.
#pragma once

#include <memory>
#include <string>

#include "catalog_db/uCatalogoBanco.h"

class TCatalogoBancoTeste {
public:
    static std::unique_ptr<TFbConsulta> NovaConsulta(TCatalogoBanco& ABanco) { return ABanco.NovaConsulta(); }
    static void ExecutarSQL(TCatalogoBanco& ABanco, const std::string& ATexto) { ABanco.ExecutarSQL(ATexto); }
    static void DefinirParametroMemo(TFbConsulta& AQuery, const std::string& ANome, const std::string& ATexto) {
        TCatalogoBanco::DefinirParametroMemo(AQuery, ANome, ATexto);
    }
    static Currency LerMoeda(const TFbConsulta& AQuery, const std::string& AColuna) {
        return TCatalogoBanco::LerMoeda(AQuery, AColuna);
    }

    static bool TabelaExiste(TCatalogoBanco& ABanco, const std::string& ANome) { return ABanco.TabelaExiste(ANome); }
    static bool CampoExiste(TCatalogoBanco& ABanco, const std::string& ATabela, const std::string& ACampo) {
        return ABanco.CampoExiste(ATabela, ACampo);
    }
    static bool GeneratorExiste(TCatalogoBanco& ABanco, const std::string& ANome) {
        return ABanco.GeneratorExiste(ANome);
    }
    static bool TriggerAtiva(TCatalogoBanco& ABanco, const std::string& ANome) { return ABanco.TriggerAtiva(ANome); }

    static void InstalarTriggerProdutos(TCatalogoBanco& ABanco) { ABanco.InstalarTriggerProdutos(); }
    static void InstalarTriggerSubsecao(TCatalogoBanco& ABanco) { ABanco.InstalarTriggerSubsecao(); }
};
