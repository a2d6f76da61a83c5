// The event-polling answer of the API, as the client reads it into its event list, and the
// event-id collection that acknowledgment builds from any JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Erros.h"
#include "base/Json.h"
#include "base/Texto.h"
#include "fuzz/Exigir.h"
#include "ifood_client/VeltoIfood.h"

namespace {

// Reaches the protected parsers, as the tests do.
class TClienteFuzz : public TVeltoIfood {
public:
    using TVeltoIfood::ColetarIdsEvento;
    using TVeltoIfood::LerEventosPolling;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string texto(reinterpret_cast<const char*>(AData), ASize);
    TClienteFuzz cliente;
    try {
        cliente.LerEventosPolling(texto);
    } catch (const Exception&) {
        // Text that is no event list is refused with the client's own error.
        Exigir(cliente.RetornoPooling.empty(), "erro deixou eventos na lista");
        return 0;
    }
    for (size_t i = 0; i < cliente.RetornoPooling.size(); ++i) {
        const TPooling& evento = *cliente.RetornoPooling[i];
        Exigir(evento.Codigo > 0, "codigo de evento nao positivo");
        if (i > 0) Exigir(evento.Codigo > cliente.RetornoPooling[i - 1]->Codigo, "codigos fora de ordem");
        // The raw JSON kept with the event is the event's own object.
        std::optional<TJsonValor> bruto = LerJson(evento.rawJson);
        Exigir(bruto && bruto->EhObjeto(), "rawJson do evento nao e um objeto JSON");
        const TJsonValor* id = bruto->Membro("id");
        if (id && (id->EhTexto() || id->EhNumero())) Exigir(id->TextoBruto() == evento.id, "id difere do rawJson");
    }

    // Acknowledgment ids: ascending by the case-folded key, no blank, no repeat.
    if (std::optional<TJsonValor> json = LerJson(texto)) {
        std::vector<std::string> ids;
        cliente.ColetarIdsEvento(*json, ids);
        for (size_t i = 0; i < ids.size(); ++i) {
            Exigir(!ids[i].empty() && Trim(ids[i]) == ids[i], "id vazio ou com brancos");
            if (i > 0) Exigir(!IgualSemCaixa(ids[i - 1], ids[i]), "id repetido");
        }
    }
    return 0;
}
