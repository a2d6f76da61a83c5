#include "common/ServicoE2ETeste.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/DateTime.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/GravarArquivo.h"
#include "common/LancarPrograma.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> TiposCompletos = {"NOVO", "CATALOGO", "REATIVAR", "ATIVO"};

bool TipoCompletoTeste(const std::string& ATipo) {
    return std::find(TiposCompletos.begin(), TiposCompletos.end(), ATipo) != TiposCompletos.end();
}

// Private, as an installation's ini files must be (they hold the database password): one that
// others may read would add the service's warning to every start's log.
TJsonValor Json(const httplib::Result& AResposta, const std::string& AOQue) {
    if (!AResposta) throw std::runtime_error(AOQue + ": no answer from the simulator");
    if (AResposta->status < 200 || AResposta->status > 299)
        throw std::runtime_error(AOQue + ": HTTP " + std::to_string(AResposta->status) + " " + AResposta->body);
    std::optional<TJsonValor> valor = LerJson(AResposta->body);
    if (!valor) throw std::runtime_error(AOQue + ": not JSON: " + AResposta->body);
    return *valor;
}

int64_t NumeroJson(const TJsonValor* AValor) {
    return AValor && AValor->ComoDouble() ? static_cast<int64_t>(*AValor->ComoDouble()) : -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TProcessoServico::TProcessoServico(const std::string& APrograma, const std::vector<std::string>& AAmbienteExtra,
                                   const std::string& ASaida) {
    std::vector<std::string> ambiente;
    for (char** e = environ; *e; ++e) ambiente.emplace_back(*e);
    ambiente.insert(ambiente.end(), AAmbienteExtra.begin(), AAmbienteExtra.end());
    std::string programa = APrograma;
    std::vector<char*> argv = {programa.data(), nullptr};
    std::vector<char*> envp;
    for (auto& e : ambiente) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 1, ASaida.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    int erro = LancarPrograma(&FPid, argv[0], &acoes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(erro));
}

TProcessoServico::~TProcessoServico() {
    if (FPid > 0 && !FEstado) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
    }
}

void TProcessoServico::Sinalizar(int ASinal) {
    if (Vivo()) ::kill(FPid, ASinal);
}

bool TProcessoServico::Vivo() {
    if (FEstado) return false;
    int estado = 0;
    if (::waitpid(FPid, &estado, WNOHANG) == FPid) FEstado = estado;
    return !FEstado;
}

std::optional<int> TProcessoServico::Fim(std::chrono::milliseconds ALimite) {
    if (!AguardarAte([&] { return !Vivo(); }, ALimite)) return std::nullopt;
    return WIFEXITED(*FEstado) ? WEXITSTATUS(*FEstado) : -1;
}

// ---------------------------------------------------------------------------------------------

TServicoE2ETeste::TServicoE2ETeste() {
    // A dropped connection to the simulator must not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    std::string modelo = (fs::temp_directory_path() / "velto-e2e-XXXXXX").string();
    if (!::mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp failed");
    FPasta = modelo;
    // The program's single-instance lock, and every operator command's view of it, in this test's
    // own folder: tests of different files then run side by side.
    ::setenv("SRVVELTOIFOOD_LOCK_DIR", FPasta.c_str(), 1);
    fs::copy_file(fs::path(VELTO_BINARY_DIR) / "service" / "srvveltoifood", fs::path(FPasta) / "srvveltoifood");
    GravarArquivoDoDono(fs::path(FPasta) / "corvana.ini",
                        "[Corvana]\r\nServidor=127.0.0.1\r\nCaminho=" + FBancoTeste.Caminho() +
                            "\r\nUsuario=SYSDBA\r\nSenha=" + TBancoTeste::SenhaSysdba() + "\r\n");
}

TServicoE2ETeste::~TServicoE2ETeste() {
    FServico.reset();
    FSimulador.reset();
    ::unsetenv("SRVVELTOIFOOD_LOCK_DIR");
    std::error_code erro;
    fs::remove_all(FPasta, erro);
}

void TServicoE2ETeste::IniciarSimulador(int ACatalogo) {
    FSimulador = std::make_unique<TSimuladorIfoodProcesso>(
        std::vector<std::string>{"--client-id", ClientId, "--client-secret", ClientSecret, "--merchant-id", Merchant,
                                 "--catalog-size", std::to_string(ACatalogo), "--quiet"});
    EscreverIniServico();
}

void TServicoE2ETeste::GravarConfigIfood(bool AComAccessToken) {
    Sql(std::string("INSERT INTO IFOOD_CONFIG (ID, PLATFORM, MERCHANT_ID, CLIENT_ID, CLIENT_SECRET) VALUES (1, "
                    "'MERCADO', '") +
        Merchant + "', '" + ClientId + "', '" + ClientSecret + "')");
    GravarNovosTokens();
    if (!AComAccessToken) Sql("UPDATE IFOOD_CONFIG SET ACCESS_TOKEN=NULL, TOKEN_EXPIRATION=NULL WHERE ID=1");
}

void TServicoE2ETeste::GravarNovosTokens() {
    std::optional<TJsonValor> par = LerJson(Admin("/_admin/tokens"));
    TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& query = unidade.Consulta();
    query.DefinirSQL("UPDATE IFOOD_CONFIG SET ACCESS_TOKEN=:A, REFRESH_TOKEN=:R, TOKEN_EXPIRATION=:E WHERE ID=1");
    query.ParamMemo("A", par->Membro("accessToken")->TextoBruto());
    query.ParamMemo("R", par->Membro("refreshToken")->TextoBruto());
    query.ParamDataHora("E", IncSegundos(::Agora(), NumeroJson(par->Membro("expiresIn"))));
    query.Executar();
}

void TServicoE2ETeste::EscreverIniServico(const std::string& AExtras) {
    // The ini reader keeps the first of repeated keys, so the extras go first.
    std::string url = FSimulador ? FSimulador->Url() : "";
    GravarArquivoDoDono(fs::path(FPasta) / "srvveltoifood.ini", "[SERVICO]\r\n" + AExtras + "ApiBaseURL=" + url +
                                                                    "\r\nHttpLocalSemTls=1\r\nIntervaloSegundos=5\r\n");
}

void TServicoE2ETeste::IniciarCenario(bool AComAccessToken, const std::string& AExtras) {
    ProdutosDeEnchimento(36);
    IniciarSimulador(40);
    GravarConfigIfood(AComAccessToken);
    EscreverIniServico(AExtras + "PrimeiraCargaAutomatica=0\r\n");
    IniciarServico();
}

void TServicoE2ETeste::IniciarServico(bool AAguardarWorker) {
    if (FServico) throw std::runtime_error("the service is running already");
    const int antes = ContarLog(Inicializado);
    std::vector<std::string> ambiente = {"SRVVELTOIFOOD_CREDENTIAL_KEY=" +
                                         (fs::path(FPasta) / "credential.key").string()};
    ambiente.insert(ambiente.end(), FAmbienteServico.begin(), FAmbienteServico.end());
    FServico = std::make_unique<TProcessoServico>((fs::path(FPasta) / "srvveltoifood").string(), ambiente,
                                                  (fs::path(FPasta) / "saida.txt").string());
    if (!AAguardarWorker) return;
    if (!AguardarAte([&] { return ContarLog(Inicializado) > antes || !FServico->Vivo(); }) ||
        ContarLog(Inicializado) == antes) {
        std::string log;
        for (const auto& l : Log()) log += l + "\n";
        throw std::runtime_error("the service did not start:\n" + log);
    }
}

void TServicoE2ETeste::PararServico() {
    if (!FServico) return;
    FServico->Sinalizar(SIGTERM);
    std::optional<int> codigo = FServico->Fim(std::chrono::seconds(120));
    FServico.reset();
    if (codigo != 0)
        throw std::runtime_error("the service did not end with code 0: " +
                                 (codigo ? std::to_string(*codigo) : std::string("still running")));
}

void TServicoE2ETeste::MatarServico() {
    if (!FServico) return;
    FServico->Sinalizar(SIGKILL);
    FServico->Fim(std::chrono::seconds(60));
    FServico.reset();
}

void TServicoE2ETeste::AvancarRelogio(int AMinutos) {
    if (FServico) throw std::runtime_error("AvancarRelogio needs the service stopped");
    const std::string menos = "DATEADD(-" + std::to_string(AMinutos) + " MINUTE TO ";
    std::string fila = "UPDATE IFOOD_CAT_FILA SET ";
    const char* colunas[] = {"DATA_CRIACAO", "DATA_PROCESSAMENTO", "PROXIMA_TENTATIVA", "DATA_ENVIO"};
    for (const char* c : colunas) fila += std::string(c) + "=" + menos + c + "),";
    fila.pop_back();
    Sql(fila);
    Sql("UPDATE IFOOD_CAT_CONTROLE SET PRIMEIRA_CARGA_EM=" + menos + "PRIMEIRA_CARGA_EM), ULTIMA_EXECUCAO=" + menos +
        "ULTIMA_EXECUCAO), ULTIMO_SUCESSO=" + menos + "ULTIMO_SUCESSO), BLOQUEADO_ATE=" + menos + "BLOQUEADO_ATE)");
    Sql("UPDATE IFOOD_CONFIG SET TOKEN_EXPIRATION=" + menos + "TOKEN_EXPIRATION)");
    Admin("/_admin/clock?seconds=" + std::to_string(AMinutos * 60));
}

void TServicoE2ETeste::Produto(const std::string& ACodigo, const std::string& ANome, const std::string& AApresentacao,
                               const std::string& APreco, const std::string& AEstoque, int ASubsecao,
                               const std::string& APrecoWeb) {
    TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& query = unidade.Consulta();
    query.DefinirSQL(
        "INSERT INTO PRODUTOS (CODIGO, SUBSECAO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA, PRECOWEB) "
        "VALUES (:C, :G, :N, :A, :E, :P, :W)");
    query.ParamTexto("C", ACodigo);
    if (ASubsecao != 0)
        query.ParamInteiro("G", ASubsecao);
    else
        query.ParamNulo("G");
    query.ParamTexto("N", ANome);
    query.ParamTexto("A", AApresentacao);
    query.ParamMoeda("E", *Currency::Converter(AEstoque));
    query.ParamMoeda("P", *Currency::Converter(APreco));
    query.ParamMoeda("W", *Currency::Converter(APrecoWeb));
    query.Executar();
}

void TServicoE2ETeste::ProdutosNumaTransacao(const std::vector<std::string>& ACodigos, const std::string& ANome,
                                             const std::string& APreco) {
    std::string bloco = "EXECUTE BLOCK AS BEGIN ";
    for (const auto& codigo : ACodigos) {
        if (codigo.find_first_not_of("0123456789") != std::string::npos)
            throw std::runtime_error("not a barcode: " + codigo);
        bloco += "INSERT INTO PRODUTOS (CODIGO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA) VALUES ('" + codigo +
                 "', '" + ANome + "', 'un', 5, " + APreco + "); ";
    }
    Sql(bloco + "END");
}

void TServicoE2ETeste::Subsecao(int ACodigo, const std::string& ADescricao, const std::string& ANaoEnvia) {
    TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& query = unidade.Consulta();
    query.DefinirSQL("INSERT INTO SUBSECAO (CODIGO, DESCRICAO, NAOENVIAIFOOD) VALUES (:C, :D, :N)");
    query.ParamInteiro("C", ACodigo);
    query.ParamTexto("D", ADescricao);
    query.ParamTexto("N", ANaoEnvia);
    query.Executar();
}

void TServicoE2ETeste::ProdutosDeEnchimento(int AQuantidade) {
    Sql("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(AQuantidade) +
        ") DO BEGIN INSERT INTO PRODUTOS (CODIGO, PRODUTO, ESTOQUEATUAL, PRECOVENDA) "
        "VALUES ('F' || :I, 'Enchimento', 1, 1); I = I + 1; END END");
}

std::vector<TServicoE2ETeste::TLinhaFila> TServicoE2ETeste::FilaDe(const std::string& ASku) {
    std::vector<TLinhaFila> linhas;
    for (auto& l : Fila())
        if (l.SKU == ASku) linhas.push_back(l);
    return linhas;
}

std::vector<TServicoE2ETeste::TLinhaFila> TServicoE2ETeste::Fila() {
    TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& query = unidade.Consulta();
    query.DefinirSQL(
        "SELECT ID, SKU, TIPO, STATUS, COALESCE(ERRO_MSG,'') AS ERRO, COALESCE(TENTATIVAS,0) AS TENTATIVAS, "
        "COALESCE(HTTP_STATUS,0) AS HTTP FROM IFOOD_CAT_FILA ORDER BY ID");
    query.Abrir();
    std::vector<TLinhaFila> linhas;
    for (; !query.Fim(); query.Proximo())
        linhas.push_back({query.LerInteiro("ID"), query.LerTexto("SKU"), query.LerTexto("TIPO"),
                          query.LerTexto("STATUS"), query.LerTexto("ERRO"), query.LerInteiro("TENTATIVAS"),
                          query.LerInteiro("HTTP")});
    return linhas;
}

int64_t TServicoE2ETeste::ContarFila(const std::string& AStatus) {
    return Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE STATUS='" + AStatus + "'");
}

std::map<std::string, TItemSimulador> TServicoE2ETeste::ItensSimulador() {
    TJsonValor lista = Json(FSimulador->Cliente().Get("/_admin/items"), "GET /_admin/items");
    std::map<std::string, TItemSimulador> itens;
    for (const TJsonValor& e : lista.Membro("items")->Elementos())
        itens[e.Membro("barcode")->TextoBruto()] = {NumeroJson(e.Membro("posts")), NumeroJson(e.Membro("patches")),
                                                    *e.Membro("item")};
    return itens;
}

std::optional<TItemSimulador> TServicoE2ETeste::ItemSimulador(const std::string& ABarcode) {
    auto itens = ItensSimulador();
    auto it = itens.find(ABarcode);
    if (it == itens.end()) return std::nullopt;
    return it->second;
}

int64_t TServicoE2ETeste::RespostasIngestao(const std::string& AMetodo, int AStatus) {
    const std::string caminho = std::string("/item/v1.0/ingestion/") + Merchant;
    TJsonValor contadores = Json(FSimulador->Cliente().Get("/_admin/counters"), "GET /_admin/counters");
    int64_t n = 0;
    for (const TJsonValor& r : contadores.Membro("requests")->Elementos())
        if (r.Membro("method")->TextoBruto() == AMetodo && r.Membro("path")->TextoBruto() == caminho &&
            NumeroJson(r.Membro("status")) == AStatus)
            n += NumeroJson(r.Membro("count"));
    return n;
}

int64_t TServicoE2ETeste::RespostasToken(int AStatus) {
    TJsonValor contadores = Json(FSimulador->Cliente().Get("/_admin/counters"), "GET /_admin/counters");
    int64_t n = 0;
    for (const TJsonValor& r : contadores.Membro("requests")->Elementos())
        if (r.Membro("path")->TextoBruto() == "/authentication/v1.0/oauth/token" &&
            NumeroJson(r.Membro("status")) == AStatus)
            n += NumeroJson(r.Membro("count"));
    return n;
}

std::string TServicoE2ETeste::Admin(const std::string& ACaminhoEConsulta) {
    httplib::Result r = FSimulador->Cliente().Post(ACaminhoEConsulta.c_str(), "", "text/plain");
    if (!r || r->status < 200 || r->status > 299)
        throw std::runtime_error("POST " + ACaminhoEConsulta + ": " +
                                 (r ? std::to_string(r->status) + " " + r->body : "no answer"));
    return r->body;
}

size_t TServicoE2ETeste::FalhasArmadas() {
    return Json(FSimulador->Cliente().Get("/_admin/faults"), "GET /_admin/faults").Tamanho();
}

void TServicoE2ETeste::EsquecerItem(const std::string& ABarcode) {
    httplib::Result r = FSimulador->Cliente().Delete(("/_admin/items/" + ABarcode).c_str());
    if (!r || r->status != 204) throw std::runtime_error("DELETE /_admin/items/" + ABarcode + " failed");
    FEsquecidos.insert(ABarcode);
}

std::vector<std::string> TServicoE2ETeste::Log() const {
    std::vector<fs::path> arquivos;
    std::error_code erro;
    for (const auto& entrada : fs::directory_iterator(fs::path(FPasta) / "logs", erro))
        if (entrada.path().extension() == ".log") arquivos.push_back(entrada.path());  // the day files
    std::sort(arquivos.begin(), arquivos.end());
    std::vector<std::string> mensagens;
    for (const auto& arquivo : arquivos) {
        std::ifstream entrada(arquivo, std::ios::binary);
        for (std::string linha; std::getline(entrada, linha);) {
            if (!linha.empty() && linha.back() == '\r') linha.pop_back();
            const size_t separador = linha.find(" | ");
            mensagens.push_back(separador == std::string::npos ? linha : linha.substr(separador + 3));
        }
    }
    return mensagens;
}

int TServicoE2ETeste::ContarLog(const std::string& APrefixo) const {
    int n = 0;
    for (const auto& linha : Log())
        if (linha.rfind(APrefixo, 0) == 0) ++n;
    return n;
}

void TServicoE2ETeste::ConferirInvariantes(const std::set<std::string>& AEnviadosEmVoo) {
    if (FServico) throw std::runtime_error("ConferirInvariantes needs the service stopped");
    const std::string dica = "\nlog:\n" + ::testing::PrintToString(Log());

    // Send-history rows per queue row.
    std::map<int64_t, std::pair<int64_t, int64_t>> historico;  // ID -> (successes, failures)
    {
        TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& query = unidade.Consulta();
        query.DefinirSQL(
            "SELECT FILA_ID, SUM(IIF(SUCESSO='S',1,0)) AS S, SUM(IIF(SUCESSO='N',1,0)) AS N "
            "FROM IFOOD_CAT_LOG GROUP BY FILA_ID");
        query.Abrir();
        for (; !query.Fim(); query.Proximo())
            historico[query.LerInteiro("FILA_ID")] = {query.LerInteiro("S"), query.LerInteiro("N")};
    }

    std::map<std::string, std::pair<int64_t, int64_t>> sucessos;  // barcode -> (whole, partial)
    int64_t totalCompletos = 0, totalParciais = 0;
    for (const TLinhaFila& l : Fila()) {
        const std::string rotulo = "row " + std::to_string(l.ID) + " " + l.SKU + " " + l.Tipo + " " + l.Status;
        EXPECT_TRUE(l.Status == "P" || l.Status == "S" || l.Status == "X") << rotulo << dica;
        const auto [s, n] = historico[l.ID];
        EXPECT_EQ(s, l.Status == "S" ? 1 : 0) << rotulo;
        // A row refused before sending is given up with one history row and its count at the maximum.
        const bool recusadoAntes = l.Status == "X" && l.Http == 0 && l.Erro.rfind("Produto nao localizado", 0) == 0;
        EXPECT_EQ(n, recusadoAntes ? 1 : l.Tentativas) << rotulo;
        if (l.Status == "S") {
            auto& par = sucessos[l.SKU];
            // A row converted to a whole item was sent as one.
            (TipoCompletoTeste(l.Tipo) ? par.first : par.second)++;
            (TipoCompletoTeste(l.Tipo) ? totalCompletos : totalParciais)++;
        }
    }

    TJsonValor contadores = Json(FSimulador->Cliente().Get("/_admin/counters"), "GET /_admin/counters");
    EXPECT_EQ(NumeroJson(contadores.Membro("itemsAcceptedPost")),
              totalCompletos + static_cast<int64_t>(AEnviadosEmVoo.size()))
        << dica;
    EXPECT_EQ(NumeroJson(contadores.Membro("itemsAcceptedPatch")), totalParciais) << dica;

    const auto itens = ItensSimulador();
    for (const auto& [barcode, item] : itens) {
        if (FEsquecidos.count(barcode)) continue;
        const auto [completos, parciais] = sucessos[barcode];
        EXPECT_EQ(item.Posts, completos + (AEnviadosEmVoo.count(barcode) ? 1 : 0)) << barcode << dica;
        EXPECT_EQ(item.Patches, parciais) << barcode << dica;
    }
    for (const auto& [sku, par] : sucessos) {
        if (FEsquecidos.count(sku)) continue;
        EXPECT_TRUE(itens.count(sku)) << sku << " sent but not held by the simulator";
    }
}
