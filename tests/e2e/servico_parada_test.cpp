// The real service stopped while a batch is on its way to iFood: a stop request lets the batch
// finish and record its outcome; a killed process leaves its rows reserved, and a later start
// returns them to the queue once they are old enough, so they are sent again (the only items
// iFood may receive twice).
#include <gtest/gtest.h>

#include <string>

#include "common/ServicoE2ETeste.h"

namespace {

class ServicoParada : public TServicoE2ETeste {
protected:
    std::string UltimaExecucao() { return Texto("SELECT ULTIMA_EXECUCAO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"); }
};

}  // namespace

TEST_F(ServicoParada, PedidoDeParadaDuranteOEnvioEsperaOLoteEPerdeNada) {
    IniciarCenario();
    // The next batch takes four seconds to be answered.
    Admin("/_admin/faults?delayMs=4000&count=1&method=POST&path=/item/");
    const std::vector<std::string> codigos = {ComDigitoGtin("789600000001"), ComDigitoGtin("789600000002"),
                                              ComDigitoGtin("789600000003")};
    ProdutosNumaTransacao(codigos, "Shampoo Neutro", "17.80");
    ASSERT_TRUE(AguardarAte([&] { return ContarFila("R") == 3 && FalhasArmadas() == 0; }))
        << ::testing::PrintToString(Log());

    PararServico();  // SIGTERM while the request is under way; exit code 0

    EXPECT_EQ(ContarFila("S"), 3);
    const auto log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Ciclo concluido: 3 envio(s).");
    EXPECT_EQ(log.back(), "Servico parado.");
    EXPECT_EQ(ContarLog("COMPLETO: 3 item(ns) enviado(s), HTTP 200."), 1);
    for (const auto& codigo : codigos) EXPECT_EQ(ItemSimulador(codigo)->Posts, 1) << codigo;
    ConferirInvariantes();
}

TEST_F(ServicoParada, ProcessoMortoDuranteOEnvioTemAsLinhasRecuperadasNoReinicio) {
    IniciarCenario();
    Admin("/_admin/faults?delayMs=3000&count=1&method=POST&path=/item/");
    const std::vector<std::string> codigos = {ComDigitoGtin("789700000001"), ComDigitoGtin("789700000002"),
                                              ComDigitoGtin("789700000003")};
    ProdutosNumaTransacao(codigos, "Creme Dental", "6.45");
    ASSERT_TRUE(AguardarAte([&] { return ContarFila("R") == 3 && FalhasArmadas() == 0; }))
        << ::testing::PrintToString(Log());

    MatarServico();
    // iFood still takes the batch it was receiving; the database never learns of it.
    ASSERT_TRUE(AguardarAte([&] { return ItensSimulador().size() == 3; }));
    EXPECT_EQ(ContarFila("R"), 3);

    // A start right away leaves rows reserved only moments ago alone (another worker may still be
    // sending them): they stay reserved through a whole cycle.
    const std::string antes = UltimaExecucao();
    IniciarServico();
    ASSERT_TRUE(AguardarAte([&] { return UltimaExecucao() != antes; }));
    EXPECT_EQ(ContarFila("R"), 3);
    PararServico();

    // Older than MinutosRecuperarProcessando (15): the next start returns them to the queue, and
    // they are sent again.
    AvancarRelogio(16);
    IniciarServico();
    ASSERT_TRUE(AguardarAte([&] { return ContarFila("S") == 3; })) << ::testing::PrintToString(Log());
    // A later change is sent once, as usual.
    const std::string outro = ComDigitoGtin("789700000004");
    Produto(outro, "Fio Dental", "50m", "8.20", "11");
    ASSERT_TRUE(AguardarAte([&] { return ContarFila("S") == 4; })) << ::testing::PrintToString(Log());
    PararServico();

    for (const auto& codigo : codigos) {
        EXPECT_EQ(ItemSimulador(codigo)->Posts, 2) << codigo;
        EXPECT_EQ(FilaDe(codigo).back().Tentativas, 0) << codigo;
    }
    EXPECT_EQ(ItemSimulador(outro)->Posts, 1);
    ConferirInvariantes({codigos.begin(), codigos.end()});
}

TEST_F(ServicoParada, ProcessoMortoEReiniciadoNaHoraEntregaOLoteDeleSemMudarORelogio) {
    // The service manager restarts a crashed service at once: the rows the dead process held must
    // not wait for some later start. With MinutosRecuperarProcessando=1 they are taken back by a
    // cycle of the new process a minute after their reservation, and sent.
    IniciarCenario(true, "MinutosRecuperarProcessando=1\n");
    Admin("/_admin/faults?delayMs=3000&count=1&method=POST&path=/item/");
    const std::vector<std::string> codigos = {ComDigitoGtin("789700000011"), ComDigitoGtin("789700000012")};
    ProdutosNumaTransacao(codigos, "Creme Dental", "6.45");
    ASSERT_TRUE(AguardarAte([&] { return ContarFila("R") == 2 && FalhasArmadas() == 0; }))
        << ::testing::PrintToString(Log());
    MatarServico();
    ASSERT_TRUE(AguardarAte([&] { return ItensSimulador().size() == 2; }));

    IniciarServico();
    ASSERT_TRUE(AguardarAte([&] { return ContarFila("R") == 0 && ContarFila("S") == 2; }, std::chrono::minutes(2)))
        << ::testing::PrintToString(Log());
    EXPECT_EQ(ContarLog("2 linha(s) reservada(s) por uma execucao interrompida devolvida(s) a fila."), 1)
        << ::testing::PrintToString(Log());
    PararServico();
    for (const auto& codigo : codigos) EXPECT_EQ(ItemSimulador(codigo)->Posts, 2) << codigo;
    ConferirInvariantes({codigos.begin(), codigos.end()});
}
