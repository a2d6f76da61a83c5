// The real service against the iFood simulator when iFood answers other than 200: an item iFood
// lost comes back as a whole item, a 429 pauses every send and sending resumes after it, and
// tokens are renewed through the refresh token, before a batch or after a 401.
#include <gtest/gtest.h>

#include <string>

#include "common/ServicoE2ETeste.h"

namespace {

class ServicoFalhas : public TServicoE2ETeste {
protected:
    // Seconds from the database server's clock to a time column of a queue row (negative: past).
    int64_t SegundosAte(int64_t AID, const std::string& ACampo) {
        return Inteiro("SELECT DATEDIFF(SECOND FROM CURRENT_TIMESTAMP TO " + ACampo +
                       ") AS V FROM IFOOD_CAT_FILA WHERE ID=" + std::to_string(AID));
    }
    std::string Sessao(const std::string& ACampo) {
        return Texto("SELECT " + ACampo + " AS V FROM IFOOD_CONFIG WHERE ID=1");
    }
    bool Enviado(const std::string& ACodigo, const std::string& ATipo) {
        for (const auto& l : FilaDe(ACodigo))
            if (l.Tipo == ATipo && l.Status == "S") return true;
        return false;
    }
};

}  // namespace

TEST_F(ServicoFalhas, PatchDeItemQueOIfoodPerdeuVoltaComoReativarEChega) {
    IniciarCenario();
    const std::string codigo = ComDigitoGtin("789300000001");
    Produto(codigo, "Loratadina", "10mg", "15.00", "7");
    ASSERT_TRUE(AguardarAte([&] { return Enviado(codigo, "NOVO"); })) << ::testing::PrintToString(Log());

    EsquecerItem(codigo);
    Sql("UPDATE PRODUTOS SET PRECOVENDA=16.50 WHERE CODIGO='" + codigo + "'");
    // The failure line is written last, after the row is marked and converted.
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("PATCH: falha HTTP 404: ") == 1; }))
        << ::testing::PrintToString(Log());
    auto linha = FilaDe(codigo).back();
    EXPECT_EQ(linha.Status, "P");
    EXPECT_EQ(linha.Http, 404);
    EXPECT_EQ(linha.Tentativas, 1);
    EXPECT_EQ(linha.Erro, "Item nao encontrado no PATCH; sera reenviado por POST");
    // Due again in about a minute.
    const int64_t espera = SegundosAte(linha.ID, "PROXIMA_TENTATIVA");
    EXPECT_GE(espera, 0);
    EXPECT_LE(espera, 60);
    EXPECT_FALSE(ItemSimulador(codigo));

    // The service picks it up by itself once it is due, and sends the whole item with the new price.
    ASSERT_TRUE(AguardarAte([&] { return Enviado(codigo, "REATIVAR"); }, std::chrono::seconds(180)))
        << ::testing::PrintToString(Log());
    auto item = ItemSimulador(codigo);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Posts, 1);
    EXPECT_EQ(item->Item.Membro("prices")->Membro("price")->TextoBruto(), "16.5");
    EXPECT_EQ(item->Item.Membro("name")->TextoBruto(), "Loratadina 10mg");
    EXPECT_TRUE(item->Item.Membro("active")->ComoBooleano());
    EXPECT_EQ(RespostasIngestao("PATCH", 404), 1);
    EXPECT_EQ(RespostasIngestao("PATCH", 200), 0);

    PararServico();
    EXPECT_EQ(ContarLog("Erro no ciclo"), 0);
    ConferirInvariantes();
}

TEST_F(ServicoFalhas, Http429PausaTodosOsEnviosEOsRetomaDepois) {
    IniciarCenario();
    Admin("/_admin/faults?status=429&retryAfter=12&count=1&method=POST&path=/item/");
    const std::string a = ComDigitoGtin("789400000001"), b = ComDigitoGtin("789400000002"),
                      c = ComDigitoGtin("789400000003");
    ProdutosNumaTransacao({a, b}, "Fralda Infantil", "49.90");
    // Each row is recorded by its own statement, and the failure line after the last of them.
    ASSERT_TRUE(AguardarAte([&] { return ContarLog("COMPLETO: falha HTTP 429: ") == 1; }))
        << ::testing::PrintToString(Log());

    // The refused batch waits, uncharged, for the end of the pause: the Retry-After.
    for (const auto& codigo : {a, b}) {
        const auto linha = FilaDe(codigo).back();
        EXPECT_EQ(linha.Status, "P") << codigo;
        EXPECT_EQ(linha.Tentativas, 0) << codigo;
        EXPECT_EQ(linha.Erro, "Resposta HTTP fora da faixa 2xx.") << codigo;
        const int64_t espera = SegundosAte(linha.ID, "PROXIMA_TENTATIVA");
        EXPECT_GE(espera, 0) << codigo;
        EXPECT_LE(espera, 12) << codigo;
    }
    const int64_t pausa = Inteiro(
        "SELECT DATEDIFF(SECOND FROM CURRENT_TIMESTAMP TO BLOQUEADO_ATE) AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1");
    EXPECT_GE(pausa, 0);
    EXPECT_LE(pausa, 12);

    // A change made during the pause goes out only after it, and the refused rows with it.
    Produto(c, "Lenço Umedecido", "50un", "9.90", "20");
    ASSERT_TRUE(AguardarAte([&] { return Enviado(a, "NOVO") && Enviado(b, "NOVO") && Enviado(c, "NOVO"); },
                            std::chrono::seconds(90)))
        << ::testing::PrintToString(Log());
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA F, IFOOD_CAT_CONTROLE C WHERE C.ID=1 AND "
                      "F.DATA_ENVIO >= C.BLOQUEADO_ATE AND F.SKU IN ('" +
                      a + "','" + b + "','" + c + "')"),
              3);
    EXPECT_EQ(ContarLog("Envios pausados pelo iFood ate "), 1) << ::testing::PrintToString(Log());
    PararServico();

    EXPECT_EQ(RespostasIngestao("POST", 429), 1);
    for (const auto& codigo : {a, b, c}) EXPECT_EQ(ItemSimulador(codigo)->Posts, 1) << codigo;
    ConferirInvariantes();
}

TEST_F(ServicoFalhas, TokenRenovadoPeloRefreshTokenAntesDoLoteEDepoisDeUm401) {
    // Only a refresh token stored: the first batch needs a renewal first. Few attempts allowed, so
    // the lapse below outlasts them.
    IniciarCenario(false, "MaxTentativas=2\r\n");
    const std::string a = ComDigitoGtin("789500000001"), b = ComDigitoGtin("789500000002"),
                      c = ComDigitoGtin("789500000003");
    Produto(a, "Omeprazol", "20mg", "22.00", "3");
    ASSERT_TRUE(AguardarAte([&] { return Enviado(a, "NOVO"); })) << ::testing::PrintToString(Log());
    EXPECT_EQ(ContarLog("Token OAuth renovado com sucesso."), 1);
    EXPECT_EQ(RespostasToken(200), 1);
    const std::string acesso = Sessao("ACCESS_TOKEN"), refresh = Sessao("REFRESH_TOKEN");
    EXPECT_FALSE(acesso.empty());
    EXPECT_FALSE(Nulo("SELECT TOKEN_EXPIRATION AS V FROM IFOOD_CONFIG WHERE ID=1"));

    // iFood revokes the access token: the batch meets 401, the token is renewed and the batch sent
    // again, without a failed attempt on the row and without a renewal line of its own.
    Admin("/_admin/tokens/revoke?scope=access");
    Produto(b, "Ibuprofeno", "400mg", "18.50", "6");
    ASSERT_TRUE(AguardarAte([&] { return Enviado(b, "NOVO"); })) << ::testing::PrintToString(Log());
    EXPECT_EQ(RespostasIngestao("POST", 401), 1);
    EXPECT_EQ(RespostasToken(200), 2);
    EXPECT_NE(Sessao("ACCESS_TOKEN"), acesso);
    EXPECT_NE(Sessao("REFRESH_TOKEN"), refresh);
    EXPECT_EQ(FilaDe(b).back().Tentativas, 0);
    EXPECT_EQ(ContarLog("Token OAuth renovado com sucesso."), 1);

    // Every token revoked: each cycle's renewal is refused and the cycle fails with the reason.
    // A refused token request is not iFood refusing the items: for more cycles than MaxTentativas
    // the row is never charged an attempt, and nothing is given up.
    Admin("/_admin/tokens/revoke?scope=all");
    Produto(c, "Cetirizina", "10mg", "11.00", "5");
    const std::string recusado = "Erro no ciclo: Exception: Atualizar token falhou. HTTP 400";
    ASSERT_TRUE(AguardarAte([&] { return ContarLog(recusado) >= 4; })) << ::testing::PrintToString(Log());
    auto linha = FilaDe(c).back();
    EXPECT_EQ(linha.Status, "P");
    EXPECT_EQ(linha.Tentativas, 0);
    EXPECT_EQ(linha.Erro.rfind("Exception: Atualizar token falhou. HTTP 400", 0), 0u) << linha.Erro;
    EXPECT_EQ(ContarFila("X"), 0);
    EXPECT_EQ(Texto("SELECT ULTIMO_ERRO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1")
                  .rfind("Atualizar token falhou. HTTP 400", 0),
              0u);
    EXPECT_FALSE(ItemSimulador(c));

    // The store authorises again (the configuration program stores new tokens). The waiting row
    // takes the price changed meanwhile to iFood, with no new row queued.
    GravarNovosTokens();
    Sql("UPDATE PRODUTOS SET PRECOVENDA=11.50 WHERE CODIGO='" + c + "'");
    ASSERT_TRUE(AguardarAte([&] { return Enviado(c, "NOVO"); })) << ::testing::PrintToString(Log());
    EXPECT_EQ(FilaDe(c).size(), 1u);
    EXPECT_EQ(FilaDe(c).back().Tentativas, 0);
    EXPECT_EQ(ItemSimulador(c)->Item.Membro("prices")->Membro("price")->TextoBruto(), "11.5");
    PararServico();
    ConferirInvariantes();
}
