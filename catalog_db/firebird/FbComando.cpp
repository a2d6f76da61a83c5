/*
 * Prepares a statement, keeps it with its metadata, and lets it go in one of three ways: freed on
 * the server, released on the client only, or just forgotten. Each way clears the pointers, so the
 * destructor can run afterwards without touching the statement again.
 */
#include "catalog_db/firebird/FbComando.h"

#include "catalog_db/firebird/FbStatus.h"

TFbComando::TFbComando(TFbBiblioteca& ABiblioteca, bool ALatin1, Firebird::IAttachment* AAnexo,
                       Firebird::ITransaction* ATransacao, const std::string& ATexto)
    : FBiblioteca(ABiblioteca) {
    try {
        ChamarFb(ABiblioteca, ALatin1, [&](Firebird::ThrowStatusWrapper* s) {
            FInstrucao = AAnexo->prepare(s, ATransacao, 0, ATexto.c_str(), SQL_DIALECT_V6,
                                         Firebird::IStatement::PREPARE_PREFETCH_METADATA);
            FEntrada = FInstrucao->getInputMetadata(s);
            FSaida = FInstrucao->getOutputMetadata(s);
            FTipo = FInstrucao->getType(s);
        });
    } catch (...) {
        // The destructor does not run for a constructor that throws, so what was obtained before
        // the failure is given back here.
        Liberar();
        throw;
    }
}

TFbComando::~TFbComando() { Liberar(); }

void TFbComando::Liberar() noexcept {
    LiberarMetadados();
    if (FInstrucao != nullptr) {
        // A successful free also drops the client's reference, so release is called only when it
        // fails.
        if (!TentarFb(FBiblioteca, [&](Firebird::CheckStatusWrapper* s) { FInstrucao->free(s); }))
            FInstrucao->release();
        FInstrucao = nullptr;
    }
}

void TFbComando::Abandonar() noexcept {
    LiberarMetadados();
    if (FInstrucao != nullptr) FInstrucao->release();
    FInstrucao = nullptr;
}

void TFbComando::Esquecer() noexcept {
    LiberarMetadados();  // the client's own copies
    FInstrucao = nullptr;
}

void TFbComando::LiberarMetadados() noexcept {
    if (FEntrada != nullptr) FEntrada->release();
    if (FSaida != nullptr) FSaida->release();
    FEntrada = FSaida = nullptr;
}
