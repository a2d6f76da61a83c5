// The parameter side of one execution: the values bound by name and the input message built
// from them for a prepared statement. Internal to the access layer.
#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "catalog_db/firebird/FbConexaoImpl.h"

enum class TTipoParametro { Nulo, Inteiro, Texto, Memo, DataHora, Moeda };

// A value bound to a parameter. Only the field of its type is used.
struct TParametro {
    TTipoParametro Tipo = TTipoParametro::Nulo;
    int64_t Inteiro = 0;  // also the raw value of a Currency
    std::string Texto{};  // UTF-8
    TDateTime DataHora = 0;
};

// Releases a reference-counted OO API object (metadata, builders).
struct TLiberarFb {
    template <class T>
    void operator()(T* AObjeto) const {
        AObjeto->release();
    }
};
template <class T>
using TReferenciaFb = std::unique_ptr<T, TLiberarFb>;

// The input message of one execution. Each parameter takes the type of the value bound to it, and
// the server converts to the type it expects (exactly, for NUMERIC from a scaled INT64).
class TFbMensagemEntrada {
public:
    // AValores are the values of the statement's "?" in order and ANomes their names; ASql is the
    // text as written, for the errors. Text bound to a BLOB parameter is written now, as a new
    // BLOB in ATransacao. Raises EFirebirdError: Uso when the statement's parameters and names
    // differ in number, or a text is longer than a VARCHAR can carry.
    TFbMensagemEntrada(Firebird::ThrowStatusWrapper* AStatus, TFbConexao::TImpl& ACon,
                       Firebird::ITransaction* ATransacao, Firebird::IMessageMetadata* AEntrada,
                       const std::vector<const TParametro*>& AValores, const std::vector<std::string>& ANomes,
                       const std::string& ASql);

    // Both nullptr for a statement without parameters.
    Firebird::IMessageMetadata* Metadados() const { return FMetadados.get(); }
    void* Dados() { return FDados.empty() ? nullptr : FDados.data(); }

private:
    TReferenciaFb<Firebird::IMessageMetadata> FMetadados;
    std::vector<unsigned char> FDados;
};
