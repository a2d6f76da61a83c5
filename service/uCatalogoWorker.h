// The catalogue worker: the one thread that does the service's work. It loads the settings, takes
// the machine-wide single-instance lock, connects to the ERP's database, checks the catalogue
// structure, then runs a cycle at once and again after every interval until asked to stop. A
// cycle honours iFood's 429 pause, queues the first load once, sizes the volume window and sends
// one batch of partial updates and one of whole items.
// Thread-safety: Terminate and SolicitarParada may be called from any thread; everything else
// belongs to the thread that owns the object (start, wait, destroy) or to the worker thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/DateTime.h"
#include "catalog_db/uCatalogoBanco.h"
#include "ifood_client/VeltoIfood.h"
#include "platform/EventoManual.h"
#include "platform/TravaInstancia.h"
#include "support/uCatalogoConfig.h"

class TFbConexao;

// Where the worker finds its files and what clock it reads. The defaults are the production ones;
// tests give a folder of their own, a lock name of their own and a clock they can move.
struct TAmbienteWorker {
    std::string Pasta;  // folder with the ini files (and the client library); empty: the executable's
    std::string NomeTrava = "VeltoSystem_srvveltoifood_catalogo";
    std::function<TDateTime()> Relogio;  // empty: the local wall clock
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
    static constexpr int SegundosMargemToken = 120;
    static constexpr int SegundosPausaPadrao = 2100;
    static constexpr size_t CaracteresRespostaLog = 500;
    // Items the volume window takes per MinutosJanela for a catalogue of AElegiveis products.
    static int LimiteJanela(int AElegiveis);

private:
    friend class TCatalogoWorkerTeste;  // tests drive the private steps through it

    void Execute();
    void Inicializar();
    void ConectarBanco();
    void Finalizar();
    void ExecutarCiclo();

    int EnviarLote(const std::string& AGrupo, int ALimite, int& AStatus);
    int EnviarReservados(const std::string& AGrupo, const TListaFilaCatalogo& AReservados, int& AStatus);
    int ReenviarIndividualmente(const std::string& AGrupo, const TListaFilaCatalogo& AItens,
                                const std::vector<std::string>& ATextos);
    void RenovarTokenSeNecessario();
    TVeltoIfoodRetorno EnviarJsonGrupo(const std::string& AGrupo, const std::string& AJson);
    // Runs a step that obtains or renews the OAuth token and remembers, when it fails, that the
    // failure was the token's: rows that never went out for want of a token are not a failed send.
    void EtapaDeToken(const std::function<void()>& AEtapa);

    // Outcome recording that remembers which rows of the batch are recorded already, so that an
    // error after some rows were recorded marks only the others.
    void RegistrarSucesso(const TListaFilaCatalogo& AItens, int AHTTP, const std::string& AJSON,
                          const std::string& ARetorno);
    void RegistrarErro(const TListaFilaCatalogo& AItens, int AHTTP, const std::string& AJSON,
                       const std::string& ARetorno, const std::string& AErro);
    // A non-2xx answer of iFood to a batch or to one row's resend, while it is being recorded.
    struct TRecusa {
        TListaFilaCatalogo Itens;
        TVeltoIfoodRetorno Retorno;
        std::string Json, Erro;
    };
    // Records a refusal: the pause of a 429, the rows not yet recorded take the answer, and a
    // partial update's 404 turns them into whole items. Until that is done it stays in FRecusa,
    // so that when the database fails half-way the batch's handling records it again on the new
    // attachment, as it would have been: nothing done is done twice.
    void RegistrarRecusa(const std::string& AGrupo, TRecusa ARecusa);
    // Rows never sent because no token could be had: back to waiting, uncharged.
    void DevolverSemTentativa(const TListaFilaCatalogo& AItens, const std::string& AErro);
    // The rows of AItens neither recorded nor taken by iFood.
    TListaFilaCatalogo NaoRegistrados(const TListaFilaCatalogo& AItens) const;
    // A send iFood took (2xx): remembered before it is recorded, so that a failure of the
    // recording never turns it into a failed send, which would go out again.
    void RegistrarAceito(const TListaFilaCatalogo& AItens, int AHTTP, const std::string& AJSON,
                         const std::string& ARetorno);

    // Rows of a batch whose outcome could not be recorded because the database failed under the
    // recording. Kept here and recorded at the start of the next cycles until that goes through:
    // iFood's accepted sends as sent, the rest back to waiting. Never sent twice, never left
    // reserved while the service runs. Lost only if the process dies first (the rows are then
    // reserved ones, recovered after MinutosRecuperarProcessando at the next start).
    struct TPendencia {
        TListaFilaCatalogo Itens;
        bool Aceito = false;  // iFood took them
        int Http = 0;
        std::string Json, Retorno;
    };
    void GuardarPendencias(const TListaFilaCatalogo& AReservados);
    void RegistrarPendencias();
    // HTTP status recorded on rows whose send ended in the error AErro.
    int StatusDoErro(const std::exception& AErro) const;

    TDateTime Agora() const;
    bool TokenBom() const;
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
    TDateTime FUltimoLogLimite = 0;
    std::unordered_set<int64_t> FRegistrados;  // rows of the batch in hand already recorded
    std::vector<TPendencia> FAceitos;          // sends of the batch in hand that iFood took
    std::unordered_set<int64_t> FIdsAceitos;   // their rows
    std::vector<TPendencia> FPendencias;
    std::optional<TRecusa> FRecusa;  // a refusal whose recording has not gone through yet
    bool FFalhaDeToken = false;      // the error in flight came from a token step
};
