// The service object in-process: start returns at once whatever the worker meets later, stop and
// shutdown end the worker, with and without their log lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/WorkerTeste.h"
#include "service/uServicoVeltoIfood.h"

namespace {

class Servico : public TWorkerTeste {
protected:
    TAmbienteWorker Ambiente() {
        TAmbienteWorker ambiente;
        ambiente.Pasta = FPasta;
        ambiente.NomeTrava = "VeltoTeste_servico_" + std::filesystem::path(FPasta).filename().string();
        return ambiente;
    }
    std::string Controle() { return Texto("SELECT ULTIMA_EXECUCAO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"); }
};

}  // namespace

TEST_F(Servico, WorkerQueTerminouSozinhoAindaParaComSucesso) {
    std::filesystem::remove(std::filesystem::path(FPasta) / "corvana.ini");
    TsrvVeltoIfood servico(Ambiente());
    bool iniciado = false;
    servico.ServiceStart(iniciado);
    EXPECT_TRUE(iniciado);
    EXPECT_TRUE(servico.TemWorker());
    // The missing settings are the worker's failure, found on its own thread.
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("Worker encerrado por erro: ") == 1; }));

    bool parado = false;
    servico.ServiceStop(parado);
    EXPECT_TRUE(parado);
    EXPECT_FALSE(servico.TemWorker());
    const std::string arquivo = (std::filesystem::path(FPasta) / "corvana.ini").string();
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "Iniciando srvveltoifood.",
                         "Worker encerrado por erro: Exception: Configuracao do banco nao encontrada: " + arquivo,
                         "Inicio do worker tentado de novo em 60 s, com os arquivos ini lidos outra vez; depois a cada "
                         "ate 600 s enquanto falhar.",
                         "Servico parado."}));

    // Stopping again, and a shutdown, with no worker: nothing to do, nothing more logged.
    servico.ServiceStop(parado);
    EXPECT_TRUE(parado);
    servico.ServiceShutdown();
    EXPECT_EQ(ContarLog("Servico parado."), 2);
    EXPECT_EQ(Log().size(), 5u);
}

TEST_F(Servico, DesligamentoParaOWorkerSemLinhaNoLog) {
    EscreverIniServico("IntervaloSegundos=3600\n");
    TsrvVeltoIfood servico(Ambiente());
    bool iniciado = false;
    servico.ServiceStart(iniciado);
    ASSERT_TRUE(iniciado);
    ASSERT_TRUE(AguardarAte([&] { return Controle() != ""; }));

    servico.ServiceShutdown();
    EXPECT_FALSE(servico.TemWorker());
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"Iniciando srvveltoifood.", "Worker inicializado e conectado ao Firebird."}));
}

TEST_F(Servico, ParadaDuranteORequestEsperaOFimDoCiclo) {
    const std::string codigo = ComDigitoGtin("789500000001");
    Produto(codigo, "Dipirona", "12.5");
    const int64_t linha = Fila(codigo, "PRECO");
    // The answer takes a second: the stop request arrives while the worker waits for it.
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) {
        return TRespostaRoteiro{.Status = 200, .Corpo = "{}", .AtrasoMS = 1000};
    });
    TsrvVeltoIfood servico(Ambiente());
    bool iniciado = false;
    servico.ServiceStart(iniciado);
    ASSERT_TRUE(iniciado);
    ASSERT_TRUE(AguardarAte([&] { return FServidor.Quantidade() > 0; }));

    bool parado = false;
    servico.ServiceStop(parado);
    EXPECT_TRUE(parado);
    // The cycle under way ran to its end, recording included, before the stop returned.
    EXPECT_EQ(CampoFila(linha, "STATUS"), "S");
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"Iniciando srvveltoifood.", "Worker inicializado e conectado ao Firebird.",
                                        "PATCH: 1 item(ns) enviado(s), HTTP 200.", "Ciclo concluido: 1 envio(s).",
                                        "Servico parado."}));
}
