// The catalogue worker: the one thread that does the service's work. It loads the settings, takes
// the machine-wide single-instance lock, connects to the ERP's database, checks the catalogue
// structure, then runs a cycle at once and again after every interval until asked to stop. A
// cycle honours iFood's 429 pause, queues the first load once, sizes the volume window and sends
// one batch of partial updates and one of whole items. After the first cycle, and then once a
// day, it runs the housekeeping (uManutencaoDiaria.h).
// Thread-safety: Terminate and SolicitarParada may be called from any thread; everything else
// belongs to the thread that owns the object (start, wait, destroy) or to the worker thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/DateTime.h"
#include "catalog_db/uCatalogoBanco.h"
#include "ifood_client/VeltoIfood.h"
#include "platform/EventoManual.h"
#include "platform/TravaInstancia.h"
#include "service/uLoteEmEnvio.h"
#include "service/uManutencaoDiaria.h"
#include "service/uSessaoEnvio.h"
#include "support/uCatalogoConfig.h"

class TFbConexao;

// Where the worker finds its files and what clock it reads. The defaults are the production ones;
// tests give a folder of their own, a lock name of their own and a clock they can move.
struct TAmbienteWorker {
    std::string Pasta;  // folder with the ini files (and the client library); empty: the executable's
    std::string NomeTrava = "VeltoSystem_srvveltoifood_catalogo";
    std::function<TDateTime()> Relogio;  // empty: the local wall clock
    // A failed start-up is tried again after this wait, doubled each time up to the maximum.
    std::chrono::milliseconds EsperaInicio{std::chrono::seconds(60)};
    std::chrono::milliseconds EsperaInicioMaxima{std::chrono::minutes(10)};
};

class TCatalogoWorker {
public:
    // Creates the worker suspended: nothing runs and nothing is read until Start.
    explicit TCatalogoWorker(TAmbienteWorker AAmbiente = {});
    // Asks the thread to end if it still runs and waits for it.
    ~TCatalogoWorker();
    TCatalogoWorker(const TCatalogoWorker&) = delete;
    TCatalogoWorker& operator=(const TCatalogoWorker&) = delete;

    void Start();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    // Blocks until the thread has ended; returns at once when it never started or already ended.
    void WaitFor();
    // Ends the wait between cycles at once; never reset.
    void SolicitarParada() { FParada.Sinalizar(); }

    // Cycle constants.
    static constexpr double ParcelaJanela = 0.25;
    static constexpr int MinutosJanela = 35;
    static constexpr int MinutosEntreAvisos = 5;
    static constexpr int TimeoutIfoodMS = 60000;
    // Items the volume window takes per MinutosJanela for a catalogue of AElegiveis products.
    static int LimiteJanela(int AElegiveis);

private:
    friend class TCatalogoWorkerTeste;  // tests drive the private steps through it

    void Execute();
    // Start-up until it succeeds (true) or the worker is asked to stop (false). A failure (the
    // database not reachable yet at boot, a bad ini) is logged once per distinct message, kept
    // for -STATUS, and tried again with both ini files read anew.
    bool IniciarComRetentativas();
    void Inicializar();
    void ConectarBanco();
    void Finalizar();
    void ExecutarCiclo();
    // Rows a dead process left reserved go back to waiting (past the age that protects another
    // machine's batch in flight); run when this worker holds no batch and no unrecorded outcome.
    void RecuperarReservasAbandonadas();

    // One batch of the group (TLoteEmEnvio): rows iFood took; AStatus the batch request's status
    // (0: none made). AResumo, when given, receives the whole summary.
    int EnviarLote(const std::string& AGrupo, int ALimite, int& AStatus, TResumoLote* AResumo = nullptr);

    // Outcomes of earlier batches that the database failed to record: recorded now, oldest
    // first, before anything else is sent. Raises while the database still fails.
    void RegistrarPendencias();

    TDateTime Agora() const;
    bool AvisoContido() const;

    TAmbienteWorker FAmbiente;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;

    TEventoManual FParada;
    std::unique_ptr<TTravaInstancia> FMutex;
    TCatalogoConfig FConfig;
    std::unique_ptr<TFbConexao> FConn;
    std::unique_ptr<TVeltoIfood> FIfood;
    std::unique_ptr<TCatalogoBanco> FBanco;
    std::unique_ptr<TSessaoEnvio> FSessao;
    std::unique_ptr<TManutencaoDiaria> FManutencao;
    TDateTime FUltimoLogLimite = 0;
    bool FOutraInstancia = false;      // the last start-up found the single-instance lock taken
    std::string FUltimoOutroEnviador;  // the last notice that another machine's worker sends
    // Kept until recorded: lost only if the process dies first (its rows are then reserved ones,
    // which the next start recovers once they are older than MinutosRecuperarProcessando).
    std::vector<TRegistroPendente> FPendencias;
};
