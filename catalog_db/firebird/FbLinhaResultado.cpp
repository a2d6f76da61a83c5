/*
 * Turns a row in Firebird's message format into values that no longer depend on the buffer. The
 * constructor reads each column's description once and sizes the buffer; the caller has the client
 * library fill it, and Decodificar then walks the columns, leaving out nulls and choosing the
 * decoding by type. The buffer serves one row at a time, so each must be decoded before the next
 * arrives. BLOB contents are fetched during decoding, which therefore needs the attachment and
 * transaction still open.
 */
#include "catalog_db/firebird/FbLinhaResultado.h"

#include <cstring>

#include "base/Texto.h"
#include "catalog_db/firebird/FbBlob.h"
#include "catalog_db/firebird/FbStatus.h"

namespace {

const unsigned kConjuntoOctetos = 1;  // CHARACTER SET OCTETS: binary, never converted

// A value of type T at AOrigem; message fields need not be aligned.
template <class T>
T LerCampo(const unsigned char* AOrigem) {
    T x;
    std::memcpy(&x, AOrigem, sizeof x);
    return x;
}

// The value is ANumero x 10^AEscala, kept as the two integers to stay exact: 19.99 in a
// NUMERIC(9,2) is 1999 with scale -2.
TValor ValorNumero(int64_t ANumero, int AEscala) {
    TValor v;
    v.Tipo = TValor::TTipo::Numero;
    v.Numero = ANumero;
    v.Escala = AEscala;
    return v;
}

TValor ValorReal(double AReal) {
    TValor v;
    v.Tipo = TValor::TTipo::Real;
    v.Real = AReal;
    return v;
}

TValor ValorTexto(std::string ATexto) {
    TValor v;
    v.Tipo = TValor::TTipo::Texto;
    v.Texto = std::move(ATexto);
    return v;
}

TValor ValorDataHora(Firebird::IUtil* AUtil, ISC_DATE AData, ISC_TIME AHora) {
    unsigned ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0, fracao = 0;
    AUtil->decodeDate(AData, &ano, &mes, &dia);
    AUtil->decodeTime(AHora, &hora, &minuto, &segundo, &fracao);
    TPartesDataHora p;
    p.Ano = static_cast<int>(ano);
    p.Mes = static_cast<int>(mes);
    p.Dia = static_cast<int>(dia);
    p.Hora = static_cast<int>(hora);
    p.Minuto = static_cast<int>(minuto);
    p.Segundo = static_cast<int>(segundo);
    // 1234 ten-thousandths become 123 ms; the last digit is dropped.
    p.Milissegundo = static_cast<int>(fracao / 10);  // the server keeps 1/10000 s
    TValor v;
    v.Tipo = TValor::TTipo::DataHora;
    v.DataHora = CodificarDataHora(p);
    return v;
}

TColuna LerColuna(Firebird::ThrowStatusWrapper* s, Firebird::IMessageMetadata* ASaida, unsigned AIndice, bool ALatin1) {
    TColuna c;
    std::string nome = ASaida->getAlias(s, AIndice);
    // An alias that is valid UTF-8 already is left alone, since converting it again would garble
    // its accents.
    if (ALatin1 && !Utf8Valido(nome)) nome = Latin1ParaUtf8(nome);
    c.Nome = Maiusculas(nome);
    // The lowest bit of a Firebird type code says whether the column is nullable. Cleared, the
    // code matches the SQL_ constants in DecodificarCampo.
    c.Tipo = ASaida->getType(s, AIndice) & ~1u;
    c.Deslocamento = ASaida->getOffset(s, AIndice);
    c.DeslocamentoNulo = ASaida->getNullOffset(s, AIndice);
    c.Tamanho = ASaida->getLength(s, AIndice);
    c.Escala = ASaida->getScale(s, AIndice);
    c.Subtipo = ASaida->getSubType(s, AIndice);
    c.Conjunto = ASaida->getCharSet(s, AIndice);
    return c;
}

}  // namespace

TFbLinhaResultado::TFbLinhaResultado(Firebird::ThrowStatusWrapper* AStatus, TFbConexao::TImpl& ACon,
                                     Firebird::ITransaction* ATransacao, Firebird::IMessageMetadata* ASaida)
    : FCon(ACon), FTransacao(ATransacao) {
    const unsigned colunas = ASaida->getCount(AStatus);
    FColunas.reserve(colunas);
    for (unsigned j = 0; j < colunas; ++j) FColunas.push_back(LerColuna(AStatus, ASaida, j, ACon.Latin1));
    // Without output columns the buffer stays empty.
    if (colunas > 0) FBuffer.assign(ASaida->getMessageLength(AStatus), 0);
}

std::vector<TValor> TFbLinhaResultado::Decodificar() const {
    std::vector<TValor> valores(FColunas.size());
    for (size_t j = 0; j < FColunas.size(); ++j) {
        const TColuna& c = FColunas[j];
        // A non-zero indicator means NULL: the field is not decoded and the value stays a default
        // TValor, the same as SQL_NULL gives.
        if (LerCampo<int16_t>(&FBuffer[c.DeslocamentoNulo]) == 0) valores[j] = DecodificarCampo(c);
    }
    return valores;
}

TValor TFbLinhaResultado::DecodificarCampo(const TColuna& AColuna) const {
    const unsigned char* f = &FBuffer[AColuna.Deslocamento];
    Firebird::IUtil* util = FCon.Biblioteca->Util;
    switch (AColuna.Tipo) {
        case SQL_VARYING: {
            // A VARCHAR starts with a two-byte length, and the bytes beyond it are not part of the
            // value. Trailing blanks within it are data and stay.
            const auto tamanho = LerCampo<uint16_t>(f);
            return ValorTexto(
                ComoTexto(AColuna, std::string(reinterpret_cast<const char*>(f) + sizeof tamanho, tamanho)));
        }
        case SQL_TEXT: {
            std::string bytes(reinterpret_cast<const char*>(f), AColuna.Tamanho);
            // "AB   " becomes "AB". For a field of blanks find_last_not_of returns npos, and npos
            // + 1 is 0, so everything goes. In OCTETS a blank is a data byte and is kept.
            if (AColuna.Conjunto != kConjuntoOctetos) bytes.erase(bytes.find_last_not_of(' ') + 1);  // CHAR's padding
            return ValorTexto(ComoTexto(AColuna, std::move(bytes)));
        }
        case SQL_SHORT:
            return ValorNumero(LerCampo<int16_t>(f), AColuna.Escala);
        case SQL_LONG:
            return ValorNumero(LerCampo<int32_t>(f), AColuna.Escala);
        case SQL_INT64:
            return ValorNumero(LerCampo<int64_t>(f), AColuna.Escala);
        case SQL_BOOLEAN:
            // Becomes the number 1 or 0, so LerInteiro and LerTexto need no case for booleans.
            return ValorNumero(*f != 0 ? 1 : 0, 0);
        case SQL_FLOAT:
            // Widening keeps the float's exact value, so a stored 0.1 later reads as
            // 0.10000000149011612.
            return ValorReal(LerCampo<float>(f));
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return ValorReal(LerCampo<double>(f));
        case SQL_TIMESTAMP: {
            const auto ts = LerCampo<ISC_TIMESTAMP>(f);
            return ValorDataHora(util, ts.timestamp_date, ts.timestamp_time);
        }
        case SQL_TYPE_DATE:
            // Time 0 is midnight, so a DATE has no fraction of a day.
            return ValorDataHora(util, LerCampo<ISC_DATE>(f), 0);
        case SQL_TYPE_TIME:
            // A time alone is the fraction of a day, as on the zero date.
            return ValorDataHora(util, util->encodeDate(1899, 12, 30), LerCampo<ISC_TIME>(f));
        case SQL_BLOB: {
            // The row holds just the BLOB's id; the contents take further calls within the same
            // transaction.
            std::string bytes = LerBlobFb(*FCon.Biblioteca, FCon.Latin1, FCon.Anexo, FTransacao, LerCampo<ISC_QUAD>(f));
            // Other subtypes are returned byte for byte, as converting them would corrupt binary
            // data.
            return ValorTexto(AColuna.Subtipo == kSubtipoTextoFb ? ComoTexto(AColuna, std::move(bytes))
                                                                 : std::move(bytes));
        }
        case SQL_NULL:
            return TValor{};
        default:
            // Types without a case above, such as INT128 or those with a time zone, raise instead
            // of yielding a wrong value.
            ErroUsoFb("Tipo de coluna nao suportado (" + std::to_string(AColuna.Tipo) + ") no campo " + AColuna.Nome +
                      ".");
    }
}

// In Latin-1 mode the single byte E9 becomes the two UTF-8 bytes C3 A9, so the result can be
// longer than the column.
std::string TFbLinhaResultado::ComoTexto(const TColuna& AColuna, std::string ABytes) const {
    return FCon.Latin1 && AColuna.Conjunto != kConjuntoOctetos ? Latin1ParaUtf8(ABytes) : std::move(ABytes);
}
