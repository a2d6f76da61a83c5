// The worker's cycle and thread body against the real database and the fake iFood: the 429
// pause and its notice, the volume window, the split of the window between the two groups, and
// the thread's life: first cycle at once, errors that do not stop it, a second worker refused.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Json.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/LerArquivo.h"
#include "common/WorkerTeste.h"
#include "platform/HttpCliente.h"
#include "platform/TravaInstancia.h"
#include "support/uFalhaInicio.h"

namespace {

class Ciclo : public TWorkerTeste {
protected:
    void Executar() { TCatalogoWorkerTeste::ExecutarCiclo(WorkerIniciado()); }

    // A product that can be sent but does not count as eligible (no stock); returns its code.
    std::string ProdutoForaDaContagem() {
        std::string codigo = ComDigitoGtin("789200" + std::to_string(100000 + FProximo++));
        Produto(codigo, "Item " + codigo, "10", "0");
        return codigo;
    }

    void Limpar() {
        Sql("DELETE FROM IFOOD_CAT_LOG");
        Sql("DELETE FROM IFOOD_CAT_FILA");
        Sql("DELETE FROM PRODUTOS");
        Sql("UPDATE IFOOD_CAT_CONTROLE SET BLOQUEADO_ATE=NULL, ULTIMO_ERRO=NULL, ULTIMA_EXECUCAO=NULL, "
            "ULTIMO_SUCESSO=NULL");
        FServidor.LimparRequisicoes();
        LimparLog();
    }

    std::string Controle(const std::string& ACampo) {
        return Texto("SELECT " + ACampo + " AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1");
    }

    // Items per ingestion request, in order.
    std::vector<size_t> ItensPorRequisicao() {
        std::vector<size_t> itens;
        for (const auto& r : Requisicoes()) {
            std::optional<TJsonValor> corpo = LerJson(r.Corpo);
            itens.push_back(corpo ? corpo->Tamanho() : 0);
        }
        return itens;
    }

    int FProximo = 0;
};

}  // namespace

TEST_F(Ciclo, PausaNaoTocaFilaNemControleEAvisosDividemUmIntervalo) {
    EscreverIniServico("PrimeiraCargaAutomatica=1\n");
    ProdutosElegiveis(4);  // limit 1 per window
    EnviadosAgora(1);      // and that one is used up
    const int64_t linha = Fila(ProdutoForaDaContagem(), "PRECO");
    const std::string pausa = "Envios pausados pelo iFood ate 2099-01-02 03:04:05 (HTTP 429).";
    const std::string janela =
        "Janela de volume aguardando liberacao: 1 de 1 item(ns) enviados nos ultimos 35 minutos.";
    const std::string carga = "Primeira carga criada: 4 produto(s) enfileirado(s).";
    struct Passo {
        int segundos;  // on the worker's clock, from the first step
        bool pausado;
        std::vector<std::string> linhas;  // log lines this cycle adds
    };
    const Passo passos[] = {
        {0, true, {pausa}},
        {299, true, {}},
        {300, true, {pausa}},
        // The pause is over, the window is full: the pause notice still holds the window notice back.
        {301, false, {carga}},
        {599, false, {}},
        {600, false, {janela}},
        // And the window notice holds the pause notice back.
        {899, true, {}},
        {900, true, {pausa}},
    };
    const TDateTime inicio = FAgora;
    WorkerIniciado();
    std::vector<std::string> log = Log();
    std::string ultimaExecucao;
    for (const auto& p : passos) {
        const std::string rotulo = "at " + std::to_string(p.segundos) + " s";
        FAgora = IncSegundos(inicio, p.segundos);
        Sql(p.pausado ? "UPDATE IFOOD_CAT_CONTROLE SET BLOQUEADO_ATE='2099-01-02 03:04:05' WHERE ID=1"
                      : "UPDATE IFOOD_CAT_CONTROLE SET BLOQUEADO_ATE=NULL WHERE ID=1");
        Executar();
        std::vector<std::string> agora = Log();
        ASSERT_GE(agora.size(), log.size()) << rotulo;
        EXPECT_EQ(std::vector<std::string>(agora.begin() + static_cast<std::ptrdiff_t>(log.size()), agora.end()),
                  p.linhas)
            << rotulo;
        log = agora;

        // A paused cycle records no run and leaves the queue and the first load alone.
        if (p.pausado) {
            EXPECT_EQ(Controle("ULTIMA_EXECUCAO"), ultimaExecucao) << rotulo;
        } else {
            EXPECT_NE(Controle("ULTIMA_EXECUCAO"), "") << rotulo;
            ultimaExecucao = Controle("ULTIMA_EXECUCAO");
        }
        EXPECT_EQ(Controle("PRIMEIRA_CARGA_EM") != "", p.segundos >= 301) << rotulo;
        EXPECT_EQ(CampoFila(linha, "STATUS"), "P") << rotulo;
        EXPECT_EQ(CampoFila(linha, "TENTATIVAS"), "0") << rotulo;
        EXPECT_EQ(FServidor.Quantidade(), 0u) << rotulo;
    }
}

TEST_F(Ciclo, JanelaDeVolumeEUmQuartoDosElegiveisComMinimoDeUm) {
    struct Caso {
        int elegiveis;
        int limite;
    };
    const Caso casos[] = {{0, 1}, {7, 1}, {8, 2}, {100, 25}, {1001, 250}};
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Status = 200}; });
    WorkerIniciado();
    for (const auto& c : casos) {
        const std::string rotulo = std::to_string(c.elegiveis) + " eligible";
        Limpar();
        ProdutosElegiveis(c.elegiveis);
        // Each case well past the last notice, so none is held back.
        FAgora = IncMinutos(FAgora, 10);

        // One short of the limit: exactly one item goes, however many wait.
        EnviadosAgora(c.limite - 1);
        std::vector<int64_t> ids;
        for (int i = 0; i < 3; ++i) ids.push_back(Fila(ProdutoForaDaContagem(), "ESTOQUE"));
        Executar();
        EXPECT_EQ(ItensPorRequisicao(), std::vector<size_t>{1}) << rotulo;
        EXPECT_EQ(Log(),
                  (std::vector<std::string>{"PATCH: 1 item(ns) enviado(s), HTTP 200.", "Ciclo concluido: 1 envio(s)."}))
            << rotulo;

        // The window is full now: nothing goes and the notice names sent and limit.
        FServidor.LimparRequisicoes();
        LimparLog();
        FAgora = IncMinutos(FAgora, 10);
        Executar();
        EXPECT_EQ(FServidor.Quantidade(), 0u) << rotulo;
        EXPECT_EQ(Log(), std::vector<std::string>{"Janela de volume aguardando liberacao: " + std::to_string(c.limite) +
                                                  " de " + std::to_string(c.limite) +
                                                  " item(ns) enviados nos ultimos 35 minutos."})
            << rotulo;
        EXPECT_EQ(Controle("ULTIMO_ERRO"), "") << rotulo;
        EXPECT_NE(Controle("ULTIMO_SUCESSO"), "") << rotulo;
    }
}

TEST_F(Ciclo, SemNadaDevidoOCicloSoRegistraAExecucao) {
    // The window is full in every case; only a row that is due now makes the cycle read the
    // counts, and so give the window notice.
    struct Caso {
        const char* nome;
        const char* ajuste;  // SET clause applied to the one queue row ("" none; nullptr: no row)
        bool avisa;
        const char* recuperada;  // the recovery's log line, when the row is taken back
    };
    const char* const Recuperada = "1 linha(s) reservada(s) por uma execucao interrompida devolvida(s) a fila.";
    const Caso casos[] = {
        {"empty queue", nullptr, false, nullptr},
        {"next attempt later", "PROXIMA_TENTATIVA='2099-01-01 00:00:00'", false, nullptr},
        // Its claim gives it up (a lowered MaxTentativas): due like any other.
        {"no attempts left", "TENTATIVAS=99", true, nullptr},
        {"given up", "STATUS='X'", false, nullptr},
        {"sent", "STATUS='S'", false, nullptr},
        // Reserved just now: another machine's batch in flight, left alone.
        {"reserved", "STATUS='R', DATA_PROCESSAMENTO=CURRENT_TIMESTAMP", false, nullptr},
        // Reserved long ago by a process that died: taken back, and then due.
        {"reserved by a dead process", "STATUS='R', DATA_PROCESSAMENTO=DATEADD(-60 MINUTE TO CURRENT_TIMESTAMP)", true,
         Recuperada},
        {"due now", "", true, nullptr},
    };
    WorkerIniciado();
    for (const auto& c : casos) {
        Limpar();
        ProdutosElegiveis(4);
        EnviadosAgora(1);
        if (c.ajuste != nullptr) {
            const int64_t linha = Fila(ProdutoForaDaContagem(), "PRECO");
            if (*c.ajuste != '\0')
                Sql(std::string("UPDATE IFOOD_CAT_FILA SET ") + c.ajuste + " WHERE ID=" + std::to_string(linha));
        }
        FAgora = IncMinutos(FAgora, 10);  // past the last notice
        Executar();
        std::vector<std::string> esperado;
        if (c.recuperada) esperado.push_back(c.recuperada);
        if (c.avisa)
            esperado.push_back(
                "Janela de volume aguardando liberacao: 1 de 1 item(ns) enviados nos ultimos 35 minutos.");
        EXPECT_EQ(Log(), esperado) << c.nome;
        EXPECT_NE(Controle("ULTIMO_SUCESSO"), "") << c.nome;
        EXPECT_EQ(FServidor.Quantidade(), 0u) << c.nome;
    }
}

TEST_F(Ciclo, GrupoCompletoRecebeOQueSobraDaJanelaSalvoApos429) {
    struct Caso {
        const char* nome;
        std::vector<int> respostas;  // PATCH batch (and its resends), then the COMPLETO batch
        std::vector<size_t> itens;   // items per request
        std::vector<std::string> log;
        // The cycle's error (ULTIMO_ERRO) when a batch failed for no fault of its items (the
        // start of the text; empty: a success). Only "EHttpClientError" raises out of the cycle.
        std::string erro;
    };
    const Caso casos[] = {
        {"PATCH sends both, COMPLETO gets the one left",
         {200, 200},
         {2, 1},
         {"PATCH: 2 item(ns) enviado(s), HTTP 200.", "COMPLETO: 1 item(ns) enviado(s), HTTP 200.",
          "Ciclo concluido: 3 envio(s)."},
         ""},
        {"PATCH resends one of two, COMPLETO gets two",
         {400, 200, 400, 200},
         {2, 1, 1, 2},
         {"PATCH: lote HTTP 400; reenviando 2 item(ns) individualmente.", "COMPLETO: 2 item(ns) enviado(s), HTTP 200.",
          "Ciclo concluido: 3 envio(s)."},
         ""},
        {"PATCH fails, COMPLETO gets the whole room",
         {500, 200},
         {2, 3},
         {"PATCH: falha HTTP 500: {}", "COMPLETO: 3 item(ns) enviado(s), HTTP 200.", "Ciclo concluido: 3 envio(s)."},
         "PATCH: falha HTTP 500: {}"},
        {"PATCH meets 429, COMPLETO waits", {429}, {2}, {"PATCH: falha HTTP 429: {}"}, "PATCH: falha HTTP 429: {}"},
        {"PATCH raises, the cycle ends", {-1}, {2}, {}, "EHttpClientError"},
    };
    WorkerIniciado();
    for (const auto& c : casos) {
        Limpar();
        ProdutosElegiveis(12);  // limit 3
        std::vector<int64_t> completos;
        for (int i = 0; i < 2; ++i) Fila(ProdutoForaDaContagem(), "PRECO");
        for (int i = 0; i < 4; ++i) completos.push_back(Fila(ProdutoForaDaContagem(), "NOVO"));
        std::atomic<size_t> atendidas{0};
        FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada&) {
            size_t n = atendidas++;
            int status = n < c.respostas.size() ? c.respostas[n] : 599;
            if (status < 0) {
                DerrubarConexoesDoServidor();
                status = 500;
            }
            return TRespostaRoteiro{.Status = status, .Corpo = "{}"};
        });

        if (c.erro == "EHttpClientError") {
            EXPECT_THROW(Executar(), EHttpClientError) << c.nome;
        } else {
            EXPECT_NO_THROW(Executar()) << c.nome;
        }
        EXPECT_EQ(ItensPorRequisicao(), c.itens) << c.nome;
        EXPECT_EQ(Log(), c.log) << c.nome;
        // A batch that iFood refused or did not answer makes the cycle a failure, even when the
        // other group went out.
        EXPECT_EQ(Controle("ULTIMO_SUCESSO") != "", c.erro.empty()) << c.nome;
        if (c.erro != "EHttpClientError") {
            EXPECT_EQ(Controle("ULTIMO_ERRO").substr(0, c.erro.size()), c.erro) << c.nome;
        }
        if (c.itens.size() == 1) {
            for (int64_t id : completos) {
                EXPECT_EQ(CampoFila(id, "STATUS"), "P") << c.nome;
                EXPECT_EQ(CampoFila(id, "TENTATIVAS"), "0") << c.nome;
            }
        }
    }
}

TEST_F(Ciclo, PrimeiroCicloNaHoraSegundoWorkerRecusadoParadaNaEspera) {
    // An hour between cycles: only the first cycle can run while the test waits.
    EscreverIniServico("PrimeiraCargaAutomatica=1\nIntervaloSegundos=3600\n");
    Produto(ComDigitoGtin("789300000001"), "Dipirona", "12.5", "3");
    Produto(ComDigitoGtin("789300000002"), "Soro", "4", "1");
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Status = 200}; });

    Worker().Start();
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("Ciclo concluido: ") > 0; })) << ::testing::PrintToString(Log());
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"Worker inicializado e conectado ao Firebird.",
                                        "Primeira carga criada: 2 produto(s) enfileirado(s).",
                                        "COMPLETO: 1 item(ns) enviado(s), HTTP 200.", "Ciclo concluido: 1 envio(s)."}));

    // A second worker under the same lock does not start (it tries again until stopped); the first
    // keeps its lock.
    LimparLog();
    {
        TAmbienteWorker ambiente;
        ambiente.Pasta = FPasta;
        ambiente.NomeTrava = "VeltoTeste_worker_" + std::filesystem::path(FPasta).filename().string();
        TCatalogoWorker segundo(ambiente);
        segundo.Start();
        ASSERT_TRUE(AguardarAte([&] { return Log().size() >= 2; })) << ::testing::PrintToString(Log());
        segundo.SolicitarParada();
        segundo.WaitFor();
    }
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"Worker encerrado por erro: Exception: Ja existe uma instancia do worker "
                                        "de catalogo neste servidor.",
                                        "Inicio do worker tentado de novo em 60 s, com os arquivos ini lidos outra "
                                        "vez; depois a cada ate 600 s enquanto falhar."}));
    // Not a failure of the running service: nothing kept for -STATUS.
    EXPECT_FALSE(LerFalhaInicio(FPasta + "/logs"));

    // The stop event ends the hour's wait; clean-up gives the lock back.
    Worker().SolicitarParada();
    Worker().WaitFor();
    EXPECT_EQ(Requisicoes().size(), 1u);
    EXPECT_NE(TTravaInstancia::Adquirir("VeltoTeste_worker_" + std::filesystem::path(FPasta).filename().string()),
              nullptr);
}

TEST_F(Ciclo, InicioQueFalhaETentadoDeNovoAteOBancoResponder) {
    // At boot the ERP's database is not reachable yet (a wrong path here, fixed later in the ini
    // file): the worker keeps trying, reading the ini files anew, and starts by itself.
    const std::filesystem::path corvana = std::filesystem::path(FPasta) / "corvana.ini";
    const std::string certo = LerArquivo(corvana);
    std::ofstream(corvana, std::ios::binary | std::ios::trunc)
        << "[Corvana]\r\nServidor=127.0.0.1\r\nCaminho=/nao/existe/velto.fdb\r\nUsuario=SYSDBA\r\nSenha="
        << TBancoTeste::SenhaSysdba() << "\r\n";
    const std::string codigo = ComDigitoGtin("789300000011");
    Produto(codigo, "Dipirona", "12.5", "3");
    const int64_t linha = Fila(codigo, "PRECO");
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Status = 200}; });
    FEsperaInicio = std::chrono::milliseconds(50);

    Worker().Start();
    // Several attempts fail with the same error: logged once, kept for -STATUS with its time.
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("Worker encerrado por erro: ") == 1; }))
        << ::testing::PrintToString(Log());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(ContarLog("Worker encerrado por erro: "), 1) << ::testing::PrintToString(Log());
    const std::optional<TFalhaInicio> falha = LerFalhaInicio(FPasta + "/logs");
    ASSERT_TRUE(falha);
    EXPECT_EQ(falha->Mensagem.rfind("EFirebirdError: ", 0), 0u) << falha->Mensagem;
    EXPECT_EQ(ParaMilissegundos(falha->Momento), ParaMilissegundos(FAgora.load()));
    EXPECT_EQ(FServidor.Quantidade(), 0u);

    std::ofstream(corvana, std::ios::binary | std::ios::trunc) << certo;
    ASSERT_TRUE(AguardarAte([&] { return CampoFila(linha, "STATUS") == "S"; })) << ::testing::PrintToString(Log());
    EXPECT_EQ(ContarLog("Worker inicializado e conectado ao Firebird."), 1);
    EXPECT_FALSE(LerFalhaInicio(FPasta + "/logs"));
    Worker().SolicitarParada();
    Worker().WaitFor();
}

TEST_F(Ciclo, ErroNoCicloComRegistroFalhandoNaoParaOWorker) {
    // Every run record fails: the cycle's own at its end, then the error record.
    Sql("ALTER TABLE IFOOD_CAT_CONTROLE ADD CONSTRAINT CK_TESTE_SEM_EXECUCAO CHECK (ULTIMA_EXECUCAO IS NULL)");
    Worker().Start();
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("Erro no ciclo: ") >= 2; })) << ::testing::PrintToString(Log());
    Worker().SolicitarParada();
    Worker().WaitFor();

    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Worker inicializado e conectado ao Firebird.");
    for (size_t i = 1; i < log.size(); ++i) EXPECT_EQ(log[i].rfind("Erro no ciclo: EFirebirdError: ", 0), 0u) << log[i];
    EXPECT_EQ(ContarLog("Worker encerrado por erro: "), 0);
    EXPECT_EQ(Controle("ULTIMA_EXECUCAO"), "");
}

TEST_F(Ciclo, SemAutorizacaoOCicloFalhaRegistradoENadaEReservado) {
    // Token expired and no refresh token: the store must authorise again. The cycle fails with
    // the reason in the control row; the due row is not touched, so nothing is ever given up.
    GravarTokens("TOKEN_A", "", IncSegundos(FAgora, -60));
    const std::string codigo = ProdutoForaDaContagem();
    const int64_t linha = Fila(codigo, "PRECO");
    Worker().Start();
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("Erro no ciclo: ") > 0; })) << ::testing::PrintToString(Log());
    Worker().SolicitarParada();
    Worker().WaitFor();

    EXPECT_EQ(Log().at(1),
              "Erro no ciclo: Exception: Token expirado e REFRESH_TOKEN vazio. Autorize novamente pela VCL.");
    EXPECT_EQ(Controle("ULTIMO_ERRO"), "Token expirado e REFRESH_TOKEN vazio. Autorize novamente pela VCL.");
    EXPECT_NE(Controle("ULTIMA_EXECUCAO"), "");
    EXPECT_EQ(Controle("ULTIMO_SUCESSO"), "");
    EXPECT_EQ(CampoFila(linha, "STATUS"), "P");
    EXPECT_EQ(CampoFila(linha, "TENTATIVAS"), "0");
    EXPECT_EQ(LinhasHistorico(linha), 0);
    EXPECT_TRUE(FServidor.Requisicoes().empty());

    // A later successful cycle clears the error.
    LimparLog();
    DestruirWorker();
    GravarTokens("TOKEN_A", "REFRESH_A", IncSegundos(FAgora, 86400));
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Status = 200}; });
    Worker().Start();
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("Ciclo concluido: ") > 0; })) << ::testing::PrintToString(Log());
    Worker().SolicitarParada();
    Worker().WaitFor();
    EXPECT_EQ(Controle("ULTIMO_ERRO"), "");
    EXPECT_EQ(CampoFila(linha, "STATUS"), "S");
}

TEST_F(Ciclo, SemSenhaDoBancoOLogDizOndeInformala) {
    const std::string senhaCerta = "Senha=" + TBancoTeste::SenhaSysdba();
    struct Caso {
        const char* nome;
        std::string corvana;
        std::string servico;
        bool avisa;
    };
    const std::string base =
        "[Corvana]\r\nServidor=127.0.0.1\r\nCaminho=" + FBancoTeste.Caminho() + "\r\nUsuario=SYSDBA\r\n";
    const Caso casos[] = {
        {"no password anywhere", base, "", true},
        {"wrong password names no setting", base + "Senha=errada\r\n", "", false},
        {"default from the service's file", base, "SenhaPadraoBanco=errada\n", false},
    };
    for (const auto& c : casos) {
        DestruirWorker();
        LimparLog();
        std::ofstream(std::filesystem::path(FPasta) / "corvana.ini", std::ios::binary | std::ios::trunc) << c.corvana;
        EscreverIniServico(c.servico);
        Worker().Start();
        ASSERT_TRUE(AguardarAte([&] { return ContarLog("Worker encerrado por erro: ") > 0; })) << c.nome;
        Worker().SolicitarParada();
        Worker().WaitFor();
        const std::vector<std::string> log = Log();
        ASSERT_GE(log.size(), 2u) << c.nome;
        EXPECT_EQ(log[log.size() - 2].rfind("Worker encerrado por erro: EFirebirdError: ", 0), 0u)
            << log[log.size() - 2];
        EXPECT_EQ(ContarLog("Nenhuma senha do banco configurada: informe Senha na secao [Corvana] do corvana.ini ou "
                            "SenhaPadraoBanco na secao [SERVICO] do srvveltoifood.ini."),
                  c.avisa ? 1 : 0)
            << c.nome;
    }
}

TEST_F(Ciclo, ParadaDuranteAPrimeiraCargaTerminaOCicloSemEnviar) {
    EscreverIniServico("PrimeiraCargaAutomatica=1\n");
    Produto(ComDigitoGtin("789300000011"), "Dipirona", "12.5", "3");
    Produto(ComDigitoGtin("789300000012"), "Soro", "4", "1");
    TCatalogoWorker& worker = WorkerIniciado();
    LimparLog();
    worker.Terminate();  // asked to stop before the load's first product
    Executar();
    EXPECT_EQ(Log(), std::vector<std::string>{"Primeira carga interrompida pela parada do servico: 0 produto(s) "
                                              "enfileirado(s); o restante segue no proximo inicio."});
    EXPECT_EQ(Controle("PRIMEIRA_CARGA_EM"), "");
    EXPECT_EQ(Controle("ULTIMA_EXECUCAO"), "");
    EXPECT_TRUE(FServidor.Requisicoes().empty());
}

TEST_F(Ciclo, Um429NosReenviosParciaisSeguraOGrupoCompleto) {
    // The partial batch is refused for one item (400) and its first resend meets iFood's pause:
    // whole items must not go out inside that pause in the same cycle.
    ProdutosElegiveis(40);  // a window of 10 items: room for both groups
    std::vector<int64_t> parciais, completos;
    for (int i = 0; i < 2; ++i) parciais.push_back(Fila(ProdutoForaDaContagem(), "PRECO"));
    for (int i = 0; i < 4; ++i) completos.push_back(Fila(ProdutoForaDaContagem(), "NOVO"));
    int patches = 0;
    FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada& ARequisicao) {
        if (ARequisicao.Metodo != "PATCH") return TRespostaRoteiro{.Corpo = "{}"};
        return ++patches == 1 ? TRespostaRoteiro{.Status = 400, .Corpo = "{}"}
                              : TRespostaRoteiro{.Status = 429, .Corpo = "{}", .Cabecalhos = {{"Retry-After", "300"}}};
    });
    Executar();

    for (const auto& r : Requisicoes()) EXPECT_EQ(r.Metodo, "PATCH");
    EXPECT_EQ(Requisicoes().size(), 2u);
    for (int64_t id : completos) {
        EXPECT_EQ(CampoFila(id, "STATUS"), "P") << id;
        EXPECT_EQ(CampoFila(id, "TENTATIVAS"), "0") << id;
        EXPECT_EQ(LinhasHistorico(id), 0) << id;
    }
    EXPECT_NE(Controle("BLOQUEADO_ATE"), "");
}

TEST_F(Ciclo, LinhaEmConflitoComOErpDeixaAsOutrasPassarComJanelaDeUm) {
    // A small store's window takes one item per cycle. The older row's product is held by an ERP
    // screen that has not committed: the row waits a minute, uncharged, and the next row goes.
    const std::string preso = ComDigitoGtin("789300000021");
    const std::string livre = ComDigitoGtin("789300000022");
    Produto(preso, "Preso", "10");
    Produto(livre, "Livre", "10");
    const int64_t linhaPresa = Fila(preso, "ESTOQUE");
    const int64_t linhaLivre = Fila(livre, "ESTOQUE");
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Corpo = "{}"}; });

    auto erp = FBancoTeste.NovaConexao();
    TFbUnidadeTrabalho transacaoErp(*erp);
    TFbConsulta& mudanca = transacaoErp.Consulta();
    mudanca.DefinirSQL("UPDATE PRODUTOS SET ESTOQUEATUAL=9 WHERE CODIGO=:C");
    mudanca.ParamTexto("C", preso);
    mudanca.Executar();

    for (int ciclo = 0; ciclo < 3 && CampoFila(linhaLivre, "STATUS") != "S"; ++ciclo) Executar();
    EXPECT_EQ(CampoFila(linhaLivre, "STATUS"), "S");
    EXPECT_EQ(CampoFila(linhaPresa, "STATUS"), "P");
    EXPECT_EQ(CampoFila(linhaPresa, "TENTATIVAS"), "0");
    EXPECT_EQ(LinhasHistorico(linhaPresa), 0);
    EXPECT_EQ(ContarLog("Ciclo concluido: 0 envio(s); 1 produto(s) em alteracao no ERP ficam para depois."), 1)
        << ::testing::PrintToString(Log());
    transacaoErp.Confirmar();
}

TEST_F(Ciclo, PausaQueOBancoNaoGravouEHonradaDepoisQueEleVolta) {
    // iFood answers 429 (Retry-After 600) just as the database starts refusing every write the
    // outcome needs. Nothing may go out before the pause ends: not while the database refuses,
    // and not once it is back, when the pause must be stored.
    ProdutosElegiveis(40);
    const int64_t linha = Fila(ProdutoForaDaContagem(), "PRECO");
    Sql("CREATE EXCEPTION E_TESTE_RECUSA 'gravacao recusada'");
    const char* const tabelas[] = {"IFOOD_CAT_FILA", "IFOOD_CAT_CONTROLE", "IFOOD_CONFIG"};
    FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada&) {
        for (size_t i = 0; i < std::size(tabelas); ++i)
            Sql("CREATE TRIGGER T_TESTE_RECUSA_" + std::to_string(i) + " FOR " + tabelas[i] +
                " BEFORE UPDATE AS BEGIN EXCEPTION E_TESTE_RECUSA; END");
        return TRespostaRoteiro{.Status = 429, .Corpo = "{}", .Cabecalhos = {{"Retry-After", "600"}}};
    });
    EXPECT_ANY_THROW(Executar());
    EXPECT_EQ(Requisicoes().size(), 1u);
    EXPECT_ANY_THROW(Executar());  // the outcome still cannot be recorded: nothing else happens
    EXPECT_EQ(Requisicoes().size(), 1u);

    for (size_t i = 0; i < std::size(tabelas); ++i) Sql("DROP TRIGGER T_TESTE_RECUSA_" + std::to_string(i));
    const TDateTime antes = AgoraServidor();
    for (int i = 0; i < 3; ++i) Executar();
    EXPECT_EQ(Requisicoes().size(), 1u);
    EXPECT_EQ(CampoFila(linha, "STATUS"), "P");
    EXPECT_EQ(CampoFila(linha, "HTTP_STATUS"), "429");
    EXPECT_EQ(CampoFila(linha, "TENTATIVAS"), "0");
    const TDateTime ate = DataHora("SELECT BLOQUEADO_ATE AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1");
    // What was left of iFood's 600 seconds when the database came back.
    EXPECT_GT(SegundosEntre(antes, ate), 540);
    EXPECT_LE(SegundosEntre(antes, ate), 600);
}

TEST_F(Ciclo, IfoodForaDoArNaoGastaTentativasEAFalhaFicaAteUmEnvioPassar) {
    // iFood fails for far longer than MaxTentativas retries would last: the row is never charged
    // nor given up, it waits longer as the failure lasts, and the failure stands in the control
    // row through the cycles that find nothing due, until a send goes through.
    EscreverIniServico("MaxTentativas=2\n");
    ProdutosElegiveis(40);
    const int64_t linha = Fila(ProdutoForaDaContagem(), "PRECO");
    std::atomic<int> status{503};
    FServidor.Rota(CaminhoIngestao,
                   [&](const TRequisicaoGravada&) { return TRespostaRoteiro{.Status = status.load(), .Corpo = "{}"}; });
    struct Passo {
        int segundosEmFalha;  // since the last successful cycle; -1: no failure stands yet
        int espera;           // seconds until the row is due again
    };
    const Passo passos[] = {{-1, 60},   {59, 60},   {60, 120},   {179, 120},   {180, 300},
                            {479, 300}, {480, 600}, {1079, 600}, {1080, 1800}, {7 * 86400, 1800}};
    WorkerIniciado();
    for (const auto& p : passos) {
        const std::string rotulo = "after " + std::to_string(p.segundosEmFalha) + " s";
        Sql("UPDATE IFOOD_CAT_FILA SET PROXIMA_TENTATIVA=NULL");
        if (p.segundosEmFalha >= 0)
            Sql("UPDATE IFOOD_CAT_CONTROLE SET ULTIMO_SUCESSO=DATEADD(" + std::to_string(-p.segundosEmFalha) +
                " SECOND TO CURRENT_TIMESTAMP) WHERE ID=1");
        const TDateTime antes = AgoraServidor();
        EXPECT_NO_THROW(Executar()) << rotulo;
        const TDateTime depois = AgoraServidor();
        EXPECT_EQ(CampoFila(linha, "STATUS"), "P") << rotulo;
        EXPECT_EQ(CampoFila(linha, "TENTATIVAS"), "0") << rotulo;
        const int64_t proxima = ParaMilissegundos(
            DataHora("SELECT PROXIMA_TENTATIVA AS V FROM IFOOD_CAT_FILA WHERE ID=" + std::to_string(linha)));
        EXPECT_GE(proxima, ParaMilissegundos(IncSegundos(antes, p.espera))) << rotulo;
        EXPECT_LE(proxima, ParaMilissegundos(IncSegundos(depois, p.espera))) << rotulo;
        EXPECT_EQ(Controle("ULTIMO_ERRO"), "PATCH: falha HTTP 503: {}") << rotulo;

        // The cycles while the row waits send nothing and leave the failure standing.
        const std::string ultimoSucesso = Controle("ULTIMO_SUCESSO");
        Executar();
        EXPECT_EQ(Controle("ULTIMO_ERRO"), "PATCH: falha HTTP 503: {}") << rotulo;
        EXPECT_EQ(Controle("ULTIMO_SUCESSO"), ultimoSucesso) << rotulo;
    }
    EXPECT_EQ(Requisicoes().size(), std::size(passos));
    EXPECT_EQ(LinhasHistorico(linha), 0);

    // iFood is back: the row goes out and the failure is over.
    status = 200;
    Sql("UPDATE IFOOD_CAT_FILA SET PROXIMA_TENTATIVA=NULL");
    Executar();
    EXPECT_EQ(CampoFila(linha, "STATUS"), "S");
    EXPECT_EQ(Controle("ULTIMO_ERRO"), "");
    EXPECT_NE(Controle("ULTIMO_SUCESSO"), "");
}

TEST_F(Ciclo, LinhaSemTentativasDepoisDeBaixarOLimiteEDesistidaComMotivo) {
    // MaxTentativas lowered below what rows already used: they are given up when their turn
    // comes, with the reason, instead of waiting for ever and swallowing the product's changes;
    // the operator can then queue them again.
    EscreverIniServico("MaxTentativas=2\n");
    ProdutosElegiveis(40);
    const std::string no = ProdutoForaDaContagem(), alem = ProdutoForaDaContagem(), abaixo = ProdutoForaDaContagem();
    const int64_t noLimite = Fila(no, "PRECO"), alemDoLimite = Fila(alem, "NOVO"),
                  abaixoDoLimite = Fila(abaixo, "PRECO");
    Sql("UPDATE IFOOD_CAT_FILA SET TENTATIVAS=2 WHERE ID=" + std::to_string(noLimite));
    Sql("UPDATE IFOOD_CAT_FILA SET TENTATIVAS=7 WHERE ID=" + std::to_string(alemDoLimite));
    Sql("UPDATE IFOOD_CAT_FILA SET TENTATIVAS=1 WHERE ID=" + std::to_string(abaixoDoLimite));
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Corpo = "{}"}; });
    Executar();

    EXPECT_EQ(ItensPorRequisicao(), std::vector<size_t>{1});
    EXPECT_EQ(CampoFila(abaixoDoLimite, "STATUS"), "S");
    for (const auto& [id, tentativas] : {std::pair{noLimite, 2}, std::pair{alemDoLimite, 7}}) {
        const std::string motivo = "Tentativas esgotadas: " + std::to_string(tentativas) +
                                   " de MaxTentativas=2; a proxima alteracao do produto entra na fila de novo.";
        EXPECT_EQ(CampoFila(id, "STATUS"), "X") << id;
        EXPECT_EQ(CampoFila(id, "ERRO_MSG"), motivo) << id;
        EXPECT_EQ(LinhasHistorico(id), 1) << id;
    }
    EXPECT_EQ(TCatalogoWorkerTeste::Banco(WorkerIniciado())->ReenfileirarDesistidos({no, alem}), 2);
}

TEST_F(Ciclo, PausaSegueORelogioDoServidorQueAGravou) {
    // The ERP's server keeps another time zone than the service's machine (here the machine is
    // fourteen hours ahead): a pause the server wrote must still hold for its whole length.
    ProdutosElegiveis(40);
    const int64_t linha = Fila(ProdutoForaDaContagem(), "PRECO");
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Corpo = "{}"}; });
    WorkerIniciado();
    Sql("UPDATE IFOOD_CAT_CONTROLE SET BLOQUEADO_ATE=DATEADD(10 MINUTE TO CURRENT_TIMESTAMP) WHERE ID=1");
    const char* anterior = std::getenv("TZ");
    const std::string tz = anterior ? anterior : "";
    ::setenv("TZ", "TESTE-14", 1);  // POSIX form: no time zone database needed
    ::tzset();
    Executar();
    if (anterior)
        ::setenv("TZ", tz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(FServidor.Quantidade(), 0u);
    EXPECT_EQ(CampoFila(linha, "STATUS"), "P");
    EXPECT_EQ(ContarLog("Envios pausados pelo iFood ate "), 1) << ::testing::PrintToString(Log());

    // Over on the server's clock: the row goes.
    Sql("UPDATE IFOOD_CAT_CONTROLE SET BLOQUEADO_ATE=DATEADD(-1 SECOND TO CURRENT_TIMESTAMP) WHERE ID=1");
    Executar();
    EXPECT_EQ(CampoFila(linha, "STATUS"), "S");
}
