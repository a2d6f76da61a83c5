// Firebird error codes to the kind of failure callers act on (no server needed).
#include <gtest/gtest.h>

#include <vector>

#include "catalog_db/firebird/FbStatus.h"

// Feeds lists of Firebird status codes to ClassificarErroFb and compares the kind returned. The
// first code is often too general to decide: lists opening with isc_dsql_error and isc_sqlerr
// become ObjetoAusente or Sintaxe according to the third code.
TEST(FbClassificacaoErros, CodigosDoServidorViramOTipoDeFalha) {
    struct Caso {
        std::vector<intptr_t> codigos;
        TFbTipoErro tipo;
    };
    // Codes without a kind of their own, such as isc_arith_except with isc_string_truncation, give
    // Outro, and so does an empty list. In the last case the network code comes second and still
    // decides, so position alone does not set the priority.
    const Caso casos[] = {
        {{isc_att_shutdown}, TFbTipoErro::Conexao},  // the attachment was deleted from MON$ATTACHMENTS
        {{isc_network_error, isc_net_read_err}, TFbTipoErro::Conexao},
        {{isc_lost_db_connection}, TFbTipoErro::Conexao},
        {{isc_shutdown}, TFbTipoErro::Conexao},
        {{isc_conn_lost}, TFbTipoErro::Conexao},
        {{isc_login}, TFbTipoErro::Login},
        {{isc_lock_conflict, isc_concurrent_transaction}, TFbTipoErro::Conflito},
        {{isc_deadlock, isc_update_conflict}, TFbTipoErro::Conflito},
        {{isc_unique_key_violation, isc_random}, TFbTipoErro::Restricao},
        {{isc_foreign_key}, TFbTipoErro::Restricao},
        {{isc_not_valid}, TFbTipoErro::Restricao},
        {{isc_dsql_error, isc_sqlerr, isc_dsql_relation_err, isc_random}, TFbTipoErro::ObjetoAusente},
        {{isc_dsql_error, isc_sqlerr, isc_dsql_field_err}, TFbTipoErro::ObjetoAusente},
        {{isc_dsql_error, isc_sqlerr, isc_dsql_procedure_err}, TFbTipoErro::ObjetoAusente},
        {{isc_dsql_error, isc_sqlerr, isc_dsql_token_unk_err}, TFbTipoErro::Sintaxe},
        {{isc_arith_except, isc_string_truncation}, TFbTipoErro::Outro},
        {{}, TFbTipoErro::Outro},
        // A lost connection wins over whatever else the vector holds.
        {{isc_lock_conflict, isc_network_error}, TFbTipoErro::Conexao},
    };
    // The cases carry no name, so the index identifies a failing one.
    for (size_t i = 0; i < std::size(casos); ++i)
        EXPECT_EQ(ClassificarErroFb(casos[i].codigos), casos[i].tipo) << "case " << i;
}
