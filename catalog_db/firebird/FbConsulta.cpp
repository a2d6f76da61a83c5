/*
 * Runs one SQL statement for a unit of work and holds its result in memory. Setting the text turns
 * named parameters into positional ones and registers their names as unbound; the binds fill that
 * table. A run gathers the values in marker order and hands the unit a callback, which executes
 * the prepared statement and stores columns, rows and the affected count. The reads then convert
 * the current row's value from its stored kind to the type asked for, without going back to the
 * server. The order is therefore text, binds, run, reads; a new text drops the binds, while a new
 * run keeps them.
 */
#include "catalog_db/firebird/FbConsulta.h"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "base/Texto.h"
#include "catalog_db/firebird/FbConexaoImpl.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/firebird/FbLinhaResultado.h"
#include "catalog_db/firebird/FbMensagemEntrada.h"
#include "catalog_db/firebird/FbParametrosNomeados.h"
#include "catalog_db/firebird/FbStatus.h"
#include "catalog_db/firebird/FbTransacao.h"
#include "catalog_db/firebird/FbUnidadeTrabalhoImpl.h"

namespace {

// 10^18 is the largest power of ten an int64_t holds, so AExpoente may not exceed 18; zero or less
// gives 1.
int64_t Potencia10(int AExpoente) {
    int64_t r = 1;
    for (int i = 0; i < AExpoente; ++i) r *= 10;
    return r;
}

// Exact decimal text of ANumero x 10^AEscala, without trailing zeros after the point.
std::string TextoDecimal(int64_t ANumero, int AEscala) {
    // A scale of zero or more appends zeros: 12 with scale 2 is "1200". Zero itself stays "0", not
    // "000".
    if (AEscala >= 0)
        return std::to_string(ANumero) + (ANumero != 0 ? std::string(static_cast<size_t>(AEscala), '0') : "");
    // Negated as unsigned, because the smallest int64_t has no positive counterpart and a signed
    // negation would overflow.
    uint64_t absoluto = ANumero < 0 ? 0 - static_cast<uint64_t>(ANumero) : static_cast<uint64_t>(ANumero);
    std::string digitos = std::to_string(absoluto);
    size_t casas = static_cast<size_t>(-AEscala);
    // Pads until one digit is left before the point: 5 with scale -2 becomes "005", split below
    // into "0" and "05", hence "0.05".
    if (digitos.size() <= casas) digitos.insert(0, casas - digitos.size() + 1, '0');
    std::string inteira = digitos.substr(0, digitos.size() - casas);
    std::string fracao = digitos.substr(digitos.size() - casas);
    while (!fracao.empty() && fracao.back() == '0') fracao.pop_back();
    std::string r = (ANumero < 0 ? "-" : "") + inteira;
    // The point goes in only when decimals remain: 1500 with scale -2 is "15", 1250 with scale -3
    // is "1.25".
    if (!fracao.empty()) r += "." + fracao;
    return r;
}

// The whole of ATexto, blanks around it aside, as a number of type T; nothing when it is not one.
template <class T>
std::optional<T> NumeroDoTexto(const std::string& ATexto) {
    const std::string t = Trim(ATexto);
    T r = 0;
    auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), r);
    // from_chars stops at the first character that does not fit and still reports success, so the
    // end is compared too: "12abc" is refused. A number too large for T comes back as an error.
    if (erro != std::errc() || fim != t.data() + t.size() || t.empty()) return std::nullopt;
    return r;
}

// Owns an open cursor; closes it (or releases it when closing fails) unless Fechar succeeded.
class TCursor {
public:
    TCursor(TFbBiblioteca& ABiblioteca, Firebird::IResultSet* ACursor) : FBiblioteca(ABiblioteca), FCursor(ACursor) {}
    ~TCursor() {
        if (FCursor != nullptr && !TentarFb(FBiblioteca, [&](Firebird::CheckStatusWrapper* s) { FCursor->close(s); }))
            FCursor->release();
    }
    TCursor(const TCursor&) = delete;
    TCursor& operator=(const TCursor&) = delete;
    Firebird::IResultSet* operator->() const { return FCursor; }
    void Fechar(Firebird::ThrowStatusWrapper* s) {
        // The pointer is cleared only after close returns. If close throws, the destructor still
        // has the cursor and can release it.
        FCursor->close(s);
        FCursor = nullptr;
    }

private:
    TFbBiblioteca& FBiblioteca;
    Firebird::IResultSet* FCursor;
};

// The server reports SELECT ... FOR UPDATE as a type of its own; both kinds are read through a
// cursor.
bool EhSelect(unsigned ATipo) { return ATipo == isc_info_sql_stmt_select || ATipo == isc_info_sql_stmt_select_for_upd; }

// The statements whose count of changed rows means something; asking costs a round trip.
bool ContaLinhas(unsigned ATipo) {
    return ATipo == isc_info_sql_stmt_insert || ATipo == isc_info_sql_stmt_update || ATipo == isc_info_sql_stmt_delete;
}

}  // namespace

// The text and its parameters last from one DefinirSQL to the next, so a statement can run again
// with only the changed values bound anew. The result fields are emptied at each run.
struct TFbConsulta::TImpl {
    explicit TImpl(TFbUnidadeTrabalho::TImpl& AUnidade) : Unidade(AUnidade) {}

    TFbUnidadeTrabalho::TImpl& Unidade;  // the unit that owns the statement
    // The text as the caller gave it, for SQL() and error messages; Texto.Texto is the one sent.
    std::string Sql;
    bool CriarParametros = true;
    TSqlParametrizado Texto;                                      // what goes to the server, and the names of its "?"
    std::map<std::string, std::optional<TParametro>> Parametros;  // by upper-case name; empty until bound

    bool Aberta = false;
    std::vector<TColuna> Colunas;
    // One inner vector per row, its values in the order of Colunas.
    std::vector<std::vector<TValor>> Linhas;
    // Runs from 0 to Linhas.size(); the latter means there is no current row.
    size_t Posicao = 0;
    // Stays 0 for statements that ContaLinhas leaves out.
    int64_t Afetadas = 0;

    void LimparResultado() {
        Aberta = false;
        Colunas.clear();
        Linhas.clear();
        Posicao = 0;
        Afetadas = 0;
    }

    // Every typed bind comes here.
    void Vincular(std::string_view ANome, TParametro AValor) {
        auto it = Parametros.find(Maiusculas(ANome));
        if (it == Parametros.end()) ErroUsoFb("Parametro " + std::string(ANome) + " nao existe na instrucao: " + Sql);
        it->second = std::move(AValor);
    }

    // Returns -1 instead of raising, so that TemCampo can ask. When a join yields two columns of
    // the same name, the first one is found.
    int IndiceColuna(std::string_view ANome) const {
        for (size_t i = 0; i < Colunas.size(); ++i)
            if (IgualSemCaixa(Colunas[i].Nome, ANome)) return static_cast<int>(i);
        return -1;
    }

    // The column is checked before the row, so a wrong name is reported as such even on an empty
    // result. The reference lasts until the result is cleared.
    const TValor& Valor(std::string_view ANome) const {
        int i = IndiceColuna(ANome);
        if (i < 0) ErroUsoFb("Campo " + std::string(ANome) + " nao existe no resultado.");
        if (Posicao >= Linhas.size()) ErroUsoFb("Nenhuma linha corrente para ler o campo " + std::string(ANome) + ".");
        return Linhas[Posicao][static_cast<size_t>(i)];
    }

    void Rodar();
    void RodarComando(TFbConexao::TImpl& ACon, TFbTransacao& ATransacao, TFbComando& AComando,
                      const std::vector<const TParametro*>& AValores);
    std::vector<const TParametro*> ValoresNaOrdem() const;
};

// Clears the result before the run and again on failure, so rows fetched before an error are never
// left looking like a complete result. The bound values survive both.
void TFbConsulta::TImpl::Rodar() {
    LimparResultado();
    try {
        // Gathered before the unit is called, so a missing value raises without reaching it. The
        // pointers lead into Parametros, which must not change during the run.
        const std::vector<const TParametro*> valores = ValoresNaOrdem();
        const auto execucao = [&](TFbConexao::TImpl& ACon, TFbTransacao& ATransacao, TFbComando& AComando) {
            RodarComando(ACon, ATransacao, AComando, valores);
        };
        Unidade.Executar(Texto.Texto, CriarParametros, execucao);
    } catch (...) {
        LimparResultado();
        throw;
    }
    // Having columns is what counts, not rows: a SELECT that finds nothing is open and at its end
    // at once.
    Aberta = !Colunas.empty();
    Posicao = 0;
}

// One execution of the prepared statement: the input message, then either every row through a
// cursor (a SELECT) or a single execute that may return one row (RETURNING, EXECUTE PROCEDURE).
void TFbConsulta::TImpl::RodarComando(TFbConexao::TImpl& ACon, TFbTransacao& ATransacao, TFbComando& AComando,
                                      const std::vector<const TParametro*>& AValores) {
    const unsigned tipo = AComando.Tipo();
    Firebird::IStatement* instrucao = AComando.Instrucao();
    Firebird::IMessageMetadata* saida = AComando.Saida();
    ChamarFb(*ACon.Biblioteca, ACon.Latin1, [&](Firebird::ThrowStatusWrapper* s) {
        TFbMensagemEntrada entrada(s, ACon, ATransacao.Ptr(), AComando.Entrada(), AValores, Texto.Nomes, Sql);
        TFbLinhaResultado linha(s, ACon, ATransacao.Ptr(), saida);
        // Stored before the first fetch, so an empty result still knows its columns.
        Colunas = linha.Colunas();
        if (EhSelect(tipo)) {
            TCursor cursor(*ACon.Biblioteca,
                           instrucao->openCursor(s, ATransacao.Ptr(), entrada.Metadados(), entrada.Dados(), saida, 0));
            // Each fetch overwrites the same buffer, so a row has to be decoded before the next is
            // asked for.
            while (cursor->fetchNext(s, linha.Buffer()) == Firebird::IStatus::RESULT_OK)
                Linhas.push_back(linha.Decodificar());
            // Closed explicitly so that a failing close raises here; the destructor would swallow
            // the error.
            cursor.Fechar(s);
            return;
        }
        // Outside a SELECT, output columns mean a single row delivered by execute itself. Without
        // columns no output format is passed.
        const bool temLinha = !Colunas.empty();
        instrucao->execute(s, ATransacao.Ptr(), entrada.Metadados(), entrada.Dados(), temLinha ? saida : nullptr,
                           linha.Buffer());
        if (temLinha) Linhas.push_back(linha.Decodificar());
        if (ContaLinhas(tipo)) Afetadas = static_cast<int64_t>(instrucao->getAffectedRecords(s));
    });
}

// The bound values in the order of the statement's "?"; every name must have one.
std::vector<const TParametro*> TFbConsulta::TImpl::ValoresNaOrdem() const {
    // A name used twice is listed twice: "A = :X OR B = :X" gives two pointers to the same value.
    std::vector<const TParametro*> valores;
    for (const std::string& nome : Texto.Nomes) {
        // at() relies on DefinirSQL having registered every name in Texto.Nomes.
        const std::optional<TParametro>& p = Parametros.at(nome);
        // NULL must be bound with ParamNulo; a parameter left alone is an error, not a NULL.
        if (!p) ErroUsoFb("Parametro " + nome + " sem valor na instrucao: " + Sql);
        valores.push_back(&*p);
    }
    return valores;
}

// The statement keeps a reference to the unit's own TImpl, so it must not be used after the unit
// is gone.
TFbConsulta::TFbConsulta(TChave, TFbUnidadeTrabalho& AUnidade) : FImpl(std::make_unique<TImpl>(*AUnidade.FImpl)) {}

// Defined here because unique_ptr needs the complete TImpl to delete it.
TFbConsulta::~TFbConsulta() = default;

void TFbConsulta::DefinirSQL(std::string ATexto, bool ACriarParametros) {
    FImpl->LimparResultado();
    FImpl->Parametros.clear();
    FImpl->CriarParametros = ACriarParametros;
    if (ACriarParametros) {
        FImpl->Texto = ReescreverParametros(ATexto);
        // A repeated name gets a single entry, which one bind fills for all its places.
        for (const std::string& nome : FImpl->Texto.Nomes) FImpl->Parametros.try_emplace(nome);
    } else {
        // With no names registered, a ":" in a trigger body stays plain text and any bind raises.
        FImpl->Texto = TSqlParametrizado{ATexto, {}};
    }
    // Moved last, as both branches above still read ATexto.
    FImpl->Sql = std::move(ATexto);
}

const std::string& TFbConsulta::SQL() const { return FImpl->Sql; }

void TFbConsulta::ParamNulo(std::string_view ANome) { FImpl->Vincular(ANome, {.Tipo = TTipoParametro::Nulo}); }

void TFbConsulta::ParamInteiro(std::string_view ANome, int64_t AValor) {
    FImpl->Vincular(ANome, {.Tipo = TTipoParametro::Inteiro, .Inteiro = AValor});
}

void TFbConsulta::ParamTexto(std::string_view ANome, std::string_view AValor) {
    FImpl->Vincular(ANome, {.Tipo = TTipoParametro::Texto, .Texto = std::string(AValor)});
}

// Stored like ParamTexto; the Tipo alone marks it as long text.
void TFbConsulta::ParamMemo(std::string_view ANome, std::string_view AValor) {
    FImpl->Vincular(ANome, {.Tipo = TTipoParametro::Memo, .Texto = std::string(AValor)});
}

void TFbConsulta::ParamDataHora(std::string_view ANome, TDateTime AValor) {
    FImpl->Vincular(ANome, {.Tipo = TTipoParametro::DataHora, .DataHora = AValor});
}

// Carries the Currency's integer Valor, so no rounding through a double takes place.
void TFbConsulta::ParamMoeda(std::string_view ANome, Currency AValor) {
    FImpl->Vincular(ANome, {.Tipo = TTipoParametro::Moeda, .Inteiro = AValor.Valor});
}

// Does the same as Abrir: the statement type the server reports, not the method called, decides
// whether a cursor is opened.
void TFbConsulta::Executar() { FImpl->Rodar(); }

int64_t TFbConsulta::LinhasAfetadas() const { return FImpl->Afetadas; }

void TFbConsulta::Abrir() { FImpl->Rodar(); }

// Needs no server call, since the cursor was closed when the run ended. The bound values stay.
void TFbConsulta::Fechar() { FImpl->LimparResultado(); }

bool TFbConsulta::Aberta() const { return FImpl->Aberta; }

// Also true before the first run, when both sides are 0.
bool TFbConsulta::Fim() const { return FImpl->Posicao >= FImpl->Linhas.size(); }

void TFbConsulta::Proximo() {
    if (FImpl->Posicao < FImpl->Linhas.size()) ++FImpl->Posicao;
}

size_t TFbConsulta::QuantidadeLinhas() const { return FImpl->Linhas.size(); }

bool TFbConsulta::TemCampo(std::string_view ANome) const { return FImpl->IndiceColuna(ANome) >= 0; }

bool TFbConsulta::CampoNulo(std::string_view ANome) const { return FImpl->Valor(ANome).Tipo == TValor::TTipo::Nulo; }

int64_t TFbConsulta::LerInteiro(std::string_view ANome) const {
    const TValor& v = FImpl->Valor(ANome);
    switch (v.Tipo) {
        case TValor::TTipo::Nulo:
            return 0;
        case TValor::TTipo::Numero:
            if (v.Escala >= 0) return v.Numero * Potencia10(v.Escala);
            // Division truncates towards zero: 1999 with scale -2 gives 19, -1999 gives -19. Past
            // 18 decimals the divisor would not fit, and any int64_t is below 10^19, so the whole
            // part is 0.
            return -v.Escala > 18 ? 0 : v.Numero / Potencia10(-v.Escala);
        case TValor::TTipo::Real:
            return static_cast<int64_t>(std::trunc(v.Real));
        case TValor::TTipo::DataHora:
            // Keeps the day number and drops the time of day.
            return static_cast<int64_t>(std::trunc(v.DataHora));
        case TValor::TTipo::Texto:
            // The text has to be a whole number: " 42 " reads as 42, "42.5" raises.
            if (auto r = NumeroDoTexto<int64_t>(v.Texto)) return *r;
            ErroUsoFb("O campo " + std::string(ANome) + " nao contem um inteiro: " + v.Texto);
    }
    return 0;
}

std::string TFbConsulta::LerTexto(std::string_view ANome) const {
    const TValor& v = FImpl->Valor(ANome);
    switch (v.Tipo) {
        case TValor::TTipo::Nulo:
            return "";
        case TValor::TTipo::Numero:
            return TextoDecimal(v.Numero, v.Escala);
        case TValor::TTipo::Real: {
            char buf[64];
            // Gives the shortest text that reads back as the same double, with a point whatever
            // the locale.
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
            // A positive scale is multiplied in first, so DeDecimal is given a scale of zero or
            // below: 12 with scale 2 goes in as 1200 and 0.
            if (v.Escala > 0) return Currency::DeDecimal(v.Numero * Potencia10(v.Escala), 0);
            return Currency::DeDecimal(v.Numero, v.Escala);
        case TValor::TTipo::Real:
            return Currency::DeDouble(v.Real);
        case TValor::TTipo::DataHora:
            return Currency::DeDouble(v.DataHora);
        case TValor::TTipo::Texto: {
            auto r = Currency::Converter(Trim(v.Texto));
            if (!r) ErroUsoFb("O campo " + std::string(ANome) + " nao contem um valor numerico: " + v.Texto);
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
            // Binary floating point: 19.99 comes out as the nearest double. LerMoeda is the exact
            // read.
            return static_cast<double>(v.Numero) * std::pow(10.0, v.Escala);
        case TValor::TTipo::Real:
            return v.Real;
        case TValor::TTipo::DataHora:
            return v.DataHora;
        case TValor::TTipo::Texto:
            // Expects a decimal point; "1,5" stops at the comma and raises.
            if (auto r = NumeroDoTexto<double>(v.Texto)) return *r;
            ErroUsoFb("O campo " + std::string(ANome) + " nao contem um valor numerico: " + v.Texto);
    }
    return 0;
}

TDateTime TFbConsulta::LerDataHora(std::string_view ANome) const {
    const TValor& v = FImpl->Valor(ANome);
    switch (v.Tipo) {
        case TValor::TTipo::Nulo:
            return 0;
        case TValor::TTipo::DataHora:
            return v.DataHora;
        case TValor::TTipo::Real:
            return v.Real;
        // Unlike the other reads, this one refuses numbers and text instead of converting them to
        // a date.
        case TValor::TTipo::Numero:
        case TValor::TTipo::Texto:
            break;
    }
    ErroUsoFb("O campo " + std::string(ANome) + " nao contem data e hora.");
}
