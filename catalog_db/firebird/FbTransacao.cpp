/*
 * Owns one Firebird transaction from its start in the constructor to its commit, rollback or
 * release. FTransacao carries the state: while it is not null, the destructor still has a
 * transaction to roll back. Confirmar, Abandonar and Esquecer set it to null, which leaves the
 * destructor nothing to do.
 */
#include "catalog_db/firebird/FbTransacao.h"

#include "catalog_db/firebird/FbStatus.h"

namespace {

const unsigned char kParametrosTransacao[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                              isc_tpb_rec_version, isc_tpb_nowait};
// Differs from the block above only in isc_tpb_no_rec_version, which makes a pending change by
// another transaction block the read; with nowait that is an immediate error.
const unsigned char kParametrosSemAlteracaoPendente[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                                         isc_tpb_no_rec_version, isc_tpb_nowait};

}  // namespace

TFbTransacao::TFbTransacao(TFbBiblioteca& ABiblioteca, bool ALatin1, Firebird::IAttachment* AAnexo,
                           bool ASemAlteracaoPendente)
    : FBiblioteca(ABiblioteca), FLatin1(ALatin1) {
    FTransacao = ChamarFb(FBiblioteca, FLatin1, [&](Firebird::ThrowStatusWrapper* s) {
        if (ASemAlteracaoPendente)
            return AAnexo->startTransaction(s, sizeof kParametrosSemAlteracaoPendente, kParametrosSemAlteracaoPendente);
        return AAnexo->startTransaction(s, sizeof kParametrosTransacao, kParametrosTransacao);
    });
}

TFbTransacao::~TFbTransacao() {
    if (FTransacao == nullptr) return;
    // rollback frees the object only when it succeeds.
    if (!TentarFb(FBiblioteca, [&](Firebird::CheckStatusWrapper* s) { FTransacao->rollback(s); }))
        FTransacao->release();
    FTransacao = nullptr;
}

void TFbTransacao::Confirmar() {
    ChamarFb(FBiblioteca, FLatin1, [&](Firebird::ThrowStatusWrapper* s) { FTransacao->commit(s); });
    // Reached only when the commit succeeded, which frees the object; after a failure the pointer
    // stays for the destructor.
    FTransacao = nullptr;
}

void TFbTransacao::Abandonar() noexcept {
    if (FTransacao != nullptr) FTransacao->release();
    FTransacao = nullptr;
}
