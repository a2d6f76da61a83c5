// TVeltoIfood: client of the iFood Merchant API. One instance holds the credentials of one iFood
// application, the OAuth tokens and merchant id of one store, the outcome of the last request and
// the lists into which the reading operations parse their answers.
// Implementation split by area: VeltoIfood.cpp (life cycle, results, JSON helpers),
// VeltoIfoodHttp.cpp (request core), VeltoIfoodOAuth.cpp, VeltoIfoodMerchant.cpp,
// VeltoIfoodCatalogo.cpp, VeltoIfoodEventos.cpp, VeltoIfoodPedidos.cpp, VeltoIfoodAcoesPedido.cpp,
// VeltoIfoodDisputas.cpp, VeltoIfoodItensPedido.cpp, VeltoIfoodStatusLoja.cpp.
// Not thread-safe: an instance keeps per-call state and is used by one thread at a time. Every
// call blocks until its request ends. Failures are raised: Exception (Portuguese message) for what
// the component detects, EHttpClientError for transport failures; an HTTP error status is data.
// A host program on POSIX must ignore SIGPIPE (signal(SIGPIPE, SIG_IGN) in main, before any
// thread starts): the transport leaves libcurl's signal handling off, as threads require, so a
// server that resets a connection while a request is being written could otherwise end the whole
// process instead of failing that request with EHttpClientError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Componente.h"
#include "base/Currency.h"
#include "base/DateTime.h"
#include "base/Json.h"

class THttpCliente;

enum TVeltoIfoodAuthFlow { iafDistributed, iafCentralized };
enum TIFoodPlatform { ipDelivery, ipMercado };

// Outcome of the last request; a plain value.
struct TVeltoIfoodRetorno {
    int32_t Codigo = 0;             // HTTP status; 0 when no response arrived
    std::string Mensagem;           // response body
    std::string Json;               // response body (same text)
    int32_t RetryAfterSeconds = 0;  // Retry-After in whole seconds; 0 when absent or not an integer
    // X-RateLimit-Reset: iFood's seconds until the rate limit's window resets (its rate-limit
    // page); 0 when absent or not an integer.
    int32_t RateLimitResetSeconds = 0;
    std::string StatusLojaTitle;    // set only by StatusMerchants
    bool StatusLojaAberta = false;  // set only by StatusMerchants
};

struct TVeltoIfoodMerchant {
    std::string id;
    std::string name;
    std::string corporateName;
};

// One validation of a store's status: why its state is what it is. iFood always lists
// "is-connected" and "opening-hours"; the others only when the state is WARNING or ERROR.
struct TVeltoIfoodValidacaoLoja {
    std::string id, code, state;               // state: OK, WARNING, CLOSED or ERROR
    std::string title, subtitle, description;  // the validation's message
};

// A store's availability for one operation (DELIVERY, TAKEOUT, ...), as the status answer gives it.
// Every field is empty (available false) when the answer held no status object.
struct TVeltoIfoodStatusLoja {
    std::string operation, salesChannel;
    std::string state;                         // OK and WARNING: open; CLOSED: closed as expected; ERROR: closed, act
    bool available = false;                    // the answer's own "available"
    std::string title, subtitle, description;  // the status's message
    std::vector<TVeltoIfoodValidacaoLoja> validations;
};

// Item classes of the owned lists: plain data, every field empty or zero when created.
class TPooling {
public:
    int32_t Codigo = 0;
    std::string id, code, orderId, fullCode, merchantId, createdAt;
    TDateTime dt_hr_sis = 0;
    std::string integrado, statusackenviado, statuspedidoaceito, statuspedidocancelado, statuspedidoconfirmado,
        statuspedidoretirado, rawJson;
    // The event's "metadata" as compact JSON text (a dispute's alternatives, a driver quote, ...);
    // empty when the event has none.
    std::string metadata;
};

class TProdutos {
public:
    int32_t Controle = 0;
    std::string id, uniqueId;
    int32_t index = 0;
    std::string discount, externalCode, ean, name, observations, unity;
    Currency unitPrice, quantity, totalPrice;
    std::string rawJson;
};

class TSubProdutos {
public:
    int32_t ProdControle = 0;
    std::string id, externalCode, name, observations;
    Currency unitPrice, quantity, totalPrice;
    std::string discount, rawJson;
    // The option's own "price" (its total: quantity x unitPrice plus addition) and "addition";
    // 0 when absent or when "price" is an object.
    Currency price, addition;
};

class TPagamento {
public:
    int32_t CDPagamento = 0, CDPedido = 0;
    std::string Method, Name, prepaid, Typee;
    Currency Valor;
    std::string rawJson;
    std::string changeFor;  // cash: the note the customer pays with ("cash.changeFor")
    std::string cardBrand;  // card: "card.brand"
};

// One additional fee of an order ("additionalFees[]").
class TTaxaAdicional {
public:
    int32_t Controle = 0;  // position in the array, from 1
    std::string type;
    Currency value;
    std::string rawJson;
};

// Who pays how much of a benefit ("sponsorshipValues[]": IFOOD, MERCHANT, ...).
struct TPatrocinio {
    std::string name;
    Currency value;
};

// One benefit of an order ("benefits[]").
class TBeneficio {
public:
    int32_t Controle = 0;  // position in the array, from 1
    Currency value;
    std::string target, targetId;  // target: CART, ITEM, DELIVERY_FEE, ...
    std::vector<TPatrocinio> sponsorshipValues;
    std::string rawJson;
};

class TProducts {
public:
    std::string id, Nome, Descricao, ExternalCode, Status, rawJson;
};

class TCatalogo {
public:
    std::string Catalogid, Name, Status, Groupid, rawJson;
};

// Flat record of the last order read by GetOrder.
struct TIFoodRecord {
    std::string JsonCompleto;
    Currency AdditionalFees_value;
    Currency Benefits_value;
    std::string Benefits_target;
    std::string Benefits_sponsorship_name;
    Currency Benefits_sponsorship_value;
    std::string Cliente_documentNumber, Cliente_id, Cliente_name, Cliente_ordersCountOnRestaurant, Cliente_phone,
        Cliente_phone_localizer, Cliente_uuid;
    std::string Endereco_city, Endereco_complement, Endereco_country, Endereco_formattedAddress, Endereco_latitude,
        Endereco_longitude, Endereco_neighborhood, Endereco_postalCode, Endereco_observations, Endereco_reference,
        Endereco_state, Endereco_streetName, Endereco_streetNumber;
    std::string Indoor_mode, Indoor_table;
    std::string Mercant_city, Mercant_country, Mercant_formatted, Mercant_name, Mercant_neighborhood,
        Mercant_postalCode, Mercant_shortId, Mercant_state, Mercant_streetName, Mercant_streetNumber;
    std::string Payments_changeFor, Payments_methods, Payments_method, Payments_name, Payments_prepaid, Payments_type,
        Payments_value;
    std::string Pedido_createdAt, Pedido_deliveryFee, Pedido_deliveryDateTime, Pedido_deliveryDateTimeStart,
        Pedido_deliveryDateTimeEnd, Pedido_id, Pedido_items, Pedido_orderTiming, Pedido_reference,
        Pedido_shortReference, Pedido_subTotal, Pedido_totalPrice, Pedido_TipoEntrega;
    std::string Produto_discount, Produto_externalCode, Produto_name, Produto_observations, Produto_price,
        Produto_quantity, Produto_totalPrice, Produto_ean;
    std::string SubProduto_discount, SubProduto_externalCode, SubProduto_quantity, SubProduto_name,
        SubProduto_observations, SubProduto_price, SubProduto_totalPrice;
    std::string Payments_cardBrand;                     // "card.brand" of the first payment method
    std::string Takeout_mode, Takeout_takeoutDateTime;  // "takeout" of a TAKEOUT order
    std::string DineIn_deliveryDateTime;                // "dineIn" of a DINE_IN order
};

// A list whose items the component owns: valid until the next call that refills the list.
template <class T>
using TListaObjetos = std::vector<std::unique_ptr<T>>;

// Name/value pairs of a form body, in order.
using TParesFormulario = std::vector<std::pair<std::string, std::string>>;

class TVeltoIfood : public TComponent {
public:
    // Without an owner: the creator frees it. With an owner: TComponent::Criar<TVeltoIfood>(owner).
    TVeltoIfood();
    ~TVeltoIfood() override;

    // ---- Properties ----
    const std::string& ClientID() const { return FClientID; }
    void SetClientID(const std::string& AValor) { FClientID = AValor; }
    const std::string& ClientSecret() const { return FClientSecret; }
    void SetClientSecret(const std::string& AValor) { FClientSecret = AValor; }
    const std::string& AuthorizationCode() const { return FAuthorizationCode; }
    void SetAuthorizationCode(const std::string& AValor) { FAuthorizationCode = AValor; }
    const std::string& AuthorizationCodeVerifier() const { return FAuthorizationCodeVerifier; }
    void SetAuthorizationCodeVerifier(const std::string& AValor) { FAuthorizationCodeVerifier = AValor; }
    const std::string& AccessToken() const { return FAccessToken; }
    void SetAccessToken(const std::string& AValor) { FAccessToken = AValor; }
    // Second name of AccessToken (same storage).
    const std::string& Token() const { return FAccessToken; }
    void SetToken(const std::string& AValor) { FAccessToken = AValor; }
    const std::string& RefreshToken() const { return FRefreshToken; }
    void SetRefreshToken(const std::string& AValor) { FRefreshToken = AValor; }
    // Local time at which the access token counts as expired (margins already taken); 0 = none.
    TDateTime TokenExpiration() const { return FTokenExpiration; }
    void SetTokenExpiration(TDateTime AValor) { FTokenExpiration = AValor; }
    const std::string& MerchantID() const { return FMerchantID; }
    void SetMerchantID(const std::string& AValor) { FMerchantID = AValor; }
    const std::string& UserCode() const { return FUserCode; }
    void SetUserCode(const std::string& AValor) { FUserCode = AValor; }
    const std::string& CompleteURL() const { return FCompleteURL; }
    void SetCompleteURL(const std::string& AValor) { FCompleteURL = AValor; }
    TVeltoIfoodAuthFlow AuthFlow() const { return FAuthFlow; }
    void SetAuthFlow(TVeltoIfoodAuthFlow AValor) { FAuthFlow = AValor; }
    TIFoodPlatform Platform() const { return FPlatform; }
    void SetPlatform(TIFoodPlatform AValor) { FPlatform = AValor; }
    // Connection time-out and, again, response time-out of every request, in milliseconds.
    int32_t TimeoutMS() const { return FTimeoutMS; }
    void SetTimeoutMS(int32_t AValor) { FTimeoutMS = AValor; }
    bool AutoOpenBrowser() const { return FAutoOpenBrowser; }
    void SetAutoOpenBrowser(bool AValor) { FAutoOpenBrowser = AValor; }
    const TVeltoIfoodRetorno& Retorno() const { return FRetorno; }
    void SetRetorno(const TVeltoIfoodRetorno& AValor) { FRetorno = AValor; }
    const std::string& Empresa() const { return FEmpresa; }
    const std::string& Version() const { return FVersion; }
    const std::string& ClientUserName() const { return FClientUserName; }
    void SetClientUserName(const std::string& AValor) { FClientUserName = AValor; }
    const std::string& ClientPassWord() const { return FClientPassWord; }
    void SetClientPassWord(const std::string& AValor) { FClientPassWord = AValor; }
    bool AceitaPedidoAuto() const { return FAceitaPedidoAuto; }
    void SetAceitaPedidoAuto(bool AValor) { FAceitaPedidoAuto = AValor; }
    bool AdcComoProd() const { return FAdcComoProd; }
    void SetAdcComoProd(bool AValor) { FAdcComoProd = AValor; }
    bool ImprimeViaEntregadorAuto() const { return FImprimeViaEntregadorAuto; }
    void SetImprimeViaEntregadorAuto(bool AValor) { FImprimeViaEntregadorAuto = AValor; }

    // Origin of the Merchant API (and of its OAuth endpoints). Empty means the iFood address
    // (IfoodBaseURLPadrao). Accepted: https to any host, http only to a loopback host
    // (127.0.0.0/8, [::1], localhost); a trailing "/" is dropped. SetBaseURL raises Exception for
    // anything else and keeps the previous value.
    const std::string& BaseURL() const { return FBaseURL; }
    void SetBaseURL(const std::string& AValor);
    static constexpr const char* IfoodBaseURLPadrao = "https://merchant-api.ifood.com.br";
    // Checks an address under the rule above and returns it without trailing "/"; raises
    // Exception with a message naming the address otherwise. Empty gives empty.
    static std::string ValidarBaseURL(std::string_view AEndereco);
    // True when AUrl may carry the bearer token: https, or http to a loopback host.
    static bool EnderecoPermitido(std::string_view AUrl);
    // PEM file of CA certificates trusted for https besides the system's; empty: none. Ignored
    // where the platform's HTTP stack takes only the system's store (THttpCliente).
    const std::string& CertificadosCA() const { return FCertificadosCA; }
    void SetCertificadosCA(const std::string& AValor) { FCertificadosCA = AValor; }
    // HTTP proxy of every request, "http://[user[:password]@]host[:port]"; empty (the default):
    // the system's (THttpCliente::DefinirProxy). SetProxy raises Exception for an address it
    // cannot read, without quoting it, and keeps the previous value. A 407 of the proxy raises
    // EHttpProxyAutenticacao, never an answer of iFood's.
    const std::string& Proxy() const { return FProxy; }
    void SetProxy(const std::string& AValor);

    // ---- Public fields: lists filled by the reading operations (owned items) ----
    TListaObjetos<TPooling> RetornoPooling;
    TListaObjetos<TPagamento> Pagamento;
    TListaObjetos<TProdutos> ListaProdutos;
    TListaObjetos<TSubProdutos> ListaAdicionais;
    TListaObjetos<TProducts> Produtos;
    TListaObjetos<TCatalogo> Catalogos;
    TIFoodRecord FIFood;
    TVeltoIfoodMerchant RetornoMerchant;
    // Filled by GetOrder with the order's "additionalFees" and "benefits" (owned items).
    TListaObjetos<TTaxaAdicional> TaxasAdicionais;
    TListaObjetos<TBeneficio> Beneficios;
    // The store's status as StatusMerchants read it last (emptied when it starts).
    TVeltoIfoodStatusLoja StatusLoja;

    // ---- Request core ----
    // Authenticated JSON request to a path of the Merchant API (appended to ApiBaseURL) or to a
    // full address (a path starting with "http" in any case; it must pass EnderecoPermitido).
    // Makes sure a valid token exists first (GarantirToken). True exactly for 200 to 299.
    bool SendJson(const std::string& AMethod, const std::string& APath, const std::string& ABodyJson,
                  std::string& AJson, int32_t& AStatus);

    // ---- OAuth ----
    bool SolicitarCodigoUsuario(bool AAbrirNavegador);
    bool AutorizarComCodigo(const std::string& AAuthorizationCode);
    bool AtualizarToken();
    bool ObterTokenClientCredentials();
    bool GetFirstToken();
    bool LiberarLoja();
    bool GetToken();

    // ---- Merchant, interruptions, opening hours ----
    bool ListarMerchantsJson(std::string& AJson, int32_t& AStatus);
    TVeltoIfoodMerchant ListarMerchants();
    bool GetMerchantJson(const std::string& AMerchantID, std::string& AJson, int32_t& AStatus);
    bool StatusMerchantJson(const std::string& AMerchantID, std::string& AJson, int32_t& AStatus);
    // Retorno.StatusLojaAberta is true for any 2xx answer: whether the store is open is in
    // StatusLoja (state, available, validations), read from the answer's first operation, or from
    // the operation named AOperation (letter case ignored) when the answer lists it.
    bool StatusMerchants();
    bool StatusMerchants(const std::string& AOperation);
    bool ListarInterrupcoesJson(const std::string& AMerchantID, std::string& AJson, int32_t& AStatus);
    bool CriarInterrupcaoJson(const std::string& AMerchantID, const std::string& ADescription,
                              const std::string& AStartISO, const std::string& AEndISO, std::string& AJson,
                              int32_t& AStatus);
    bool RemoverInterrupcao(const std::string& AMerchantID, const std::string& AInterruptionID);
    bool ListarHorariosJson(const std::string& AMerchantID, std::string& AJson, int32_t& AStatus);
    bool AtualizarHorariosJson(const std::string& AMerchantID, const std::string& ABodyJson, std::string& AJson,
                               int32_t& AStatus);

    // ---- Catalogue and items ----
    bool GetCatalogsJson(std::string& AJson, int32_t& AStatus);
    // First catalogue of Catalogos (owned by the component), or null.
    TCatalogo* GetCatalogs();
    bool GetCategoriesJson(const std::string& CatalogId, std::string& AJson, int32_t& AStatus, bool AIncludeItems);
    TVeltoIfoodRetorno GetCategories(const std::string& CatalogId);
    bool GetItemsJson(const std::string& CategoryId, std::string& AJson, int32_t& AStatus);
    bool PutItemJson(const std::string& AItemJson, std::string& AJson, int32_t& AStatus);
    bool GetProductsJson(std::string& AJson, int32_t& AStatus, int32_t APage, int32_t ALimit);
    // First product of Produtos (owned by the component), or null.
    TProducts* GetProducts();
    // Item ingestion: POST (whole records) and PATCH (partial updates) of a JSON array. Exactly one
    // request after the token upkeep; the copy of Retorno comes back whatever the HTTP status.
    // Raise only when no request could be made or completed.
    TVeltoIfoodRetorno IngestItemsJSON(const std::string& ItemsJsonArray, bool Reset);
    TVeltoIfoodRetorno PatchItemsJSON(const std::string& ItemsJsonArray);

    // ---- Events ----
    bool PollingJson(std::string& AJson, int32_t& AStatus, const std::string& ACategories);
    // First event of RetornoPooling (owned by the component), or null.
    TPooling* Pooling();
    // AEventIDs null means an absent list.
    void Acknowledgment(const std::vector<std::string>* AEventIDs);
    void AcknowledgmentJson(const std::string& AEventsJsonArray);
    void AcknowledgmentEvents();

    // ---- Order details ----
    bool GetOrderJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus);
    void GetOrder(const std::string& OrderID);

    // ---- Order status actions ----
    bool ConfirmaPedidoJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus);
    void ConfirmaPedido(const std::string& OrderID);
    bool RecusaPedidoJson(const std::string& OrderID, const std::string& CodigoCancelamento,
                          const std::string& MotivoCancelamento, std::string& AJson, int32_t& AStatus);
    void RecusaPedido(const std::string& OrderID, const std::string& CodigoCancelamento,
                      const std::string& MotivoCancelamento);
    bool SaiuParaEntregaJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus);
    void SaiuParaEntrega(const std::string& OrderID);
    bool ProntoParaRetirarJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus);
    void ProntoParaRetirar(const std::string& OrderID);
    bool IniciarPreparoJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus);
    void IniciarPreparo(const std::string& OrderID);
    bool StartSeparationJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus);
    void StartSeparation(const std::string& OrderID);
    bool EndSeparationJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus);
    void EndSeparation(const std::string& OrderID);
    bool GetCancellationReasonsJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus);
    std::string GetCancellationReasons(const std::string& OrderID);

    // ---- Disputes, virtual bag, order items ----
    bool AcceptDisputeJson(const std::string& ADisputeId, const std::string& AReason, const std::string& ADetailReason,
                           std::string& AJson, int32_t& AStatus);
    bool RejectDisputeJson(const std::string& ADisputeId, const std::string& AReason, std::string& AJson,
                           int32_t& AStatus);
    // Without the alternative's id the request goes to ".../alternative", a path iFood does not
    // serve today; answer with the overload that names the alternative offered in the dispute
    // event ("metadata.alternatives[].id").
    bool AlternativeDisputeJson(const std::string& ADisputeId, const std::string& ABodyJson, std::string& AJson,
                                int32_t& AStatus);
    bool AlternativeDisputeJson(const std::string& ADisputeId, const std::string& AAlternativeId,
                                const std::string& ABodyJson, std::string& AJson, int32_t& AStatus);
    bool GetVirtualBagJson(const std::string& OrderID, std::string& AJson, int32_t& AStatus);
    std::string GetVirtualBag(const std::string& OrderID);
    // Order item edits go to iFood's picking API. An added item is named by its EAN (Barcode)
    // and quantity only: iFood takes name and price from the store's catalogue, so Name,
    // UnitPrice, Unitx and Observations are not sent.
    void AddItemToOrder(const std::string& OrderID, const std::string& Barcode, const std::string& Name,
                        Currency Quantity, Currency UnitPrice, const std::string& Unitx,
                        const std::string& Observations);
    void ModifyOrderItem(const std::string& OrderID, const std::string& UniqueId, Currency NewQuantity,
                         Currency NewUnitPrice, Currency WeightGrams, const std::string& Observations);
    void ReplaceOrderItem(const std::string& OrderID, const std::string& UniqueId, const std::string& NewBarcode,
                          const std::string& NewName, Currency NewQuantity, Currency NewUnitPrice,
                          const std::string& Unitx, const std::string& Observations);
    void RemoveOrderItem(const std::string& OrderID, const std::string& UniqueId);

protected:
    // Shared routines of every operation. Protected rather than private so that a subclass (the
    // tests) can reach them; host code cannot.

    // Results and checks.
    void DefinirRetorno(int32_t AStatus, const std::string& ATexto);
    // Raises "%s falhou. HTTP %d: %s" unless 200 <= AStatus <= 299.
    static void ValidarHttp(const std::string& AOperacao, int32_t AStatus, const std::string& ATexto);
    // The same check for the OAuth endpoints, whose answers may hold tokens: the message gives the
    // status and the body's length, never its text (it reaches ERRO_MSG, the log and the journal).
    static void ValidarHttpOAuth(const std::string& AOperacao, int32_t AStatus, const std::string& ATexto);
    void ValidarCredenciais(bool AExigirSecret) const;

    // JSON access. ParseJson gives null for malformed text; raises Exception when the text holds
    // more than the reader's limits (TLimitesJson). The caller owns the tree.
    static std::unique_ptr<TJsonValor> ParseJson(const std::string& ATexto);
    static std::string JsonStr(const TJsonValor* AObj, std::string_view ANome, const std::string& ADefault);
    // Raises Exception when a JSON number does not fit a Currency.
    static Currency JsonCurr(const TJsonValor* AObj, std::string_view ANome, Currency ADefault);
    static const TJsonValor* JsonObj(const TJsonValor* AObj, std::string_view ANome);
    static const TJsonValor* JsonArr(const TJsonValor* AObj, std::string_view ANome);
    static TJsonValor CurrToJsonNumber(Currency AValor);
    // Frees every item of the list and empties it (capacity included).
    template <class T>
    static void LimparLista(TListaObjetos<T>& ALista) {
        TListaObjetos<T> vazia;
        ALista.swap(vazia);
        vazia.clear();
    }

    // Request core.
    std::string ApiBaseURL() const;
    std::string AuthBaseURL() const;
    std::string AccessTokenAtual() const;
    static std::string UrlEncode(std::string_view ATexto);
    static std::string MontarFormulario(const TParesFormulario& APares);
    std::unique_ptr<THttpCliente> CriarHttpClient() const;
    bool ExecutarRequisicao(const std::string& AMetodo, const std::string& AUrl, const std::string& ACorpo,
                            const std::string& AContentType, bool AUsarToken, std::string& AResposta, int32_t& AStatus);

    // OAuth.
    bool TokenValido() const;
    bool LerRetornoToken(const std::string& AResposta, int32_t AStatus, bool AManterRefreshAntigo);
    void GarantirToken();

    // Parsers of the reading operations.
    void LerCatalogos(const std::string& AText);
    void LerProdutos(const std::string& AText);
    void LerEventosPolling(const std::string& AText);
    // AIds: the id set of the running AcknowledgmentJson (ascending, case ignored, no duplicates).
    void ColetarIdsEvento(const TJsonValor& AValor, std::vector<std::string>& AIds);
    void AdicionarIdEvento(const std::string& AId, std::vector<std::string>& AIds);
    void LerPedido(const std::string& AText);
    // The order's "additionalFees" and "benefits" into TaxasAdicionais and Beneficios.
    void LerTaxasEBeneficios(const TJsonValor& APedido);
    // Fills StatusLoja from a status answer (an array of operations, or one operation object).
    void LerStatusLoja(const std::string& AText, const std::string& AOperation);

private:
    std::string FClientID;
    std::string FClientSecret;
    std::string FAuthorizationCode;
    std::string FAuthorizationCodeVerifier;
    std::string FAccessToken;
    std::string FRefreshToken;
    TDateTime FTokenExpiration = 0;
    std::string FMerchantID;
    std::string FUserCode;
    std::string FCompleteURL;
    TVeltoIfoodRetorno FRetorno;
    std::string FEmpresa;
    std::string FVersion;
    TVeltoIfoodAuthFlow FAuthFlow = iafDistributed;
    TIFoodPlatform FPlatform = ipDelivery;
    int32_t FTimeoutMS = 30000;
    bool FAutoOpenBrowser = true;
    std::string FClientUserName;
    std::string FClientPassWord;
    bool FAceitaPedidoAuto = false;
    bool FAdcComoProd = false;
    bool FImprimeViaEntregadorAuto = false;
    std::string FBaseURL;
    std::string FCertificadosCA;
    std::string FProxy;
};
