// Catalogue reads of TVeltoIfood (catalogues, categories, items, legacy products) and the
// single-item PUT, with the parsers of the catalogue and legacy product lists. Item ingestion
// lives in VeltoIfoodIngestao.cpp.
#include "base/Erros.h"
#include "ifood_client/CaminhoApi.h"
#include "ifood_client/VeltoIfood.h"

namespace {

// Prefix of the v2.0 catalogue calls. GetProductsJson builds its own path because the legacy
// product list is under v1.0, so a version change here doesn't reach it.
std::string CaminhoCatalogoMerchant(const std::string& AMerchantID) {
    return "/catalog/v2.0/merchants/" + SegmentoCaminho(AMerchantID);
}

}  // namespace

// Returns true only for a 2xx status. On another status it returns false with AStatus and AJson
// holding what the server answered, which GetCatalogs passes on to ValidarHttp.
bool TVeltoIfood::GetCatalogsJson(std::string& AJson, int32_t& AStatus) {
    AJson.clear();
    AStatus = 0;
    // Checked before GarantirToken: without a store there is nothing to list, and no reason to
    // spend a token request.
    if (FMerchantID.empty()) throw Exception("MerchantID vazio.");
    return SendJson("GET", CaminhoCatalogoMerchant(FMerchantID) + "/catalogs", "", AJson, AStatus);
}

// The pointer returned belongs to Catalogos. The next LerCatalogos empties that list, so callers
// must not delete the pointer or keep it across another read. It is null when the answer yielded
// no catalogue.
TCatalogo* TVeltoIfood::GetCatalogs() {
    std::string json;
    int32_t status = 0;
    if (!GetCatalogsJson(json, status)) ValidarHttp("Listar catalogos", status, json);
    LerCatalogos(json);
    return Catalogos.empty() ? nullptr : Catalogos.front().get();
}

bool TVeltoIfood::GetCategoriesJson(const std::string& CatalogId, std::string& AJson, int32_t& AStatus,
                                    bool AIncludeItems) {
    return SendJson("GET",
                    CaminhoCatalogoMerchant(FMerchantID) + "/catalogs/" + SegmentoCaminho(CatalogId) +
                        "/categories?include_items=" + (AIncludeItems ? "true" : "false"),
                    "", AJson, AStatus);
}

// The bool and both outputs are dropped: an HTTP error status doesn't raise here, and the caller
// finds it in the copy of FRetorno that the request filled. Exceptions from SendJson, such as a
// missing token, still get through.
TVeltoIfoodRetorno TVeltoIfood::GetCategories(const std::string& CatalogId) {
    std::string json;
    int32_t status = 0;
    GetCategoriesJson(CatalogId, json, status, false);
    return FRetorno;
}

bool TVeltoIfood::GetItemsJson(const std::string& CategoryId, std::string& AJson, int32_t& AStatus) {
    return SendJson("GET",
                    CaminhoCatalogoMerchant(FMerchantID) + "/categories/" + SegmentoCaminho(CategoryId) + "/items", "",
                    AJson, AStatus);
}

bool TVeltoIfood::PutItemJson(const std::string& AItemJson, std::string& AJson, int32_t& AStatus) {
    return SendJson("PUT", CaminhoCatalogoMerchant(FMerchantID) + "/items", AItemJson, AJson, AStatus);
}

// APage and ALimit go into the query as given, with no range check.
bool TVeltoIfood::GetProductsJson(std::string& AJson, int32_t& AStatus, int32_t APage, int32_t ALimit) {
    return SendJson("GET",
                    "/catalog/v1.0/merchants/" + SegmentoCaminho(FMerchantID) +
                        "/products?page=" + std::to_string(APage) + "&limit=" + std::to_string(ALimit),
                    "", AJson, AStatus);
}

// Makes a single request, for page 1 with a limit of 100. Products on later pages are not fetched;
// a caller that needs them must page through GetProductsJson. As with GetCatalogs, the pointer
// belongs to the list and lasts until the next read.
TProducts* TVeltoIfood::GetProducts() {
    std::string json;
    int32_t status = 0;
    if (!GetProductsJson(json, status, 1, 100)) ValidarHttp("Listar produtos legado", status, json);
    LerProdutos(json);
    return Produtos.empty() ? nullptr : Produtos.front().get();
}

void TVeltoIfood::LerCatalogos(const std::string& AText) {
    // Emptied before the parse, so an unreadable answer leaves an empty list rather than the
    // catalogues of an earlier call.
    LimparLista(Catalogos);
    std::unique_ptr<TJsonValor> json = ParseJson(AText);
    // Not an error: text that isn't a JSON array ends up the same as a store without catalogues,
    // and GetCatalogs returns null for both.
    if (!json || !json->EhMatriz()) return;
    for (const TJsonValor& elemento : json->Elementos()) {
        if (!elemento.EhObjeto()) continue;
        auto catalogo = std::make_unique<TCatalogo>();
        // "id" is the fallback for "catalogId": {"id":"7"} gives 7, while
        // {"catalogId":"3","id":"7"} gives 3.
        catalogo->Catalogid = JsonStr(&elemento, "catalogId", JsonStr(&elemento, "id", ""));
        catalogo->Name = JsonStr(&elemento, "name", "");
        catalogo->Status = JsonStr(&elemento, "status", "");
        catalogo->Groupid = JsonStr(&elemento, "groupId", "");
        // Written again from the parsed element, so members not copied above are still available
        // to the caller.
        catalogo->rawJson = EscreverJson(elemento);
        Catalogos.push_back(std::move(catalogo));
    }
}

void TVeltoIfood::LerProdutos(const std::string& AText) {
    LimparLista(Produtos);
    std::unique_ptr<TJsonValor> json = ParseJson(AText);
    // Points into the tree owned by json, so json has to live until the loop below is done.
    const TJsonValor* lista = nullptr;
    if (json && json->EhObjeto()) {
        // Three shapes are accepted: an object with "elements", an object with "items", or a bare
        // array. "items" is looked at only when no "elements" array is found.
        lista = JsonArr(json.get(), "elements");
        if (!lista) lista = JsonArr(json.get(), "items");
    } else if (json && json->EhMatriz()) {
        lista = json.get();
    }
    if (!lista) return;
    for (const TJsonValor& elemento : lista->Elementos()) {
        if (!elemento.EhObjeto()) continue;
        auto produto = std::make_unique<TProducts>();
        produto->id = JsonStr(&elemento, "id", "");
        produto->Nome = JsonStr(&elemento, "name", "");
        produto->Descricao = JsonStr(&elemento, "description", "");
        produto->ExternalCode = JsonStr(&elemento, "externalCode", "");
        produto->Status = JsonStr(&elemento, "status", "");
        produto->rawJson = EscreverJson(elemento);
        Produtos.push_back(std::move(produto));
    }
}
