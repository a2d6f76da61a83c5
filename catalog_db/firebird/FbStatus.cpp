/*
 * Turns a Firebird status vector into an EFirebirdError. ErroDoStatusFb collects the error codes
 * from the vector, has the client library format the message, and takes the kind from
 * ClassificarErroFb. The codes travel on in the exception, so that a caller that finds the kind
 * Conexao can still ask AnexoEncerradoPeloServidor how the attachment ended.
 */
#include "catalog_db/firebird/FbStatus.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "base/Texto.h"

namespace {

bool TemAlgum(const std::vector<intptr_t>& ACodigos, std::initializer_list<intptr_t> AProcurados) {
    return std::any_of(ACodigos.begin(), ACodigos.end(), [&](intptr_t c) {
        return std::find(AProcurados.begin(), AProcurados.end(), c) != AProcurados.end();
    });
}

}  // namespace

// Both codes are also in the Conexao list below; TFbUnidadeTrabalho asks this only after that kind
// matched, so a code added here has to be added there too.
bool AnexoEncerradoPeloServidor(const std::vector<intptr_t>& ACodigos) {
    return TemAlgum(ACodigos, {isc_shutdown, isc_att_shutdown});
}

// The order of the tests decides when several codes are present: {isc_deadlock, isc_net_read_err}
// gives Conexao, not Conflito.
TFbTipoErro ClassificarErroFb(const std::vector<intptr_t>& ACodigos) {
    // The attachment is unusable after these: the layer drops it and attaches again.
    if (TemAlgum(ACodigos, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                            isc_shutdown, isc_att_shutdown, isc_conn_lost, isc_net_connect_err, isc_bad_db_handle}))
        return TFbTipoErro::Conexao;
    if (TemAlgum(ACodigos, {isc_login})) return TFbTipoErro::Login;
    if (TemAlgum(ACodigos, {isc_deadlock, isc_update_conflict, isc_lock_conflict, isc_lock_timeout}))
        return TFbTipoErro::Conflito;
    if (TemAlgum(ACodigos,
                 {isc_unique_key_violation, isc_no_dup, isc_foreign_key, isc_not_valid, isc_check_constraint}))
        return TFbTipoErro::Restricao;
    if (TemAlgum(ACodigos, {isc_dsql_relation_err, isc_dsql_field_err, isc_dsql_procedure_err, isc_dsql_table_not_found,
                            isc_dsql_view_not_found}))
        return TFbTipoErro::ObjetoAusente;
    if (TemAlgum(ACodigos, {isc_dsql_token_unk_err, isc_command_end_err})) return TFbTipoErro::Sintaxe;
    return TFbTipoErro::Outro;
}

EFirebirdError ErroDoStatusFb(TFbBiblioteca& ABiblioteca, const Firebird::IStatus* AStatus, bool ALatin1) {
    std::vector<intptr_t> codigos;
    const intptr_t* p = AStatus->getErrors();
    while (p != nullptr && *p != isc_arg_end) {
        if (p[0] == isc_arg_gds) codigos.push_back(p[1]);
        // A cstring argument takes three slots (tag, length, pointer), the others two; a wrong
        // step would read a value as a tag.
        p += (p[0] == isc_arg_cstring) ? 3 : 2;
    }
    char texto[4096];
    unsigned tamanho = ABiblioteca.Util->formatStatus(texto, sizeof texto, const_cast<Firebird::IStatus*>(AStatus));
    std::string mensagem(texto, std::min<size_t>(tamanho, sizeof texto - 1));
    // Converting a message that is already UTF-8 would encode its accented letters twice.
    if (ALatin1 && !Utf8Valido(mensagem)) mensagem = Latin1ParaUtf8(mensagem);
    if (mensagem.empty()) mensagem = "Erro do Firebird sem mensagem";
    const TFbTipoErro tipo = ClassificarErroFb(codigos);  // before the codes are moved away
    return EFirebirdError(std::move(mensagem), tipo, std::move(codigos));
}
