/*
 * Turns named command-line options into calls on a TVeltoIfood object. Operacoes holds a table
 * whose rows pair an operation's name, group and option descriptions with a lambda that reads the
 * options and makes the call; AcharOperacao finds a row by name. The lambdas read through
 * TArgumentos, whose getters throw an Exception naming the option when a required one is missing
 * or a value cannot be converted. Arguments are read before the call they feed, so such an error
 * stops that call from starting. Results are not returned from here: the lambdas leave them with
 * the object.
 */
#include "tools/veltoifood/Operacoes.h"

#include <fstream>
#include <sstream>

#include "base/Erros.h"
#include "base/Texto.h"

// The overload for required options. An option given with an empty value counts as given and comes
// back empty; absence alone throws.
std::string TArgumentos::Texto(const std::string& ANome) const {
    auto it = Valores.find(ANome);
    if (it == Valores.end()) throw Exception("Informe --" + ANome + ".");
    return it->second;
}

// The default stands in for an absent option only, so an explicit empty value overrides it.
std::string TArgumentos::Texto(const std::string& ANome, const std::string& APadrao) const {
    auto it = Valores.find(ANome);
    return it == Valores.end() ? APadrao : it->second;
}

// A malformed value throws instead of falling back to the default: with a default of 1, leaving
// the option out gives 1 but "abc" is an error.
int32_t TArgumentos::Inteiro(const std::string& ANome, int32_t APadrao) const {
    if (!Tem(ANome)) return APadrao;
    std::optional<int32_t> valor = LerInteiroDecimal<int32_t>(Texto(ANome));
    if (!valor) throw Exception("--" + ANome + " deve ser um numero inteiro.");
    return *valor;
}

bool TArgumentos::Booleano(const std::string& ANome, bool APadrao) const {
    if (!Tem(ANome)) return APadrao;
    const std::string v = Texto(ANome);
    // An empty value means true, so an option given as a bare switch turns the setting on even
    // where the default is false. The words are matched in any case, so "TRUE" works.
    if (IgualSemCaixa(v, "true") || v == "1" || v.empty()) return true;
    if (IgualSemCaixa(v, "false") || v == "0") return false;
    throw Exception("--" + ANome + " deve ser true ou false.");
}

// There is no overload with a default. Rows where the amount is optional must test Tem first and
// supply a Currency of their own.
Currency TArgumentos::Moeda(const std::string& ANome) const {
    std::optional<Currency> valor = Currency::Converter(Texto(ANome));
    if (!valor) throw Exception("--" + ANome + " deve ser um numero decimal (ex.: 2.5).");
    return *valor;
}

// Lets a long body come from a file: "@itens.json" reads itens.json, while other text is returned
// as it stands. JSON cannot begin with "@", so the prefix never hides a valid literal body.
std::string TArgumentos::Corpo(const std::string& ANome) const {
    const std::string texto = Texto(ANome);
    if (texto.empty() || texto[0] != '@') return texto;
    // Binary mode keeps the bytes as they are on disk, with no line-end translation. A relative
    // path is taken from the working directory.
    std::ifstream arquivo(texto.substr(1), std::ios::binary);
    // Without this test an unreadable file would yield an empty body and the operation would go
    // ahead with it.
    if (!arquivo) throw Exception("Nao foi possivel ler " + texto.substr(1) + ".");
    std::stringstream conteudo;
    conteudo << arquivo.rdbuf();
    return conteudo.str();
}

namespace {

// Flags shared by many operations.
const TParametro kMerchant = {"merchant", "id do merchant (padrao: MERCHANT_ID da configuracao)"};
const TParametro kPedido = {"order", "id do pedido"};
const TParametro kDisputa = {"dispute", "id da disputa"};
// Rows that list this option must read it with Corpo; plain Texto would pass "@arquivo" on as the
// body itself.
const TParametro kCorpo = {"body", "corpo JSON, ou @arquivo"};

// The --merchant option wins over the object's own MerchantID, for that one call; the object's
// setting is left alone.
std::string Merchant(const TVeltoIfood& AIfood, const TArgumentos& AArgs) {
    return AArgs.Texto("merchant", AIfood.MerchantID());
}

// The outcome of the JSON twins goes to Retorno; their out-arguments are not needed here.
template <class F>
void Json(F&& AChamada) {
    // The lambdas take these two as auto&, so the table need not spell their types. Both are
    // discarded when the call returns.
    std::string json;
    int32_t status = 0;
    AChamada(json, status);
}

using A = const TArgumentos&;
using I = TVeltoIfood&;

}  // namespace

// The table is built on the first call and lives until the program ends, so references and
// pointers to its rows stay valid. C++ makes the initialisation of a local static run once even
// when threads race to it.
const std::vector<TOperacao>& Operacoes() {
    // A row is name, group, options, lambda. The option list describes and the lambda reads, with
    // nothing here tying the two together, so an option added to or renamed in one must be changed
    // in the other as well. Operations with a Json twin have a row for each: the twin goes through
    // the Json helper, the plain one is called directly.
    static const std::vector<TOperacao> operacoes = {
        // Request core.
        {"SendJson",
         "nucleo",
         {{"method", "GET, POST, PUT, PATCH ou DELETE"}, {"path", "caminho da API ou endereco completo"}, kCorpo},
         [](I f, A a) {
             Json([&](auto& j, auto& s) {
                 // The body is optional here, and an absent one is sent on as an empty string.
                 // Calling Corpo without the Tem test would throw for a request that has no body.
                 f.SendJson(a.Texto("method"), a.Texto("path"), a.Tem("body") ? a.Corpo("body") : "", j, s);
             });
         }},
        // OAuth.
        {"SolicitarCodigoUsuario",
         "oauth",
         {{"browser", "abrir o navegador (padrao: false)"}},
         [](I f, A a) { f.SolicitarCodigoUsuario(a.Booleano("browser", false)); }},
        {"AutorizarComCodigo",
         "oauth",
         {{"code", "codigo de autorizacao do portal"}, {"verifier", "verificador recebido com o codigo de usuario"}},
         [](I f, A a) {
             // The verifier has to be set first, because AutorizarComCodigo takes just the code.
             // Without --verifier the object keeps whatever verifier it already has.
             if (a.Tem("verifier")) f.SetAuthorizationCodeVerifier(a.Texto("verifier"));
             f.AutorizarComCodigo(a.Texto("code"));
         }},
        {"AtualizarToken", "oauth", {}, [](I f, A) { f.AtualizarToken(); }},
        {"ObterTokenClientCredentials", "oauth", {}, [](I f, A) { f.ObterTokenClientCredentials(); }},
        {"GetFirstToken", "oauth", {}, [](I f, A) { f.GetFirstToken(); }},
        {"LiberarLoja",
         "oauth",
         {{"code", "codigo de autorizacao (padrao: o gravado)"}},
         [](I f, A a) {
             // LiberarLoja takes no arguments, so a code given on the command line must be placed
             // in the object before the call.
             if (a.Tem("code")) f.SetAuthorizationCode(a.Texto("code"));
             f.LiberarLoja();
         }},
        {"GetToken", "oauth", {}, [](I f, A) { f.GetToken(); }},
        // Merchant, interruptions, opening hours.
        {"ListarMerchantsJson",
         "merchant",
         {},
         [](I f, A) { Json([&](auto& j, auto& s) { f.ListarMerchantsJson(j, s); }); }},
        {"ListarMerchants", "merchant", {}, [](I f, A) { f.ListarMerchants(); }},
        {"GetMerchantJson",
         "merchant",
         {kMerchant},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.GetMerchantJson(Merchant(f, a), j, s); }); }},
        {"StatusMerchantJson",
         "merchant",
         {kMerchant},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.StatusMerchantJson(Merchant(f, a), j, s); }); }},
        {"StatusMerchants",
         "merchant",
         {{"operation", "operacao a ler (ex.: DELIVERY; padrao: a primeira da resposta)"}},
         [](I f, A a) { f.StatusMerchants(a.Texto("operation", "")); }},
        {"ListarInterrupcoesJson",
         "merchant",
         {kMerchant},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.ListarInterrupcoesJson(Merchant(f, a), j, s); }); }},
        {"CriarInterrupcaoJson",
         "merchant",
         {kMerchant, {"description", "descricao"}, {"start", "inicio ISO 8601"}, {"end", "fim ISO 8601"}},
         [](I f, A a) {
             Json([&](auto& j, auto& s) {
                 // Description, start and end are all strings: swapping two of them would still
                 // compile. The dates are passed on as typed, with no check of their format here.
                 f.CriarInterrupcaoJson(Merchant(f, a), a.Texto("description"), a.Texto("start"), a.Texto("end"), j, s);
             });
         }},
        {"RemoverInterrupcao",
         "merchant",
         {kMerchant, {"interruption", "id da interrupcao"}},
         [](I f, A a) { f.RemoverInterrupcao(Merchant(f, a), a.Texto("interruption")); }},
        {"ListarHorariosJson",
         "merchant",
         {kMerchant},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.ListarHorariosJson(Merchant(f, a), j, s); }); }},
        {"AtualizarHorariosJson",
         "merchant",
         {kMerchant, kCorpo},
         [](I f, A a) {
             // Only the body is required; the merchant falls back to the configured one.
             Json([&](auto& j, auto& s) { f.AtualizarHorariosJson(Merchant(f, a), a.Corpo("body"), j, s); });
         }},
        // Catalogue and items.
        {"GetCatalogsJson", "catalogo", {}, [](I f, A) { Json([&](auto& j, auto& s) { f.GetCatalogsJson(j, s); }); }},
        {"GetCatalogs", "catalogo", {}, [](I f, A) { f.GetCatalogs(); }},
        {"GetCategoriesJson",
         "catalogo",
         {{"catalog", "id do catalogo"}, {"include-items", "incluir itens (padrao: false)"}},
         [](I f, A a) {
             Json([&](auto& j, auto& s) {
                 // The optional flag comes after the two out-arguments in this signature, unlike
                 // the other options, which come before them.
                 f.GetCategoriesJson(a.Texto("catalog"), j, s, a.Booleano("include-items", false));
             });
         }},
        {"GetCategories",
         "catalogo",
         {{"catalog", "id do catalogo"}},
         [](I f, A a) { f.GetCategories(a.Texto("catalog")); }},
        {"GetItemsJson",
         "catalogo",
         {{"category", "id da categoria"}},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.GetItemsJson(a.Texto("category"), j, s); }); }},
        {"PutItemJson",
         "catalogo",
         {kCorpo},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.PutItemJson(a.Corpo("body"), j, s); }); }},
        {"GetProductsJson",
         "catalogo",
         {{"page", "pagina (padrao: 1)"}, {"limit", "itens por pagina (padrao: 100)"}},
         [](I f, A a) {
             // Page and limit are both int32_t, so their order matters and the compiler will not
             // catch a swap. No range is checked here: 0 or a negative number is passed on.
             Json([&](auto& j, auto& s) { f.GetProductsJson(j, s, a.Inteiro("page", 1), a.Inteiro("limit", 100)); });
         }},
        {"GetProducts", "catalogo", {}, [](I f, A) { f.GetProducts(); }},
        {"IngestItemsJSON",
         "ingestao",
         {{"body", "matriz JSON de itens completos, ou @arquivo"},
          {"reset", "substituir todo o catalogo (padrao: false)"}},
         [](I f, A a) { f.IngestItemsJSON(a.Corpo("body"), a.Booleano("reset", false)); }},
        {"PatchItemsJSON",
         "ingestao",
         {{"body", "matriz JSON de atualizacoes parciais, ou @arquivo"}},
         [](I f, A a) { f.PatchItemsJSON(a.Corpo("body")); }},
        // Events.
        {"PollingJson",
         "eventos",
         {{"categories", "categorias (ex.: FOOD,GROCERY)"}},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.PollingJson(j, s, a.Texto("categories", "")); }); }},
        {"Pooling", "eventos", {}, [](I f, A) { f.Pooling(); }},
        {"Acknowledgment",
         "eventos",
         {{"ids", "ids dos eventos separados por virgula"}},
         [](I f, A a) {
             std::vector<std::string> ids;
             std::stringstream lista(a.Texto("ids"));
             // Splits on commas and keeps the pieces as they are. "a,b" gives two ids, "a, b"
             // gives a second id with a leading space, and "a,,b" puts an empty id in the middle.
             // A trailing comma adds nothing, and an empty text gives an empty list.
             for (std::string id; std::getline(lista, id, ',');) ids.push_back(id);
             // Acknowledgment takes a pointer to this local vector, which lives until the lambda
             // returns. The call is made even when the list is empty.
             f.Acknowledgment(&ids);
         }},
        {"AcknowledgmentJson", "eventos", {kCorpo}, [](I f, A a) { f.AcknowledgmentJson(a.Corpo("body")); }},
        {"AcknowledgmentEvents", "eventos", {}, [](I f, A) { f.AcknowledgmentEvents(); }},
        // Orders.
        {"GetOrderJson",
         "pedidos",
         {kPedido},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.GetOrderJson(a.Texto("order"), j, s); }); }},
        {"GetOrder", "pedidos", {kPedido}, [](I f, A a) { f.GetOrder(a.Texto("order")); }},
        // Order status actions.
        {"ConfirmaPedidoJson",
         "acoes",
         {kPedido},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.ConfirmaPedidoJson(a.Texto("order"), j, s); }); }},
        {"ConfirmaPedido", "acoes", {kPedido}, [](I f, A a) { f.ConfirmaPedido(a.Texto("order")); }},
        {"RecusaPedidoJson",
         "acoes",
         {kPedido, {"code", "codigo de cancelamento"}, {"reason", "motivo"}},
         [](I f, A a) {
             Json([&](auto& j, auto& s) {
                 // Code and reason are both required here, in that order; the reason in the
                 // dispute rows below may be left out.
                 f.RecusaPedidoJson(a.Texto("order"), a.Texto("code"), a.Texto("reason"), j, s);
             });
         }},
        {"RecusaPedido",
         "acoes",
         {kPedido, {"code", "codigo de cancelamento"}, {"reason", "motivo"}},
         [](I f, A a) { f.RecusaPedido(a.Texto("order"), a.Texto("code"), a.Texto("reason")); }},
        {"SaiuParaEntregaJson",
         "acoes",
         {kPedido},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.SaiuParaEntregaJson(a.Texto("order"), j, s); }); }},
        {"SaiuParaEntrega", "acoes", {kPedido}, [](I f, A a) { f.SaiuParaEntrega(a.Texto("order")); }},
        {"ProntoParaRetirarJson",
         "acoes",
         {kPedido},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.ProntoParaRetirarJson(a.Texto("order"), j, s); }); }},
        {"ProntoParaRetirar", "acoes", {kPedido}, [](I f, A a) { f.ProntoParaRetirar(a.Texto("order")); }},
        {"IniciarPreparoJson",
         "acoes",
         {kPedido},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.IniciarPreparoJson(a.Texto("order"), j, s); }); }},
        {"IniciarPreparo", "acoes", {kPedido}, [](I f, A a) { f.IniciarPreparo(a.Texto("order")); }},
        {"StartSeparationJson",
         "acoes",
         {kPedido},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.StartSeparationJson(a.Texto("order"), j, s); }); }},
        {"StartSeparation", "acoes", {kPedido}, [](I f, A a) { f.StartSeparation(a.Texto("order")); }},
        {"EndSeparationJson",
         "acoes",
         {kPedido},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.EndSeparationJson(a.Texto("order"), j, s); }); }},
        {"EndSeparation", "acoes", {kPedido}, [](I f, A a) { f.EndSeparation(a.Texto("order")); }},
        {"GetCancellationReasonsJson",
         "acoes",
         {kPedido},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.GetCancellationReasonsJson(a.Texto("order"), j, s); }); }},
        {"GetCancellationReasons", "acoes", {kPedido}, [](I f, A a) { f.GetCancellationReasons(a.Texto("order")); }},
        // Disputes, virtual bag, order items.
        {"AcceptDisputeJson",
         "disputas",
         {kDisputa, {"reason", "motivo"}, {"detail", "detalhe do motivo"}},
         [](I f, A a) {
             Json([&](auto& j, auto& s) {
                 // An absent reason or detail becomes an empty string, so from here on it cannot
                 // be told apart from one given empty.
                 f.AcceptDisputeJson(a.Texto("dispute"), a.Texto("reason", ""), a.Texto("detail", ""), j, s);
             });
         }},
        {"RejectDisputeJson",
         "disputas",
         {kDisputa, {"reason", "motivo"}},
         [](I f, A a) {
             // The same rule for the reason as in AcceptDisputeJson, but this operation takes no
             // detail.
             Json([&](auto& j, auto& s) { f.RejectDisputeJson(a.Texto("dispute"), a.Texto("reason", ""), j, s); });
         }},
        {"AlternativeDisputeJson",
         "disputas",
         {kDisputa,
          {"alternative", "id da alternativa oferecida na disputa (metadata.alternatives[].id do evento)"},
          kCorpo},
         [](I f, A a) {
             Json([&](auto& j, auto& s) {
                 // Chooses between two overloads that differ by one string argument. The test is
                 // for presence, so --alternative with an empty value still takes the longer one,
                 // with an empty id.
                 if (a.Tem("alternative")) {
                     f.AlternativeDisputeJson(a.Texto("dispute"), a.Texto("alternative"), a.Corpo("body"), j, s);
                 } else {
                     // The shorter overload gets no alternative id, so the body is all that
                     // describes the proposal.
                     f.AlternativeDisputeJson(a.Texto("dispute"), a.Corpo("body"), j, s);
                 }
             });
         }},
        {"GetVirtualBagJson",
         "sacola",
         {kPedido},
         [](I f, A a) { Json([&](auto& j, auto& s) { f.GetVirtualBagJson(a.Texto("order"), j, s); }); }},
        {"GetVirtualBag", "sacola", {kPedido}, [](I f, A a) { f.GetVirtualBag(a.Texto("order")); }},
        {"AddItemToOrder",
         "itens-pedido",
         {kPedido,
          {"barcode", "EAN do produto no catalogo da loja"},
          {"quantity", "quantidade"},
          {"name", "nome (nao enviado: o iFood usa o do catalogo)"},
          {"unit-price", "preco unitario (nao enviado: o iFood usa o do catalogo)"},
          {"unit", "unidade (nao enviada)"},
          {"observations", "observacoes (nao enviadas)"}},
         [](I f, A a) {
             // The order, barcode and quantity are required. The quantity is read as a decimal, so
             // 2.5 is accepted. The remaining options may be absent: texts become empty, and the
             // price becomes a default Currency, since Moeda would throw.
             f.AddItemToOrder(a.Texto("order"), a.Texto("barcode"), a.Texto("name", ""), a.Moeda("quantity"),
                              a.Tem("unit-price") ? a.Moeda("unit-price") : Currency{}, a.Texto("unit", ""),
                              a.Texto("observations", ""));
         }},
        {"ModifyOrderItem",
         "itens-pedido",
         {kPedido,
          {"unique-id", "uniqueId do item"},
          {"quantity", "nova quantidade"},
          {"unit-price", "novo preco unitario"},
          {"weight", "peso em gramas"},
          {"observations", "observacoes"}},
         [](I f, A a) {
             // Quantity and unit price are both required even to change just one of them, so the
             // caller must repeat the value that stays. Weight alone among the amounts may be left
             // out. All three are Currency, so their order must be kept by hand.
             f.ModifyOrderItem(a.Texto("order"), a.Texto("unique-id"), a.Moeda("quantity"), a.Moeda("unit-price"),
                               a.Tem("weight") ? a.Moeda("weight") : Currency{}, a.Texto("observations", ""));
         }},
        {"ReplaceOrderItem",
         "itens-pedido",
         {kPedido,
          {"unique-id", "uniqueId do item"},
          {"barcode", "novo codigo de barras"},
          {"name", "novo nome"},
          {"quantity", "quantidade"},
          {"unit-price", "preco unitario"},
          {"unit", "unidade"},
          {"observations", "observacoes"}},
         [](I f, A a) {
             // The name and unit price are required here, though AddItemToOrder lets both be
             // absent. The first four arguments are all strings: the order, the item being
             // replaced, then the new barcode and name.
             f.ReplaceOrderItem(a.Texto("order"), a.Texto("unique-id"), a.Texto("barcode"), a.Texto("name"),
                                a.Moeda("quantity"), a.Moeda("unit-price"), a.Texto("unit", ""),
                                a.Texto("observations", ""));
         }},
        {"RemoveOrderItem",
         "itens-pedido",
         {kPedido, {"unique-id", "uniqueId do item"}},
         [](I f, A a) { f.RemoveOrderItem(a.Texto("order"), a.Texto("unique-id")); }},
    };
    return operacoes;
}

// Scans the table in order and ignores case, so "getorder" finds GetOrder. The first match wins:
// two operations whose names differ only in case would leave the second one unreachable. The table
// is short enough for a linear search.
const TOperacao* AcharOperacao(const std::string& ANome) {
    for (const auto& operacao : Operacoes())
        if (IgualSemCaixa(operacao.Nome, ANome)) return &operacao;
    // An unknown name is not an exception here, unlike a missing option; the caller must test for
    // null before using the row.
    return nullptr;
}
