// Figures of the catalogue worker, printed; asserts nothing.
//  lote:   one EnviarLote of 100 "COMPLETO" rows against an in-process fake iFood that answers
//          200 at once, with forced writes on and off: median milliseconds per batch, database
//          transactions per item (each a commit: a statement on its own, or the claim or the
//          outcomes of a batch; the database's transaction counter counts them), and the floor
//          those commits set, from the single-commit statement rate measured on the same database
//          just before.
//  ocioso: the srvveltoifood program, copied into a temporary folder, idle for 60 s with an empty
//          queue and a 5-second interval: CPU seconds and peak resident memory (VmHWM).
//  servidor: the database server's CPU time per idle cycle of the worker at 50,000 products,
//          next to the two counts that an idle cycle no longer reads.
// Usage: bench_worker [lote|ocioso|servidor] (all by default). Needs the local Firebird test server.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Erros.h"
#include "catalog_db/FilaCatalogo.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/BancoTeste.h"
#include "common/CatalogoWorkerTeste.h"
#include "common/ServidorHttpTeste.h"
#include "support/uCatalogoLog.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using TRelogio = std::chrono::steady_clock;

constexpr int kItens = 100;
constexpr int kLotes = 15;
constexpr int kComandosSimples = 300;
constexpr int kSegundosOcioso = 60;
constexpr int kProdutosOcioso = 50000;
constexpr int kCiclosOcioso = 200;

double Mediana(std::vector<double> AValores) {
    std::sort(AValores.begin(), AValores.end());
    return AValores[AValores.size() / 2];
}

void Executar(TFbConexao& AConn, const std::string& ASql) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(ASql, false);
    q.Executar();
}

int64_t Inteiro(TFbConexao& AConn, const std::string& ASql) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(ASql);
    q.Abrir();
    return q.LerInteiro("V");
}

// The number the next transaction of the database will get.
int64_t ProximaTransacao(TFbConexao& AConn) {
    return Inteiro(AConn, "SELECT MON$NEXT_TRANSACTION AS V FROM MON$DATABASE");
}

void GravarArquivo(const fs::path& ACaminho, const std::string& ATexto) {
    std::ofstream(ACaminho, std::ios::binary | std::ios::trunc) << ATexto;
}

// A temporary folder with the two ini files for ABanco and AApi; removed when the object goes.
struct TInstalacao {
    TInstalacao(const TBancoTeste& ABanco, const std::string& AApi) {
        std::string modelo = (fs::temp_directory_path() / "velto-bench-XXXXXX").string();
        if (!::mkdtemp(modelo.data())) throw EOSError(errno, "mkdtemp");
        Pasta = modelo;
        GravarArquivo(Pasta / "corvana.ini", "[Corvana]\nServidor=127.0.0.1\nCaminho=" + ABanco.Caminho() +
                                                 "\nUsuario=SYSDBA\nSenha=" + TBancoTeste::SenhaSysdba() + "\n");
        GravarArquivo(Pasta / "srvveltoifood.ini",
                      "[SERVICO]\nApiBaseURL=" + AApi + "\nIntervaloSegundos=5\nPrimeiraCargaAutomatica=0\n");
        ::setenv("SRVVELTOIFOOD_CREDENTIAL_KEY", (Pasta / "credential.key").c_str(), 1);
        DefinirPastaBaseLog(Pasta.string());
    }
    ~TInstalacao() {
        DefinirPastaBaseLog("");
        std::error_code erro;
        fs::remove_all(Pasta, erro);
    }
    fs::path Pasta;
};

void ConfigurarSessao(TFbConexao& AConn) {
    Executar(AConn,
             "INSERT INTO IFOOD_CONFIG (ID, MERCHANT_ID, CLIENT_ID, CLIENT_SECRET, ACCESS_TOKEN, REFRESH_TOKEN, "
             "TOKEN_EXPIRATION) VALUES (1, 'm1', 'cid', 'segredo', 'TOKEN', 'REFRESH', "
             "DATEADD(30 DAY TO CURRENT_TIMESTAMP))");
}

struct TMedidaLote {
    double MsPorLote = 0;
    double TransacoesPorItem = 0;
    double ComandosSimplesPorSegundo = 0;
};

// Single auto-committed statements per second on this database, as it is now.
double ComandosSimplesPorSegundo(TFbConexao& AConn) {
    Executar(AConn,
             "INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, STATUS) VALUES ('X', 'X', 'NOVO', 'BENCH', 'S')");
    const auto inicio = TRelogio::now();
    {
        TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& q = unidade.Consulta();
        q.DefinirSQL("UPDATE IFOOD_CAT_FILA SET TENTATIVAS=:T WHERE SKU='X'");
        for (int i = 0; i < kComandosSimples; ++i) {
            q.ParamInteiro("T", i);
            q.Executar();
        }
    }
    const double taxa = kComandosSimples / std::chrono::duration<double>(TRelogio::now() - inicio).count();
    Executar(AConn, "DELETE FROM IFOOD_CAT_FILA WHERE SKU='X'");
    return taxa;
}

TMedidaLote MedirLotes(TFbConexao& AConn, TCatalogoWorker& AWorker) {
    // The rate is taken before and after the batches; the machine's load drifts meanwhile.
    TMedidaLote medida;
    const double taxaAntes = ComandosSimplesPorSegundo(AConn);

    // What the measurement itself costs in transactions, to take off.
    const int64_t t0 = ProximaTransacao(AConn);
    const int64_t proprias = ProximaTransacao(AConn) - t0;

    std::vector<double> ms, transacoes;
    for (int lote = 0; lote < kLotes + 1; ++lote) {
        Executar(AConn, "DELETE FROM IFOOD_CAT_LOG");
        Executar(AConn, "DELETE FROM IFOOD_CAT_FILA");
        Executar(AConn, "INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM) SELECT CODIGO, CODIGO, " +
                            LiteralSql(TipoNovo) + ", 'BENCH' FROM PRODUTOS");
        const int64_t antes = ProximaTransacao(AConn);
        const auto inicio = TRelogio::now();
        int status = 0;
        const int enviados = TCatalogoWorkerTeste::EnviarLote(AWorker, std::string(GrupoCompleto), kItens, status);
        const double duracao = std::chrono::duration<double, std::milli>(TRelogio::now() - inicio).count();
        const int64_t depois = ProximaTransacao(AConn);
        if (enviados != kItens || status != 200)
            throw Exception("lote enviou " + std::to_string(enviados) + " item(ns), HTTP " + std::to_string(status));
        if (lote == 0) continue;  // warm-up: caches, prepared statements, the first connection
        ms.push_back(duracao);
        transacoes.push_back(static_cast<double>(depois - antes - proprias) / kItens);
    }
    medida.ComandosSimplesPorSegundo = (taxaAntes + ComandosSimplesPorSegundo(AConn)) / 2;
    medida.MsPorLote = Mediana(ms);
    medida.TransacoesPorItem = Mediana(transacoes);
    return medida;
}

void BenchLote() {
    TBancoTeste banco;
    TServidorHttpTeste servidor;
    servidor.Rota("/item/v1.0/ingestion/m1",
                  [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Status = 200, .Corpo = R"({"ok":true})"}; });
    TInstalacao instalacao(banco, servidor.Url());
    auto conn = banco.NovaConexao();
    conn->Conectar();
    ConfigurarSessao(*conn);
    {
        // Products with valid barcodes: twelve digits and their GS1 check digit.
        TFbUnidadeTrabalho unidade(*conn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& q = unidade.Consulta();
        q.DefinirSQL(
            "INSERT INTO PRODUTOS (CODIGO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA) "
            "VALUES (:C, :N, 'UN', 10, 9.9)");
        for (int i = 0; i < kItens; ++i) {
            const std::string base = "789" + std::to_string(100000000 + i);
            int soma = 0, peso = 3;
            for (size_t d = base.size(); d-- > 0;) {
                soma += (base[d] - '0') * peso;
                peso = 4 - peso;
            }
            q.ParamTexto("C", base + static_cast<char>('0' + (10 - soma % 10) % 10));
            q.ParamTexto("N", "PRODUTO " + std::to_string(i));
            q.Executar();
        }
    }

    TAmbienteWorker ambiente;
    ambiente.Pasta = instalacao.Pasta.string();
    ambiente.NomeTrava = "VeltoBench_worker_" + instalacao.Pasta.filename().string();
    TCatalogoWorker worker(ambiente);
    TCatalogoWorkerTeste::Inicializar(worker);

    std::printf("EnviarLote of %d \"COMPLETO\" rows, fake iFood answering 200 at once; median of %d batches\n", kItens,
                kLotes);
    for (bool forcadas : {true, false}) {
        banco.DefinirForcedWrites(forcadas);
        const TMedidaLote m = MedirLotes(*conn, worker);
        const double pisoMs = m.TransacoesPorItem / m.ComandosSimplesPorSegundo * 1000.0 * kItens;
        std::printf(
            "  forced writes %-3s: %8.1f ms per batch, %.2f transactions per item, "
            "%.0f single-commit statements/s\n",
            forcadas ? "on" : "off", m.MsPorLote, m.TransacoesPorItem, m.ComandosSimplesPorSegundo);
        std::printf(
            "                     floor %.1f ms per batch (transactions per item / statement rate x %d); "
            "batch = %.2f x floor\n",
            pisoMs, kItens, m.MsPorLote / pisoMs);
    }
    TCatalogoWorkerTeste::Finalizar(worker);
}

// utime + stime of a process, in seconds.
double SegundosCpu(pid_t APid) {
    std::ifstream arquivo("/proc/" + std::to_string(APid) + "/stat");
    std::string texto((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream campos(texto.substr(texto.rfind(')') + 2));
    std::string campo;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; campos >> campo; ++i) {
        if (i == 14) utime = std::stoull(campo);
        if (i == 15) {
            stime = std::stoull(campo);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string PicoMemoria(pid_t APid) {
    std::ifstream arquivo("/proc/" + std::to_string(APid) + "/status");
    for (std::string linha; std::getline(arquivo, linha);)
        if (linha.rfind("VmHWM:", 0) == 0) return linha.substr(linha.find_first_not_of(" \t", 6));
    return "?";
}

bool LogContem(const fs::path& APasta, const std::string& ATexto) {
    std::error_code erro;
    for (const auto& entrada : fs::directory_iterator(APasta / "logs", erro)) {
        std::ifstream arquivo(entrada.path());
        std::string texto((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
        if (texto.find(ATexto) != std::string::npos) return true;
    }
    return false;
}

void BenchOcioso() {
    TBancoTeste banco;
    TServidorHttpTeste servidor;
    TInstalacao instalacao(banco, servidor.Url());
    {
        auto conn = banco.NovaConexao();
        conn->Conectar();
        ConfigurarSessao(*conn);
    }
    const fs::path programa = instalacao.Pasta / "srvveltoifood";
    fs::copy_file(fs::path(VELTO_BINARY_DIR) / "service" / "srvveltoifood", programa);

    std::string caminho = programa.string();
    char* argv[] = {caminho.data(), nullptr};
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int erro = ::posix_spawn(&pid, argv[0], &acoes, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) throw EOSError(erro, "posix_spawn");

    const auto limite = TRelogio::now() + std::chrono::seconds(60);
    while (!LogContem(instalacao.Pasta, "Worker inicializado") && TRelogio::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double cpuInicio = SegundosCpu(pid);
    std::this_thread::sleep_for(std::chrono::seconds(kSegundosOcioso));
    const double cpuFim = SegundosCpu(pid);
    const std::string pico = PicoMemoria(pid);
    const size_t requisicoes = servidor.Quantidade();

    ::kill(pid, SIGTERM);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    std::printf("srvveltoifood idle for %d s (empty queue, 5-second interval, %zu HTTP requests)\n", kSegundosOcioso,
                requisicoes);
    std::printf("  CPU: %.2f s during the idle %d s (%.2f s including start-up); target < 0.5 s per minute\n",
                cpuFim - cpuInicio, kSegundosOcioso, cpuFim);
    std::printf("  peak resident memory (VmHWM): %s; target < 20 MB\n", pico.c_str());
    std::printf("  exit status after SIGTERM: %d\n", WIFEXITED(estado) ? WEXITSTATUS(estado) : -1);
}

// The Firebird server process (the one that serves the test databases).
pid_t ProcessoServidor() {
    for (const auto& entrada : fs::directory_iterator("/proc")) {
        const std::string nome = entrada.path().filename().string();
        if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entrada.path() / "comm");
        std::string comando;
        if (std::getline(comm, comando) && comando == "firebird") return static_cast<pid_t>(std::stol(nome));
    }
    throw Exception("processo firebird nao encontrado");
}

// Server CPU milliseconds per call of AChamada, over ACiclos calls.
template <typename F>
double MsCpuServidorPorChamada(pid_t AServidor, int ACiclos, F AChamada) {
    const double antes = SegundosCpu(AServidor);
    for (int i = 0; i < ACiclos; ++i) AChamada();
    return (SegundosCpu(AServidor) - antes) * 1000.0 / ACiclos;
}

// What an idle cycle costs the database server: a store-sized catalogue whose first load went out
// long ago, nothing waiting. Next to it, the two counts an idle cycle used to read.
void BenchCicloOcioso() {
    TBancoTeste banco;
    TInstalacao instalacao(banco, "http://127.0.0.1:9");  // never called: nothing is due
    auto conn = banco.NovaConexao();
    conn->Conectar();
    ConfigurarSessao(*conn);
    Executar(*conn, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kProdutosOcioso) +
                        ") DO BEGIN INSERT INTO PRODUTOS (CODIGO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA) "
                        "VALUES (LPAD(:I, 13, '0'), 'PRODUTO', 'UN', 10, 9.9); I = I + 1; END END");
    Executar(*conn,
             "INSERT INTO IFOOD_CAT_FILA (SKU, EAN, TIPO, ORIGEM, STATUS, HTTP_STATUS, DATA_ENVIO) "
             "SELECT CODIGO, CODIGO, 'CATALOGO', 'PRIMEIRA_CARGA', 'S', 200, "
             "DATEADD(-2 DAY TO CURRENT_TIMESTAMP) FROM PRODUTOS");
    Executar(*conn, "UPDATE IFOOD_CAT_CONTROLE SET PRIMEIRA_CARGA_EM=DATEADD(-2 DAY TO CURRENT_TIMESTAMP)");

    TAmbienteWorker ambiente;
    ambiente.Pasta = instalacao.Pasta.string();
    ambiente.NomeTrava = "VeltoBench_ciclo_" + instalacao.Pasta.filename().string();
    TCatalogoWorker worker(ambiente);
    TCatalogoWorkerTeste::Inicializar(worker);
    TCatalogoBanco& catalogo = *TCatalogoWorkerTeste::Banco(worker);
    const pid_t servidor = ProcessoServidor();

    std::printf(
        "Idle cycle, %d products, their first load sent, nothing waiting; server CPU per call, "
        "mean of %d calls:\n",
        kProdutosOcioso, kCiclosOcioso);
    for (int aquecimento = 0; aquecimento < 3; ++aquecimento) TCatalogoWorkerTeste::ExecutarCiclo(worker);
    const double ciclo =
        MsCpuServidorPorChamada(servidor, kCiclosOcioso, [&] { TCatalogoWorkerTeste::ExecutarCiclo(worker); });
    const double contagens = MsCpuServidorPorChamada(servidor, kCiclosOcioso, [&] {
        catalogo.TotalProdutosElegiveis();
        catalogo.QuantidadeItensEnviadosJanela(35);
    });
    std::printf("  idle cycle:                                   %7.2f ms (target at most 5 ms)\n", ciclo);
    std::printf("  eligible count + window count (now skipped):  %7.2f ms\n", contagens);
    TCatalogoWorkerTeste::Finalizar(worker);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string parte = argc > 1 ? argv[1] : "";
    try {
        ::signal(SIGPIPE, SIG_IGN);
        if (parte.empty() || parte == "lote") BenchLote();
        if (parte.empty() || parte == "ocioso") BenchOcioso();
        if (parte.empty() || parte == "servidor") BenchCicloOcioso();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", DescreverErro(e).c_str());
        return 1;
    }
}
