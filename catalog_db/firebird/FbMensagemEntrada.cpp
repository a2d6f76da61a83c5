#include "catalog_db/firebird/FbMensagemEntrada.h"

#include <algorithm>
#include <cstring>

#include "base/Texto.h"
#include "catalog_db/firebird/FbBlob.h"
#include "catalog_db/firebird/FbStatus.h"

namespace {

// The largest VARCHAR a message can carry; longer text has to go as a BLOB.
const size_t kMaximoVarchar = 32765;

// How a text value travels: its bytes as the server takes them, inline or as a BLOB.
struct TTextoEnviado {
    std::string Bytes;
    bool ComoBlob = false;
};

// A text goes as a BLOB to a BLOB parameter and as a VARCHAR of its own length to any other.
// Only a BLOB of another subtype than text takes the bytes unconverted.
TTextoEnviado TiparTexto(Firebird::ThrowStatusWrapper* s, Firebird::IMetadataBuilder* AConstrutor,
                         Firebird::IMessageMetadata* AEntrada, unsigned AIndice, unsigned ATipoOriginal,
                         const std::string& AUtf8, bool ALatin1, const std::string& ANome) {
    TTextoEnviado r;
    r.ComoBlob = ATipoOriginal == SQL_BLOB;
    const bool texto = !r.ComoBlob || AEntrada->getSubType(s, AIndice) == kSubtipoTextoFb;
    r.Bytes = ALatin1 && texto ? Utf8ParaLatin1(AUtf8) : AUtf8;
    if (r.ComoBlob) {
        AConstrutor->setType(s, AIndice, SQL_BLOB | 1u);
        return r;
    }
    if (r.Bytes.size() > kMaximoVarchar)
        ErroUsoFb("Texto de " + std::to_string(r.Bytes.size()) + " bytes excede o limite de 32765 bytes do parametro " +
                  ANome + " (so uma coluna BLOB recebe textos maiores).");
    AConstrutor->setType(s, AIndice, SQL_VARYING | 1u);
    AConstrutor->setLength(s, AIndice, static_cast<unsigned>(std::max<size_t>(r.Bytes.size(), 1)));
    AConstrutor->setScale(s, AIndice, 0);
    return r;
}

// Gives parameter AIndice the type of the value bound to it (a NULL keeps the statement's type).
// For text, also the bytes to send.
TTextoEnviado Tipar(Firebird::ThrowStatusWrapper* s, Firebird::IMetadataBuilder* AConstrutor,
                    Firebird::IMessageMetadata* AEntrada, unsigned AIndice, const TParametro& AValor, bool ALatin1,
                    const std::string& ANome) {
    const unsigned original = AEntrada->getType(s, AIndice) & ~1u;
    switch (AValor.Tipo) {
        case TTipoParametro::Nulo:
            AConstrutor->setType(s, AIndice, original | 1u);
            break;
        case TTipoParametro::Inteiro:
        case TTipoParametro::Moeda:
            AConstrutor->setType(s, AIndice, SQL_INT64 | 1u);
            AConstrutor->setLength(s, AIndice, sizeof(int64_t));
            AConstrutor->setScale(s, AIndice, AValor.Tipo == TTipoParametro::Moeda ? -4 : 0);
            break;
        case TTipoParametro::DataHora:
            AConstrutor->setType(s, AIndice, SQL_TIMESTAMP | 1u);
            AConstrutor->setLength(s, AIndice, sizeof(ISC_TIMESTAMP));
            AConstrutor->setScale(s, AIndice, 0);
            break;
        case TTipoParametro::Texto:
        case TTipoParametro::Memo:
            return TiparTexto(s, AConstrutor, AEntrada, AIndice, original, AValor.Texto, ALatin1, ANome);
    }
    return {};
}

ISC_TIMESTAMP TimestampFb(Firebird::IUtil* AUtil, TDateTime AValor) {
    const TPartesDataHora d = DecodificarDataHora(AValor);
    ISC_TIMESTAMP ts;
    ts.timestamp_date =
        AUtil->encodeDate(static_cast<unsigned>(d.Ano), static_cast<unsigned>(d.Mes), static_cast<unsigned>(d.Dia));
    ts.timestamp_time = AUtil->encodeTime(static_cast<unsigned>(d.Hora), static_cast<unsigned>(d.Minuto),
                                          static_cast<unsigned>(d.Segundo),
                                          static_cast<unsigned>(d.Milissegundo) * 10);  // the server keeps 1/10000 s
    return ts;
}

// Writes the value of parameter AIndice, and its NULL flag, where AMensagem places them in ADados.
void Preencher(Firebird::ThrowStatusWrapper* s, TFbConexao::TImpl& ACon, Firebird::ITransaction* ATransacao,
               Firebird::IMessageMetadata* AMensagem, unsigned AIndice, const TParametro& AValor,
               const TTextoEnviado& ATexto, std::vector<unsigned char>& ADados) {
    unsigned char* campo = &ADados[AMensagem->getOffset(s, AIndice)];
    const int16_t nulo = AValor.Tipo == TTipoParametro::Nulo ? -1 : 0;
    std::memcpy(&ADados[AMensagem->getNullOffset(s, AIndice)], &nulo, sizeof nulo);
    switch (AValor.Tipo) {
        case TTipoParametro::Nulo:
            break;
        case TTipoParametro::Inteiro:
        case TTipoParametro::Moeda:
            std::memcpy(campo, &AValor.Inteiro, sizeof AValor.Inteiro);
            break;
        case TTipoParametro::DataHora: {
            const ISC_TIMESTAMP ts = TimestampFb(ACon.Biblioteca->Util, AValor.DataHora);
            std::memcpy(campo, &ts, sizeof ts);
            break;
        }
        case TTipoParametro::Texto:
        case TTipoParametro::Memo:
            if (ATexto.ComoBlob) {
                const ISC_QUAD id = GravarBlobFb(*ACon.Biblioteca, ACon.Latin1, ACon.Anexo, ATransacao, ATexto.Bytes);
                std::memcpy(campo, &id, sizeof id);
            } else {
                const uint16_t tamanho = static_cast<uint16_t>(ATexto.Bytes.size());
                std::memcpy(campo, &tamanho, sizeof tamanho);
                std::memcpy(campo + sizeof tamanho, ATexto.Bytes.data(), ATexto.Bytes.size());
            }
            break;
    }
}

}  // namespace

TFbMensagemEntrada::TFbMensagemEntrada(Firebird::ThrowStatusWrapper* AStatus, TFbConexao::TImpl& ACon,
                                       Firebird::ITransaction* ATransacao, Firebird::IMessageMetadata* AEntrada,
                                       const std::vector<const TParametro*>& AValores,
                                       const std::vector<std::string>& ANomes, const std::string& ASql) {
    const unsigned quantidade = AEntrada->getCount(AStatus);
    if (quantidade != AValores.size())
        ErroUsoFb("A instrucao tem " + std::to_string(quantidade) + " parametro(s) e " +
                  std::to_string(AValores.size()) + " nome(s) de parametro: " + ASql);
    if (quantidade == 0) return;

    // The layout first (the types decide the offsets), then the values into it.
    std::vector<TTextoEnviado> textos;
    textos.reserve(quantidade);
    TReferenciaFb<Firebird::IMetadataBuilder> construtor(AEntrada->getBuilder(AStatus));
    for (unsigned i = 0; i < quantidade; ++i)
        textos.push_back(Tipar(AStatus, construtor.get(), AEntrada, i, *AValores[i], ACon.Latin1, ANomes[i]));
    FMetadados.reset(construtor->getMetadata(AStatus));

    FDados.assign(FMetadados->getMessageLength(AStatus), 0);
    for (unsigned i = 0; i < quantidade; ++i)
        Preencher(AStatus, ACon, ATransacao, FMetadados.get(), i, *AValores[i], textos[i], FDados);
}
