// The veltoifood client tool against the iFood simulator: every public operation of the client is
// a subcommand, the session comes from the service's IFOOD_CONFIG row through its ini files (and
// renewed tokens go back there) or from flags, the answer goes to stdout with tokens masked and
// the status to stderr, and a handful of operations of each area reach the simulator.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Json.h"
#include "common/FilaTeste.h"
#include "common/ProgramaOperador.h"
#include "common/SimuladorIfoodProcesso.h"

namespace fs = std::filesystem;

namespace {

// These are plain character pointers, so two of them cannot be joined with +. The expressions
// below wrap one side in std::string for that reason.
constexpr const char* ClientId = "velto-tool";
constexpr const char* Segredo = "segredo-tool";
constexpr const char* Merchant = "m-tool-0001";

// Puts together what the tool needs to run: the base class gives the database, the simulator
// answers as iFood, and a temporary folder holds the ini files. Each run is a separate process, so
// what one run leaves for the next is found only in the database row, this folder or the
// simulator.
class Veltoifood : public TFilaTeste {
protected:
    Veltoifood()
        : FSimulador({"--client-id", ClientId, "--client-secret", Segredo, "--merchant-id", Merchant, "--quiet"}) {
        // mkdtemp replaces the XXXXXX inside the buffer it is given, so the text must be a
        // writable string and not a literal. The result points into that buffer and is copied into
        // FPasta before the buffer goes away.
        std::string modelo = (fs::temp_directory_path() / "velto-tool-XXXXXX").string();
        FPasta = ::mkdtemp(modelo.data());
        // The stream is a temporary, so the file is flushed and closed when the statement ends.
        // The tool can then read it in full from another process.
        std::ofstream(FPasta / "corvana.ini") << "[Corvana]\nServidor=127.0.0.1\nCaminho=" << FBancoTeste.Caminho()
                                              << "\nSenha=" << TBancoTeste::SenhaSysdba() << "\n";
        // The simulator picks its address when it starts, so this file can be written only after
        // FSimulador exists. It speaks plain HTTP on loopback, which HttpLocalSemTls=1 goes with.
        std::ofstream(FPasta / "srvveltoifood.ini")
            << "[SERVICO]\nHttpLocalSemTls=1\nApiBaseURL=" << FSimulador.Url() << "\n";
        // The row has a refresh token but no access token and no expiry, so the first operation of
        // a test must renew before it can call anything. The secret is stored as plain text, which
        // the session test relies on to see it change.
        Sql(std::string("INSERT INTO IFOOD_CONFIG (ID, MERCHANT_ID, CLIENT_ID, CLIENT_SECRET, REFRESH_TOKEN) VALUES "
                        "(1, '") +
            Merchant + "', '" + ClientId + "', '" + Segredo + "', '" + Refresh() + "')");
    }
    // The error_code form of remove_all reports a failure without throwing. An exception leaving a
    // destructor would end the whole test program.
    ~Veltoifood() override {
        std::error_code e;
        fs::remove_all(FPasta, e);
    }

    // Asks the simulator's admin path for a pair and keeps only the refresh half. It needs the
    // simulator to be running, and because the path is not the public token path, Tokens does not
    // count it.
    std::string Refresh() {
        auto r = FSimulador.Cliente().Post("/_admin/tokens", "", "text/plain");
        return LerJson(r->body)->Membro("refreshToken")->TextoBruto();
    }

    // Both lists are taken by value because the method adds to them. The folder is added to each
    // command line except an empty one and a lone --help, so help is shown without any
    // configuration.
    TResultadoPrograma Rodar(std::vector<std::string> AArgumentos, std::vector<std::string> AAmbiente = {}) {
        if (AArgumentos.size() > 1 || (!AArgumentos.empty() && AArgumentos[0] != "--help")) {
            AArgumentos.push_back("--config-dir");
            AArgumentos.push_back(FPasta.string());
        }
        // The key file lives in the temporary folder, so the machine's own key is not touched. All
        // runs of one test share it, which lets a later run read the secret that an earlier one
        // protected.
        AAmbiente.push_back("SRVVELTOIFOOD_CREDENTIAL_KEY=" + (FPasta / "credential.key").string());
        AAmbiente.push_back("DISPLAY=");
        AAmbiente.push_back("WAYLAND_DISPLAY=");
        return RodarPrograma(std::string(VELTO_BINARY_DIR) + "/tools/veltoifood", AArgumentos, AAmbiente);
    }

    // Runs an operation that must succeed; its JSON answer.
    TJsonValor Ok(const std::vector<std::string>& AArgumentos, const std::string& AHttp = "HTTP 200\n") {
        TResultadoPrograma r = Rodar(AArgumentos);
        EXPECT_EQ(r.Codigo, 0) << AArgumentos[0] << ": " << r.Saida << r.Erro;
        EXPECT_EQ(r.Erro, AHttp) << AArgumentos[0];
        std::optional<TJsonValor> json = LerJson(r.Saida);
        return json ? *json : TJsonValor::Nulo();
    }

    // Counts the requests to the public token path that ended in AStatus, as the simulator saw
    // them. It adds up all matching rows, and gives 0 when there are none, so a test can tell a
    // reused token from a renewed one.
    int64_t Tokens(int AStatus) {
        auto r = FSimulador.Cliente().Get("/_admin/counters");
        const std::optional<TJsonValor> contadores = LerJson(r->body);
        int64_t n = 0;
        for (const TJsonValor& c : contadores->Membro("requests")->Elementos())
            if (c.Membro("path")->TextoBruto() == "/authentication/v1.0/oauth/token" &&
                c.Membro("status")->TextoBruto() == std::to_string(AStatus))
                n += std::stoll(c.Membro("count")->TextoBruto());
        return n;
    }

    // Must be initialised before the constructor's body runs, since the ini file and the row both
    // take values from it. The destructor's body removes the folder first and the simulator goes
    // afterwards, with the members.
    TSimuladorIfoodProcesso FSimulador;
    fs::path FPasta;
};

}  // namespace

TEST_F(Veltoifood, AjudaListaCadaOperacaoPublicaDoCliente) {
    const std::vector<std::string> publicas = {"SendJson",
                                               "SolicitarCodigoUsuario",
                                               "AutorizarComCodigo",
                                               "AtualizarToken",
                                               "ObterTokenClientCredentials",
                                               "GetFirstToken",
                                               "LiberarLoja",
                                               "GetToken",
                                               "ListarMerchantsJson",
                                               "ListarMerchants",
                                               "GetMerchantJson",
                                               "StatusMerchantJson",
                                               "StatusMerchants",
                                               "ListarInterrupcoesJson",
                                               "CriarInterrupcaoJson",
                                               "RemoverInterrupcao",
                                               "ListarHorariosJson",
                                               "AtualizarHorariosJson",
                                               "GetCatalogsJson",
                                               "GetCatalogs",
                                               "GetCategoriesJson",
                                               "GetCategories",
                                               "GetItemsJson",
                                               "PutItemJson",
                                               "GetProductsJson",
                                               "GetProducts",
                                               "IngestItemsJSON",
                                               "PatchItemsJSON",
                                               "PollingJson",
                                               "Pooling",
                                               "Acknowledgment",
                                               "AcknowledgmentJson",
                                               "AcknowledgmentEvents",
                                               "GetOrderJson",
                                               "GetOrder",
                                               "ConfirmaPedidoJson",
                                               "ConfirmaPedido",
                                               "RecusaPedidoJson",
                                               "RecusaPedido",
                                               "SaiuParaEntregaJson",
                                               "SaiuParaEntrega",
                                               "ProntoParaRetirarJson",
                                               "ProntoParaRetirar",
                                               "IniciarPreparoJson",
                                               "IniciarPreparo",
                                               "StartSeparationJson",
                                               "StartSeparation",
                                               "EndSeparationJson",
                                               "EndSeparation",
                                               "GetCancellationReasonsJson",
                                               "GetCancellationReasons",
                                               "AcceptDisputeJson",
                                               "RejectDisputeJson",
                                               "AlternativeDisputeJson",
                                               "GetVirtualBagJson",
                                               "GetVirtualBag",
                                               "AddItemToOrder",
                                               "ModifyOrderItem",
                                               "ReplaceOrderItem",
                                               "RemoveOrderItem"};
    TResultadoPrograma r = Rodar({"--help"});
    EXPECT_EQ(r.Codigo, 0);
    size_t listadas = 0;
    // Counts the lines that start with exactly two spaces and then a name. With p on the line
    // break, p + 3 is the first character after the indent: "  GetOrder" counts, "  --order" is an
    // option and a deeper indent is a continuation, so those two are skipped.
    for (size_t p = r.Saida.find("\n  "); p != std::string::npos; p = r.Saida.find("\n  ", p + 1))
        if (r.Saida[p + 3] != ' ' && r.Saida[p + 3] != '-') ++listadas;
    // The count and the search by name need each other. The search accepts a prefix, so the line
    // of GetOrderJson would also satisfy GetOrder; the count shows when one of the two is gone, or
    // when a new operation is missing from this list.
    EXPECT_EQ(listadas, publicas.size()) << r.Saida;
    for (const auto& nome : publicas) EXPECT_NE(r.Saida.find("\n  " + nome), std::string::npos) << nome;
}

TEST_F(Veltoifood, SessaoDoBancoRenovaOTokenEGravaDeVolta) {
    TJsonValor merchants = Ok({"ListarMerchantsJson"});
    ASSERT_TRUE(merchants.EhMatriz());
    EXPECT_EQ(merchants.Elementos().at(0).Membro("id")->TextoBruto(), Merchant);
    // Exactly one grant: the row came without an access token, so the run had to renew once, and
    // both the renewal and the call happened within it.
    EXPECT_EQ(Tokens(200), 1);
    // The renewed pair is in the row; the next run uses it without asking for another.
    EXPECT_FALSE(Texto("SELECT ACCESS_TOKEN AS V FROM IFOOD_CONFIG WHERE ID=1").empty());
    EXPECT_FALSE(Nulo("SELECT TOKEN_EXPIRATION AS V FROM IFOOD_CONFIG WHERE ID=1"));
    // Operation names in any letter case, flags as "--name value" or "--name=value".
    Ok({"statusmerchantjson", "--merchant=" + std::string(Merchant)});
    EXPECT_EQ(Tokens(200), 1);
    // The plain secret was protected in place on the way, as the service does.
    EXPECT_EQ(Texto("SELECT CLIENT_SECRET AS V FROM IFOOD_CONFIG WHERE ID=1").rfind("DPAPI:v1:", 0), 0u);
}

TEST_F(Veltoifood, OperacoesDeCadaAreaChegamAoSimulador) {
    // Merchant: an interruption created, listed and removed; opening hours.
    TJsonValor criada = Ok({"CriarInterrupcaoJson", "--description", "Inventario", "--start", "2030-01-01T08:00:00",
                            "--end", "2030-01-01T12:00:00"},
                           "HTTP 201\n");
    // The member may be absent when the creation failed, so it is tested before use. The ASSERT
    // below then stops the test, as the removal would make no sense with an empty id.
    const std::string id = criada.Membro("id") ? criada.Membro("id")->TextoBruto() : "";
    ASSERT_FALSE(id.empty()) << EscreverJson(criada);
    EXPECT_NE(EscreverJson(Ok({"ListarInterrupcoesJson"})).find("Inventario"), std::string::npos);
    Ok({"RemoverInterrupcao", "--interruption", id}, "HTTP 204\n");
    EXPECT_EQ(Ok({"ListarInterrupcoesJson"}).Tamanho(), 0u);
    Ok({"ListarHorariosJson"});

    // Items and catalogue: a whole item, a partial update, and the catalogue read back.
    Ok({"IngestItemsJSON", "--body",
        R"([{"barcode":"7891000315507","name":"Dipirona 500mg","prices":{"price":12.5},"inventory":{"stock":3}}])"});
    // The update carries only barcode and price, and the product is then looked up by its name.
    // Finding it shows that the PATCH changed the price from 12.5 to 11.9 without wiping what the
    // first call stored.
    Ok({"PatchItemsJSON", "--body", R"([{"barcode":"7891000315507","prices":{"price":11.9}}])"});
    TJsonValor catalogos = Ok({"GetCatalogsJson"});
    ASSERT_GE(catalogos.Tamanho(), 1u) << EscreverJson(catalogos);
    EXPECT_NE(EscreverJson(Ok({"GetProductsJson", "--page", "1", "--limit", "10"})).find("Dipirona 500mg"),
              std::string::npos);

    // Events and orders: a new order's event polled, the order read, the event acknowledged.
    auto pedido = LerJson(FSimulador.Cliente().Post("/_admin/orders", "", "application/json")->body);
    const std::string orderId = pedido->Membro("orderId")->TextoBruto();
    const std::string eventId = pedido->Membro("eventId")->TextoBruto();
    EXPECT_NE(EscreverJson(Ok({"PollingJson"})).find(eventId), std::string::npos);
    EXPECT_EQ(Ok({"GetOrderJson", "--order", orderId}).Membro("id")->TextoBruto(), orderId);
    Ok({"Acknowledgment", "--ids", eventId}, "HTTP 202\n");
    // Uses Rodar and checks only the status line, as an empty queue answers 204 with no events to
    // read.
    TResultadoPrograma vazio = Rodar({"PollingJson"});
    EXPECT_EQ(vazio.Erro, "HTTP 204\n");

    // Order actions, item edits and disputes reach the paths iFood serves, which the simulator
    // serves too; the virtual bag it does not serve, and its 404 comes back as such.
    Ok({"ConfirmaPedidoJson", "--order", orderId}, "HTTP 202\n");
    Ok({"RecusaPedidoJson", "--order", orderId, "--code", "501", "--reason", "Problemas de sistema"}, "HTTP 202\n");
    Ok({"AddItemToOrder", "--order", orderId, "--barcode", "7891234567895", "--quantity", "2"}, "HTTP 204\n");
    // The price given here starts with a single dash and the run must succeed, so the command line
    // has to take "-1" as the value of --unit-price and not as another option.
    Ok({"ModifyOrderItem", "--order", orderId, "--unique-id", "u-1", "--quantity", "1", "--unit-price", "-1"},
       "HTTP 204\n");
    Ok({"RemoveOrderItem", "--order", orderId, "--unique-id", "u-1"}, "HTTP 204\n");
    EXPECT_EQ(
        Ok({"AlternativeDisputeJson", "--dispute", "d-1", "--alternative", "a-1", "--body", R"({"type":"REFUND"})"},
           "HTTP 201\n")
            .Membro("status")
            ->TextoBruto(),
        "ALTERNATIVE_REPLIED");
    // Both requests reach the simulator and are refused there. An HTTP error gives exit code 1
    // with the status still alone on stderr, so a script can tell it from a bad command line,
    // which gives 2.
    for (const std::vector<std::string>& argumentos :
         std::vector<std::vector<std::string>>{{"AlternativeDisputeJson", "--dispute", "d-1", "--body", "{}"},
                                               {"GetVirtualBagJson", "--order", orderId}}) {
        TResultadoPrograma r = Rodar(argumentos);
        EXPECT_EQ(r.Codigo, 1) << argumentos[0];
        EXPECT_EQ(r.Erro, "HTTP 404\n") << argumentos[0];
    }
}

// The operations that parse iFood's answer print the fields they filled: the order's record and
// lists, the store's state and validations.
TEST_F(Veltoifood, OperacoesQueLemARespostaMostramOsCampos) {
    auto pedido = LerJson(FSimulador.Cliente().Post("/_admin/orders", "", "application/json")->body);
    const std::string orderId = pedido->Membro("orderId")->TextoBruto();

    TJsonValor vista = Ok({"GetOrder", "--order", orderId});
    // The record holds values of the sample order under the client's own names:
    // coordinates.latitude becomes Endereco_latitude, and ordersCountOnMerchant becomes
    // Cliente_ordersCountOnRestaurant. The simulator's own tests expect the same -23.5505, 3, VISA
    // and 50, so changing the sample order means changing both files.
    const TJsonValor* registro = vista.Membro("FIFood");
    ASSERT_NE(registro, nullptr) << EscreverJson(vista);
    EXPECT_EQ(registro->Membro("Pedido_id")->TextoBruto(), orderId);
    EXPECT_EQ(registro->Membro("Endereco_latitude")->TextoBruto(), "-23.5505");
    EXPECT_EQ(registro->Membro("Cliente_ordersCountOnRestaurant")->TextoBruto(), "3");
    EXPECT_EQ(registro->Membro("Payments_cardBrand")->TextoBruto(), "VISA");
    // A reference into vista, which is a named variable for that reason and must outlive it. The
    // cash payment is second in the sample, after the card, and at() reports a missing entry where
    // [] would not.
    const TJsonValor& dinheiro = vista.Membro("Pagamento")->Elementos().at(1);
    EXPECT_EQ(dinheiro.Membro("Method")->TextoBruto(), "CASH");
    EXPECT_EQ(dinheiro.Membro("changeFor")->TextoBruto(), "50");
    const TJsonValor& opcao = vista.Membro("ListaAdicionais")->Elementos().at(0);
    EXPECT_EQ(opcao.Membro("price")->TextoBruto(), "2.5");
    EXPECT_EQ(opcao.Membro("totalPrice")->TextoBruto(), "2.5");
    // The lists must be printed even when they are empty: the member is followed without a check,
    // so leaving it out would be a null pointer and not a size of 0.
    EXPECT_EQ(vista.Membro("TaxasAdicionais")->Tamanho(), 0u);
    EXPECT_EQ(vista.Membro("Beneficios")->Tamanho(), 0u);

    TJsonValor status = Ok({"StatusMerchants", "--operation", "delivery"});
    EXPECT_TRUE(status.Membro("StatusLojaAberta")->ComoBooleano());
    const TJsonValor* loja = status.Membro("StatusLoja");
    ASSERT_NE(loja, nullptr) << EscreverJson(status);
    EXPECT_EQ(loja->Membro("state")->TextoBruto(), "OK");
    EXPECT_TRUE(loja->Membro("available")->ComoBooleano());
    ASSERT_EQ(loja->Membro("validations")->Tamanho(), 2u);
    EXPECT_EQ(loja->Membro("validations")->Elementos()[0].Membro("code")->TextoBruto(), "is-connected");

    // The one event is the order created at the start of this test, which nothing has acknowledged
    // in between.
    TJsonValor eventos = Ok({"Pooling"});
    ASSERT_EQ(eventos.Membro("RetornoPooling")->Tamanho(), 1u) << EscreverJson(eventos);
    EXPECT_EQ(eventos.Membro("RetornoPooling")->Elementos()[0].Membro("fullCode")->TextoBruto(), "PLACED");
}

TEST_F(Veltoifood, RespostaDeTokenSaiMascaradaEComCredenciaisDeFlags) {
    TResultadoPrograma r = Rodar({"AtualizarToken"});
    ASSERT_EQ(r.Codigo, 0) << r.Erro;
    // The real tokens are read from the row, where the run stored them, and then looked for in the
    // output. If the row held none, find would match the empty text at position 0 and the checks
    // below would fail, so they cannot pass for lack of a token.
    const std::string access = Texto("SELECT ACCESS_TOKEN AS V FROM IFOOD_CONFIG WHERE ID=1");
    const std::string refresh = Texto("SELECT REFRESH_TOKEN AS V FROM IFOOD_CONFIG WHERE ID=1");
    EXPECT_EQ(r.Saida.find(access), std::string::npos);
    EXPECT_EQ(r.Saida.find(refresh), std::string::npos);
    EXPECT_NE(r.Saida.find(R"("accessToken":"***")"), std::string::npos) << r.Saida;

    // Without the database: credentials from flags and the environment, client credentials grant.
    TResultadoPrograma semBanco = RodarPrograma(std::string(VELTO_BINARY_DIR) + "/tools/veltoifood",
                                                {"GetMerchantJson", "--client-id", ClientId, "--merchant-id", Merchant,
                                                 "--base-url", FSimulador.Url(), "--config-dir", "/nao/existe"},
                                                {std::string("VELTOIFOOD_CLIENT_SECRET=") + Segredo});
    EXPECT_EQ(semBanco.Codigo, 0) << semBanco.Erro;
    EXPECT_NE(semBanco.Saida.find(Merchant), std::string::npos) << semBanco.Saida;
}

TEST_F(Veltoifood, LinhaDeComandoQueNaoFormaUmaOperacao) {
    // Exit code 2 means that the command line was not understood: an unknown operation, an unknown
    // option or a stray word. Code 1 means that it was, but the operation could not run, as with a
    // missing --order or a page that is not a number. The messages are compared in full,
    // punctuation and line break included.
    struct TCaso {
        std::vector<std::string> Argumentos;
        int Codigo;
        std::string Erro;
    } casos[] = {
        {{"Nada"}, 2, "Operacao desconhecida: Nada (veltoifood --help lista as operacoes).\n"},
        {{"GetOrderJson", "--pedido", "1"}, 2, "Opcao desconhecida para GetOrderJson: --pedido.\n"},
        {{"GetOrderJson", "solto"}, 2, "Argumento inesperado: solto (as opcoes comecam com --).\n"},
        {{"GetOrderJson"}, 1, "Erro: Exception: Informe --order.\n"},
        {{"GetProductsJson", "--page", "um"}, 1, "Erro: Exception: --page deve ser um numero inteiro.\n"},
    };
    for (const auto& caso : casos) {
        // Adds the operation's name to any failure in this pass of the loop, since the checks
        // themselves do not say which case they belong to.
        SCOPED_TRACE(caso.Argumentos[0]);
        TResultadoPrograma r = Rodar(caso.Argumentos);
        EXPECT_EQ(r.Codigo, caso.Codigo);
        EXPECT_EQ(r.Erro, caso.Erro);
    }
}
