// The real service against the iFood simulator with ERP products at the limits of their columns:
// codes of 80 characters, names of 100 plus a presentation of 100, prices up to the largest of
// NUMERIC(15,2) (with a cash discount too) and negative stock. Each row ends sent with the value
// the ERP holds, or given up with its reason; none is left reserved or charged for another's fault.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/ProgramaOperador.h"
#include "common/ServicoE2ETeste.h"

namespace {

class ServicoExtremos : public TServicoE2ETeste {
protected:
    // The row of the product and type, once it is sent or given up.
    std::optional<TLinhaFila> Resolvida(const std::string& ACodigo, const std::string& ATipo) {
        for (const auto& l : FilaDe(ACodigo))
            if (l.Tipo == ATipo && (l.Status == "S" || l.Status == "X")) return l;
        return std::nullopt;
    }
    // A product with any text as its code and names, as the ERP may store them.
    void ProdutoLivre(const std::string& ACodigo, const std::string& ANome, const std::string& AApresentacao,
                      const std::string& APreco, const std::string& AEstoque) {
        TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& query = unidade.Consulta();
        query.DefinirSQL(
            "INSERT INTO PRODUTOS (CODIGO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA) VALUES (:C, :N, :A, " +
            AEstoque + ", " + APreco + ")");
        query.ParamTexto("C", ACodigo);
        query.ParamTexto("N", ANome);
        query.ParamTexto("A", AApresentacao);
        query.Executar();
    }
    std::string Membro(const std::string& ACodigo, const char* AObjeto, const char* ANome) {
        auto item = ItemSimulador(ACodigo);
        if (!item) return "(not in the simulator)";
        const TJsonValor* objeto = AObjeto ? item->Item.Membro(AObjeto) : &item->Item;
        const TJsonValor* valor = objeto ? objeto->Membro(ANome) : nullptr;
        return valor ? valor->TextoBruto() : "(no member)";
    }
};

}  // namespace

TEST_F(ServicoExtremos, ProdutosNoLimiteDasColunasSaemComSeusValoresOuSaoDesistidosComMotivo) {
    IniciarCenario();
    // Queued while the service is stopped, so the first cycle reserves them all in one batch.
    PararServico();
    std::string nome, apresentacao;
    for (int i = 0; i < 25; ++i) nome += "Açaí";
    for (int i = 0; i < 50; ++i) apresentacao += "ém";
    const std::string codigo80 = std::string(80, '7'), codigoAcentos = "Ç" + std::string(78, 'x') + "Ç";
    const std::string nomeLongo = ComDigitoGtin("789600000001"), caro = ComDigitoGtin("789600000002"),
                      maximo = ComDigitoGtin("789600000003"), negativo = ComDigitoGtin("789600000004");
    ProdutoLivre(codigo80, "Codigo longo", "un", "10.00", "1");
    ProdutoLivre(nomeLongo, nome, apresentacao, "15.00", "3");
    // A price of 10^12 with a discount once overflowed the reading of the product: that failed the
    // whole batch, and every row reserved with it was charged a failed attempt.
    Sql("INSERT INTO PROMOCAO_FIXTURE (CODIGO, VALORDESCONTOVISTA) VALUES ('" + caro + "', 1.50)");
    ProdutoLivre(caro, "Relogio", "ouro", "1000000000000", "1");
    ProdutoLivre(maximo, "Iate", "40 pes", "9999999999999.99", "2");
    ProdutoLivre(negativo, "Caderno", "96 folhas", "7.00", "-5");
    ProdutoLivre(codigoAcentos, "Codigo acentuado", "un", "10.00", "1");
    IniciarServico();

    const std::vector<std::string> enviados = {nomeLongo, caro, maximo, negativo};
    const std::vector<std::string> invalidos = {codigo80, codigoAcentos};
    ASSERT_TRUE(AguardarAte([&] {
        for (const auto& c : enviados)
            if (!Resolvida(c, "NOVO")) return false;
        for (const auto& c : invalidos)
            if (!Resolvida(c, "NOVO")) return false;
        return true;
    })) << ::testing::PrintToString(Log());

    for (const auto& c : enviados) {
        const auto linha = *Resolvida(c, "NOVO");
        EXPECT_EQ(linha.Status, "S") << c << ": " << linha.Erro;
        EXPECT_EQ(linha.Tentativas, 0) << c;
    }
    EXPECT_EQ(Membro(nomeLongo, nullptr, "name"), nome + " " + apresentacao);
    EXPECT_EQ(Membro(caro, "prices", "price"), "999999999998.5");
    EXPECT_EQ(Membro(maximo, "prices", "price"), "9999999999999.99");
    EXPECT_EQ(Membro(negativo, "inventory", "stock"), "0");
    for (const auto& c : invalidos) {
        const auto linha = *Resolvida(c, "NOVO");
        EXPECT_EQ(linha.Status, "X") << c;
        EXPECT_EQ(linha.Http, 0) << c;
        EXPECT_EQ(linha.Tentativas, 8) << c;
        EXPECT_EQ(linha.Erro,
                  "Produto nao localizado, GTIN/EAN invalido ou sem os dados obrigatorios para NOVO no SELECT de "
                  "atualizacao.")
            << c;
        EXPECT_FALSE(ItemSimulador(c)) << c;
    }

    // Changes at the limits travel as partial updates: the largest negative stock goes as none, a
    // price of 10^12 without the discount as it is.
    Sql("UPDATE PRODUTOS SET ESTOQUEATUAL=-999999999999.999 WHERE CODIGO='" + negativo + "'");
    Sql("DELETE FROM PROMOCAO_FIXTURE WHERE CODIGO='" + caro + "'");
    Sql("UPDATE PRODUTOS SET PRECOVENDA=1000000000000.01 WHERE CODIGO='" + caro + "'");
    ASSERT_TRUE(AguardarAte([&] { return Resolvida(negativo, "ESTOQUE") && Resolvida(caro, "PRECO"); }))
        << ::testing::PrintToString(Log());
    EXPECT_EQ(Resolvida(negativo, "ESTOQUE")->Status, "S");
    EXPECT_EQ(Resolvida(caro, "PRECO")->Status, "S");
    EXPECT_EQ(Membro(negativo, "inventory", "stock"), "0");
    EXPECT_EQ(Membro(caro, "prices", "price"), "1000000000000.01");

    PararServico();
    EXPECT_EQ(ContarLog("Erro no ciclo"), 0) << ::testing::PrintToString(Log());
    ConferirInvariantes();

    // The operator sees the given-up rows under their whole codes, each apart from its type.
    const TResultadoPrograma status = RodarPrograma(FPasta + "/srvveltoifood", {"-STATUS"},
                                                    {"SRVVELTOIFOOD_CREDENTIAL_KEY=" + FPasta + "/credential.key"});
    EXPECT_EQ(status.Codigo, 0) << status.Erro;
    EXPECT_NE(status.Saida.find("  " + codigo80 + " NOVO "), std::string::npos) << status.Saida;
    EXPECT_NE(status.Saida.find(std::string(78, 'x')), std::string::npos) << status.Saida;
}
