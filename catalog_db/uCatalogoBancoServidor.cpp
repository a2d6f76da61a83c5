// What the catalogue relies on from the database server itself: how it reads a row that another
// transaction changed and has not committed.
#include <cstdlib>

#include "base/Texto.h"
#include "catalog_db/uCatalogoBanco.h"

std::string TCatalogoBanco::AvisoLeituraConsistente(const std::string& AVersao, std::optional<bool> AReadConsistency) {
    const int maior = std::atoi(Trim(AVersao).c_str());
    if (maior < 4 || AReadConsistency == false) return "";
    return "Servidor Firebird " + Trim(AVersao) + " com ReadConsistency " +
           (AReadConsistency ? std::string("= 1") : std::string("desconhecido (tomado como 1)")) +
           ": a leitura de um produto nao espera uma alteracao do ERP ainda nao confirmada, e o envio pode sair "
           "com os valores anteriores a ela (a alteracao so segue na proxima mudanca do produto). Defina "
           "ReadConsistency = 0 no firebird.conf (ou no databases.conf desta base) e reinicie o servidor.";
}

std::string TCatalogoBanco::AvisoLeituraConsistente() {
    try {
        // Each read on its own, as a failed one is no answer.
        TFbUnidadeTrabalho unidade = NovaUnidade(TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& motor =
            unidade.Consulta("SELECT RDB$GET_CONTEXT('SYSTEM','ENGINE_VERSION') AS V FROM RDB$DATABASE");
        motor.Abrir();
        const std::string versao = Trim(motor.LerTexto("V"));
        std::optional<bool> consistencia;
        if (std::atoi(versao.c_str()) >= 4) {
            try {
                // RDB$CONFIG exists from 4.0 on; only an administrator may read it.
                TFbConsulta& config = unidade.Consulta(
                    "SELECT RDB$CONFIG_VALUE AS V FROM RDB$CONFIG WHERE RDB$CONFIG_NAME='ReadConsistency'");
                config.Abrir();
                if (!config.Fim()) {
                    const std::string valor = Maiusculas(Trim(config.LerTexto("V")));
                    consistencia = !(valor == "0" || valor == "FALSE" || valor == "NO");
                }
            } catch (const std::exception&) {
            }
        }
        return AvisoLeituraConsistente(versao, consistencia);
    } catch (const std::exception&) {
        return "";
    }
}
