// The operator's switches of the real program, run beside the running service against the same
// database and the iFood simulator: -STATUS (text and JSON, with its exit codes), -REENFILEIRAR,
// -AUTORIZAR (distributed flow and client credentials), and the switch rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ProgramaOperador.h"
#include "common/ServicoE2ETeste.h"
#include "service/uOperador.h"

namespace fs = std::filesystem;

namespace {

class Operador : public TServicoE2ETeste {
protected:
    std::string Programa() const { return (fs::path(FPasta) / "srvveltoifood").string(); }

    // The environment of the service's runs, and no desktop: nothing may open a browser.
    std::vector<std::string> Ambiente() const {
        return {"SRVVELTOIFOOD_CREDENTIAL_KEY=" + (fs::path(FPasta) / "credential.key").string(),
                "DISPLAY=", "WAYLAND_DISPLAY="};
    }

    TResultadoPrograma Rodar(const std::vector<std::string>& AArgumentos, const std::string& AEntrada = "") {
        return RodarPrograma(Programa(), AArgumentos, Ambiente(), AEntrada);
    }

    TJsonValor StatusJson(int AEsperado) {
        TResultadoPrograma r = Rodar({"-STATUS", "-JSON"});
        EXPECT_EQ(r.Codigo, AEsperado) << r.Saida << r.Erro;
        std::optional<TJsonValor> json = LerJson(r.Saida);
        if (!json) throw std::runtime_error("-STATUS -JSON printed no JSON: " + r.Saida + r.Erro);
        return *json;
    }

    static int64_t Numero(const TJsonValor& AJson, const std::vector<std::string>& ACaminho) {
        const TJsonValor* v = &AJson;
        for (const auto& nome : ACaminho) v = v ? v->Membro(nome) : nullptr;
        return v && v->ComoDouble() ? static_cast<int64_t>(*v->ComoDouble()) : -1;
    }

    // A product that iFood refuses with HTTP 400 the first time it is sent, so the service gives
    // it up; the fault is gone afterwards, as when the store has fixed the product.
    std::string ProdutoDesistido(const std::string& ABase) {
        const int64_t antes = ContarFila("X");
        Admin("/_admin/faults?status=400&count=1&method=POST&path=/item/");
        const std::string codigo = ComDigitoGtin(ABase);
        Produto(codigo, "Ibuprofeno", "400mg", "9.90", "4");
        EXPECT_TRUE(AguardarAte([&] { return ContarFila("X") > antes; })) << ::testing::PrintToString(Log());
        return codigo;
    }

    bool Enviado(const std::string& ACodigo) {
        for (const auto& l : FilaDe(ACodigo))
            if (l.Status == "S") return true;
        return false;
    }
};

}  // namespace

TEST_F(Operador, StatusMostraFilaJanelaCicloTokenEDesistidos) {
    IniciarCenario();
    const std::string desistido = ProdutoDesistido("789400000001");
    const std::string enviado = ComDigitoGtin("789400000002");
    Produto(enviado, "Dorflex", "10 comprimidos", "7.50", "9");
    ASSERT_TRUE(AguardarAte([&] { return Enviado(enviado); })) << ::testing::PrintToString(Log());
    // A cycle has ended since the send, so the last cycle is a success.
    ASSERT_TRUE(AguardarAte([&] {
        return !Nulo("SELECT ULTIMO_SUCESSO AS V FROM IFOOD_CAT_CONTROLE") &&
               Inteiro(
                   "SELECT IIF(ULTIMO_SUCESSO >= (SELECT MAX(DATA_ENVIO) FROM IFOOD_CAT_FILA), 1, 0) AS V "
                   "FROM IFOOD_CAT_CONTROLE") == 1;
    }));

    // The screen, while the service runs.
    TResultadoPrograma texto = Rodar({"-STATUS"});
    EXPECT_EQ(texto.Codigo, 0) << texto.Erro;
    EXPECT_EQ(texto.Erro, "");
    for (const std::string& esperado : std::vector<std::string>{
             "aguardando", "desistido", "  NOVO ",
             "Janela de volume:   1 de 9 item(ns) enviados nos ultimos 35 minutos", "Proximo envio:      agora",
             "Bloqueio HTTP 429:  nenhum", "Ultimo erro:        nenhum", "Ultimo ciclo:       sucesso",
             "(refresh token gravado)", "Primeira carga:     ainda nao executada",
             "Ultimos desistidos (1):", desistido})
        EXPECT_NE(texto.Saida.find(esperado), std::string::npos) << esperado << "\n" << texto.Saida;

    // The same as one document.
    TJsonValor json = StatusJson(0);
    EXPECT_EQ(Numero(json, {"fila", "total", "enviado"}), 1);
    EXPECT_EQ(Numero(json, {"fila", "total", "desistido"}), 1);
    EXPECT_EQ(Numero(json, {"fila", "porTipo", "NOVO", "desistido"}), 1);
    EXPECT_EQ(Numero(json, {"janela", "enviados"}), 1);
    // 36 fillers and the two products: a quarter, rounded down.
    EXPECT_EQ(Numero(json, {"janela", "limite"}), 9);
    EXPECT_EQ(Numero(json, {"janela", "elegiveis"}), 38);
    EXPECT_TRUE(json.Membro("proximoEnvio")->EhNulo());
    EXPECT_FALSE(json.Membro("bloqueio429")->Membro("ativo")->ComoBooleano());
    EXPECT_TRUE(json.Membro("ultimoCiclo")->Membro("sucesso")->ComoBooleano());
    EXPECT_TRUE(json.Membro("token")->Membro("refreshToken")->ComoBooleano());
    EXPECT_TRUE(json.Membro("token")->Membro("expiraEm")->EhTexto());
    ASSERT_EQ(json.Membro("desistidos")->Tamanho(), 1u);
    const TJsonValor& linha = json.Membro("desistidos")->Elementos()[0];
    EXPECT_EQ(linha.Membro("sku")->TextoBruto(), desistido);
    EXPECT_EQ(linha.Membro("tipo")->TextoBruto(), "NOVO");
    EXPECT_EQ(Numero(linha, {"http"}), 400);

    // Neither output carries a token or the secret.
    for (const char* coluna : {"ACCESS_TOKEN", "REFRESH_TOKEN"}) {
        const std::string token = Texto(std::string("SELECT ") + coluna + " AS V FROM IFOOD_CONFIG WHERE ID=1");
        ASSERT_FALSE(token.empty());
        EXPECT_EQ(texto.Saida.find(token), std::string::npos) << coluna;
        EXPECT_EQ(EscreverJson(json).find(token), std::string::npos) << coluna;
    }
    EXPECT_EQ(texto.Saida.find("segredo-e2e"), std::string::npos);

    // A 429 block and a full window: the next send waits for the later of the two.
    PararServico();
    Sql("UPDATE IFOOD_CAT_CONTROLE SET BLOQUEADO_ATE=DATEADD(10 MINUTE TO CURRENT_TIMESTAMP), "
        "ULTIMA_EXECUCAO=DATEADD(1 SECOND TO ULTIMO_SUCESSO), ULTIMO_ERRO='Erro no ciclo: falhou'");
    // Nine more sends five minutes ago: ten in the window of nine, so it opens when the second
    // oldest leaves it, in 30 minutes, after the block's end.
    for (int i = 0; i < 9; ++i)
        InserirFila("J" + std::to_string(i), "PRECO", ", STATUS, HTTP_STATUS, DATA_ENVIO",
                    ", 'S', 200, DATEADD(-5 MINUTE TO CURRENT_TIMESTAMP)");
    json = StatusJson(1);
    EXPECT_TRUE(json.Membro("bloqueio429")->Membro("ativo")->ComoBooleano());
    const std::string fimBloqueio = json.Membro("bloqueio429")->Membro("ate")->TextoBruto();
    EXPECT_EQ(fimBloqueio.size(), 19u);
    ASSERT_TRUE(json.Membro("proximoEnvio")->EhTexto());
    EXPECT_GT(json.Membro("proximoEnvio")->TextoBruto(), fimBloqueio);
    EXPECT_EQ(Numero(json, {"janela", "enviados"}), 10);
    EXPECT_FALSE(json.Membro("ultimoCiclo")->Membro("sucesso")->ComoBooleano());
    EXPECT_EQ(json.Membro("ultimoCiclo")->Membro("ultimoErro")->TextoBruto(), "Erro no ciclo: falhou");
    texto = Rodar({"-STATUS"});
    EXPECT_EQ(texto.Codigo, 1);
    EXPECT_NE(texto.Saida.find("Bloqueio HTTP 429:  ate " + fimBloqueio), std::string::npos) << texto.Saida;
    EXPECT_NE(texto.Saida.find("Ultimo ciclo:       falhou"), std::string::npos) << texto.Saida;

    // What the database keeps, with the service stopped: the rows of both tables and the bytes of
    // their request and answer bodies, as the database counts them.
    for (const char* tabela : {"FILA", "LOG"}) {
        const std::string de = std::string(" FROM IFOOD_CAT_") + tabela;
        const int64_t linhas = Inteiro("SELECT COUNT(*) AS V" + de);
        const int64_t bytes =
            Inteiro("SELECT SUM(COALESCE(OCTET_LENGTH(JSON_ENVIADO),0) + COALESCE(OCTET_LENGTH(RETORNO),0)) AS V" + de);
        EXPECT_GT(bytes, 0) << tabela;  // the send and the refusal keep their bodies
        const std::string nome = std::string(tabela) == "FILA" ? "fila" : "historico";
        EXPECT_EQ(Numero(json, {"guardado", nome, "linhas"}), linhas) << tabela;
        EXPECT_EQ(Numero(json, {"guardado", nome, "bytesCorpos"}), bytes) << tabela;
        const std::string rotulo = std::string(tabela) == "FILA" ? "Fila no banco:      " : "Historico no banco: ";
        EXPECT_NE(texto.Saida.find(rotulo + std::to_string(linhas) + " linha(s), corpos " + std::to_string(bytes) +
                                   " bytes ("),
                  std::string::npos)
            << texto.Saida;
    }
}

TEST_F(Operador, StatusSaiCom1SemCicloRegistradoE2SemBanco) {
    ProdutosDeEnchimento(4);
    IniciarSimulador(4);
    GravarConfigIfood();
    TResultadoPrograma r = Rodar({"/status"});
    EXPECT_EQ(r.Codigo, 1) << r.Erro;
    EXPECT_NE(r.Saida.find("Ultimo ciclo:       nenhum ciclo registrado"), std::string::npos) << r.Saida;

    // The database cannot be reached: exit 2 and one line on stderr.
    std::ofstream(fs::path(FPasta) / "corvana.ini", std::ios::trunc)
        << "[Corvana]\r\nServidor=127.0.0.1\r\nCaminho=/nao/existe.fdb\r\nUsuario=SYSDBA\r\nSenha=x\r\n";
    for (const auto& argumentos : std::vector<std::vector<std::string>>{{"-STATUS"}, {"-STATUS", "-JSON"}}) {
        r = Rodar(argumentos);
        EXPECT_EQ(r.Codigo, 2);
        EXPECT_EQ(r.Saida, "");
        EXPECT_EQ(r.Erro.rfind("Nao foi possivel ler a situacao: ", 0), 0u) << r.Erro;
        EXPECT_EQ(r.Erro.find('\n'), r.Erro.size() - 1) << r.Erro;
    }

    // The service runs but its worker cannot start (it keeps trying): -STATUS says why and
    // when, without the database.
    IniciarServico(false);
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("Worker encerrado por erro: ") == 1; }))
        << ::testing::PrintToString(Log());
    r = Rodar({"-STATUS"});
    EXPECT_EQ(r.Codigo, 2);
    const size_t linha = r.Erro.find('\n');
    ASSERT_NE(linha, std::string::npos) << r.Erro;
    const std::string falha = r.Erro.substr(linha + 1);
    EXPECT_EQ(falha.rfind("Inicio do worker falhando (ultima tentativa ", 0), 0u) << r.Erro;
    EXPECT_NE(falha.find("): EFirebirdError: "), std::string::npos) << r.Erro;
    PararServico();
}

TEST_F(Operador, ReenfileirarDevolveODesistidoQueOServicoEntaoEnvia) {
    IniciarCenario();
    const std::string primeiro = ProdutoDesistido("789400000011");
    const std::string segundo = ProdutoDesistido("789400000012");
    ASSERT_EQ(ContarFila("X"), 2);

    // Only the named product; it goes out with the service still running.
    TResultadoPrograma r = Rodar({"-reenfileirar", primeiro});
    EXPECT_EQ(r.Codigo, 0) << r.Erro;
    EXPECT_EQ(r.Saida, "1 item(ns) reenfileirado(s).\n");
    ASSERT_TRUE(AguardarAte([&] { return Enviado(primeiro); })) << ::testing::PrintToString(Log());
    EXPECT_TRUE(ItemSimulador(primeiro));
    EXPECT_FALSE(ItemSimulador(segundo));

    // Nothing twice: the given-up row of the first product is queued again only once per call,
    // and a product with a row waiting already gets none.
    PararServico();
    EXPECT_EQ(Rodar({"/REENFILEIRAR"}).Saida, "2 item(ns) reenfileirado(s).\n");
    EXPECT_EQ(Rodar({"-REENFILEIRAR"}).Saida, "0 item(ns) reenfileirado(s).\n");
    EXPECT_EQ(ContarLog("Reenfileiramento pelo operador"), 3);

    PararServico();
    ConferirInvariantes();
}

TEST_F(Operador, ArgumentosQueNaoFormamUmComandoSaoRecusados) {
    struct TCaso {
        std::vector<std::string> Argumentos;
        std::string Erro;
    } casos[] = {
        {{"-STATUS", "-REENFILEIRAR"}, "Informe um comando por vez: -STATUS, -REENFILEIRAR ou -AUTORIZAR.\n"},
        {{"-STATUS", "-INSTALL"},
         "INSTALL, UNINSTALL e SILENT nao se combinam com -STATUS, -REENFILEIRAR ou -AUTORIZAR.\n"},
        // A mistyped switch comes with the usage text, which names this program's folder.
        {{"-STATUS", "-XYZ"}, "Opcao desconhecida: -XYZ.\n" + TextoDeUso(FPasta)},
        {{"-REENFILEIRAR", "-JSON"}, "-JSON vale apenas com -STATUS.\n"},
        {{"-STATUS", "-CLIENTE"}, "-CLIENTE vale apenas com -AUTORIZAR.\n"},
        {{"-STATUS", "123"}, "Argumento inesperado: 123.\n"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(::testing::PrintToString(caso.Argumentos));
        TResultadoPrograma r = Rodar(caso.Argumentos);
        EXPECT_EQ(r.Codigo, 64);
        EXPECT_EQ(r.Erro, caso.Erro);
        EXPECT_EQ(r.Saida, "");
    }
}

namespace {

class OperadorAutorizar : public Operador {
protected:
    static constexpr const char* SegredoSimulador = "segredo-e2e";

    // The partner portal's part, played by the simulator: the store owner confirms the user code
    // that the program printed, and the portal shows the authorisation code.
    std::string CodigoDoPortal(const std::string& ASaida) {
        const std::string marca = "Codigo de usuario: ";
        const size_t inicio = ASaida.find(marca);
        if (inicio == std::string::npos) throw std::runtime_error("no user code in: " + ASaida);
        const size_t fim = ASaida.find('\n', inicio);
        const std::string codigoUsuario = ASaida.substr(inicio + marca.size(), fim - inicio - marca.size());
        std::optional<TJsonValor> resposta = LerJson(Admin("/_admin/portal?userCode=" + codigoUsuario));
        return resposta->Membro("authorizationCode")->TextoBruto();
    }

    std::string Config(const std::string& ACampo) {
        return Texto("SELECT " + ACampo + " AS V FROM IFOOD_CONFIG WHERE ID=1");
    }

    // Tokens as the program saved them must carry the service: a new product reaches iFood.
    void ServicoEnviaComOsTokensGravados(const std::string& ABase) {
        EscreverIniServico("PrimeiraCargaAutomatica=0\r\n");
        IniciarServico();
        const std::string codigo = ComDigitoGtin(ABase);
        Produto(codigo, "Omeprazol", "20mg", "18.00", "6");
        EXPECT_TRUE(AguardarAte([&] { return Enviado(codigo); })) << ::testing::PrintToString(Log());
        EXPECT_TRUE(ItemSimulador(codigo));
        PararServico();
        EXPECT_EQ(ContarLog("Erro no ciclo"), 0) << ::testing::PrintToString(Log());
    }
};

}  // namespace

TEST_F(OperadorAutorizar, FluxoDistribuidoPerguntaOQueFaltaEGravaSegredoProtegidoETokens) {
    ProdutosDeEnchimento(36);
    IniciarSimulador(40);
    // No IFOOD_CONFIG row yet: everything is asked for.
    TExecucaoPrograma programa(Programa(), {"-Autorizar"}, Ambiente());
    ASSERT_TRUE(programa.AguardarSaida("CLIENT_ID do aplicativo iFood: ")) << programa.Saida() << programa.Erro();
    programa.Escrever(std::string(ClientId) + "\n");
    ASSERT_TRUE(programa.AguardarSaida("CLIENT_SECRET do aplicativo iFood")) << programa.Saida() << programa.Erro();
    programa.Escrever(std::string(SegredoSimulador) + "\r\n");  // a line end typed on another system
    ASSERT_TRUE(programa.AguardarSaida("MERCHANT_ID da loja no iFood: ")) << programa.Saida() << programa.Erro();
    programa.Escrever(std::string(Merchant) + "\n");
    ASSERT_TRUE(programa.AguardarSaida("Codigo de autorizacao: ")) << programa.Saida() << programa.Erro();
    EXPECT_NE(programa.Saida().find("  Endereco: " + FSimulador->Url() + "/_admin/portal?userCode="), std::string::npos)
        << programa.Saida();
    // Before the code is pasted, nothing is stored.
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CONFIG"), 0);
    programa.Escrever(CodigoDoPortal(programa.Saida()) + "\n");
    ASSERT_EQ(programa.Terminar(), 0) << programa.Saida() << programa.Erro();
    EXPECT_EQ(programa.Erro(), "");
    EXPECT_NE(programa.Saida().find("Loja autorizada. Credenciais e tokens gravados em IFOOD_CONFIG ID=1"),
              std::string::npos);
    EXPECT_EQ(programa.Saida().find(SegredoSimulador), std::string::npos);

    EXPECT_EQ(Config("CLIENT_ID"), ClientId);
    EXPECT_EQ(Config("MERCHANT_ID"), Merchant);
    const std::string segredo = Config("CLIENT_SECRET");
    EXPECT_EQ(segredo.rfind("DPAPI:v1:", 0), 0u);
    EXPECT_EQ(segredo.find(SegredoSimulador), std::string::npos);
    EXPECT_FALSE(Config("ACCESS_TOKEN").empty());
    EXPECT_FALSE(Config("REFRESH_TOKEN").empty());
    EXPECT_FALSE(Nulo("SELECT TOKEN_EXPIRATION AS V FROM IFOOD_CONFIG WHERE ID=1"));
    EXPECT_EQ(ContarLog("Loja autorizada pelo operador (codigo de autorizacao)"), 1);

    ServicoEnviaComOsTokensGravados("789400000021");
}

TEST_F(OperadorAutorizar, ClienteUsaClientCredentialsComOsDadosDaLinha) {
    ProdutosDeEnchimento(36);
    IniciarSimulador(40);
    GravarConfigIfood();
    Sql("UPDATE IFOOD_CONFIG SET ACCESS_TOKEN=NULL, REFRESH_TOKEN=NULL, TOKEN_EXPIRATION=NULL WHERE ID=1");
    // Everything is in the row (the secret still plain): nothing is asked.
    TResultadoPrograma r = Rodar({"/AUTORIZAR", "/cliente"});
    ASSERT_EQ(r.Codigo, 0) << r.Saida << r.Erro;
    EXPECT_EQ(r.Saida.find("CLIENT_ID do aplicativo"), std::string::npos) << r.Saida;
    EXPECT_EQ(r.Saida.find("Codigo de usuario"), std::string::npos) << r.Saida;
    EXPECT_EQ(Config("CLIENT_SECRET").rfind("DPAPI:v1:", 0), 0u);
    EXPECT_FALSE(Config("ACCESS_TOKEN").empty());
    EXPECT_EQ(RespostasToken(200), 1);  // the program's one grant (the fixture's pair came from an admin path)
    ServicoEnviaComOsTokensGravados("789400000031");
}

TEST_F(OperadorAutorizar, FalhaNaoGravaNadaEDizPorqueNumaLinha) {
    IniciarSimulador(4);
    struct TCaso {
        std::string Nome;
        std::string Entrada;  // answers given up front; a code is never known beforehand
        std::string Erro;
    } casos[] = {
        {"input ends", std::string(ClientId) + "\n",
         "Nao foi possivel autorizar: Exception: CLIENT_SECRET nao informado: a entrada terminou.\n"},
        {"blank answer", "\n", "Nao foi possivel autorizar: Exception: CLIENT_ID nao informado.\n"},
        {"wrong authorisation code", std::string(ClientId) + "\n" + SegredoSimulador + "\n" + Merchant + "\nABC-123\n",
         "Nao foi possivel autorizar: Exception: Autorizar com codigo falhou. HTTP 400 (resposta de "},
        {"wrong secret", std::string(ClientId) + "\nerrado\n" + Merchant + "\nABC-123\n",
         "Nao foi possivel autorizar: Exception: Autorizar com codigo falhou. HTTP 401 (resposta de "},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        TResultadoPrograma r = Rodar({"-AUTORIZAR"}, caso.Entrada);
        EXPECT_EQ(r.Codigo, 1);
        EXPECT_EQ(r.Erro.rfind(caso.Erro, 0), 0u) << r.Erro;
        EXPECT_EQ(r.Erro.find('\n'), r.Erro.size() - 1) << r.Erro;
        EXPECT_EQ(r.Erro.find("errado"), std::string::npos);
        EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CONFIG"), 0);
    }
}
