// The whole pipeline as a store sees it, printed; asserts nothing. For N products, with forced
// writes on and then off, each on a fresh database and a fresh simulator (volume window off):
//  first load: the catalogue worker's first cycle queues every product (EnfileirarPrimeiraCarga),
//          then its cycles, run in-process back to back, send everything until the simulator
//          holds all N items (POST);
//  price change: one UPDATE of the price of every product, as the ERP does on a price list
//          update; its trigger queues the rows, and the cycles run until the simulator holds every
//          new price (PATCH).
// For each phase: items per second over the worker's cycle time; per batch, that time split into
// HTTP, the worker thread's own CPU and the rest (the database); per item, from the server's
// monitoring tables, the worker's transactions, rows written and read, pages written and the growth
// of the database file. Each phase ends with the simulator's items checked against the products.
// The worker lets a quarter of the eligible products out per 35 minutes. To get the whole
// catalogue through in one run, whenever a cycle sends nothing the bench moves the send time of
// the rows sent in the last 35 minutes back by 36 minutes, in place of the wait a store would have.
// HTTP is timed by a forwarding server inside the bench, on loopback between worker and simulator:
// from having read the worker's request to holding the simulator's answer.
// With --manutencao, three more steps follow, each a housekeeping pass and another price change:
// every stored time moved 8 days back (the pass clears the bodies, DiasManterCorpos 7), then 91
// days back (it deletes every row but each product's last whole send, DiasManterHistorico 90).
// Before and after each pass: the rows kept, the bytes of their bodies and the file's size; the
// price changes after the passes show how much of the freed space the new rows take up again.
// --corpo-por-item runs with CorpoPorItem=1 (each row keeps its own item's body).
// Usage: bench_pipeline [products, default 50000] [--sem-forced-writes] [--manutencao] [--corpo-por-item]
// (--sem-forced-writes skips the run with forced writes on, which takes long on a slow disk)
// Needs the local Firebird test server and the built simulator.
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/DateTime.h"
#include "base/Erros.h"
#include "base/Json.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/BancoTeste.h"
#include "common/CatalogoWorkerTeste.h"
#include "common/SimuladorIfoodProcesso.h"
#include "common/WorkerTeste.h"  // ComDigitoGtin
#include "service/uManutencaoDiaria.h"
#include "support/uCatalogoLog.h"

namespace fs = std::filesystem;

namespace {

using TRelogio = std::chrono::steady_clock;

constexpr const char* kClientId = "velto-bench";
constexpr const char* kSegredo = "segredo-bench";
constexpr const char* kMerchant = "m-bench-0001";

// Ctrl-C or SIGTERM ends the run with an exception, so that every object still cleans up after
// itself. The database client library shuts its connections down on these signals as well, so the
// call in flight usually fails first.
volatile std::sig_atomic_t gInterrompido = 0;

void AoInterromper(int) { gInterrompido = 1; }

void ExigirContinuar() {
    if (gInterrompido) throw Exception("interrompido");
}

double Segundos(TRelogio::duration ADuracao) { return std::chrono::duration<double>(ADuracao).count(); }

// CPU seconds (user + system) of the calling thread: the worker's cycles run on the main thread.
double CpuDaThread() {
    rusage uso{};
    ::getrusage(RUSAGE_THREAD, &uso);
    return static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
           static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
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

// The barcode of product I, as the products are loaded: "789", nine digits and the check digit.
std::string CodigoProduto(int AIndice) {
    char base[16];
    std::snprintf(base, sizeof base, "789%09d", AIndice);
    return ComDigitoGtin(base);
}

// Price of product I before the price change; the change adds 1.
int PrecoInicial(int AIndice) { return 5 + AIndice % 90; }

// N eligible products (stock, price, no group) in one transaction, codes as CodigoProduto.
void CarregarProdutos(TFbConexao& AConn, int AProdutos) {
    Executar(AConn,
             "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE B VARCHAR(12); DECLARE S INTEGER; DECLARE K INTEGER; "
             "DECLARE W INTEGER; BEGIN "
             "  WHILE (I < " +
                 std::to_string(AProdutos) +
                 ") DO BEGIN "
                 "    B = '789' || LPAD(I, 9, '0'); S = 0; K = 12; W = 3; "
                 "    WHILE (K > 0) DO BEGIN "
                 "      S = S + CAST(SUBSTRING(B FROM K FOR 1) AS INTEGER) * W; W = 4 - W; K = K - 1; "
                 "    END "
                 "    INSERT INTO PRODUTOS (CODIGO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA) "
                 "      VALUES (:B || MOD(10 - MOD(:S, 10), 10), 'PRODUTO ' || :I, 'UN', 10, 5 + MOD(:I, 90)); "
                 "    I = I + 1; "
                 "  END "
                 "END");
}

// ---------------------------------------------------------------------------------------------
// Forwarding server between the worker and the simulator: times every request it passes on.

struct TRequisicaoMedida {
    std::string Metodo;
    int Status = 0;
    double Ms = 0;     // from having read the worker's request to holding the simulator's answer
    int Itens = 0;     // items the simulator says it received (an accepted batch)
    size_t Bytes = 0;  // request body
    TRelogio::time_point Chegada;
};

class TEncaminhador {
public:
    explicit TEncaminhador(int APortaSimulador) : FDestino("127.0.0.1", APortaSimulador) {
        FDestino.set_keep_alive(true);
        FDestino.set_tcp_nodelay(true);
        FDestino.set_connection_timeout(10);
        FDestino.set_read_timeout(120);
        FServidor.set_tcp_nodelay(true);
        auto encaminhar = [this](const httplib::Request& req, httplib::Response& res) { Encaminhar(req, res); };
        const char* qualquer = R"(.*)";
        FServidor.Get(qualquer, encaminhar);
        FServidor.Post(qualquer, encaminhar);
        FServidor.Patch(qualquer, encaminhar);
        FPorta = FServidor.bind_to_any_port("127.0.0.1");
        if (FPorta <= 0) throw Exception("encaminhador: bind falhou");
        FThread = std::thread([this] { FServidor.listen_after_bind(); });
        while (!FServidor.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TEncaminhador() {
        FServidor.stop();
        if (FThread.joinable()) FThread.join();
    }
    TEncaminhador(const TEncaminhador&) = delete;
    TEncaminhador& operator=(const TEncaminhador&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPorta); }

    size_t Quantidade() const {
        std::lock_guard<std::mutex> trava(FMutex);
        return FMedidas.size();
    }
    // The requests from index ADesde on.
    std::vector<TRequisicaoMedida> Desde(size_t ADesde) const {
        std::lock_guard<std::mutex> trava(FMutex);
        if (ADesde >= FMedidas.size()) return {};
        return std::vector<TRequisicaoMedida>(FMedidas.begin() + static_cast<std::ptrdiff_t>(ADesde), FMedidas.end());
    }

private:
    void Encaminhar(const httplib::Request& req, httplib::Response& res) {
        TRequisicaoMedida medida;
        medida.Metodo = req.method;
        medida.Chegada = TRelogio::now();
        medida.Bytes = req.body.size();
        httplib::Headers cabecalhos;
        for (const char* nome : {"Authorization", "Accept"})
            if (req.has_header(nome)) cabecalhos.emplace(nome, req.get_header_value(nome));
        const std::string tipo = req.get_header_value("Content-Type");
        httplib::Result resposta{nullptr, httplib::Error::Unknown};
        {
            std::lock_guard<std::mutex> trava(FMutexDestino);  // one keep-alive connection
            if (req.method == "GET")
                resposta = FDestino.Get(req.target, cabecalhos);
            else if (req.method == "PATCH")
                resposta = FDestino.Patch(req.target, cabecalhos, req.body, tipo);
            else
                resposta = FDestino.Post(req.target, cabecalhos, req.body, tipo);
        }
        medida.Ms = std::chrono::duration<double, std::milli>(TRelogio::now() - medida.Chegada).count();
        if (!resposta) {
            res.status = 502;
            res.set_content(R"({"code":"BadGateway","message":"simulador sem resposta"})", "application/json");
        } else {
            res.status = resposta->status;
            for (const char* nome : {"Retry-After"})
                if (resposta->has_header(nome)) res.set_header(nome, resposta->get_header_value(nome));
            res.set_content(resposta->body, resposta->get_header_value("Content-Type"));
            medida.Status = resposta->status;
            if (resposta->status == 200 && req.path.rfind("/item/", 0) == 0) {
                std::optional<TJsonValor> corpo = LerJson(resposta->body);
                const TJsonValor* recebidos = corpo ? corpo->Membro("received") : nullptr;
                if (recebidos && recebidos->ComoDouble()) medida.Itens = static_cast<int>(*recebidos->ComoDouble());
            }
        }
        std::lock_guard<std::mutex> trava(FMutex);
        FMedidas.push_back(std::move(medida));
    }

    httplib::Server FServidor;
    httplib::Client FDestino;
    std::mutex FMutexDestino;
    std::thread FThread;
    int FPorta = 0;
    mutable std::mutex FMutex;
    std::vector<TRequisicaoMedida> FMedidas;
};

// ---------------------------------------------------------------------------------------------

void GravarArquivo(const fs::path& ACaminho, const std::string& ATexto) {
    std::ofstream arquivo(ACaminho, std::ios::binary | std::ios::trunc);
    arquivo << ATexto;
    if (!arquivo) throw Exception("nao foi possivel gravar " + ACaminho.string());
}

// A temporary folder with the two ini files (first load and change triggers on, as shipped), the
// machine key, the lock file and the log; removed when the object goes.
struct TInstalacao {
    TInstalacao(const TBancoTeste& ABanco, const std::string& AApi, const std::string& AExtras) {
        std::string modelo = (fs::temp_directory_path() / "velto-bench-XXXXXX").string();
        if (!::mkdtemp(modelo.data())) throw EOSError(errno, "mkdtemp");
        Pasta = modelo;
        try {
            GravarArquivo(Pasta / "corvana.ini", "[Corvana]\nServidor=127.0.0.1\nCaminho=" + ABanco.Caminho() +
                                                     "\nUsuario=SYSDBA\nSenha=" + TBancoTeste::SenhaSysdba() + "\n");
            GravarArquivo(Pasta / "srvveltoifood.ini",
                          "[SERVICO]\nApiBaseURL=" + AApi + "\nIntervaloSegundos=5\n" + AExtras);
        } catch (...) {
            Remover();
            throw;
        }
        ::setenv("SRVVELTOIFOOD_CREDENTIAL_KEY", (Pasta / "credential.key").c_str(), 1);
        ::setenv("SRVVELTOIFOOD_LOCK_DIR", Pasta.c_str(), 1);
        DefinirPastaBaseLog(Pasta.string());
    }
    ~TInstalacao() {
        DefinirPastaBaseLog("");
        ::unsetenv("SRVVELTOIFOOD_CREDENTIAL_KEY");
        ::unsetenv("SRVVELTOIFOOD_LOCK_DIR");
        Remover();
    }
    TInstalacao(const TInstalacao&) = delete;
    TInstalacao& operator=(const TInstalacao&) = delete;
    void Remover() noexcept {
        std::error_code erro;
        fs::remove_all(Pasta, erro);
    }
    fs::path Pasta;
};

// The worker after its start-up; its connection is closed when the object goes.
struct TWorkerIniciado {
    explicit TWorkerIniciado(TAmbienteWorker AAmbiente) : Worker(std::move(AAmbiente)) {
        TCatalogoWorkerTeste::Inicializar(Worker);
    }
    ~TWorkerIniciado() { TCatalogoWorkerTeste::Finalizar(Worker); }
    TWorkerIniciado(const TWorkerIniciado&) = delete;
    TWorkerIniciado& operator=(const TWorkerIniciado&) = delete;
    TCatalogoWorker Worker;
};

TJsonValor JsonAdmin(const httplib::Result& AResposta, const std::string& AOQue) {
    if (!AResposta) throw Exception(AOQue + ": o simulador nao respondeu");
    if (AResposta->status < 200 || AResposta->status > 299)
        throw Exception(AOQue + ": HTTP " + std::to_string(AResposta->status) + " " + AResposta->body);
    std::optional<TJsonValor> valor = LerJson(AResposta->body);
    if (!valor) throw Exception(AOQue + ": resposta nao e JSON");
    return *valor;
}

double NumeroJson(const TJsonValor* AValor) { return AValor && AValor->ComoDouble() ? *AValor->ComoDouble() : -1; }

// The session row with a client secret in the clear (the worker protects it at its first read)
// and a token pair the simulator issued.
void GravarConfigIfood(TFbConexao& AConn, const TSimuladorIfoodProcesso& ASimulador) {
    httplib::Client cliente = ASimulador.Cliente();
    TJsonValor par = JsonAdmin(cliente.Post("/_admin/tokens", "", "text/plain"), "/_admin/tokens");
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(
        "INSERT INTO IFOOD_CONFIG (ID, PLATFORM, MERCHANT_ID, CLIENT_ID, CLIENT_SECRET, ACCESS_TOKEN, REFRESH_TOKEN, "
        "TOKEN_EXPIRATION) VALUES (1, 'MERCADO', :M, :C, :S, :A, :R, :E)");
    q.ParamTexto("M", kMerchant);
    q.ParamTexto("C", kClientId);
    q.ParamMemo("S", kSegredo);
    q.ParamMemo("A", par.Membro("accessToken")->TextoBruto());
    q.ParamMemo("R", par.Membro("refreshToken")->TextoBruto());
    q.ParamDataHora("E", IncSegundos(::Agora(), static_cast<int64_t>(NumeroJson(par.Membro("expiresIn")))));
    q.Executar();
}

// The database's transaction counter and the worker attachment's own figures, read in one
// statement (one transaction of the bench's connection).
struct TContadores {
    int64_t ProximaTransacao = 0;
    int64_t LinhasEscritas = 0;  // inserted, updated, deleted
    int64_t LeiturasSequenciais = 0;
    int64_t LeiturasIndice = 0;
    int64_t PaginasGravadas = 0;
    int64_t BytesBanco = 0;        // the database's allocated pages times the page size
    int64_t LeiturasProdutos = 0;  // rows of PRODUTOS read
    int64_t LeiturasFilaSeq = 0;   // rows of IFOOD_CAT_FILA read in natural order (full scans)
};

TContadores LerContadores(TFbConexao& AConn) {
    TFbUnidadeTrabalho unidade(AConn, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    q.DefinirSQL(
        "SELECT D.MON$NEXT_TRANSACTION AS T, R.MON$RECORD_INSERTS + R.MON$RECORD_UPDATES + R.MON$RECORD_DELETES AS W, "
        "R.MON$RECORD_SEQ_READS AS SR, R.MON$RECORD_IDX_READS AS IR, I.MON$PAGE_WRITES AS PW, "
        "D.MON$PAGES * D.MON$PAGE_SIZE AS B, "
        "(SELECT S.MON$RECORD_SEQ_READS + S.MON$RECORD_IDX_READS FROM MON$TABLE_STATS T JOIN MON$RECORD_STATS S ON "
        "  S.MON$STAT_ID = T.MON$RECORD_STAT_ID WHERE T.MON$STAT_ID = A.MON$STAT_ID AND T.MON$TABLE_NAME = "
        "  'PRODUTOS') AS RP, "
        "(SELECT S.MON$RECORD_SEQ_READS FROM MON$TABLE_STATS T JOIN MON$RECORD_STATS S ON "
        "  S.MON$STAT_ID = T.MON$RECORD_STAT_ID WHERE T.MON$STAT_ID = A.MON$STAT_ID AND T.MON$TABLE_NAME = "
        "  'IFOOD_CAT_FILA') AS RF "
        "FROM MON$DATABASE D CROSS JOIN MON$ATTACHMENTS A "
        "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
        "JOIN MON$IO_STATS I ON I.MON$STAT_ID = A.MON$STAT_ID "
        "WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0 AND A.MON$REMOTE_PID = :PID");
    q.ParamInteiro("PID", ::getpid());
    q.Abrir();
    if (q.Fim()) throw Exception("conexao do worker nao encontrada em MON$ATTACHMENTS");
    TContadores c;
    c.ProximaTransacao = q.LerInteiro("T");
    c.LinhasEscritas = q.LerInteiro("W");
    c.LeiturasSequenciais = q.LerInteiro("SR");
    c.LeiturasIndice = q.LerInteiro("IR");
    c.PaginasGravadas = q.LerInteiro("PW");
    c.BytesBanco = q.LerInteiro("B");
    c.LeiturasProdutos = q.LerInteiro("RP");
    c.LeiturasFilaSeq = q.LerInteiro("RF");
    q.Proximo();
    if (!q.Fim()) throw Exception("mais de uma conexao do worker em MON$ATTACHMENTS");
    return c;
}

struct TFase {
    std::string Nome;
    int Itens = 0;
    int Ciclos = 0;
    int Lotes = 0;              // ingestion requests
    double SegundosWorker = 0;  // sum of the cycles' times
    double SegundosHttp = 0;
    double SegundosCpu = 0;  // the worker thread's own CPU during the cycles
    double BytesLotes = 0;   // request bodies of the batches
    int Envelhecimentos = 0;
    double SegundosEnvelhecimento = 0;
    double SegundosPrimeiroCiclo = 0;
    double SegundosAtePrimeiraRequisicao = 0;  // from the start of the first cycle
    double Transacoes = 0;                     // the worker's, the bench's own taken off
    TContadores Antes, Depois;
    std::vector<double> MsHttpLote;
};

// Runs the worker's cycles until the simulator reports AItens items of AMetodo accepted. A cycle
// that sends nothing met the worker's window: the send history is aged and the cycles go on.
// AProprias: transactions one LerContadores costs.
TFase Enviar(const std::string& ANome, TCatalogoWorker& AWorker, TFbConexao& AConn, TEncaminhador& AEncaminhador,
             const std::string& AMetodo, int AItens, int64_t AProprias) {
    TFase fase;
    fase.Nome = ANome;
    fase.Antes = LerContadores(AConn);
    int aceitos = 0;
    int proximoAviso = AItens / 4;
    bool envelheceuAgora = false;
    const auto inicioFase = TRelogio::now();
    while (aceitos < AItens) {
        ExigirContinuar();
        const size_t antes = AEncaminhador.Quantidade();
        const double cpu = CpuDaThread();
        const auto inicio = TRelogio::now();
        TCatalogoWorkerTeste::ExecutarCiclo(AWorker);
        const double duracao = Segundos(TRelogio::now() - inicio);
        fase.SegundosCpu += CpuDaThread() - cpu;
        fase.SegundosWorker += duracao;
        const std::vector<TRequisicaoMedida> novas = AEncaminhador.Desde(antes);
        if (fase.Ciclos++ == 0) {
            fase.SegundosPrimeiroCiclo = duracao;
            fase.SegundosAtePrimeiraRequisicao = novas.empty() ? duracao : Segundos(novas.front().Chegada - inicio);
        }
        int lotes = 0;
        for (const auto& r : novas) {
            fase.SegundosHttp += r.Ms / 1000.0;
            if (r.Metodo != AMetodo) continue;
            ++lotes;
            fase.MsHttpLote.push_back(r.Ms);
            fase.BytesLotes += static_cast<double>(r.Bytes);
            aceitos += r.Itens;
        }
        fase.Lotes += lotes;
        if (lotes > 0) {
            envelheceuAgora = false;
        } else if (aceitos < AItens) {
            if (envelheceuAgora)
                throw Exception(ANome + ": o worker parou de enviar com " + std::to_string(aceitos) + " de " +
                                std::to_string(AItens) + " itens aceitos");
            const auto inicioEnvelhecer = TRelogio::now();
            Executar(AConn,
                     "UPDATE IFOOD_CAT_FILA SET DATA_ENVIO=DATEADD(-36 MINUTE TO DATA_ENVIO) WHERE STATUS='S' AND "
                     "DATA_ENVIO >= DATEADD(-36 MINUTE TO CURRENT_TIMESTAMP)");
            fase.SegundosEnvelhecimento += Segundos(TRelogio::now() - inicioEnvelhecer);
            ++fase.Envelhecimentos;
            envelheceuAgora = true;
        }
        if (aceitos >= proximoAviso && aceitos < AItens) {
            std::printf("    ... %d of %d items, %.0f s\n", aceitos, AItens, Segundos(TRelogio::now() - inicioFase));
            proximoAviso += AItens / 4;
        }
    }
    fase.Itens = aceitos;
    fase.Depois = LerContadores(AConn);
    // Each aging step is one transaction of the bench, and so is the closing read.
    fase.Transacoes = static_cast<double>(fase.Depois.ProximaTransacao - fase.Antes.ProximaTransacao -
                                          fase.Envelhecimentos - AProprias);
    return fase;
}

// The simulator holds AProdutos items, each sent once by POST and APrecosAlterados times by PATCH,
// with the last price. Raises when an item or a price is missing; returns the items sent more
// than once.
int ConferirSimulador(const TSimuladorIfoodProcesso& ASimulador, int AProdutos, int APrecosAlterados) {
    httplib::Client cliente = ASimulador.Cliente();
    cliente.set_read_timeout(300);
    TJsonValor itens = JsonAdmin(cliente.Get("/_admin/items"), "/_admin/items");
    const TJsonValor* lista = itens.Membro("items");
    if (!lista || static_cast<int>(lista->Elementos().size()) != AProdutos)
        throw Exception("o simulador guarda " + std::to_string(lista ? lista->Elementos().size() : 0) +
                        " itens, e nao " + std::to_string(AProdutos));
    std::vector<const TJsonValor*> porIndice(static_cast<size_t>(AProdutos), nullptr);
    for (const auto& entrada : lista->Elementos()) {
        const TJsonValor* codigo = entrada.Membro("barcode");
        const std::string texto = codigo ? codigo->TextoBruto() : "";
        const int indice = texto.size() == 13 ? std::atoi(texto.substr(3, 9).c_str()) : -1;
        if (indice < 0 || indice >= AProdutos || CodigoProduto(indice) != texto)
            throw Exception("item inesperado no simulador: " + texto);
        porIndice[static_cast<size_t>(indice)] = &entrada;
    }
    int repetidos = 0;
    for (int i = 0; i < AProdutos; ++i) {
        const TJsonValor& entrada = *porIndice[static_cast<size_t>(i)];
        const TJsonValor* item = entrada.Membro("item");
        const TJsonValor* precos = item ? item->Membro("prices") : nullptr;
        const double preco = NumeroJson(precos ? precos->Membro("price") : nullptr);
        const int esperado = PrecoInicial(i) + APrecosAlterados;
        if (preco != esperado)
            throw Exception("item " + CodigoProduto(i) + " com preco " + std::to_string(preco) +
                            " no simulador, e nao " + std::to_string(esperado));
        if (NumeroJson(entrada.Membro("posts")) != 1 || NumeroJson(entrada.Membro("patches")) != APrecosAlterados)
            ++repetidos;
    }
    return repetidos;
}

struct TResultado {
    bool ForcedWrites = false;
    double SegundosProdutos = 0;
    double SegundosPrimeiraCarga = 0;  // first cycle up to its first request
    double SegundosPrimeiroCiclo = 0;
    int64_t LinhasPrimeiraCarga = 0;
    double SegundosUpdate = 0;
    int64_t LinhasPreco = 0;
    std::vector<TFase> Fases;
    int Repetidos = 0;
};

void ImprimirFase(const TFase& AFase) {
    std::printf(
        "  %s: %d items in %.1f s of worker cycles, %.0f items/s; %d cycles, %d batches; %d aging step(s) "
        "(%.2f s, not counted)\n",
        AFase.Nome.c_str(), AFase.Itens, AFase.SegundosWorker, AFase.Itens / AFase.SegundosWorker, AFase.Ciclos,
        AFase.Lotes, AFase.Envelhecimentos, AFase.SegundosEnvelhecimento);
}

struct TOpcoes {
    bool CorpoPorItem = false;
    bool Manutencao = false;
};

// What the catalogue tables keep, and the database file's size.
struct TRetrato {
    TOcupacaoCatalogo Ocupacao;
    int64_t BytesBanco = 0;
};

TRetrato Retratar(TFbConexao& AConn) {
    TRetrato r;
    TCatalogoBanco banco(&AConn, TCatalogoConfig{});
    // Reads every row of both tables, which also lets the server collect what a pass deleted, as
    // the service's next reads would.
    r.Ocupacao = banco.LerOcupacao();
    r.BytesBanco = LerContadores(AConn).BytesBanco;
    return r;
}

void ImprimirRetrato(const char* ARotulo, const TRetrato& R) {
    const double mb = 1024.0 * 1024.0;
    std::printf("    %-22s queue %8lld rows, bodies %8.1f MB; history %8lld rows, bodies %8.1f MB; file %8.1f MB\n",
                ARotulo, static_cast<long long>(R.Ocupacao.Fila.Linhas), R.Ocupacao.Fila.BytesCorpos / mb,
                static_cast<long long>(R.Ocupacao.Historico.Linhas), R.Ocupacao.Historico.BytesCorpos / mb,
                R.BytesBanco / mb);
}

// Moves every stored time of both tables ADias days back, as if that much time had passed.
void Envelhecer(TFbConexao& AConn, int ADias) {
    const std::string d = "DATEADD(-" + std::to_string(ADias) + " DAY TO ";
    Executar(AConn, "UPDATE IFOOD_CAT_FILA SET DATA_ENVIO=" + d + "DATA_ENVIO), DATA_PROCESSAMENTO=" + d +
                        "DATA_PROCESSAMENTO), DATA_CRIACAO=" + d + "DATA_CRIACAO)");
    Executar(AConn, "UPDATE IFOOD_CAT_LOG SET DATA_REGISTRO=" + d + "DATA_REGISTRO)");
}

TResultado Rodar(int AProdutos, bool AForcedWrites, const TOpcoes& AOpcoes) {
    TResultado resultado;
    resultado.ForcedWrites = AForcedWrites;
    std::printf("\nforced writes %s, %d products, CorpoPorItem=%d\n", AForcedWrites ? "on" : "off", AProdutos,
                AOpcoes.CorpoPorItem ? 1 : 0);

    TBancoTeste banco;
    auto conn = banco.NovaConexao();
    conn->Conectar();
    auto inicio = TRelogio::now();
    CarregarProdutos(*conn, AProdutos);
    resultado.SegundosProdutos = Segundos(TRelogio::now() - inicio);
    banco.DefinirForcedWrites(AForcedWrites);
    ExigirContinuar();

    TSimuladorIfoodProcesso simulador({"--client-id", kClientId, "--client-secret", kSegredo, "--merchant-id",
                                       kMerchant, "--catalog-size", "0", "--quiet"});
    {
        httplib::Client cliente = simulador.Cliente();
        TJsonValor ajustes = JsonAdmin(cliente.Get("/_admin/settings"), "/_admin/settings");
        if (NumeroJson(ajustes.Membro("catalogSize")) != 0)
            throw Exception("a janela de volume do simulador nao esta desligada");
    }
    TEncaminhador encaminhador(simulador.Porta());
    TInstalacao instalacao(banco, encaminhador.Url(), AOpcoes.CorpoPorItem ? "CorpoPorItem=1\n" : "");
    GravarConfigIfood(*conn, simulador);

    TAmbienteWorker ambiente;
    ambiente.Pasta = instalacao.Pasta.string();
    ambiente.NomeTrava = "VeltoBench_pipeline_" + instalacao.Pasta.filename().string();
    TWorkerIniciado worker(std::move(ambiente));

    // What one reading of the counters costs in transactions, to take off.
    const int64_t primeiraLeitura = LerContadores(*conn).ProximaTransacao;
    const int64_t custoLeitura = LerContadores(*conn).ProximaTransacao - primeiraLeitura;
    std::printf(
        "  %d products loaded in %.1f s (one transaction); simulator window off; "
        "worker started (change triggers installed)\n",
        AProdutos, resultado.SegundosProdutos);

    TFase carga = Enviar("first load + POST", worker.Worker, *conn, encaminhador, "POST", AProdutos, custoLeitura);
    resultado.SegundosPrimeiraCarga = carga.SegundosAtePrimeiraRequisicao;
    resultado.SegundosPrimeiroCiclo = carga.SegundosPrimeiroCiclo;
    resultado.LinhasPrimeiraCarga =
        Inteiro(*conn, "SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE ORIGEM='PRIMEIRA_CARGA'");
    std::printf(
        "  first load: %lld rows queued; the first cycle reached its first request after %.2f s "
        "(EnfileirarPrimeiraCarga, then one batch reserved and read)\n",
        static_cast<long long>(resultado.LinhasPrimeiraCarga), resultado.SegundosPrimeiraCarga);
    ImprimirFase(carga);
    resultado.Repetidos += ConferirSimulador(simulador, AProdutos, 0);
    resultado.Fases.push_back(std::move(carga));
    ExigirContinuar();

    // The ERP's price list update: one statement, one commit; the trigger queues a row per product.
    inicio = TRelogio::now();
    Executar(*conn, "UPDATE PRODUTOS SET PRECOVENDA = PRECOVENDA + 1");
    resultado.SegundosUpdate = Segundos(TRelogio::now() - inicio);
    resultado.LinhasPreco =
        Inteiro(*conn, "SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE TIPO='PRECO' AND STATUS='P'");
    std::printf("  price change: UPDATE of %d products in %.2f s (trigger included), %lld PRECO rows queued\n",
                AProdutos, resultado.SegundosUpdate, static_cast<long long>(resultado.LinhasPreco));
    TFase preco = Enviar("price change PATCH", worker.Worker, *conn, encaminhador, "PATCH", AProdutos, custoLeitura);
    ImprimirFase(preco);
    resultado.Repetidos += ConferirSimulador(simulador, AProdutos, 1);
    resultado.Fases.push_back(std::move(preco));

    // Housekeeping with the shipped settings, after time has been moved on; then another price
    // change, whose rows the trigger must still queue as partial updates (a product turned new
    // would go out by POST, and the phase would never see its PATCHes).
    int alteracoes = 1;
    auto passagem = [&](const char* ANome, const char* AFase, int ADias) {
        ExigirContinuar();
        std::printf("  housekeeping, every stored time moved %d days back (%s):\n", ADias, ANome);
        ImprimirRetrato("before:", Retratar(*conn));
        Envelhecer(*conn, ADias);
        const TRetrato envelhecido = Retratar(*conn);
        const TCatalogoConfig padrao;
        const auto inicioPassagem = TRelogio::now();
        const TResultadoManutencao r = TCatalogoWorkerTeste::Banco(worker.Worker)
                                           ->ExecutarManutencao(padrao.DiasManterCorpos, padrao.DiasManterHistorico);
        const double segundos = Segundos(TRelogio::now() - inicioPassagem);
        ImprimirRetrato("aged (file only):", envelhecido);
        ImprimirRetrato("after the pass:", Retratar(*conn));
        std::printf("    pass: %.2f s; %s\n", segundos, TManutencaoDiaria::Resumo(padrao, r, 0).c_str());
        Executar(*conn, "UPDATE PRODUTOS SET PRECOVENDA = PRECOVENDA + 1");
        TFase fase = Enviar(AFase, worker.Worker, *conn, encaminhador, "PATCH", AProdutos, custoLeitura);
        ImprimirFase(fase);
        resultado.Repetidos += ConferirSimulador(simulador, AProdutos, ++alteracoes);
        resultado.Fases.push_back(std::move(fase));
        ImprimirRetrato("after the next change:", Retratar(*conn));
    };
    if (AOpcoes.Manutencao) {
        passagem("bodies older than 7 days cleared", "PATCH after clear", 8);
        passagem("rows older than 90 days deleted", "PATCH after delete", 91);
    }
    if (resultado.Repetidos > 0) std::printf("  items sent more than once: %d\n", resultado.Repetidos);
    return resultado;
}

double Mediana(std::vector<double> AValores) {
    if (AValores.empty()) return 0;
    std::sort(AValores.begin(), AValores.end());
    return AValores[AValores.size() / 2];
}

void ImprimirTabela(const std::vector<TResultado>& AResultados, int AProdutos) {
    std::printf("\n%d products. Time, per batch of up to 100 items:\n", AProdutos);
    std::printf("%-3s %-19s %7s %8s %8s %8s %8s %8s %8s %6s %8s\n", "fw", "phase", "items", "worker s", "items/s",
                "ms/batch", "HTTP ms", "CPU ms", "DB ms", "HTTP%", "med HTTP");
    for (const auto& r : AResultados)
        for (const auto& f : r.Fases) {
            const double lotes = std::max(1, f.Lotes);
            std::printf("%-3s %-19s %7d %8.1f %8.0f %8.1f %8.2f %8.1f %8.1f %5.1f%% %8.2f\n",
                        r.ForcedWrites ? "on" : "off", f.Nome.c_str(), f.Itens, f.SegundosWorker,
                        f.Itens / f.SegundosWorker, f.SegundosWorker * 1000 / lotes, f.SegundosHttp * 1000 / lotes,
                        f.SegundosCpu * 1000 / lotes,
                        (f.SegundosWorker - f.SegundosHttp - f.SegundosCpu) * 1000 / lotes,
                        100 * f.SegundosHttp / f.SegundosWorker, Mediana(f.MsHttpLote));
        }
    std::printf("\nDatabase, the worker's alone, per item:\n");
    std::printf("%-3s %-19s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n", "fw", "phase", "txn/item", "DB ms/txn", "wrt/item",
                "read/item", "PRODUTOS", "FILA seq", "pgw/item", "KB/item", "body KB");
    for (const auto& r : AResultados)
        for (const auto& f : r.Fases) {
            const double n = f.Itens;
            const double leituras = static_cast<double>(f.Depois.LeiturasSequenciais - f.Antes.LeiturasSequenciais +
                                                        f.Depois.LeiturasIndice - f.Antes.LeiturasIndice);
            std::printf("%-3s %-19s %9.2f %9.3f %9.2f %9.1f %9.1f %9.1f %9.2f %9.1f %9.1f\n",
                        r.ForcedWrites ? "on" : "off", f.Nome.c_str(), f.Transacoes / n,
                        (f.SegundosWorker - f.SegundosHttp - f.SegundosCpu) * 1000 / f.Transacoes,
                        static_cast<double>(f.Depois.LinhasEscritas - f.Antes.LinhasEscritas) / n, leituras / n,
                        static_cast<double>(f.Depois.LeiturasProdutos - f.Antes.LeiturasProdutos) / n,
                        static_cast<double>(f.Depois.LeiturasFilaSeq - f.Antes.LeiturasFilaSeq) / n,
                        static_cast<double>(f.Depois.PaginasGravadas - f.Antes.PaginasGravadas) / n,
                        static_cast<double>(f.Depois.BytesBanco - f.Antes.BytesBanco) / 1024 / n,
                        f.BytesLotes / 1024 / std::max(1, f.Lotes));
        }
    std::printf(
        "\nworker s: the worker's cycles (ExecutarCiclo, back to back), aging steps left out; items/s over it.\n"
        "ms/batch: worker time per batch sent; a cycle that met the full window counts in the time only.\n"
        "HTTP ms: the forwarding server's time from having read the worker's request to holding the simulator's\n"
        "  answer (the simulator's work and one loopback round trip); med HTTP: its median per batch.\n"
        "CPU ms: the worker thread's own CPU (getrusage): JSON, the HTTP and database client libraries.\n"
        "DB ms: the rest, waiting on the database server (its work, the disk, the round trips), and the\n"
        "  client's hop to the forwarding server.\n"
        "txn/item: the database's transactions (MON$NEXT_TRANSACTION) less the bench's own. The access layer\n"
        "  runs every statement in a transaction of its own and commits it, reads included, so this is also\n"
        "  statements and commits per item. DB ms/txn: DB ms over those transactions.\n"
        "wrt/item, read/item, pgw/item: rows written (inserted+updated+deleted), rows read (sequential+indexed)\n"
        "  and pages written by the worker's attachment (MON$RECORD_STATS, MON$IO_STATS); of the rows read,\n"
        "  PRODUTOS: those of that table; FILA seq: those of IFOOD_CAT_FILA read in natural order (MON$TABLE_STATS).\n"
        "KB/item: growth of the database file (MON$PAGES); body KB: request body of one batch, as sent.\n\n");
    for (const auto& r : AResultados)
        std::printf(
            "forced writes %-3s: products loaded %.1f s; first load %.2f s (%lld rows); first cycle %.2f s; "
            "price UPDATE %.2f s (%lld rows queued)\n",
            r.ForcedWrites ? "on" : "off", r.SegundosProdutos, r.SegundosPrimeiraCarga,
            static_cast<long long>(r.LinhasPrimeiraCarga), r.SegundosPrimeiroCiclo, r.SegundosUpdate,
            static_cast<long long>(r.LinhasPreco));
}

}  // namespace

int main(int argc, char** argv) {
    int produtos = 50000;
    bool semForcedWrites = false;
    TOpcoes opcoes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sem-forced-writes")
            semForcedWrites = true;
        else if (arg == "--manutencao")
            opcoes.Manutencao = true;
        else if (arg == "--corpo-por-item")
            opcoes.CorpoPorItem = true;
        else
            produtos = std::atoi(arg.c_str());
    }
    if (produtos < 1) {
        std::fprintf(stderr,
                     "uso: bench_pipeline [produtos] [--sem-forced-writes] [--manutencao] [--corpo-por-item]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows while the long steps run
    struct sigaction acao {};
    acao.sa_handler = AoInterromper;
    ::sigaction(SIGINT, &acao, nullptr);
    ::sigaction(SIGTERM, &acao, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    try {
        std::vector<TResultado> resultados;
        if (!semForcedWrites) resultados.push_back(Rodar(produtos, true, opcoes));
        resultados.push_back(Rodar(produtos, false, opcoes));
        ImprimirTabela(resultados, produtos);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s%s\n", gInterrompido ? "interrupted: " : "", DescreverErro(e).c_str());
        return 1;
    }
}
