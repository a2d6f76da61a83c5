/*
 * Checks items of an ingestion batch and merges updates into stored ones, using no state beyond
 * its arguments. ValidarItem walks the known members of one item and gathers a fault for each
 * broken rule instead of stopping at the first, so one answer can list them all. A local
 * TValidador carries the item's position and barcode into each fault, and GtinValido does the
 * barcode arithmetic. MesclarItem checks nothing itself.
 */
#include "tools/ifood_simulator/ValidacaoItem.h"

#include <cmath>
#include <set>

#include "base/Texto.h"

// For 96385074 the weights run 3, 1, 3 and so on leftwards from the digit before the last:
// 21+0+15+8+9+6+27 = 86, and 10 - 6 = 4 matches the last digit.
bool GtinValido(std::string_view ACodigo) {
    const size_t n = ACodigo.size();
    if (n != 8 && n != 12 && n != 13 && n != 14) return false;
    bool algumNaoZero = false;
    for (char c : ACodigo) {
        if (c < '0' || c > '9') return false;
        if (c != '0') algumNaoZero = true;
    }
    // All zeros would pass the sum below, since 0 gives check digit 0.
    if (!algumNaoZero) return false;
    int soma = 0;
    int peso = 3;
    // Starts at n - 2, leaving out the check digit. Weighting from the right makes one loop serve
    // all four lengths.
    for (size_t i = n - 1; i-- > 0;) {
        soma += (ACodigo[i] - '0') * peso;
        peso = peso == 3 ? 1 : 3;
    }
    // The outer % 10 turns 10 into 0 when the sum is a multiple of ten.
    return ACodigo[n - 1] - '0' == (10 - soma % 10) % 10;
}

namespace {

struct TValidador {
    size_t Indice;
    std::string Barcode;
    std::vector<TErroItem> Erros;

    void Erro(const std::string& ACampo, const std::string& AMensagem) {
        Erros.push_back(TErroItem{Indice, Barcode, ACampo, AMensagem});
    }

    // A number member; nothing recorded when absent and not required.
    void Numero(const TJsonValor& AObjeto, const std::string& APai, const char* ANome, bool AObrigatorio,
                bool APositivo) {
        const TJsonValor* v = AObjeto.Membro(ANome);
        std::string campo = APai + "." + ANome;
        if (!v) {
            if (AObrigatorio) Erro(campo, "is required");
            return;
        }
        std::optional<double> valor = v->ComoDouble();
        if (!v->EhNumero() || !valor || !std::isfinite(*valor))
            Erro(campo, "must be a number");
        else if (APositivo ? *valor <= 0 : *valor < 0)
            Erro(campo, APositivo ? "must be greater than zero" : "must not be negative");
    }
};

}  // namespace

std::vector<TErroItem> ValidarItem(const TJsonValor& AItem, size_t AIndice, bool ACompleto) {
    TValidador v{AIndice, "", {}};
    if (!AItem.EhObjeto()) {
        v.Erro("", "item must be a JSON object");
        return v.Erros;
    }

    const TJsonValor* barcode = AItem.Membro("barcode");
    // Set before the first member check, so faults in other members also carry the barcode.
    if (barcode && barcode->EhTexto()) v.Barcode = barcode->TextoBruto();
    if (!barcode)
        v.Erro("barcode", "is required");
    else if (!barcode->EhTexto())
        v.Erro("barcode", "must be a string");
    else if (!GtinValido(barcode->TextoBruto()))
        v.Erro("barcode", "is not a valid GTIN (8, 12, 13 or 14 digits with check digit)");

    const TJsonValor* nome = AItem.Membro("name");
    if (!nome) {
        if (ACompleto) v.Erro("name", "is required");
    } else if (!nome->EhTexto() || Trim(nome->TextoBruto()).empty()) {
        v.Erro("name", "must be a non-empty string");
    }

    if (const TJsonValor* ativo = AItem.Membro("active"); ativo && !ativo->EhBooleano())
        v.Erro("active", "must be a boolean");
    if (const TJsonValor* plu = AItem.Membro("plu"); plu && !plu->EhTexto()) v.Erro("plu", "must be a string");
    if (const TJsonValor* canais = AItem.Membro("channels")) {
        // An empty array passes. However many elements are bad, one fault is recorded.
        bool ok = canais->EhMatriz();
        if (ok)
            for (const TJsonValor& c : canais->Elementos()) ok = ok && c.EhTexto() && !Trim(c.TextoBruto()).empty();
        if (!ok) v.Erro("channels", "must be an array of non-empty strings");
    }

    const TJsonValor* precos = AItem.Membro("prices");
    if (!precos) {
        if (ACompleto) v.Erro("prices", "is required");
    } else if (!precos->EhObjeto()) {
        v.Erro("prices", "must be an object");
    } else {
        // The price is required in a partial update too: MesclarItem replaces "prices" as a whole,
        // so an update without it would drop the stored price.
        v.Numero(*precos, "prices", "price", true, true);
        const TJsonValor* promocao = precos->Membro("promotionPrice");
        // A null promotionPrice is accepted and skips both checks.
        if (promocao && !promocao->EhNulo()) {
            v.Numero(*precos, "prices", "promotionPrice", false, true);
            const TJsonValor* preco = precos->Membro("price");
            auto p = preco ? preco->ComoDouble() : std::nullopt;
            auto q = promocao->ComoDouble();
            // Equal prices are refused: 10 against 10 is a fault, 9.99 against 10 is not. With a
            // price missing or unreadable there is nothing to compare, and Numero has already
            // recorded that fault.
            if (promocao->EhNumero() && p && q && *q >= *p)
                v.Erro("prices.promotionPrice", "must be lower than prices.price");
        }
    }

    if (const TJsonValor* estoque = AItem.Membro("inventory")) {
        if (!estoque->EhObjeto())
            v.Erro("inventory", "must be an object");
        else
            v.Numero(*estoque, "inventory", "stock", true, false);
    }
    return v.Erros;
}

// The merge is one level deep: {"a":1,"b":{"x":1,"y":2}} with {"b":{"x":3},"c":4} gives
// {"a":1,"b":{"x":3},"c":4}, and y is lost.
TJsonValor MesclarItem(const TJsonValor& AAtual, const TJsonValor& AMudanca) {
    TJsonValor resultado = TJsonValor::Objeto();
    std::set<std::string> vistos;
    for (const TJsonMembro& m : AAtual.Membros()) {
        if (!vistos.insert(m.Nome).second) continue;
        const TJsonValor* novo = AMudanca.Membro(m.Nome);
        resultado.Adicionar(m.Nome, novo ? *novo : m.Valor);
    }
    // The set is shared with the loop above, so just the names new to the item get through here.
    for (const TJsonMembro& m : AMudanca.Membros()) {
        if (!vistos.insert(m.Nome).second) continue;
        resultado.Adicionar(m.Nome, m.Valor);
    }
    return resultado;
}
