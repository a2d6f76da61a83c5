// The order document of the API, as the client reads it into the order record and its item,
// option and payment lists.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "base/Erros.h"
#include "base/Json.h"
#include "fuzz/Exigir.h"
#include "ifood_client/VeltoIfood.h"

namespace {

class TClienteFuzz : public TVeltoIfood {
public:
    using TVeltoIfood::LerPedido;
};

void ExigirObjetoJson(const std::string& ATexto, std::string_view AOnde) {
    std::optional<TJsonValor> valor = LerJson(ATexto);
    Exigir(valor && valor->EhObjeto(), AOnde);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string texto(reinterpret_cast<const char*>(AData), ASize);
    TClienteFuzz cliente;
    try {
        cliente.LerPedido(texto);
    } catch (const Exception&) {
        // Not an order, or an amount beyond Currency: the client's own error, nothing else.
        return 0;
    }
    Exigir(cliente.FIFood.JsonCompleto == texto, "JsonCompleto difere do documento");
    std::set<int32_t> controles;
    for (const auto& produto : cliente.ListaProdutos) {
        Exigir(controles.insert(produto->Controle).second, "controle de item repetido");
        Exigir(produto->index == produto->Controle - 1, "index e controle do item desencontrados");
        ExigirObjetoJson(produto->rawJson, "rawJson do item nao e um objeto JSON");
    }
    for (const auto& adicional : cliente.ListaAdicionais) {
        Exigir(controles.count(adicional->ProdControle) == 1, "opcao sem o item a que pertence");
        ExigirObjetoJson(adicional->rawJson, "rawJson da opcao nao e um objeto JSON");
    }
    for (const auto& pagamento : cliente.Pagamento) ExigirObjetoJson(pagamento->rawJson, "rawJson do pagamento");
    return 0;
}
