// Fixture of the catalogue worker tests: a throw-away catalogue database (with the queue helpers
// of TFilaTeste), an in-process fake iFood on loopback, a temporary folder holding the two ini
// files, the log, the machine key and the instance lock file, an IFOOD_CONFIG row, and a worker
// built on all of them with a clock the test moves. Single-threaded apart from the worker's own
// thread when a test starts it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/CatalogoWorkerTeste.h"
#include "common/FilaTeste.h"
#include "common/ServidorHttpTeste.h"
#include "service/uCatalogoWorker.h"

class TWorkerTeste : public TFilaTeste {
protected:
    // Paths of the fake iFood the worker talks to (merchant "m1").
    static constexpr const char* CaminhoIngestao = "/item/v1.0/ingestion/m1";
    static constexpr const char* CaminhoToken = "/authentication/v1.0/oauth/token";

    TWorkerTeste();
    ~TWorkerTeste() override;

    // Rewrites "srvveltoifood.ini": ApiBaseURL, IntervaloSegundos=5, PrimeiraCargaAutomatica=0,
    // CriarTriggerProdutosAutomaticamente=0 (so the products a test inserts queue nothing by
    // themselves), DiasManterCorpos, DiasManterHistorico and DiasManterLogs 0 (no housekeeping); AExtras (lines
    // "Nome=valor\n") replace those values or add others. Read when the worker starts.
    void EscreverIniServico(const std::string& AExtras = "");

    // The worker on this fixture (created once, not started, not initialised).
    TCatalogoWorker& Worker();
    // Worker() after its start-up (settings, lock, connection, client, structure, recovery).
    TCatalogoWorker& WorkerIniciado();
    void DestruirWorker();

    // The IFOOD_CONFIG row's tokens; AExpira 0 stores NULL.
    void GravarTokens(const std::string& AAccess, const std::string& ARefresh, TDateTime AExpira);
    std::string AccessTokenGravado();

    // A product of the ERP fixture; ACodigo is its code and barcode.
    void Produto(const std::string& ACodigo, const std::string& ANome, const std::string& APreco,
                 const std::string& AEstoque = "5", const std::string& AOutras = "", const std::string& AValores = "");
    // A waiting queue row for the product; returns its ID.
    int64_t Fila(const std::string& ASku, const std::string& ATipo) { return InserirFila(ASku, ATipo); }
    // ACount rows of the queue sent with HTTP 200 just now (they fill the volume window).
    void EnviadosAgora(int AQuantidade);
    // AQuantidade eligible products with codes from 1 up (no valid barcodes: counted, never sent).
    void ProdutosElegiveis(int AQuantidade);

    // The log's messages (text after " | "), oldest first, across every day file, but for the line
    // each start writes about HttpLocalSemTls.
    std::vector<std::string> Log() const;
    int ContarLog(const std::string& APrefixo) const;
    void LimparLog() const;

    // The requests that reached APath (all paths when empty).
    std::vector<TRequisicaoGravada> Requisicoes(const std::string& ACaminho = CaminhoIngestao) const;

    // Every queue row handed out left status 'R', and each of AIDs has exactly one send-history row.
    void ExigirRegistroUnico(const std::vector<int64_t>& AIDs);
    // The same for rows handed back uncharged, which the send history does not record: none each.
    void ExigirSemHistorico(const std::vector<int64_t>& AIDs);
    int64_t LinhasHistorico(int64_t AID);

    // Shuts down, without an answer, the connections the fake server has accepted: a request
    // handler calls it to make the client see a dropped connection.
    void DerrubarConexoesDoServidor() const;

    TServidorHttpTeste FServidor;
    std::string FPasta;
    // The worker's clock. An hour ahead of the wall clock, so the client's own token check, which
    // reads the wall clock, accepts every token the worker accepts and never decides in its place.
    std::atomic<TDateTime> FAgora;
    // The worker's first wait after a failed start-up (taken when Worker() creates it).
    std::chrono::milliseconds FEsperaInicio{std::chrono::seconds(60)};

private:
    std::unique_ptr<TCatalogoWorker> FWorker;
};

// GS1 check digit appended to ABase (test data only).
std::string ComDigitoGtin(const std::string& ABase);

// Polls ACondicao until it holds or ALimite has passed; its last answer. For waits on another
// thread or process, with generous limits: a test never depends on how long things take.
bool AguardarAte(const std::function<bool()>& ACondicao, std::chrono::milliseconds ALimite = std::chrono::seconds(60));
