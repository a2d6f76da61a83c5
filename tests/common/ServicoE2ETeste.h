// Fixture of the end-to-end tests: a throw-away ERP database loaded from sql/, the iFood simulator
// as a child process, and the real srvveltoifood program copied into a temporary folder with its
// two ini files (pointed at the simulator) and its own machine key, run as a child process that
// the test starts, stops by signal or kills. The IFOOD_CONFIG row holds a plain client secret and
// tokens the simulator issued. Helpers read the queue, the send history, the service's log and the
// simulator's items back, and check the invariants every run must leave. Single-threaded.
//
// The service reads the wall clock and sizes its volume window from the database, so a test that
// must get past a window or a retry time stops the service and moves every stored time back
// (AvancarRelogio), and the simulator's clock forward by as much, as if that time had passed.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Json.h"
#include "common/FilaTeste.h"
#include "common/SimuladorIfoodProcesso.h"
#include "common/WorkerTeste.h"  // AguardarAte, ComDigitoGtin

// One run of the copied program; killed if still running when the object goes.
class TProcessoServico {
public:
    TProcessoServico(const std::string& APrograma, const std::vector<std::string>& AAmbienteExtra,
                     const std::string& ASaida);
    ~TProcessoServico();
    TProcessoServico(const TProcessoServico&) = delete;
    TProcessoServico& operator=(const TProcessoServico&) = delete;

    void Sinalizar(int ASinal);
    bool Vivo();
    int Pid() const { return FPid; }
    // The exit code once the process has ended (-1 when a signal ended it), or nothing when it
    // still runs after ALimite.
    std::optional<int> Fim(std::chrono::milliseconds ALimite);

private:
    int FPid = -1;
    std::optional<int> FEstado;
};

// What the simulator holds for one barcode.
struct TItemSimulador {
    int64_t Posts = 0;
    int64_t Patches = 0;
    TJsonValor Item;
};

class TServicoE2ETeste : public TFilaTeste {
protected:
    static constexpr const char* ClientId = "velto-e2e";
    static constexpr const char* ClientSecret = "segredo-e2e";
    static constexpr const char* Merchant = "m-e2e-0001";
    static constexpr const char* Inicializado = "Worker inicializado e conectado ao Firebird.";

    TServicoE2ETeste();
    ~TServicoE2ETeste() override;

    // Starts the simulator; its volume window is sized from ACatalogo (0: no window).
    void IniciarSimulador(int ACatalogo);
    // The IFOOD_CONFIG row: plain client secret, and a token pair the simulator issued (only its
    // refresh token when AComAccessToken is false).
    void GravarConfigIfood(bool AComAccessToken = true);
    // Replaces the row's tokens with a new pair from the simulator, as the configuration program
    // does after the store authorises again.
    void GravarNovosTokens();
    // "srvveltoifood.ini": ApiBaseURL of the simulator and IntervaloSegundos=5, then AExtras
    // (lines "Chave=valor"), which win over those two.
    void EscreverIniServico(const std::string& AExtras = "");

    // The usual scene of a test of one behaviour: 36 filler products (a window of 10 items once
    // four more exist), the simulator sized for 40, the session row, the first load off, and the
    // service started. Products the test adds then are queued by the service's triggers. AExtras
    // are more lines of "srvveltoifood.ini".
    void IniciarCenario(bool AComAccessToken = true, const std::string& AExtras = "");

    // Starts the copied program and (unless told not to) waits for its worker's start-up line.
    void IniciarServico(bool AAguardarWorker = true);
    // SIGTERM; raises unless the process ends with code 0.
    void PararServico();
    // SIGKILL, as a crash or a power cut would end it.
    void MatarServico();
    bool ServicoRodando() const { return FServico != nullptr; }
    // Started and not ended since, by whatever cause.
    bool ServicoAindaVivo() { return FServico && FServico->Vivo(); }
    // The running service's process id; -1 when none runs.
    int PidServico() const { return FServico ? FServico->Pid() : -1; }
    // With the service stopped: every time stored in the queue, the control row and the session
    // moves AMinutos back, and the simulator's clock AMinutos forward.
    void AvancarRelogio(int AMinutos);

    // ERP rows. A product's code is its barcode; ASubsecao 0 leaves the group NULL.
    void Produto(const std::string& ACodigo, const std::string& ANome, const std::string& AApresentacao,
                 const std::string& APreco, const std::string& AEstoque, int ASubsecao = 0,
                 const std::string& APrecoWeb = "0");
    // Products inserted in one transaction, so the rows their trigger queues become visible
    // together and go out in one batch. Codes are digits (barcodes).
    void ProdutosNumaTransacao(const std::vector<std::string>& ACodigos, const std::string& ANome,
                               const std::string& APreco);
    void Subsecao(int ACodigo, const std::string& ADescricao, const std::string& ANaoEnvia = "N");
    // AQuantidade eligible products without a barcode (codes "F1" up), inserted before the service
    // first starts: they size the volume window, and neither the triggers (not installed yet) nor
    // a first load (when it is off) queue them.
    void ProdutosDeEnchimento(int AQuantidade);

    // Queue rows of a product, oldest first, and of the whole queue.
    struct TLinhaFila {
        int64_t ID = 0;
        std::string SKU, Tipo, Status, Erro;
        int64_t Tentativas = 0, Http = 0;
    };
    std::vector<TLinhaFila> FilaDe(const std::string& ASku);
    std::vector<TLinhaFila> Fila();
    int64_t ContarFila(const std::string& AStatus);

    // The simulator's state.
    std::map<std::string, TItemSimulador> ItensSimulador();
    std::optional<TItemSimulador> ItemSimulador(const std::string& ABarcode);
    // Answers of the item ingestion path with this method and status, as the simulator counted them.
    int64_t RespostasIngestao(const std::string& AMetodo, int AStatus);
    int64_t RespostasToken(int AStatus);
    // An admin POST (empty body); raises unless it answers 2xx. Returns the body.
    std::string Admin(const std::string& ACaminhoEConsulta);
    // Faults still armed on the simulator. A fault is taken when its request arrives, so a delay
    // that is no longer armed means that request is under way.
    size_t FalhasArmadas();
    // Makes the simulator forget an item, as iFood may.
    void EsquecerItem(const std::string& ABarcode);

    // The service's log messages (text after " | "), oldest first.
    std::vector<std::string> Log() const;
    int ContarLog(const std::string& APrefixo) const;

    // Invariants of every run, checked with the service stopped:
    // - no row is left reserved;
    // - each sent row has one success row in the send history, every other row none;
    // - each failed attempt has its failure row (a row given up before sending has one);
    // - the simulator accepted each item exactly as often as the history records a success for it,
    //   POST for whole items and PATCH for partial ones, except that each barcode of
    //   AEnviadosEmVoo (a batch in flight when the process was killed) has one POST more.
    // Barcodes the test made the simulator forget are compared in the totals only.
    void ConferirInvariantes(const std::set<std::string>& AEnviadosEmVoo = {});

    std::string FPasta;
    // More "NAME=value" entries for the service's environment, taken at IniciarServico.
    std::vector<std::string> FAmbienteServico;
    std::unique_ptr<TSimuladorIfoodProcesso> FSimulador;
    std::set<std::string> FEsquecidos;

private:
    std::unique_ptr<TProcessoServico> FServico;
};
