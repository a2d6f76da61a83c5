/*
 * Runs SQL statements with named parameters on a Firebird connection and keeps the whole result in
 * memory. DefinirSQL sets the text and creates unset parameters, the Param methods bind them,
 * Executar or Abrir runs the statement in a transaction of its own, and the Ler methods then
 * convert the fetched values without going back to the server. Values cross in raw message
 * buffers, laid out from the bound values on the way in and from the statement's metadata on the
 * way out. Callers see UTF-8 text, converted when the connection is Latin-1.
 */
#include "catalog_db/FbConsulta.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "catalog_db/FbBlob.h"
#include "catalog_db/FbConexaoImpl.h"
#include "catalog_db/FbErros.h"
#include "catalog_db/FbParametrosNomeados.h"
#include "catalog_db/FbStatus.h"
#include "catalog_db/FbTransacao.h"
#include "base/Texto.h"

namespace {

// The largest VARCHAR a message can carry; longer text has to go as a BLOB.
const size_t kMaximoVarchar = 32765;
const unsigned kConjuntoOctetos = 1;  // CHARACTER SET OCTETS: binary, never converted
const int kSubtipoTexto = 1;          // BLOB SUB_TYPE TEXT

// Marks the error as Uso, a kind for which Rodar keeps the attachment; it discards it only for
// Conexao.
[[noreturn]] void ErroUso(std::string AMensagem) { throw EFirebirdError(std::move(AMensagem), TFbTipoErro::Uso); }

enum class TTipoParametro { Nulo, Inteiro, Texto, Memo, DataHora, Moeda };

// Definido separates a parameter that was never bound, which stops the run, from one bound to
// NULL, which has Definido true and type Nulo.
struct TParametro {
    bool Definido = false;
    TTipoParametro Tipo = TTipoParametro::Nulo;
    int64_t Inteiro = 0;  // also the raw value of a Currency
    std::string Texto;    // UTF-8
    TDateTime DataHora = 0;
};

// One value of a row, as read.
struct TValor {
    // Integers of each width, scaled or not, and booleans share Numero, so the readers need not
    // know the column's SQL type.
    enum class TTipo { Nulo, Numero, Real, Texto, DataHora } Tipo = TTipo::Nulo;
    int64_t Numero = 0;  // Numero x 10^Escala
    int Escala = 0;
    double Real = 0;
    std::string Texto;  // UTF-8 (bytes as stored for binary data)
    TDateTime DataHora = 0;
};

// Layout of one output column, copied from the metadata once per run so that decoding a row needs
// no metadata calls. The offsets are bytes into the row buffer.
struct TColuna {
    std::string Nome;   // upper case
    unsigned Tipo = 0;  // SQL_* without the nullable bit
    unsigned Deslocamento = 0, DeslocamentoNulo = 0, Tamanho = 0, Conjunto = 0;
    int Escala = 0, Subtipo = 0;
};

// A zero or negative exponent gives 1. The largest power of ten that fits int64_t is 10^18.
int64_t Potencia10(int AExpoente) {
    int64_t r = 1;
    for (int i = 0; i < AExpoente; ++i) r *= 10;
    return r;
}

// Exact decimal text of ANumero x 10^AEscala, without trailing zeros after the point.
std::string TextoDecimal(int64_t ANumero, int AEscala) {
    // 12 with scale 2 gives 1200, while zero stays a single 0 and not 000.
    if (AEscala >= 0)
        return std::to_string(ANumero) + (ANumero != 0 ? std::string(static_cast<size_t>(AEscala), '0') : "");
    // Negated as unsigned, because the magnitude of the smallest int64_t does not fit a signed
    // one.
    uint64_t absoluto = ANumero < 0 ? 0 - static_cast<uint64_t>(ANumero) : static_cast<uint64_t>(ANumero);
    std::string digitos = std::to_string(absoluto);
    size_t casas = static_cast<size_t>(-AEscala);
    // Pads so that a digit remains before the point: 5 with scale -2 becomes 005, which splits
    // into 0 and 05 and gives 0.05.
    if (digitos.size() <= casas) digitos.insert(0, casas - digitos.size() + 1, '0');
    std::string inteira = digitos.substr(0, digitos.size() - casas);
    std::string fracao = digitos.substr(digitos.size() - casas);
    while (!fracao.empty() && fracao.back() == '0') fracao.pop_back();
    // The sign was set aside with the magnitude and returns here: -1250 with scale -2 splits into
    // 12 and 50, drops the last zero and gives -12.5.
    std::string r = (ANumero < 0 ? "-" : "") + inteira;
    if (!fracao.empty()) r += "." + fracao;
    return r;
}

TDateTime DataHoraFb(Firebird::IUtil* AUtil, ISC_DATE AData, ISC_TIME AHora) {
    TPartesDataHora p;
    unsigned ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0, fracao = 0;
    AUtil->decodeDate(AData, &ano, &mes, &dia);
    AUtil->decodeTime(AHora, &hora, &minuto, &segundo, &fracao);
    p.Ano = static_cast<int>(ano);
    p.Mes = static_cast<int>(mes);
    p.Dia = static_cast<int>(dia);
    p.Hora = static_cast<int>(hora);
    p.Minuto = static_cast<int>(minuto);
    p.Segundo = static_cast<int>(segundo);
    // The last digit is cut, not rounded: 1239 becomes 123 ms.
    p.Milissegundo = static_cast<int>(fracao / 10);  // the server keeps 1/10000 s
    return CodificarDataHora(p);
}

// Owns an open cursor; closes it (or releases it when closing fails) unless Fechar succeeded.
class TCursor {
public:
    TCursor(TFbBiblioteca& ABiblioteca, Firebird::IResultSet* ACursor) : FBiblioteca(ABiblioteca), FCursor(ACursor) {}
    // Still has a cursor to close when fetching or decoding threw. It goes through TentarFb, which
    // answers with a bool, since an exception leaving a destructor during unwinding would end the
    // program.
    ~TCursor() {
        if (FCursor != nullptr && !TentarFb(FBiblioteca, [&](Firebird::CheckStatusWrapper* s) { FCursor->close(s); }))
            FCursor->release();
    }
    // Two copies would close the same cursor twice.
    TCursor(const TCursor&) = delete;
    TCursor& operator=(const TCursor&) = delete;
    Firebird::IResultSet* operator->() const { return FCursor; }
    // Lets a failed close reach the caller as an exception. FCursor is cleared only after close
    // returns, so after a failure the destructor still frees it; a successful close already gives
    // up the interface.
    void Fechar(Firebird::ThrowStatusWrapper* s) {
        FCursor->close(s);
        FCursor = nullptr;
    }

private:
    TFbBiblioteca& FBiblioteca;
    Firebird::IResultSet* FCursor;
};

// Releases a reference-counted OO API object (metadata, builders) on every path.
template <class T>
struct TReferencia {
    // Takes over the reference it is given without adding one. Null is allowed, for an object that
    // may not be created at all.
    T* P = nullptr;
    ~TReferencia() {
        if (P != nullptr) P->release();
    }
};

}  // namespace

// Holds the statement and its parameters, which last from run to run, and the result of the latest
// run, which the next one clears. The connection is held by reference and must outlive the query.
struct TFbConsulta::TImpl {
    explicit TImpl(TFbConexao& AConexao) : Conexao(AConexao) {}

    TFbConexao& Conexao;
    std::string Sql;
    // When false, the text goes to the server as written, so the colons of an EXECUTE BLOCK are
    // not taken for parameters.
    bool CriarParametros = true;
    TSqlParametrizado Texto;                       // what goes to the server, and the names of its "?"
    std::map<std::string, TParametro> Parametros;  // by upper-case name

    bool Aberta = false;
    std::vector<TColuna> Colunas;
    std::vector<std::vector<TValor>> Linhas;
    // Index of the current row; equal to Linhas.size() when there is none.
    size_t Posicao = 0;
    int64_t Afetadas = 0;

    // Leaves the parameters alone, so a statement can run again with only some values bound anew.
    void LimparResultado() {
        Aberta = false;
        Colunas.clear();
        Linhas.clear();
        Posicao = 0;
        Afetadas = 0;
    }

    // An unknown name is an error and is not ignored. After DefinirSQL without parameters the map
    // is empty, so binding any name fails here.
    TParametro& Parametro(std::string_view ANome) {
        auto it = Parametros.find(Maiusculas(ANome));
        if (it == Parametros.end()) ErroUso("Parametro " + std::string(ANome) + " nao existe na instrucao: " + Sql);
        return it->second;
    }

    // If two columns have the same name the first one is found; the other needs an alias in the
    // SQL.
    int IndiceColuna(std::string_view ANome) const {
        for (size_t i = 0; i < Colunas.size(); ++i)
            if (IgualSemCaixa(Colunas[i].Nome, ANome)) return static_cast<int>(i);
        return -1;
    }

    // Common entry of the readers. The column is checked before the row, so a wrong name is
    // reported even when the result has no rows; reading past the last row is an error too, so
    // callers test Fim first.
    const TValor& Valor(std::string_view ANome) const {
        int i = IndiceColuna(ANome);
        if (i < 0) ErroUso("Campo " + std::string(ANome) + " nao existe no resultado.");
        if (Posicao >= Linhas.size()) ErroUso("Nenhuma linha corrente para ler o campo " + std::string(ANome) + ".");
        return Linhas[Posicao][static_cast<size_t>(i)];
    }

    void Rodar();
    void RodarNoAnexo(TFbConexao::TImpl& ACon);
};

// Connects if needed, runs the statement and, on any failure, clears the result so that partly
// read rows are not seen. A lost connection is reported as EFirebirdConexaoPerdida; the statement
// is not repeated here, which leaves that decision to the caller.
void TFbConsulta::TImpl::Rodar() {
    LimparResultado();
    if (!Conexao.Conectado()) Conexao.Conectar();
    TFbConexao::TImpl& con = Conexao.Impl();
    try {
        RodarNoAnexo(con);
    } catch (const EFirebirdConexaoPerdida&) {
        // Already the type callers get for a lost connection, so it goes on without being wrapped
        // again.
        LimparResultado();
        throw;
    } catch (const EFirebirdError& e) {
        LimparResultado();
        if (e.Tipo() != TFbTipoErro::Conexao) throw;
        // The objects of this execution are gone by now; drop the attachment itself so that the
        // next execution attaches again.
        con.Descartar();
        throw EFirebirdConexaoPerdida(e.Message(), e.Tipo(), e.Codigos());
    } catch (...) {
        LimparResultado();
        throw;
    }
}

// Carries out one execution: collects the values, prepares, builds the input message, reads the
// rows and commits. Confirmar is reached only if all of that worked; an earlier exception leaves
// the transaction to its destructor.
void TFbConsulta::TImpl::RodarNoAnexo(TFbConexao::TImpl& ACon) {
    TFbBiblioteca& bib = *ACon.Biblioteca;
    const bool latin1 = ACon.Latin1;
    Firebird::IUtil* util = bib.Util;

    // One pointer for each "?" in order, so a repeated name sends the same value to each of its
    // places. An unbound parameter is refused before a transaction is started.
    std::vector<const TParametro*> valores;
    for (const std::string& nome : Texto.Nomes) {
        const TParametro& p = Parametros.at(nome);
        if (!p.Definido) ErroUso("Parametro " + nome + " sem valor na instrucao: " + Sql);
        valores.push_back(&p);
    }

    // Declared before the command and the cursor, so that it is destroyed after them.
    TFbTransacao transacao(bib, latin1, ACon.Anexo);
    // Statements with named parameters go through the attachment's Preparar, with the rewritten
    // text; the others are prepared from the raw text for this run alone.
    std::shared_ptr<TFbComando> comando =
        CriarParametros ? ACon.Preparar(transacao.Ptr(), Texto.Texto)
                        : std::make_shared<TFbComando>(bib, latin1, ACon.Anexo, transacao.Ptr(), Sql);
    const unsigned tipo = comando->Tipo();

    ChamarFb(bib, latin1, [&](Firebird::ThrowStatusWrapper* s) {
        // Input message: each parameter takes the type of the value bound to it, and the server
        // converts to the type it expects (exactly, for NUMERIC from a scaled INT64).
        Firebird::IMessageMetadata* entrada = comando->Entrada();
        // The two counts must agree, because valores is indexed by the server's parameter number
        // below. Text set without parameters that still contains a "?" also stops here, having no
        // name for it.
        const unsigned quantidade = entrada->getCount(s);
        if (quantidade != valores.size())
            ErroUso("A instrucao tem " + std::to_string(quantidade) + " parametro(s) e " +
                    std::to_string(valores.size()) + " nome(s) de parametro: " + Sql);
        // Without parameters both stay empty, and the statement is run with null metadata and a
        // null buffer.
        TReferencia<Firebird::IMessageMetadata> mensagem;
        std::vector<unsigned char> buffer;
        if (quantidade > 0) {
            // The builder starts from the server's own description of the parameters, so whatever
            // is not overridden below keeps the expected type.
            TReferencia<Firebird::IMetadataBuilder> construtor{entrada->getBuilder(s)};
            // Converted texts are kept between two passes: the first needs their sizes for the
            // layout, the second copies their bytes.
            std::vector<std::string> textos(quantidade);
            std::vector<bool> comoBlob(quantidade, false);
            for (unsigned i = 0; i < quantidade; ++i) {
                const TParametro& p = *valores[i];
                // The lowest bit of an SQL type means nullable. A nullable BLOB arrives as 521 and
                // has to become 520 to equal SQL_BLOB; the types set below put the bit back with |
                // 1u.
                const unsigned original = entrada->getType(s, i) & ~1u;
                Firebird::IMetadataBuilder* b = construtor.P;
                switch (p.Tipo) {
                    case TTipoParametro::Nulo:
                        // Only the nullable bit is added, since a NULL needs neither a type of its
                        // own nor a length.
                        b->setType(s, i, original | 1u);
                        break;
                    case TTipoParametro::Inteiro:
                    case TTipoParametro::Moeda:
                        b->setType(s, i, SQL_INT64 | 1u);
                        b->setLength(s, i, sizeof(int64_t));
                        // A Currency travels as its raw integer with four decimal places, so 9.90
                        // is sent as 99000 with scale -4.
                        b->setScale(s, i, p.Tipo == TTipoParametro::Moeda ? -4 : 0);
                        break;
                    case TTipoParametro::DataHora:
                        b->setType(s, i, SQL_TIMESTAMP | 1u);
                        b->setLength(s, i, sizeof(ISC_TIMESTAMP));
                        b->setScale(s, i, 0);
                        break;
                    case TTipoParametro::Texto:
                    case TTipoParametro::Memo: {
                        // The type the server expects decides this, not the setter used:
                        // ParamTexto can fill a BLOB, and ParamMemo can fill a VARCHAR.
                        comoBlob[i] = original == SQL_BLOB;
                        // Only a BLOB that is not of the text subtype keeps its bytes unconverted.
                        bool texto = !comoBlob[i] || entrada->getSubType(s, i) == kSubtipoTexto;
                        textos[i] = latin1 && texto ? Utf8ParaLatin1(p.Texto) : p.Texto;
                        if (comoBlob[i]) {
                            b->setType(s, i, SQL_BLOB | 1u);
                        } else {
                            // Measured after conversion, so on a Latin-1 connection an accented
                            // letter counts as one byte instead of its two in UTF-8.
                            if (textos[i].size() > kMaximoVarchar)
                                ErroUso("Texto de " + std::to_string(textos[i].size()) +
                                        " bytes excede o limite de 32765 bytes do parametro " + Texto.Nomes[i] +
                                        " (so uma coluna BLOB recebe textos maiores).");
                            b->setType(s, i, SQL_VARYING | 1u);
                            // An empty text declares a length of 1 so that the field is not zero
                            // bytes wide; the length stored in the buffer is still 0.
                            b->setLength(s, i, static_cast<unsigned>(std::max<size_t>(textos[i].size(), 1)));
                            b->setScale(s, i, 0);
                        }
                        break;
                    }
                }
            }
            // Offsets are known only once the layout is complete, which is why the values are
            // written in a second loop.
            mensagem.P = construtor.P->getMetadata(s);
            buffer.assign(mensagem.P->getMessageLength(s), 0);
            for (unsigned i = 0; i < quantidade; ++i) {
                const TParametro& p = *valores[i];
                unsigned char* campo = &buffer[mensagem.P->getOffset(s, i)];
                // The null marker is a 16-bit value apart from the field: -1 for NULL, 0 for a
                // value.
                const int16_t nulo = p.Tipo == TTipoParametro::Nulo ? -1 : 0;
                std::memcpy(&buffer[mensagem.P->getNullOffset(s, i)], &nulo, sizeof nulo);
                switch (p.Tipo) {
                    case TTipoParametro::Nulo:
                        break;
                    case TTipoParametro::Inteiro:
                    case TTipoParametro::Moeda:
                        // The buffer is plain bytes with no promise of alignment for a typed
                        // pointer, so values go in and out with memcpy.
                        std::memcpy(campo, &p.Inteiro, sizeof p.Inteiro);
                        break;
                    case TTipoParametro::DataHora: {
                        TPartesDataHora d = DecodificarDataHora(p.DataHora);
                        ISC_TIMESTAMP ts;
                        ts.timestamp_date = util->encodeDate(static_cast<unsigned>(d.Ano), static_cast<unsigned>(d.Mes),
                                                             static_cast<unsigned>(d.Dia));
                        // Milliseconds are scaled to the server's 1/10000 s: 123 ms is sent as
                        // 1230.
                        ts.timestamp_time = util->encodeTime(
                            static_cast<unsigned>(d.Hora), static_cast<unsigned>(d.Minuto),
                            static_cast<unsigned>(d.Segundo), static_cast<unsigned>(d.Milissegundo) * 10);
                        std::memcpy(campo, &ts, sizeof ts);
                        break;
                    }
                    case TTipoParametro::Texto:
                    case TTipoParametro::Memo:
                        if (comoBlob[i]) {
                            // The content is stored first, in this same transaction, and the
                            // message carries only the id.
                            ISC_QUAD id = GravarBlobFb(bib, latin1, ACon.Anexo, transacao.Ptr(), textos[i]);
                            std::memcpy(campo, &id, sizeof id);
                        } else {
                            // A VARYING field is a 16-bit length followed by the bytes. The limit
                            // checked above keeps the size within uint16_t.
                            const uint16_t tamanho = static_cast<uint16_t>(textos[i].size());
                            std::memcpy(campo, &tamanho, sizeof tamanho);
                            std::memcpy(campo + sizeof tamanho, textos[i].data(), textos[i].size());
                        }
                        break;
                }
            }
        }

        // Output layout, then the rows.
        Firebird::IMessageMetadata* saida = comando->Saida();
        const unsigned colunas = saida->getCount(s);
        Colunas.resize(colunas);
        for (unsigned j = 0; j < colunas; ++j) {
            TColuna& c = Colunas[j];
            std::string nome = saida->getAlias(s, j);
            // Converted only when the bytes are not valid UTF-8, so an alias that already is valid
            // is not encoded twice.
            if (latin1 && !Utf8Valido(nome)) nome = Latin1ParaUtf8(nome);
            c.Nome = Maiusculas(nome);
            c.Tipo = saida->getType(s, j) & ~1u;
            c.Deslocamento = saida->getOffset(s, j);
            c.DeslocamentoNulo = saida->getNullOffset(s, j);
            c.Tamanho = saida->getLength(s, j);
            c.Escala = saida->getScale(s, j);
            c.Subtipo = saida->getSubType(s, j);
            c.Conjunto = saida->getCharSet(s, j);
        }
        // Each fetch overwrites this one buffer, so a row has to be decoded into its own values
        // before the next fetch.
        std::vector<unsigned char> linha(colunas > 0 ? saida->getMessageLength(s) : 0);

        auto comoTexto = [&](const TColuna& c, std::string ABytes) {
            return latin1 && c.Conjunto != kConjuntoOctetos ? Latin1ParaUtf8(ABytes) : ABytes;
        };
        auto decodificar = [&]() {
            std::vector<TValor> valoresLinha(colunas);
            for (unsigned j = 0; j < colunas; ++j) {
                const TColuna& c = Colunas[j];
                TValor& v = valoresLinha[j];
                int16_t nulo = 0;
                std::memcpy(&nulo, &linha[c.DeslocamentoNulo], sizeof nulo);
                // A new TValor is Nulo already, so skipping the column is enough to record the
                // NULL.
                if (nulo != 0) continue;
                const unsigned char* f = &linha[c.Deslocamento];
                // The integer is kept unscaled beside the column's scale: a NUMERIC 9.90 with two
                // decimals is stored as 990 with scale -2, with no rounding.
                auto numero = [&](int64_t x) {
                    v.Tipo = TValor::TTipo::Numero;
                    v.Numero = x;
                    v.Escala = c.Escala;
                };
                switch (c.Tipo) {
                    case SQL_VARYING: {
                        uint16_t tamanho = 0;
                        std::memcpy(&tamanho, f, sizeof tamanho);
                        v.Tipo = TValor::TTipo::Texto;
                        v.Texto = comoTexto(c, std::string(reinterpret_cast<const char*>(f) + 2, tamanho));
                        break;
                    }
                    case SQL_TEXT: {
                        std::string bytes(reinterpret_cast<const char*>(f), c.Tamanho);
                        // CHAR values come padded with blanks: UN in a CHAR(5) is cut back to two
                        // characters. For a value of blanks only, npos + 1 wraps to 0 and the text
                        // becomes empty. Binary data keeps its trailing bytes.
                        if (c.Conjunto != kConjuntoOctetos) bytes.erase(bytes.find_last_not_of(' ') + 1);
                        v.Tipo = TValor::TTipo::Texto;
                        v.Texto = comoTexto(c, std::move(bytes));
                        break;
                    }
                    case SQL_SHORT: {
                        int16_t x;
                        std::memcpy(&x, f, sizeof x);
                        numero(x);
                        break;
                    }
                    case SQL_LONG: {
                        int32_t x;
                        std::memcpy(&x, f, sizeof x);
                        numero(x);
                        break;
                    }
                    case SQL_INT64: {
                        int64_t x;
                        std::memcpy(&x, f, sizeof x);
                        numero(x);
                        break;
                    }
                    case SQL_BOOLEAN:
                        numero(*f != 0 ? 1 : 0);
                        v.Escala = 0;
                        break;
                    case SQL_FLOAT: {
                        float x;
                        std::memcpy(&x, f, sizeof x);
                        v.Tipo = TValor::TTipo::Real;
                        v.Real = x;
                        break;
                    }
                    case SQL_DOUBLE:
                    case SQL_D_FLOAT: {
                        double x;
                        std::memcpy(&x, f, sizeof x);
                        v.Tipo = TValor::TTipo::Real;
                        v.Real = x;
                        break;
                    }
                    case SQL_TIMESTAMP: {
                        ISC_TIMESTAMP ts;
                        std::memcpy(&ts, f, sizeof ts);
                        v.Tipo = TValor::TTipo::DataHora;
                        v.DataHora = DataHoraFb(util, ts.timestamp_date, ts.timestamp_time);
                        break;
                    }
                    case SQL_TYPE_DATE: {
                        ISC_DATE d;
                        std::memcpy(&d, f, sizeof d);
                        v.Tipo = TValor::TTipo::DataHora;
                        // Time 0 is midnight, so a DATE column has no fraction of a day.
                        v.DataHora = DataHoraFb(util, d, 0);
                        break;
                    }
                    case SQL_TYPE_TIME: {
                        ISC_TIME t;
                        std::memcpy(&t, f, sizeof t);
                        v.Tipo = TValor::TTipo::DataHora;
                        // A time alone is the fraction of a day, as on the zero date.
                        v.DataHora = DataHoraFb(util, util->encodeDate(1899, 12, 30), t);
                        break;
                    }
                    case SQL_BLOB: {
                        ISC_QUAD id;
                        std::memcpy(&id, f, sizeof id);
                        // Read at once, while the transaction in which the id was obtained is
                        // still open.
                        std::string bytes = LerBlobFb(bib, latin1, ACon.Anexo, transacao.Ptr(), id);
                        v.Tipo = TValor::TTipo::Texto;
                        v.Texto = c.Subtipo == kSubtipoTexto ? comoTexto(c, std::move(bytes)) : std::move(bytes);
                        break;
                    }
                    case SQL_NULL:
                        break;
                    // Other types, such as DECFLOAT, stop the run with the column's name. NULL
                    // values have been skipped before the switch, so they do not raise this error.
                    default:
                        ErroUso("Tipo de coluna nao suportado (" + std::to_string(c.Tipo) + ") no campo " + c.Nome +
                                ".");
                }
            }
            return valoresLinha;
        };

        void* dadosEntrada = buffer.empty() ? nullptr : buffer.data();
        if (tipo == isc_info_sql_stmt_select || tipo == isc_info_sql_stmt_select_for_upd) {
            // All rows are fetched before the run ends, so memory grows with the size of the
            // result, however few rows the caller reads.
            TCursor cursor(bib,
                           comando->Instrucao()->openCursor(s, transacao.Ptr(), mensagem.P, dadosEntrada, saida, 0));
            while (cursor->fetchNext(s, linha.data()) == Firebird::IStatus::RESULT_OK) Linhas.push_back(decodificar());
            cursor.Fechar(s);
        } else {
            // Statements without a cursor return at most one row, which execute writes straight
            // into linha.
            comando->Instrucao()->execute(s, transacao.Ptr(), mensagem.P, dadosEntrada, colunas > 0 ? saida : nullptr,
                                          colunas > 0 ? linha.data() : nullptr);
            if (colunas > 0) Linhas.push_back(decodificar());
            // Costs a round trip, so only for the statements whose count means something.
            if (tipo == isc_info_sql_stmt_insert || tipo == isc_info_sql_stmt_update ||
                tipo == isc_info_sql_stmt_delete)
                Afetadas = static_cast<int64_t>(comando->Instrucao()->getAffectedRecords(s));
        }
    });

    // A failed commit throws from here to Rodar, which clears the rows already read.
    transacao.Confirmar();
    // Statements prepared before DDL may rest on metadata that changed.
    if (tipo == isc_info_sql_stmt_ddl) ACon.EsquecerComandos();
    // Columns decide this, not rows: a SELECT that finds nothing is open with Fim true, while a
    // plain UPDATE is not open.
    Aberta = !Colunas.empty();
    Posicao = 0;
}

TFbConsulta::TFbConsulta(TFbConexao& AConexao) : FImpl(std::make_unique<TImpl>(AConexao)) {}

// Defined here because unique_ptr needs the complete TImpl to destroy it.
TFbConsulta::~TFbConsulta() = default;

// Discards the result and the bound values, so parameters must be bound again after each call,
// even if the text is the same.
void TFbConsulta::DefinirSQL(std::string ATexto, bool ACriarParametros) {
    FImpl->LimparResultado();
    FImpl->Parametros.clear();
    FImpl->CriarParametros = ACriarParametros;
    if (ACriarParametros) {
        FImpl->Texto = ReescreverParametros(ATexto);
        // A name used several times gets a single entry, which starts out unset.
        for (const std::string& nome : FImpl->Texto.Nomes) FImpl->Parametros.try_emplace(nome);
    } else {
        FImpl->Texto = TSqlParametrizado{ATexto, {}};
    }
    // Moved last, since both branches above still read ATexto.
    FImpl->Sql = std::move(ATexto);
}

const std::string& TFbConsulta::SQL() const { return FImpl->Sql; }

// Like the other setters, starts from a blank TParametro so that nothing of an earlier binding
// remains. The blank type is already Nulo, so only Definido is left to set.
void TFbConsulta::ParamNulo(std::string_view ANome) {
    TParametro& p = FImpl->Parametro(ANome);
    p = TParametro{};
    p.Definido = true;
}

void TFbConsulta::ParamInteiro(std::string_view ANome, int64_t AValor) {
    TParametro& p = FImpl->Parametro(ANome);
    p = TParametro{};
    p.Definido = true;
    p.Tipo = TTipoParametro::Inteiro;
    p.Inteiro = AValor;
}

void TFbConsulta::ParamTexto(std::string_view ANome, std::string_view AValor) {
    TParametro& p = FImpl->Parametro(ANome);
    p = TParametro{};
    p.Definido = true;
    p.Tipo = TTipoParametro::Texto;
    p.Texto = AValor;
}

// If the target turns out not to be a BLOB, the 32765-byte limit applies here as well.
void TFbConsulta::ParamMemo(std::string_view ANome, std::string_view AValor) {
    TParametro& p = FImpl->Parametro(ANome);
    p = TParametro{};
    p.Definido = true;
    p.Tipo = TTipoParametro::Memo;
    p.Texto = AValor;
}

void TFbConsulta::ParamDataHora(std::string_view ANome, TDateTime AValor) {
    TParametro& p = FImpl->Parametro(ANome);
    p = TParametro{};
    p.Definido = true;
    p.Tipo = TTipoParametro::DataHora;
    p.DataHora = AValor;
}

void TFbConsulta::ParamMoeda(std::string_view ANome, Currency AValor) {
    TParametro& p = FImpl->Parametro(ANome);
    p = TParametro{};
    p.Definido = true;
    p.Tipo = TTipoParametro::Moeda;
    // Takes the integer as it is held, so the amount does not pass through floating point.
    p.Inteiro = AValor.Valor;
}

void TFbConsulta::Executar() { FImpl->Rodar(); }

// Set only by INSERT, UPDATE and DELETE; it is 0 after other statements, a failed run or Fechar.
int64_t TFbConsulta::LinhasAfetadas() const { return FImpl->Afetadas; }

// Does the same as Executar; after either, a SELECT stands on its first row.
void TFbConsulta::Abrir() { FImpl->Rodar(); }

// Frees the rows only; the server cursor was closed during the run, and the statement can be run
// again.
void TFbConsulta::Fechar() { FImpl->LimparResultado(); }

bool TFbConsulta::Aberta() const { return FImpl->Aberta; }

// Also true before the first run and after Fechar, as there are no rows then.
bool TFbConsulta::Fim() const { return FImpl->Posicao >= FImpl->Linhas.size(); }

void TFbConsulta::Proximo() {
    if (FImpl->Posicao < FImpl->Linhas.size()) ++FImpl->Posicao;
}

size_t TFbConsulta::QuantidadeLinhas() const { return FImpl->Linhas.size(); }

bool TFbConsulta::TemCampo(std::string_view ANome) const { return FImpl->IndiceColuna(ANome) >= 0; }

// Tells a NULL from a real 0 or empty text, which the Ler methods return for both.
bool TFbConsulta::CampoNulo(std::string_view ANome) const { return FImpl->Valor(ANome).Tipo == TValor::TTipo::Nulo; }

// Cuts decimals toward zero: 990 with scale -2 gives 9, and -990 gives -9. NULL gives 0.
int64_t TFbConsulta::LerInteiro(std::string_view ANome) const {
    const TValor& v = FImpl->Valor(ANome);
    switch (v.Tipo) {
        case TValor::TTipo::Nulo:
            return 0;
        case TValor::TTipo::Numero:
            if (v.Escala >= 0) return v.Numero * Potencia10(v.Escala);
            // With 19 or more decimal places the divisor would not fit int64_t, and any int64_t
            // divided by it is below 1, hence 0.
            return -v.Escala > 18 ? 0 : v.Numero / Potencia10(-v.Escala);
        case TValor::TTipo::Real:
            return static_cast<int64_t>(std::trunc(v.Real));
        case TValor::TTipo::DataHora:
            // The whole part counts days; the time of day is the fraction that is dropped.
            return static_cast<int64_t>(std::trunc(v.DataHora));
        case TValor::TTipo::Texto: {
            std::string t = Trim(v.Texto);
            int64_t r = 0;
            auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), r);
            // The number must take up the whole trimmed text, so 12.5 or 12abc is refused instead
            // of being read as 12.
            if (erro != std::errc() || fim != t.data() + t.size() || t.empty())
                ErroUso("O campo " + std::string(ANome) + " nao contem um inteiro: " + v.Texto);
            return r;
        }
    }
    return 0;
}

// NULL gives empty text, and scaled numbers are written exactly: 990 with scale -2 reads as 9.9.
std::string TFbConsulta::LerTexto(std::string_view ANome) const {
    const TValor& v = FImpl->Valor(ANome);
    switch (v.Tipo) {
        case TValor::TTipo::Nulo:
            return "";
        case TValor::TTipo::Numero:
            return TextoDecimal(v.Numero, v.Escala);
        case TValor::TTipo::Real: {
            char buf[64];
            // Without a precision, to_chars writes the shortest digits that read back as the same
            // double, with a point in any locale.
            auto [fim, erro] = std::to_chars(buf, buf + sizeof buf, v.Real);
            return erro == std::errc() ? std::string(buf, fim) : std::to_string(v.Real);
        }
        case TValor::TTipo::DataHora:
            return FormatarDataHora(v.DataHora);
        case TValor::TTipo::Texto:
            return v.Texto;
    }
    return "";
}

Currency TFbConsulta::LerMoeda(std::string_view ANome) const {
    const TValor& v = FImpl->Valor(ANome);
    switch (v.Tipo) {
        case TValor::TTipo::Nulo:
            return Currency{};
        case TValor::TTipo::Numero:
            // A positive scale is multiplied out first, so 12 with scale 2 is passed as 1200 with
            // scale 0.
            if (v.Escala > 0) return Currency::DeDecimal(v.Numero * Potencia10(v.Escala), 0);
            return Currency::DeDecimal(v.Numero, v.Escala);
        case TValor::TTipo::Real:
            return Currency::DeDouble(v.Real);
        case TValor::TTipo::DataHora:
            return Currency::DeDouble(v.DataHora);
        case TValor::TTipo::Texto: {
            auto r = Currency::Converter(Trim(v.Texto));
            // Text that does not convert is an error and does not count as zero, unlike NULL.
            if (!r) ErroUso("O campo " + std::string(ANome) + " nao contem um valor numerico: " + v.Texto);
            return *r;
        }
    }
    return Currency{};
}

double TFbConsulta::LerDouble(std::string_view ANome) const {
    const TValor& v = FImpl->Valor(ANome);
    switch (v.Tipo) {
        case TValor::TTipo::Nulo:
            return 0;
        case TValor::TTipo::Numero:
            // The result is the nearest double and may be inexact, as for 9.9; LerMoeda avoids
            // this step for amounts.
            return static_cast<double>(v.Numero) * std::pow(10.0, v.Escala);
        case TValor::TTipo::Real:
            return v.Real;
        case TValor::TTipo::DataHora:
            return v.DataHora;
        case TValor::TTipo::Texto: {
            std::string t = Trim(v.Texto);
            double r = 0;
            auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), r);
            // from_chars expects a point whatever the locale, so 9,90 stops at the comma and is
            // refused.
            if (erro != std::errc() || fim != t.data() + t.size() || t.empty())
                ErroUso("O campo " + std::string(ANome) + " nao contem um valor numerico: " + v.Texto);
            return r;
        }
    }
    return 0;
}

// NULL gives 0, which is also the zero date of 1899-12-30; CampoNulo tells them apart. A Real is
// taken as a day count already.
TDateTime TFbConsulta::LerDataHora(std::string_view ANome) const {
    const TValor& v = FImpl->Valor(ANome);
    switch (v.Tipo) {
        case TValor::TTipo::Nulo:
            return 0;
        case TValor::TTipo::DataHora:
            return v.DataHora;
        case TValor::TTipo::Real:
            return v.Real;
        // Integers and text are refused, not interpreted, so a date kept as text has to be read
        // with LerTexto.
        case TValor::TTipo::Numero:
        case TValor::TTipo::Texto:
            break;
    }
    ErroUso("O campo " + std::string(ANome) + " nao contem data e hora.");
}
