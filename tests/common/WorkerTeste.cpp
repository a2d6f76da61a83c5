/*
 * Builds the surroundings a catalogue worker runs in and reads back what it did. The constructor
 * lays down the folder, environment variables, ini files and IFOOD_CONFIG row first, because the
 * worker is created later, on demand, from that folder and the movable clock. Tests then seed
 * products or queue rows, run the worker, and judge it by its log files, the requests the HTTP
 * server recorded and the database rows. The environment variables and the log's base folder
 * belong to the whole process, so two of these fixtures cannot be alive together in one process.
 */
#include "common/WorkerTeste.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/GravarArquivo.h"
#include "support/uCatalogoLog.h"

namespace fs = std::filesystem;

namespace {

// Gives the port in host byte order. Any other address family, such as a Unix socket's, yields -1,
// which matches no real port.
int PortaDe(const sockaddr_storage& AEndereco) {
    if (AEndereco.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(AEndereco).sin_port);
    if (AEndereco.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(AEndereco).sin6_port);
    return -1;
}

// Private, as an installation's ini files must be (they hold the database password): one that
// others may read would add the service's warning to every start's log.
}  // namespace

// Weights run 3, 1, 3, 1 from the rightmost digit. For "789400000001" the sum is 3 + 12 + 9 + 24 +
// 7 = 55, so the digit is 5 and the result "7894000000015". ABase must hold digits only, as
// nothing here checks it.
std::string ComDigitoGtin(const std::string& ABase) {
    int soma = 0;
    int peso = 3;
    for (size_t i = ABase.size(); i-- > 0;) {
        soma += (ABase[i] - '0') * peso;
        peso = 4 - peso;
    }
    // The outer remainder matters when the sum is a multiple of 10: 10 - 0 would give 10, which is
    // not a digit, and becomes 0.
    return ABase + static_cast<char>('0' + (10 - soma % 10) % 10);
}

bool AguardarAte(const std::function<bool()>& ACondicao, std::chrono::milliseconds ALimite) {
    const auto fim = std::chrono::steady_clock::now() + ALimite;
    while (!ACondicao()) {
        // Asks once more after the deadline, so a condition that came true during the last sleep
        // or a slow check still counts.
        if (std::chrono::steady_clock::now() >= fim) return ACondicao();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TWorkerTeste::TWorkerTeste() : FAgora(IncSegundos(Agora(), 3600)) {
    // A dropped test connection must not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    // mkdtemp overwrites the X's in place, so it needs this writable string; FPasta takes the name
    // only afterwards.
    std::string modelo = (fs::temp_directory_path() / "velto-worker-XXXXXX").string();
    if (!::mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp failed");
    FPasta = modelo;
    ::setenv("SRVVELTOIFOOD_CREDENTIAL_KEY", (fs::path(FPasta) / "credential.key").c_str(), 1);
    // The worker's lock file goes with the folder, instead of piling up under /run.
    ::setenv("SRVVELTOIFOOD_LOCK_DIR", FPasta.c_str(), 1);
    DefinirPastaBaseLog(FPasta);

    GravarArquivoDoDono(fs::path(FPasta) / "corvana.ini",
                        "[Corvana]\r\nServidor=127.0.0.1\r\nCaminho=" + FBancoTeste.Caminho() +
                            "\r\nUsuario=SYSDBA\r\nSenha=" + TBancoTeste::SenhaSysdba() + "\r\n");
    EscreverIniServico();
    // The row has to exist before GravarTokens, which only updates ID 1 and would otherwise change
    // nothing.
    Sql("INSERT INTO IFOOD_CONFIG (ID, PLATFORM, MERCHANT_ID, CLIENT_ID, CLIENT_SECRET) "
        "VALUES (1, 'DELIVERY', 'm1', 'cid', 'segredo')");
    // Valid for a day on the worker's clock, hence about 25 hours ahead of the wall clock.
    GravarTokens("TOKEN_A", "REFRESH_A", IncSegundos(FAgora, 86400));
}

// The worker goes first, while its folder, its environment and the members its clock reads still
// exist.
TWorkerTeste::~TWorkerTeste() {
    DestruirWorker();
    DefinirPastaBaseLog("");
    ::unsetenv("SRVVELTOIFOOD_CREDENTIAL_KEY");
    ::unsetenv("SRVVELTOIFOOD_LOCK_DIR");
    std::error_code erro;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(FPasta, erro);
}

// Writes the whole file anew, so extras from an earlier call are lost unless passed again. With
// "IntervaloSegundos=1\n" the 5 becomes 1 in its place, while an unknown key is appended at the
// end.
void TWorkerTeste::EscreverIniServico(const std::string& AExtras) {
    std::vector<std::pair<std::string, std::string>> valores = {{"ApiBaseURL", FServidor.Url()},
                                                                {"HttpLocalSemTls", "1"},
                                                                {"IntervaloSegundos", "5"},
                                                                {"PrimeiraCargaAutomatica", "0"},
                                                                {"CriarTriggerProdutosAutomaticamente", "0"},
                                                                // No housekeeping pass (nor its log line)
                                                                // unless a test asks for one.
                                                                {"DiasManterCorpos", "0"},
                                                                {"DiasManterHistorico", "0"},
                                                                {"DiasManterLogs", "0"}};
    // The reader takes the first of repeated keys, so an extra replaces the default in place.
    std::istringstream extras(AExtras);
    for (std::string linha; std::getline(extras, linha);) {
        // Splits at the first '=', so a value may itself contain one. Lines without any are
        // dropped.
        const size_t igual = linha.find('=');
        if (igual == std::string::npos) continue;
        const std::string chave = linha.substr(0, igual);
        auto it = std::find_if(valores.begin(), valores.end(), [&](const auto& v) { return v.first == chave; });
        if (it != valores.end())
            it->second = linha.substr(igual + 1);
        else
            valores.emplace_back(chave, linha.substr(igual + 1));
    }
    std::string texto = "[SERVICO]\n";
    for (const auto& [chave, valor] : valores) texto += chave + "=" + valor + "\n";
    GravarArquivoDoDono(fs::path(FPasta) / "srvveltoifood.ini", texto);
}

TCatalogoWorker& TWorkerTeste::Worker() {
    if (!FWorker) {
        TAmbienteWorker ambiente;
        ambiente.Pasta = FPasta;
        // Its own lock name: tests in parallel, and the real service, hold theirs.
        ambiente.NomeTrava = "VeltoTeste_worker_" + fs::path(FPasta).filename().string();
        // Reads FAgora at each call, so a test that moves the clock affects a worker already
        // built. The value is atomic because the worker's thread may be reading it meanwhile.
        ambiente.Relogio = [this] { return FAgora.load(); };
        // Copied once: changing FEsperaInicio later has no effect until DestruirWorker and a new
        // Worker() call.
        ambiente.EsperaInicio = FEsperaInicio;
        FWorker = std::make_unique<TCatalogoWorker>(std::move(ambiente));
    }
    return *FWorker;
}

TCatalogoWorker& TWorkerTeste::WorkerIniciado() {
    TCatalogoWorker& worker = Worker();
    // Banco tells whether start-up has already happened, so repeated calls do not initialise
    // twice.
    if (!TCatalogoWorkerTeste::Banco(worker)) TCatalogoWorkerTeste::Inicializar(worker);
    return worker;
}

// Does nothing without a worker, so a test may call it before the destructor does. Afterwards
// Worker() builds a fresh one on the same folder and database, as a restart would.
void TWorkerTeste::DestruirWorker() {
    if (!FWorker) return;
    FWorker->Terminate();
    FWorker->SolicitarParada();
    // Finalizar runs on the calling thread, so the worker's own thread must have ended before it.
    FWorker->WaitFor();
    TCatalogoWorkerTeste::Finalizar(*FWorker);
    FWorker.reset();
}

void TWorkerTeste::GravarTokens(const std::string& AAccess, const std::string& ARefresh, TDateTime AExpira) {
    TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& query = unidade.Consulta();
    query.DefinirSQL("UPDATE IFOOD_CONFIG SET ACCESS_TOKEN=:A, REFRESH_TOKEN=:R, TOKEN_EXPIRATION=:E WHERE ID=1");
    query.ParamMemo("A", AAccess);
    query.ParamMemo("R", ARefresh);
    if (AExpira > 0)
        query.ParamDataHora("E", AExpira);
    else
        query.ParamNulo("E");
    query.Executar();
}

std::string TWorkerTeste::AccessTokenGravado() {
    return Texto("SELECT ACCESS_TOKEN AS V FROM IFOOD_CONFIG WHERE ID=1");
}

// Only the code and name are bound as parameters. The price, stock and extras are pasted into the
// statement, so they must be valid SQL. AOutras and AValores each start with a comma and pair up,
// for example ", SUBSECAO" with ", 3".
void TWorkerTeste::Produto(const std::string& ACodigo, const std::string& ANome, const std::string& APreco,
                           const std::string& AEstoque, const std::string& AOutras, const std::string& AValores) {
    TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& query = unidade.Consulta();
    query.DefinirSQL("INSERT INTO PRODUTOS (CODIGO, PRODUTO, ESTOQUEATUAL, PRECOVENDA" + AOutras +
                     ") VALUES (:C, :N, " + AEstoque + ", " + APreco + AValores + ")");
    query.ParamTexto("C", ACodigo);
    query.ParamTexto("N", ANome);
    query.Executar();
}

// The loop runs inside the database as one statement. DATA_ENVIO comes from the database's clock,
// not from FAgora, so moving the worker's clock does not shift these rows.
void TWorkerTeste::EnviadosAgora(int AQuantidade) {
    Sql("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(AQuantidade) +
        ") DO BEGIN INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, STATUS, ENVIADO, HTTP_STATUS, DATA_ENVIO) "
        "VALUES ('ENVIADO', 'ENVIADO', 'NOVO', 'TESTE', 'S', 'S', 200, CURRENT_TIMESTAMP); I = I + 1; END END");
}

// Codes start again at E1 in each call: 3 gives E1, E2 and E3, and a second call would repeat
// them.
void TWorkerTeste::ProdutosElegiveis(int AQuantidade) {
    Sql("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(AQuantidade) +
        ") DO BEGIN INSERT INTO PRODUTOS (CODIGO, PRODUTO, ESTOQUEATUAL, PRECOVENDA) "
        "VALUES ('E' || :I, 'Elegivel', 1, 1); I = I + 1; END END");
}

std::vector<std::string> TWorkerTeste::Log() const {
    std::vector<fs::path> arquivos;
    std::error_code erro;
    // With no logs folder yet, the error code leaves the loop with nothing to visit and the result
    // is empty.
    for (const auto& entrada : fs::directory_iterator(fs::path(FPasta) / "logs", erro))
        if (entrada.path().extension() == ".log") arquivos.push_back(entrada.path());  // the day files
    // Directory order is unspecified; oldest first relies on the file names sorting by day.
    std::sort(arquivos.begin(), arquivos.end());
    std::vector<std::string> mensagens;
    for (const auto& arquivo : arquivos) {
        std::ifstream entrada(arquivo, std::ios::binary);
        std::string linha;
        while (std::getline(entrada, linha)) {
            if (!linha.empty() && linha.back() == '\r') linha.pop_back();
            // Cuts at the first separator only, so a message containing " | " stays whole. A line
            // without one is kept as it is.
            size_t separador = linha.find(" | ");
            std::string mensagem = separador == std::string::npos ? linha : linha.substr(separador + 3);
            // Every start here logs that plain http is on (the fixture's fake iFood needs it); the
            // tests read the worker's own lines. The e2e tests check that line.
            if (mensagem.rfind("[SERVICO] HttpLocalSemTls=1: ", 0) == 0) continue;
            mensagens.push_back(std::move(mensagem));
        }
    }
    return mensagens;
}

// Rereads every file at each call, so it can be polled through AguardarAte. The prefix is compared
// with the message, without what precedes the separator.
int TWorkerTeste::ContarLog(const std::string& APrefixo) const {
    int n = 0;
    for (const auto& linha : Log())
        if (linha.rfind(APrefixo, 0) == 0) ++n;
    return n;
}

void TWorkerTeste::LimparLog() const {
    std::error_code erro;
    fs::remove_all(fs::path(FPasta) / "logs", erro);
}

std::vector<TRequisicaoGravada> TWorkerTeste::Requisicoes(const std::string& ACaminho) const {
    std::vector<TRequisicaoGravada> filtradas;
    for (auto& r : FServidor.Requisicoes())
        if (ACaminho.empty() || r.Caminho == ACaminho) filtradas.push_back(std::move(r));
    return filtradas;
}

int64_t TWorkerTeste::LinhasHistorico(int64_t AID) {
    return Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_LOG WHERE FILA_ID=" + std::to_string(AID));
}

// The reserved-row check covers the whole queue, not just AIDs, so call it when no send is in
// progress.
void TWorkerTeste::ExigirRegistroUnico(const std::vector<int64_t>& AIDs) {
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE STATUS='R'"), 0) << "rows left reserved";
    for (int64_t id : AIDs) EXPECT_EQ(LinhasHistorico(id), 1) << "send-history rows of queue row " << id;
}

void TWorkerTeste::ExigirSemHistorico(const std::vector<int64_t>& AIDs) {
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE STATUS='R'"), 0) << "rows left reserved";
    for (int64_t id : AIDs) EXPECT_EQ(LinhasHistorico(id), 0) << "send-history rows of queue row " << id;
}

void TWorkerTeste::DerrubarConexoesDoServidor() const {
    // cpp-httplib does not hand the socket to handlers; the accepted ones are those whose local
    // port is the server's and that have a peer (the listening socket has none).
    std::unique_ptr<DIR, int (*)(DIR*)> pasta(::opendir("/proc/self/fd"), ::closedir);
    if (!pasta) return;
    while (dirent* entrada = ::readdir(pasta.get())) {
        char* fim = nullptr;
        long fd = std::strtol(entrada->d_name, &fim, 10);
        // Skips "." and "..", which are not descriptor numbers.
        if (fim == entrada->d_name || *fim != '\0') continue;
        sockaddr_storage local{}, remoto{};
        socklen_t tamanho = sizeof local;
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &tamanho) != 0) continue;
        // The client's sockets live in this process too, but they have the server's port as their
        // remote one, so they are passed over here. Descriptors that are not sockets already
        // failed getsockname.
        if (PortaDe(local) != FServidor.Porta()) continue;
        // getsockname has overwritten the length with the local address's size, so it is set
        // again. The shutdown that follows ends the connection but leaves the descriptor open for
        // its owner to close.
        tamanho = sizeof remoto;
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&remoto), &tamanho) != 0) continue;
        ::shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
}
