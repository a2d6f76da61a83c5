// The real service against the iFood simulator: the first load reaches iFood window by window as
// whole items, and the ERP's later changes travel as partial updates or whole items, with the
// queue, the send history and the simulator's items agreeing at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/ServicoE2ETeste.h"

namespace {

std::string Membro(const TJsonValor& AItem, const std::string& ACaminho) {
    const TJsonValor* v = &AItem;
    size_t inicio = 0;
    while (v) {
        const size_t ponto = ACaminho.find('.', inicio);
        v = v->Membro(ACaminho.substr(inicio, ponto - inicio));
        if (ponto == std::string::npos) break;
        inicio = ponto + 1;
    }
    if (!v) return "<absent>";
    if (v->EhBooleano()) return v->ComoBooleano() ? "true" : "false";
    if (v->EhNulo()) return "null";
    if (v->EhMatriz()) return EscreverJson(*v);
    return v->TextoBruto();
}

class ServicoCatalogo : public TServicoE2ETeste {};

struct TProdutoCarga {
    std::string Codigo, Nome, Apresentacao, Preco, Estoque, PrecoWeb;
    std::string PrecoPublicado;  // what iFood must receive as "price"
};

}  // namespace

TEST_F(ServicoCatalogo, PrimeiraCargaChegaAoIfoodJanelaAJanelaComoItensCompletos) {
    // 40 eligible products: 10 items per 35 minutes, for the service and for the simulator alike.
    std::vector<TProdutoCarga> produtos = {
        {ComDigitoGtin("789100000001"), "Dipirona Sódica", "500mg 10 comprimidos", "12.50", "30", "0", "12.5"},
        {ComDigitoGtin("789100000002"), "Pão de Forma Integral", "500g", "8.99", "12", "0", "8.99"},
        {ComDigitoGtin("789100000003"), "Água Mineral sem Gás", "1,5L", "3.49", "100", "0", "3.49"},
        {ComDigitoGtin("789100000004"), "Protetor Solar FPS 50", "200ml", "59.90", "6", "54.90", "54.9"},
        // A cash discount of 1.50 in the ERP's promotion.
        {ComDigitoGtin("789100000005"), "Paracetamol", "750mg 20 comprimidos", "10.00", "15", "0", "8.5"},
        {ComDigitoGtin("789100000006"), "Sabonete Lavanda & Mel", "90g/un", "4.75", "3.5", "0", "4.75"},
    };
    for (int i = 7; i <= 39; ++i) {
        const std::string preco = "2." + std::to_string(10 + i);
        // The shortest decimal form: 2.20 travels as 2.2.
        const std::string publicado = preco.back() == '0' ? preco.substr(0, preco.size() - 1) : preco;
        produtos.push_back({ComDigitoGtin("7891000000" + std::to_string(10 + i)), "Biscoito Maria " + std::to_string(i),
                            "200g", preco, "5", "0", publicado});
    }
    std::string errado = ComDigitoGtin("789100000099");
    errado.back() = static_cast<char>('0' + (errado.back() - '0' + 1) % 10);

    Subsecao(1, "Medicamentos");
    Subsecao(9, "Controlados", "S");
    for (const auto& p : produtos) Produto(p.Codigo, p.Nome, p.Apresentacao, p.Preco, p.Estoque, 1, p.PrecoWeb);
    Sql("INSERT INTO PROMOCAO_FIXTURE (CODIGO, VALORDESCONTOVISTA) VALUES ('" + produtos[4].Codigo + "', 1.5)");
    Produto(errado, "Vitamina C", "1g", "19.90", "8", 1);
    // Not eligible: no stock, or a blocked group.
    Produto(ComDigitoGtin("789100000097"), "Sem Estoque", "", "5.00", "0", 1);
    Produto(ComDigitoGtin("789100000098"), "Clonazepam", "2mg", "25.00", "4", 9);

    IniciarSimulador(40);
    GravarConfigIfood();

    const std::string aviso =
        "Janela de volume aguardando liberacao: 10 de 10 item(ns) enviados nos ultimos 35 minutos.";
    const int64_t validos = static_cast<int64_t>(produtos.size());
    for (int janela = 1; janela <= 4; ++janela) {
        SCOPED_TRACE("window " + std::to_string(janela));
        IniciarServico();
        const int64_t esperados = std::min<int64_t>(10 * janela, validos);
        ASSERT_TRUE(AguardarAte([&] { return ContarFila("S") == esperados && ContarFila("R") == 0; },
                                std::chrono::seconds(120)))
            << ContarFila("S") << ::testing::PrintToString(Log());
        if (esperados < validos) {
            // The next cycle finds the window full and says so, without sending.
            ASSERT_TRUE(AguardarAte([&] { return ContarLog(aviso) == janela; })) << ::testing::PrintToString(Log());
            EXPECT_EQ(ContarFila("S"), esperados);
        } else {
            ASSERT_TRUE(AguardarAte([&] { return ContarFila("P") == 0 && ContarFila("R") == 0; }));
        }
        // Oldest rows first: every row sent so far comes before every row still waiting.
        int64_t ultimoEnviado = 0, primeiroAguardando = INT64_MAX;
        for (const auto& l : Fila()) {
            if (l.Status == "S") ultimoEnviado = std::max(ultimoEnviado, l.ID);
            if (l.Status == "P") primeiroAguardando = std::min(primeiroAguardando, l.ID);
        }
        EXPECT_LT(ultimoEnviado, primeiroAguardando);
        EXPECT_EQ(ItensSimulador().size(), static_cast<size_t>(esperados));
        PararServico();
        AvancarRelogio(36);
    }

    // Queued once, although the service started four times.
    EXPECT_EQ(ContarLog("Primeira carga criada: "), 1);
    EXPECT_EQ(ContarLog("Primeira carga criada: 40 produto(s) enfileirado(s)."), 1);
    EXPECT_EQ(ContarLog("Erro no ciclo"), 0) << ::testing::PrintToString(Log());
    // The service kept within iFood's window on its own: the simulator never had to refuse.
    EXPECT_EQ(RespostasIngestao("POST", 429), 0);
    EXPECT_EQ(RespostasIngestao("PATCH", 200), 0);

    const auto itens = ItensSimulador();
    ASSERT_EQ(itens.size(), produtos.size());
    for (const auto& p : produtos) {
        SCOPED_TRACE(p.Codigo);
        ASSERT_TRUE(itens.count(p.Codigo));
        const TJsonValor& item = itens.at(p.Codigo).Item;
        EXPECT_EQ(Membro(item, "name"), p.Nome + " " + p.Apresentacao);
        EXPECT_EQ(Membro(item, "plu"), p.Codigo);
        EXPECT_EQ(Membro(item, "active"), "true");
        EXPECT_EQ(Membro(item, "channels"), "[\"ifood-app\"]");
        EXPECT_EQ(Membro(item, "prices.price"), p.PrecoPublicado);
        EXPECT_EQ(Membro(item, "prices.promotionPrice"), "null");
        EXPECT_EQ(Membro(item, "inventory.stock"), p.Estoque);
        EXPECT_EQ(itens.at(p.Codigo).Posts, 1);
    }

    // The product with a bad check digit is given up without reaching iFood.
    const auto linhas = FilaDe(errado);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].Status, "X");
    EXPECT_EQ(linhas[0].Erro,
              "Produto nao localizado, GTIN/EAN invalido ou sem os dados obrigatorios para CATALOGO no "
              "SELECT de atualizacao.");
    EXPECT_EQ(linhas[0].Tentativas, 8);
    EXPECT_EQ(ContarFila("X"), 1);
    ConferirInvariantes();

    // The plain secret was replaced by its protected form on first read; the run is recorded.
    EXPECT_EQ(Texto("SELECT CAST(SUBSTRING(CLIENT_SECRET FROM 1 FOR 9) AS VARCHAR(9)) AS V FROM IFOOD_CONFIG"),
              "DPAPI:v1:");
    EXPECT_FALSE(Nulo("SELECT ULTIMO_SUCESSO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"));
    EXPECT_TRUE(Nulo("SELECT ULTIMO_ERRO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"));
}

TEST_F(ServicoCatalogo, AlteracoesDoErpViajamComoAtualizacoesParciaisOuItensCompletos) {
    Subsecao(1, "Medicamentos");
    Subsecao(2, "Perfumaria");
    ProdutosDeEnchimento(56);  // 60 eligible with the four below: 15 items per window
    IniciarSimulador(60);
    GravarConfigIfood();
    EscreverIniServico("PrimeiraCargaAutomatica=0\r\n");
    IniciarServico();

    const std::string a = ComDigitoGtin("789200000001"), b = ComDigitoGtin("789200000002"),
                      c = ComDigitoGtin("789200000003"), d = ComDigitoGtin("789200000004");

    // Each step changes the ERP; the rows it queues must all be sent, and iFood must then hold
    // what the check expects.
    struct TPasso {
        const char* Descricao;
        std::function<void()> Alterar;
        std::vector<std::pair<std::string, std::string>> Enviados;  // (code, type) sent by this step
        std::function<void(const std::map<std::string, TItemSimulador>&)> Conferir;
    };
    const std::vector<TPasso> passos = {
        {"new products go as whole items",
         [&] {
             Produto(a, "Dipirona", "1g", "12.50", "10", 1);
             Produto(b, "Amoxicilina", "500mg", "31.00", "4", 1);
             Produto(c, "Perfume Floral", "50ml", "89.90", "2", 2);
             Produto(d, "Desodorante", "150ml", "14.90", "9", 2);
         },
         {{a, "NOVO"}, {b, "NOVO"}, {c, "NOVO"}, {d, "NOVO"}},
         [&](const auto& itens) {
             for (const auto& codigo : {a, b, c, d}) {
                 EXPECT_EQ(itens.at(codigo).Posts, 1) << codigo;
                 EXPECT_EQ(Membro(itens.at(codigo).Item, "active"), "true") << codigo;
             }
             EXPECT_EQ(Membro(itens.at(c).Item, "name"), "Perfume Floral 50ml");
         }},
        {"a price and a stock change go as PATCH with only their members",
         [&] {
             Sql("UPDATE PRODUTOS SET PRECOVENDA=13.90 WHERE CODIGO='" + a + "'");
             Sql("UPDATE PRODUTOS SET ESTOQUEATUAL=2 WHERE CODIGO='" + b + "'");
         },
         {{a, "PRECO"}, {b, "ESTOQUE"}},
         [&](const auto& itens) {
             EXPECT_EQ(Membro(itens.at(a).Item, "prices.price"), "13.9");
             EXPECT_EQ(Membro(itens.at(a).Item, "name"), "Dipirona 1g");
             EXPECT_EQ(itens.at(a).Patches, 1);
             EXPECT_EQ(Membro(itens.at(b).Item, "inventory.stock"), "2");
             EXPECT_EQ(Membro(itens.at(b).Item, "prices.price"), "31");
             EXPECT_EQ(itens.at(b).Patches, 1);
         }},
        {"a group flagged S hides its products",
         [&] { Sql("UPDATE SUBSECAO SET NAOENVIAIFOOD='S' WHERE CODIGO=2"); },
         {{c, "INATIVO"}, {d, "INATIVO"}},
         [&](const auto& itens) {
             EXPECT_EQ(Membro(itens.at(c).Item, "active"), "false");
             EXPECT_EQ(Membro(itens.at(d).Item, "active"), "false");
             EXPECT_EQ(Membro(itens.at(a).Item, "active"), "true");
         }},
        {"clearing the flag shows them again as whole items",
         [&] { Sql("UPDATE SUBSECAO SET NAOENVIAIFOOD='N' WHERE CODIGO=2"); },
         {{c, "REATIVAR"}, {d, "REATIVAR"}},
         [&](const auto& itens) {
             EXPECT_EQ(Membro(itens.at(c).Item, "active"), "true");
             EXPECT_EQ(itens.at(c).Posts, 2);
             EXPECT_EQ(Membro(itens.at(d).Item, "prices.price"), "14.9");
         }},
        {"a product deleted from the ERP is hidden by its barcode",
         [&] { Sql("DELETE FROM PRODUTOS WHERE CODIGO='" + d + "'"); },
         {{d, "INATIVO"}},
         [&](const auto& itens) {
             EXPECT_EQ(Membro(itens.at(d).Item, "active"), "false");
             EXPECT_EQ(itens.at(d).Patches, 2);
         }},
    };

    int64_t total = 0;
    for (const auto& passo : passos) {
        SCOPED_TRACE(passo.Descricao);
        passo.Alterar();
        total += static_cast<int64_t>(passo.Enviados.size());
        ASSERT_TRUE(
            AguardarAte([&] { return ContarFila("S") == total && ContarFila("P") == 0 && ContarFila("R") == 0; },
                        std::chrono::seconds(90)))
            << ::testing::PrintToString(Log());
        const auto fila = Fila();
        // Plain references rather than a structured binding: clang 14 cannot capture one in a lambda.
        for (const auto& enviado : passo.Enviados) {
            const std::string& codigo = enviado.first;
            const std::string& tipo = enviado.second;
            EXPECT_TRUE(
                std::any_of(fila.begin(), fila.end(),
                            [&](const auto& l) { return l.SKU == codigo && l.Tipo == tipo && l.Status == "S"; }))
                << codigo << " " << tipo;
        }
        passo.Conferir(ItensSimulador());
    }

    PararServico();
    EXPECT_EQ(ContarFila("S"), 11);
    EXPECT_EQ(ContarLog("Erro no ciclo"), 0) << ::testing::PrintToString(Log());
    ConferirInvariantes();
}
