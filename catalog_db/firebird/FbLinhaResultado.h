// The result side of one execution: the columns of a statement's output message and the
// decoding of each fetched message into a row of values. Internal to the access layer.
#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "catalog_db/firebird/FbConexaoImpl.h"

// One value of a row, as read.
struct TValor {
    enum class TTipo { Nulo, Numero, Real, Texto, DataHora } Tipo = TTipo::Nulo;
    int64_t Numero = 0;  // Numero x 10^Escala
    int Escala = 0;
    double Real = 0;
    std::string Texto;  // UTF-8 (bytes as stored for binary data)
    TDateTime DataHora = 0;
};

// One column of the output message: its name, and where and how its value lies in a row.
struct TColuna {
    std::string Nome;   // upper case
    unsigned Tipo = 0;  // SQL_* without the nullable bit
    unsigned Deslocamento = 0, DeslocamentoNulo = 0, Tamanho = 0, Conjunto = 0;
    int Escala = 0, Subtipo = 0;
};

// The output layout of a statement and the buffer its rows are fetched into, one at a time.
// BLOB columns are read whole within ATransacao, so this lives no longer than the transaction.
class TFbLinhaResultado {
public:
    TFbLinhaResultado(Firebird::ThrowStatusWrapper* AStatus, TFbConexao::TImpl& ACon,
                      Firebird::ITransaction* ATransacao, Firebird::IMessageMetadata* ASaida);

    const std::vector<TColuna>& Colunas() const { return FColunas; }
    // Where the server writes a row; nullptr for a statement without columns.
    unsigned char* Buffer() { return FBuffer.empty() ? nullptr : FBuffer.data(); }
    // The row now in the buffer. Raises EFirebirdError (Uso for a column type this layer does not
    // read).
    std::vector<TValor> Decodificar() const;

private:
    TValor DecodificarCampo(const TColuna& AColuna) const;
    // Text bytes of the column in UTF-8; binary data (OCTETS) as it is.
    std::string ComoTexto(const TColuna& AColuna, std::string ABytes) const;

    TFbConexao::TImpl& FCon;
    Firebird::ITransaction* FTransacao;
    std::vector<TColuna> FColunas;
    std::vector<unsigned char> FBuffer;
};
