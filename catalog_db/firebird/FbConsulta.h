// A statement of a unit of work (TFbUnidadeTrabalho::Consulta makes it and owns it), in the manner
// of a data-access query: set the text, bind parameters by name, then Executar (no result set) or
// Abrir (reads every row into memory) and walk the rows. Each execution runs in the unit's
// transaction, or in one of its own for a unit that commits each statement. The rows read stay
// readable until the next execution; the statement itself goes when its unit ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/Currency.h"
#include "base/DateTime.h"

class TFbUnidadeTrabalho;

class TFbConsulta {
public:
    // Only a unit of work makes its statements.
    class TChave {
        friend class TFbUnidadeTrabalho;
        TChave() = default;
    };
    TFbConsulta(TChave, TFbUnidadeTrabalho& AUnidade);
    ~TFbConsulta();
    TFbConsulta(const TFbConsulta&) = delete;
    TFbConsulta& operator=(const TFbConsulta&) = delete;

    // Sets the statement text, closes any open result and drops the values bound so far (each
    // text is bound afresh). With ACriarParametros (the default)
    // ":NAME" marks a parameter (a name may repeat; case-insensitive) except inside string
    // literals, quoted identifiers and comments. Without it the text goes to the server
    // untouched, as trigger and procedure bodies need.
    void DefinirSQL(std::string ATexto, bool ACriarParametros = true);
    const std::string& SQL() const;

    // Binds. Names are case-insensitive; binding a name the text lacks raises EFirebirdError (Uso).
    // Text is UTF-8 and converted to the connection's character set.
    void ParamNulo(std::string_view ANome);
    void ParamInteiro(std::string_view ANome, int64_t AValor);
    void ParamTexto(std::string_view ANome, std::string_view AValor);
    void ParamMemo(std::string_view ANome, std::string_view AValor);  // long text, sent as BLOB
    void ParamDataHora(std::string_view ANome, TDateTime AValor);
    void ParamMoeda(std::string_view ANome, Currency AValor);  // exact, four decimals

    // Runs the statement. A statement that returns one row (RETURNING, EXECUTE PROCEDURE)
    // leaves it readable as if opened. Raises EFirebirdError; EFirebirdConexaoPerdida when the
    // attachment was lost (see TFbUnidadeTrabalho); Uso once its unit has been confirmed.
    void Executar();
    // Rows changed by the last Executar of an INSERT, UPDATE or DELETE.
    int64_t LinhasAfetadas() const;

    // Runs a SELECT and reads every row; positions on the first.
    void Abrir();
    void Fechar();
    bool Aberta() const;
    bool Fim() const;  // no current row (empty result or past the last)
    void Proximo();
    size_t QuantidadeLinhas() const;

    // Reads of the current row by column name (case-insensitive). A column the result lacks
    // raises EFirebirdError (Uso); TemCampo asks first.
    bool TemCampo(std::string_view ANome) const;
    bool CampoNulo(std::string_view ANome) const;
    int64_t LerInteiro(std::string_view ANome) const;  // NULL as 0; scaled numbers truncated
    std::string LerTexto(
        std::string_view ANome) const;  // NULL as ""; BLOB SUB_TYPE TEXT too; CHAR without trailing blanks
    Currency LerMoeda(std::string_view ANome) const;      // NUMERIC/DECIMAL/integers exactly; NULL as 0
    double LerDouble(std::string_view ANome) const;       // NULL as 0
    TDateTime LerDataHora(std::string_view ANome) const;  // TIMESTAMP/DATE; NULL as 0

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};
