// The store's status answer of TVeltoIfood read into StatusLoja: for one operation, its state,
// whether it is available, its message and the validations that explain the state.
#include "base/Texto.h"
#include "ifood_client/VeltoIfood.h"

namespace {

// "available" as iFood sends it (a boolean); the text "true" is taken too.
bool Disponivel(const TJsonValor& AStatus) {
    const TJsonValor* v = AStatus.Membro("available");
    if (!v) return false;
    if (v->Tipo() == TJsonTipo::Booleano) return v->ComoBooleano();
    return v->EhTexto() && IgualSemCaixa(v->TextoBruto(), "true");
}

}  // namespace

void TVeltoIfood::LerStatusLoja(const std::string& AText, const std::string& AOperation) {
    StatusLoja = TVeltoIfoodStatusLoja{};
    std::unique_ptr<TJsonValor> json = ParseJson(AText);
    if (!json) return;

    // The status of every operation comes as an array; the one of a single operation
    // (".../status/{operation}") as an object.
    const TJsonValor* escolhido = nullptr;
    if (json->EhObjeto()) {
        escolhido = json.get();
    } else if (json->EhMatriz()) {
        for (const TJsonValor& e : json->Elementos()) {
            if (!e.EhObjeto()) continue;
            if (!escolhido) escolhido = &e;
            if (!AOperation.empty() && IgualSemCaixa(JsonStr(&e, "operation", ""), AOperation)) {
                escolhido = &e;
                break;
            }
        }
    }
    if (!escolhido) return;

    auto texto = [](const TJsonValor* AObj, std::string_view ANome) { return JsonStr(AObj, ANome, ""); };
    StatusLoja.operation = texto(escolhido, "operation");
    StatusLoja.salesChannel = texto(escolhido, "salesChannel");
    StatusLoja.state = texto(escolhido, "state");
    StatusLoja.available = Disponivel(*escolhido);
    const TJsonValor* mensagem = JsonObj(escolhido, "message");
    StatusLoja.title = texto(mensagem, "title");
    StatusLoja.subtitle = texto(mensagem, "subtitle");
    StatusLoja.description = texto(mensagem, "description");
    if (const TJsonValor* validacoes = JsonArr(escolhido, "validations")) {
        for (const TJsonValor& v : validacoes->Elementos()) {
            if (!v.EhObjeto()) continue;
            const TJsonValor* msg = JsonObj(&v, "message");
            StatusLoja.validations.push_back({texto(&v, "id"), texto(&v, "code"), texto(&v, "state"),
                                              texto(msg, "title"), texto(msg, "subtitle"), texto(msg, "description")});
        }
    }
}
