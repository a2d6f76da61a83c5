/*
 * Groundwork of the API client: default settings and cleanup, recording and checking of HTTP
 * answers, and tolerant readers of JSON fields. The field readers accept a null object and treat
 * it as one without the member, so the result of JsonObj can be passed straight to JsonStr or
 * JsonCurr without a check in between.
 */
#include "ifood_client/VeltoIfood.h"

#include <cmath>
#include <cstdio>

#include "base/Erros.h"
#include "base/Texto.h"

TVeltoIfood::TVeltoIfood()
    : FEmpresa("VELTO SYSTEM"),
      FVersion("2026.06-iFood-API-Atual"),
      FAuthFlow(iafDistributed),
      FPlatform(ipDelivery),
      FTimeoutMS(30000),
      FAutoOpenBrowser(true) {}

TVeltoIfood::~TVeltoIfood() {
    // Owned components go first, while this object is still whole.
    DestruirComponentes();
    LimparLista(RetornoPooling);
    LimparLista(Pagamento);
    LimparLista(ListaProdutos);
    LimparLista(ListaAdicionais);
    LimparLista(Produtos);
    LimparLista(Catalogos);
    LimparLista(TaxasAdicionais);
    LimparLista(Beneficios);
}

// Stores the body as both message and JSON whatever the status, and never judges it; refusing a
// failed status is left to ValidarHttp and ValidarHttpOAuth.
void TVeltoIfood::DefinirRetorno(int32_t AStatus, const std::string& ATexto) {
    FRetorno.Codigo = AStatus;
    FRetorno.Mensagem = ATexto;
    FRetorno.Json = ATexto;
}

void TVeltoIfood::ValidarHttp(const std::string& AOperacao, int32_t AStatus, const std::string& ATexto) {
    if (AStatus >= 200 && AStatus <= 299) return;
    throw Exception(AOperacao + " falhou. HTTP " + std::to_string(AStatus) + ": " + ATexto);
}

// Same range test as ValidarHttp, but the message gives only the size of the body, because an
// OAuth answer can carry tokens that would otherwise end up wherever the exception text is shown.
void TVeltoIfood::ValidarHttpOAuth(const std::string& AOperacao, int32_t AStatus, const std::string& ATexto) {
    if (AStatus >= 200 && AStatus <= 299) return;
    throw Exception(AOperacao + " falhou. HTTP " + std::to_string(AStatus) + " (resposta de " +
                    std::to_string(ATexto.size()) + " bytes, nao mostrada)");
}

// Trimming serves only the test, so a value of blanks counts as empty while the stored credentials
// stay as they were given.
void TVeltoIfood::ValidarCredenciais(bool AExigirSecret) const {
    if (Trim(FClientID).empty()) throw Exception("ClientID vazio. Informe o ClientID do app iFood.");
    if (AExigirSecret && Trim(FClientSecret).empty())
        throw Exception("ClientSecret vazio. Informe o ClientSecret do app iFood.");
}

std::unique_ptr<TJsonValor> TVeltoIfood::ParseJson(const std::string& ATexto) {
    TFalhaJson falha;
    std::optional<TJsonValor> valor = LerJson(ATexto, &falha);
    // Too big to read is not "malformed": callers would take it for an empty or refused answer.
    if (!valor && falha.LimiteExcedido)
        throw Exception("Resposta do iFood grande demais para ler (" + std::to_string(ATexto.size()) +
                        " bytes): " + falha.Motivo + ".");
    // Null means malformed text, so the caller must test the result before using it.
    if (!valor) return nullptr;
    return std::make_unique<TJsonValor>(std::move(*valor));
}

// ADefault stands in only for a missing member. A member that is present with JSON null gives the
// text "null", and an object or array gives an empty string.
std::string TVeltoIfood::JsonStr(const TJsonValor* AObj, std::string_view ANome, const std::string& ADefault) {
    const TJsonValor* membro = AObj ? AObj->Membro(ANome) : nullptr;
    if (!membro) return ADefault;
    switch (membro->Tipo()) {
        case TJsonTipo::Texto:
        case TJsonTipo::Numero:
            return membro->TextoBruto();
        case TJsonTipo::Booleano:
            return membro->ComoBooleano() ? "true" : "false";
        case TJsonTipo::Nulo:
            return "null";
        case TJsonTipo::Objeto:
        case TJsonTipo::Matriz:
            return std::string();
    }
    return std::string();
}

Currency TVeltoIfood::JsonCurr(const TJsonValor* AObj, std::string_view ANome, Currency ADefault) {
    const TJsonValor* membro = AObj ? AObj->Membro(ANome) : nullptr;
    if (!membro) return ADefault;
    if (membro->EhNumero()) {
        std::optional<double> valor = membro->ComoDouble();
        // nearbyint rounds ties to even under the default rounding mode.
        double escalado = valor ? std::nearbyint(*valor * static_cast<double>(Currency::Escala)) : HUGE_VAL;
        // 2^63 is the first value an int64 cannot hold; the cast would be undefined past it.
        if (!(escalado > -9223372036854775808.0 && escalado < 9223372036854775808.0))
            throw Exception("Valor JSON fora da faixa de Currency: " + std::string(ANome) + "=" + membro->TextoBruto());
        return Currency::DeValorBruto(static_cast<int64_t>(escalado));
    }
    // Members that are not numbers go through their text, so an amount sent as a string is read
    // too. Text that does not convert gives the default, unlike a number out of range, which
    // throws.
    std::optional<Currency> convertido = Currency::Converter(Trim(JsonStr(AObj, ANome, std::string())));
    return convertido ? *convertido : ADefault;
}

const TJsonValor* TVeltoIfood::JsonObj(const TJsonValor* AObj, std::string_view ANome) {
    const TJsonValor* membro = AObj ? AObj->Membro(ANome) : nullptr;
    // A member of another type counts as missing, so callers have a single null case to handle.
    return membro && membro->EhObjeto() ? membro : nullptr;
}

const TJsonValor* TVeltoIfood::JsonArr(const TJsonValor* AObj, std::string_view ANome) {
    const TJsonValor* membro = AObj ? AObj->Membro(ANome) : nullptr;
    return membro && membro->EhMatriz() ? membro : nullptr;
}

// The amount leaves as a double; JsonCurr rounds such a number to whole raw units when it reads
// one.
TJsonValor TVeltoIfood::CurrToJsonNumber(Currency AValor) { return TJsonValor::NumeroDouble(AValor.ComoDouble()); }
