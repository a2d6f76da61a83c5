#include "service/uCatalogoPayload.h"

#include <cstdio>
#include <cstdlib>

#include "base/Texto.h"

namespace {

bool TipoIgual(std::string_view ATipo, std::string_view ANome) { return IgualSemCaixa(ATipo, ANome); }

}  // namespace

bool GtinValido(const std::string& ACodigo) {
    const size_t n = ACodigo.size();
    if (n != 8 && n != 12 && n != 13 && n != 14) return false;
    bool algumNaoZero = false;
    for (char c : ACodigo) {
        if (c < '0' || c > '9') return false;
        if (c != '0') algumNaoZero = true;
    }
    if (!algumNaoZero) return false;
    int soma = 0;
    int peso = 3;  // the digit just before the check digit weighs 3
    for (size_t i = n - 1; i-- > 0;) {
        soma += (ACodigo[i] - '0') * peso;
        peso = peso == 3 ? 1 : 3;
    }
    return (ACodigo[n - 1] - '0') == (10 - soma % 10) % 10;
}

std::optional<TProdutoCatalogo> AceitarItem(TCatalogoBanco& ABanco, const TFilaCatalogoItem& AItem,
                                            std::string& AMotivo) {
    if (Trim(AItem.SKU).empty()) return AceitarItem(AItem, TProdutoCatalogo{}, AMotivo);
    return AceitarItem(AItem, ABanco.CarregarProduto(AItem.SKU), AMotivo);
}

std::optional<TProdutoCatalogo> AceitarItem(const TFilaCatalogoItem& AItem, TProdutoCatalogo AProduto,
                                            std::string& AMotivo) {
    AMotivo.clear();
    // A row without a product code (queued by an older version of the product trigger) can
    // never be sent: it is given up with its reason instead of being tried again.
    if (Trim(AItem.SKU).empty()) {
        AMotivo = "Linha da fila sem codigo de produto (SKU vazio); nada a enviar para " + AItem.Tipo + ".";
        return std::nullopt;
    }
    const bool inativo = TipoIgual(AItem.Tipo, TipoInativo);
    if (!AProduto.Valido && inativo && !Trim(AItem.EAN).empty()) {
        // The ERP no longer has the product: the inactivation still has to reach iFood.
        AProduto = TProdutoCatalogo{};
        AProduto.SKU = AItem.SKU;
        AProduto.EAN = AItem.EAN;
        AProduto.Ativo = false;
        AProduto.Valido = true;
    }
    bool aceito = AProduto.Valido;
    if (aceito && !inativo && !GtinValido(AProduto.EAN)) aceito = false;
    // A whole record goes out whether the product may be shown or not: its "active" member
    // carries that. A product made visible, or kept off, after its row was queued is published
    // as it is now, never as the row's type once assumed.
    if (aceito && TipoCompleto(AItem.Tipo) && (AProduto.Descricao.empty() || AProduto.Venda <= Currency{}))
        aceito = false;
    if (!aceito) {
        AMotivo = "Produto nao localizado, GTIN/EAN invalido ou sem os dados obrigatorios para " + AItem.Tipo +
                  " no SELECT de atualizacao.";
        return std::nullopt;
    }
    return AProduto;
}

TJsonValor NumeroItemJson(Currency AValor) {
    std::string exato = AValor.Texto();
    size_t significativos = 0;
    bool inicio = true;
    for (char c : exato) {
        if (c < '0' || c > '9') continue;
        if (inicio && c == '0') continue;
        inicio = false;
        ++significativos;
    }
    if (significativos <= 15) return TJsonValor::Numero(AValor);
    char texto[64];
    std::snprintf(texto, sizeof texto, "%.15g", AValor.ComoDouble());
    return TJsonValor::NumeroDouble(std::strtod(texto, nullptr));
}

TJsonValor MontarItemJson(const TProdutoCatalogo& AProduto, const std::string& ATipo, const std::string& ACanal) {
    TJsonValor item = TJsonValor::Objeto();
    item.Adicionar("barcode", TJsonValor::Texto(AProduto.EAN));
    const bool completo = TipoCompleto(ATipo);
    if (!completo && AProduto.Venda <= Currency{}) {
        item.Adicionar("active", TJsonValor::Booleano(false));
        return item;
    }
    const bool inativo = TipoIgual(ATipo, TipoInativo);
    if (completo) {
        item.Adicionar("name", TJsonValor::Texto(AProduto.Descricao));
        item.Adicionar("active", TJsonValor::Booleano(AProduto.Ativo));
        item.Adicionar("plu", TJsonValor::Texto(AProduto.SKU));
        if (!Trim(ACanal).empty())
            item.Adicionar("channels", TJsonValor::Matriz().Adicionar(TJsonValor::Texto(ACanal)));
    } else if (inativo) {
        // Hiding is decided by the product's state when it is read: a product the store made
        // visible again since (its reactivation may have gone out already) is not hidden.
        item.Adicionar("active", TJsonValor::Booleano(AProduto.Ativo));
    } else if (TipoIgual(ATipo, TipoDetalhes) || TipoIgual(ATipo, TipoAtualizacao)) {
        item.Adicionar("name", TJsonValor::Texto(AProduto.Descricao));
    }
    if (completo || TipoIgual(ATipo, TipoPreco) || TipoIgual(ATipo, TipoPrecoEstoque) ||
        TipoIgual(ATipo, TipoAtualizacao)) {
        TJsonValor precos = TJsonValor::Objeto();
        precos.Adicionar("price", NumeroItemJson(AProduto.Venda));
        precos.Adicionar("promotionPrice", TJsonValor::Nulo());
        item.Adicionar("prices", std::move(precos));
    }
    if (completo || TipoIgual(ATipo, TipoEstoque) || TipoIgual(ATipo, TipoPrecoEstoque) ||
        TipoIgual(ATipo, TipoAtualizacao)) {
        TJsonValor estoque = TJsonValor::Objeto();
        estoque.Adicionar("stock", NumeroItemJson(AProduto.Estoque < Currency{} ? Currency{} : AProduto.Estoque));
        item.Adicionar("inventory", std::move(estoque));
    }
    if (!completo && !inativo) item.Adicionar("active", TJsonValor::Booleano(AProduto.Ativo));
    return item;
}
