// Batch sending against the real database and the fake iFood: what each answer to a batch
// records on every row, the individual resends after a refused batch, rows that never go out,
// and the guarantee that every reserved row leaves with exactly one send-history row.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/Json.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/CapturaErro.h"
#include "common/WorkerTeste.h"
#include "platform/HttpCliente.h"

namespace {

const char* const ForaDaFaixa = "Resposta HTTP fora da faixa 2xx.";
const char* const RejeitadoNoReenvio = "Item rejeitado no reenvio individual.";
const char* const AdiadoJanela = "Envio adiado porque o iFood bloqueou a janela de volume.";
const char* const AdiadoComunicacao = "Envio adiado apos falha de comunicacao do lote.";

bool ComecaCom(const std::string& ATexto, const std::string& APrefixo) { return ATexto.rfind(APrefixo, 0) == 0; }

class Lote : public TWorkerTeste {
protected:
    Lote() {
        WorkerIniciado();
        LimparLog();
    }

    // AQuantidade sendable products, each with a waiting row of ATipo; IDs in reservation order.
    std::vector<int64_t> Linhas(const std::string& ATipo, int AQuantidade) {
        std::vector<int64_t> ids;
        for (int i = 0; i < AQuantidade; ++i) {
            std::string codigo = ComDigitoGtin("789100" + std::to_string(100000 + FProximo++));
            Produto(codigo, "Item " + codigo, "10");
            ids.push_back(Fila(codigo, ATipo));
        }
        return ids;
    }

    // Back to an empty queue, history, log and request record, with no pause.
    void Limpar() {
        Sql("DELETE FROM IFOOD_CAT_LOG");
        Sql("DELETE FROM IFOOD_CAT_FILA");
        Sql("UPDATE IFOOD_CAT_CONTROLE SET BLOQUEADO_ATE=NULL, ULTIMO_ERRO=NULL");
        FServidor.LimparRequisicoes();
        LimparLog();
    }

    int Enviar(const std::string& AGrupo, int& AStatus, int ALimite = 100) {
        return TCatalogoWorkerTeste::EnviarLote(WorkerIniciado(), AGrupo, ALimite, AStatus);
    }

    std::string Historico(int64_t AID, const std::string& ACampo) {
        return Texto("SELECT FIRST 1 " + ACampo + " AS V FROM IFOOD_CAT_LOG WHERE FILA_ID=" + std::to_string(AID) +
                     " ORDER BY ID DESC");
    }

    TDateTime BloqueadoAte() { return DataHora("SELECT BLOQUEADO_ATE AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"); }

    // The pause ends ASegundos after a server instant between ADe and AAte.
    void ExigirPausa(int ASegundos, TDateTime ADe, TDateTime AAte, const std::string& ARotulo) {
        const int64_t fim = ParaMilissegundos(BloqueadoAte());
        EXPECT_GE(fim, ParaMilissegundos(IncSegundos(ADe, ASegundos))) << ARotulo;
        EXPECT_LE(fim, ParaMilissegundos(IncSegundos(AAte, ASegundos))) << ARotulo;
    }

    // Barcodes of the items of a request body, in order.
    static std::vector<std::string> Barcodes(const std::string& ACorpo) {
        std::vector<std::string> codigos;
        std::optional<TJsonValor> corpo = LerJson(ACorpo);
        if (!corpo || !corpo->EhMatriz()) return {"(not an array: " + ACorpo + ")"};
        for (const auto& item : corpo->Elementos()) codigos.push_back(item.Membro("barcode")->TextoBruto());
        return codigos;
    }

    int FProximo = 0;
};

}  // namespace

TEST_F(Lote, DesfechoDeUmaUnicaRequisicaoPorStatus) {
    struct Caso {
        const char* nome;
        const char* grupo;
        const char* tipo;
        int linhas;
        TRespostaRoteiro resposta;
        int resultado;
        const char* status;  // queue row STATUS afterwards
        const char* tipoDepois;
        const char* erroFila;  // queue row ERRO_MSG
        int tentativas;
        int pausa;   // seconds of the 429 pause, -1 for none
        int espera;  // seconds until the row is due again (PROXIMA_TENTATIVA), -1 for none
    };
    const std::string longo = std::string(500, 'a') + std::string(700, 'b');
    // Only iFood's refusal of the items charges an attempt; anything else (iFood failing, the
    // rate limit) hands the rows back uncharged, due again after the pause or the first step of
    // the failure's growing wait.
    const Caso casos[] = {
        {"200 for three whole items",
         "COMPLETO",
         "NOVO",
         3,
         {.Status = 200, .Corpo = R"({"ok":1})"},
         3,
         "S",
         "NOVO",
         "",
         0,
         -1,
         -1},
        {"202 is success too", "PATCH", "PRECO", 2, {.Status = 202, .Corpo = ""}, 2, "S", "PRECO", "", 0, -1, -1},
        {"400 for a single row is not resent",
         "COMPLETO",
         "NOVO",
         1,
         {.Status = 400, .Corpo = R"({"erro":"x"})"},
         0,
         "X",
         "NOVO",
         ForaDaFaixa,
         1,
         -1,
         -1},
        {"422 judges the items too",
         "PATCH",
         "PRECO",
         2,
         {.Status = 422, .Corpo = "{}"},
         0,
         "P",
         "PRECO",
         ForaDaFaixa,
         1,
         -1,
         600},
        {"404 to a partial update becomes a whole item",
         "PATCH",
         "PRECO",
         1,
         {.Status = 404, .Corpo = "{}"},
         0,
         "P",
         "REATIVAR",
         "Item nao encontrado no PATCH; sera reenviado por POST",
         1,
         -1,
         60},
        {"404 to whole items is only marked",
         "COMPLETO",
         "CATALOGO",
         2,
         {.Status = 404, .Corpo = "{}"},
         0,
         "P",
         "CATALOGO",
         ForaDaFaixa,
         1,
         -1,
         600},
        {"429 with Retry-After",
         "PATCH",
         "ESTOQUE",
         2,
         {.Status = 429, .Corpo = "{}", .Cabecalhos = {{"Retry-After", "120"}}},
         0,
         "P",
         "ESTOQUE",
         ForaDaFaixa,
         0,
         120,
         120},
        {"429 without Retry-After",
         "COMPLETO",
         "NOVO",
         2,
         {.Status = 429, .Corpo = "{}"},
         0,
         "P",
         "NOVO",
         ForaDaFaixa,
         0,
         2100,
         2100},
        {"429 with an unusable Retry-After",
         "PATCH",
         "PRECO",
         1,
         {.Status = 429, .Corpo = "{}", .Cabecalhos = {{"Retry-After", "0"}}},
         0,
         "P",
         "PRECO",
         ForaDaFaixa,
         0,
         2100,
         2100},
        {"500 with a long body",
         "PATCH",
         "PRECO",
         1,
         {.Status = 500, .Corpo = longo},
         0,
         "P",
         "PRECO",
         ForaDaFaixa,
         0,
         -1,
         60},
        {"503 from iFood",
         "COMPLETO",
         "NOVO",
         2,
         {.Status = 503, .Corpo = "{}"},
         0,
         "P",
         "NOVO",
         ForaDaFaixa,
         0,
         -1,
         60},
        {"403 refuses the caller, not the items",
         "PATCH",
         "ESTOQUE",
         2,
         {.Status = 403, .Corpo = "{}"},
         0,
         "P",
         "ESTOQUE",
         ForaDaFaixa,
         0,
         -1,
         60},
    };
    for (const auto& c : casos) {
        Limpar();
        const std::vector<int64_t> ids = Linhas(c.tipo, c.linhas);
        FServidor.Enfileirar(c.resposta);
        const TDateTime antes = AgoraServidor();
        int status = -1;
        EXPECT_EQ(Enviar(c.grupo, status), c.resultado) << c.nome;
        const TDateTime depois = AgoraServidor();
        EXPECT_EQ(status, c.resposta.Status) << c.nome;

        // One request, of the group's method, carrying every row in reserved order.
        const auto requisicoes = Requisicoes();
        ASSERT_EQ(requisicoes.size(), 1u) << c.nome;
        const auto& r = requisicoes[0];
        const bool completo = std::string(c.grupo) == "COMPLETO";
        EXPECT_EQ(r.Metodo, completo ? "POST" : "PATCH") << c.nome;
        EXPECT_EQ(r.Consulta, completo ? "reset=false" : "") << c.nome;
        EXPECT_EQ(r.Cabecalho("Authorization"), "Bearer TOKEN_A") << c.nome;
        std::vector<std::string> esperados;
        for (int64_t id : ids) esperados.push_back(CampoFila(id, "SKU"));
        EXPECT_EQ(Barcodes(r.Corpo), esperados) << c.nome;

        for (int64_t id : ids) {
            const std::string rotulo = std::string(c.nome) + ", row " + std::to_string(id);
            EXPECT_EQ(CampoFila(id, "STATUS"), c.status) << rotulo;
            EXPECT_EQ(CampoFila(id, "TIPO"), c.tipoDepois) << rotulo;
            EXPECT_EQ(CampoFila(id, "ERRO_MSG"), c.erroFila) << rotulo;
            EXPECT_EQ(CampoFila(id, "TENTATIVAS"), std::to_string(c.tentativas)) << rotulo;
            if (c.espera < 0) {
                EXPECT_EQ(CampoFila(id, "PROXIMA_TENTATIVA"), "") << rotulo;
            } else {
                const int64_t proxima = ParaMilissegundos(
                    DataHora("SELECT PROXIMA_TENTATIVA AS V FROM IFOOD_CAT_FILA WHERE ID=" + std::to_string(id)));
                EXPECT_GE(proxima, ParaMilissegundos(IncSegundos(antes, c.espera))) << rotulo;
                EXPECT_LE(proxima, ParaMilissegundos(IncSegundos(depois, c.espera))) << rotulo;
            }
            EXPECT_EQ(CampoFila(id, "HTTP_STATUS"), std::to_string(c.resposta.Status)) << rotulo;
            EXPECT_EQ(CampoFila(id, "JSON_ENVIADO"), r.Corpo) << rotulo;
            EXPECT_EQ(CampoFila(id, "RETORNO"), c.resposta.Corpo) << rotulo;
            // The history records what was sent or charged; a row handed back has no row there.
            if (c.resultado > 0 || c.tentativas > 0) {
                EXPECT_EQ(Historico(id, "SUCESSO"), c.resultado > 0 ? "S" : "N") << rotulo;
                EXPECT_EQ(Historico(id, "ERRO_MSG"), c.resultado > 0 ? "" : ForaDaFaixa) << rotulo;
                EXPECT_EQ(Historico(id, "RETORNO"), c.resposta.Corpo) << rotulo;
            }
        }
        if (c.resultado > 0 || c.tentativas > 0)
            ExigirRegistroUnico(ids);
        else
            ExigirSemHistorico(ids);

        const std::string linha = c.resultado > 0
                                      ? std::string(c.grupo) + ": " + std::to_string(c.linhas) +
                                            " item(ns) enviado(s), HTTP " + std::to_string(c.resposta.Status) + "."
                                      : std::string(c.grupo) + ": falha HTTP " + std::to_string(c.resposta.Status) +
                                            ": " + c.resposta.Corpo.substr(0, 500);
        EXPECT_EQ(Log(), std::vector<std::string>{linha}) << c.nome;

        if (c.pausa < 0)
            EXPECT_EQ(BloqueadoAte(), 0) << c.nome;
        else
            ExigirPausa(c.pausa, antes, depois, c.nome);
    }
}

// With CorpoPorItem each queue row and its history row keep only their own item, as the
// one-element array a row-by-row resend sends; iFood still gets one request for the batch, and the
// answer kept is that request's. Without it, each row keeps the whole request.
TEST_F(Lote, CorpoPorItemGuardaEmCadaLinhaSoOSeuItem) {
    struct Caso {
        const char* nome;
        bool porItem;
        bool derrubar;  // the connection drops: no answer at all
        TRespostaRoteiro resposta;
        const char* status;  // queue row STATUS afterwards
    };
    const Caso casos[] = {
        {"sent, one body per item", true, false, {.Status = 200, .Corpo = R"({"received":3})"}, "S"},
        {"refused with 500, one body per item", true, false, {.Status = 500, .Corpo = R"({"erro":"x"})"}, "P"},
        {"no answer, one body per item", true, true, {.Status = 500}, "P"},
        {"sent, the whole batch in every row", false, false, {.Status = 200, .Corpo = R"({"received":3})"}, "S"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        DestruirWorker();
        EscreverIniServico(c.porItem ? "CorpoPorItem=1\n" : "");
        WorkerIniciado();
        Limpar();
        const std::vector<int64_t> ids = Linhas("NOVO", 3);
        FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada&) {
            if (c.derrubar) DerrubarConexoesDoServidor();
            return c.resposta;
        });
        int status = -1;
        try {
            Enviar("COMPLETO", status);
        } catch (const EHttpClientError&) {
            EXPECT_TRUE(c.derrubar);
        }
        const auto requisicoes = Requisicoes();
        ASSERT_EQ(requisicoes.size(), 1u);
        std::optional<TJsonValor> lote = LerJson(requisicoes[0].Corpo);
        ASSERT_TRUE(lote && lote->Tamanho() == ids.size()) << requisicoes[0].Corpo;
        for (size_t i = 0; i < ids.size(); ++i) {
            const std::string rotulo = "row " + std::to_string(ids[i]);
            const std::string esperado =
                c.porItem ? "[" + EscreverJson(lote->Elementos()[i]) + "]" : requisicoes[0].Corpo;
            EXPECT_EQ(CampoFila(ids[i], "STATUS"), c.status) << rotulo;
            EXPECT_EQ(CampoFila(ids[i], "JSON_ENVIADO"), esperado) << rotulo;
            const std::string retorno = c.derrubar ? "" : c.resposta.Corpo;
            EXPECT_EQ(CampoFila(ids[i], "RETORNO"), retorno) << rotulo;
            if (std::string(c.status) == "S") {
                EXPECT_EQ(Historico(ids[i], "JSON_ENVIADO"), esperado) << rotulo;
                EXPECT_EQ(Historico(ids[i], "RETORNO"), retorno) << rotulo;
            }
        }
        if (std::string(c.status) == "S")
            ExigirRegistroUnico(ids);
        else
            ExigirSemHistorico(ids);
    }
}

TEST_F(Lote, ReenvioIndividualDepoisDeLoteRecusado) {
    const TRespostaRoteiro ok{.Status = 200, .Corpo = R"({"ok":1})"};
    const TRespostaRoteiro recusa{.Status = 400, .Corpo = R"({"erro":"item"})"};
    // Status -1 drops the connection without an answer.
    const TRespostaRoteiro derruba{.Status = -1};
    struct Linha {
        const char* status;
        int http;
        const char* erro;   // start of ERRO_MSG on the queue row and in the history
        bool corpoProprio;  // the row was sent alone: its own one-item body is stored
        const char* tipo;
        int tentativas = 0;  // only a refusal of the item itself charges one
    };
    struct Caso {
        const char* nome;
        const char* grupo;
        const char* tipo;
        std::vector<TRespostaRoteiro> respostas;  // the batch's, then each resend's
        int resultado;
        std::vector<Linha> linhas;
        int pausa;
        bool interrompido = false;  // a resend got no answer: the cycle's failure, in the log
    };
    const Caso casos[] = {
        {"second of three refused",
         "COMPLETO",
         "NOVO",
         {recusa, ok, recusa, ok},
         2,
         {{"S", 200, "", true, "NOVO"}, {"X", 400, RejeitadoNoReenvio, true, "NOVO", 1}, {"S", 200, "", true, "NOVO"}},
         -1},
        {"404 on a partial resend converts that row only",
         "PATCH",
         "PRECO",
         {recusa, ok, {.Status = 404}, ok},
         2,
         {{"S", 200, "", true, "PRECO"},
          {"P", 404, RejeitadoNoReenvio, true, "REATIVAR", 1},
          {"S", 200, "", true, "PRECO"}},
         -1},
        // iFood refuses a partial batch whole when one item is unknown to it: the hiding of the
        // items it has must still reach them, and only the unknown one becomes a whole item.
        {"404 to a partial batch: each row alone, only the unknown one converted",
         "PATCH",
         "INATIVO",
         {{.Status = 404, .Corpo = R"({"code":"NotFound"})"}, ok, {.Status = 404}, ok},
         2,
         {{"S", 200, "", true, "INATIVO"},
          {"P", 404, RejeitadoNoReenvio, true, "REATIVAR", 1},
          {"S", 200, "", true, "INATIVO"}},
         -1},
        {"429 on the second of five",
         "PATCH",
         "ESTOQUE",
         {recusa, ok, {.Status = 429, .Corpo = "{}", .Cabecalhos = {{"Retry-After", "60"}}}},
         1,
         {{"S", 200, "", true, "ESTOQUE"},
          {"P", 429, RejeitadoNoReenvio, true, "ESTOQUE"},
          {"P", 429, AdiadoJanela, false, "ESTOQUE"},
          {"P", 429, AdiadoJanela, false, "ESTOQUE"},
          {"P", 429, AdiadoJanela, false, "ESTOQUE"}},
         60},
        {"429 without Retry-After on the last of three",
         "COMPLETO",
         "NOVO",
         {recusa, ok, ok, {.Status = 429}},
         2,
         {{"S", 200, "", true, "NOVO"}, {"S", 200, "", true, "NOVO"}, {"P", 429, RejeitadoNoReenvio, true, "NOVO"}},
         2100},
        {"connection lost on the second of five",
         "PATCH",
         "PRECO",
         {recusa, ok, derruba},
         1,
         {{"S", 200, "", true, "PRECO"},
          {"P", 0, "EHttpClientError: ", true, "PRECO"},
          {"P", 0, AdiadoComunicacao, false, "PRECO"},
          {"P", 0, AdiadoComunicacao, false, "PRECO"},
          {"P", 0, AdiadoComunicacao, false, "PRECO"}},
         -1,
         true},
    };
    for (const auto& c : casos) {
        Limpar();
        const std::vector<int64_t> ids = Linhas(c.tipo, static_cast<int>(c.linhas.size()));
        std::atomic<size_t> atendidas{0};
        FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada&) {
            size_t n = atendidas++;
            TRespostaRoteiro resposta = n < c.respostas.size() ? c.respostas[n] : TRespostaRoteiro{.Status = 599};
            if (resposta.Status < 0) {
                DerrubarConexoesDoServidor();
                resposta.Status = 500;
            }
            return resposta;
        });
        const TDateTime antes = AgoraServidor();
        int status = -1;
        EXPECT_EQ(Enviar(c.grupo, status), c.resultado) << c.nome;
        const TDateTime depois = AgoraServidor();
        EXPECT_EQ(status, c.respostas[0].Status) << c.nome;

        // The batch, then one request per row until the resends stop; nothing after that.
        const auto requisicoes = Requisicoes();
        ASSERT_EQ(requisicoes.size(), c.respostas.size()) << c.nome;
        for (size_t i = 0; i < c.linhas.size(); ++i) {
            const int64_t id = ids[i];
            const Linha& e = c.linhas[i];
            const std::string rotulo = std::string(c.nome) + ", row " + std::to_string(i + 1);
            EXPECT_EQ(CampoFila(id, "STATUS"), e.status) << rotulo;
            EXPECT_EQ(CampoFila(id, "TIPO"), e.tipo) << rotulo;
            EXPECT_EQ(CampoFila(id, "HTTP_STATUS"), std::to_string(e.http)) << rotulo;
            EXPECT_EQ(CampoFila(id, "TENTATIVAS"), std::to_string(e.tentativas)) << rotulo;
            const bool registrada = std::string(e.status) == "S" || e.tentativas > 0;
            const std::string erro = registrada ? Historico(id, "ERRO_MSG") : CampoFila(id, "ERRO_MSG");
            EXPECT_TRUE(ComecaCom(erro, e.erro)) << rotulo << ": " << erro;
            EXPECT_EQ(LinhasHistorico(id), registrada ? 1 : 0) << rotulo;
            if (registrada) {
                EXPECT_EQ(Historico(id, "SUCESSO"), std::string(e.status) == "S" ? "S" : "N") << rotulo;
            }
            const std::string corpo = CampoFila(id, "JSON_ENVIADO");
            if (e.corpoProprio) {
                ASSERT_LT(i + 1, requisicoes.size()) << rotulo;
                EXPECT_EQ(corpo, requisicoes[i + 1].Corpo) << rotulo;
                EXPECT_EQ(Barcodes(corpo), std::vector<std::string>{CampoFila(id, "SKU")}) << rotulo;
            } else {
                EXPECT_EQ(corpo, "") << rotulo;
            }
        }
        ExigirSemHistorico({});

        // The batch's own line; resends write none but for one cut short.
        const std::vector<std::string> log = Log();
        ASSERT_EQ(log.size(), c.interrompido ? 2u : 1u) << c.nome;
        EXPECT_EQ(log[0], std::string(c.grupo) + ": lote HTTP " + std::to_string(c.respostas[0].Status) +
                              "; reenviando " + std::to_string(c.linhas.size()) + " item(ns) individualmente.")
            << c.nome;
        if (c.interrompido) {
            EXPECT_TRUE(
                ComecaCom(log[1], std::string(c.grupo) + ": reenvio individual interrompido: EHttpClientError: "))
                << log[1];
        }
        if (c.pausa < 0)
            EXPECT_EQ(BloqueadoAte(), 0) << c.nome;
        else
            ExigirPausa(c.pausa, antes, depois, c.nome);
    }
}

TEST_F(Lote, LinhasRejeitadasPelaAceitacaoNaoSaem) {
    Produto("7891000000015", "Digito errado", "5");
    Produto("7891000000038", "Sem preco", "0");
    const int64_t digito = Fila("7891000000015", "PRECO");
    const int64_t semPreco = Fila("7891000000038", "NOVO");
    const int64_t sumiu = Fila("7891000000069", "ESTOQUE");
    const std::string msg = "Produto nao localizado, GTIN/EAN invalido ou sem os dados obrigatorios para ";

    // Nothing left to send: no request, status 0.
    int status = -1;
    EXPECT_EQ(Enviar("PATCH", status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Enviar("COMPLETO", status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FServidor.Quantidade(), 0u);
    const struct {
        int64_t id;
        const char* tipo;
    } rejeitadas[] = {{digito, "PRECO"}, {semPreco, "NOVO"}, {sumiu, "ESTOQUE"}};
    for (const auto& r : rejeitadas) {
        EXPECT_EQ(CampoFila(r.id, "STATUS"), "X") << r.tipo;
        EXPECT_EQ(CampoFila(r.id, "TENTATIVAS"), "8") << r.tipo;
        EXPECT_EQ(CampoFila(r.id, "ERRO_MSG"), msg + r.tipo + " no SELECT de atualizacao.") << r.tipo;
    }
    ExigirRegistroUnico({digito, semPreco, sumiu});
    EXPECT_TRUE(Log().empty());

    // Mixed with sendable rows, the rejected ones stay out of the body.
    Limpar();
    const int64_t bom = Linhas("PRECO", 1)[0];
    const int64_t ruim = Fila("7891000000015", "PRECO");
    FServidor.Enfileirar({.Status = 200, .Corpo = "{}"});
    EXPECT_EQ(Enviar("PATCH", status), 1);
    EXPECT_EQ(Barcodes(Requisicoes().at(0).Corpo), std::vector<std::string>{CampoFila(bom, "SKU")});
    EXPECT_EQ(CampoFila(bom, "STATUS"), "S");
    EXPECT_EQ(CampoFila(ruim, "STATUS"), "X");
    ExigirRegistroUnico({bom, ruim});
    EXPECT_EQ(Log(), std::vector<std::string>{"PATCH: 1 item(ns) enviado(s), HTTP 200."});
}

TEST_F(Lote, LoteSemRespostaMarcaTodasAsLinhasERepassaOErro) {
    const std::vector<int64_t> ids = Linhas("NOVO", 3);
    FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada&) {
        DerrubarConexoesDoServidor();
        return TRespostaRoteiro{.Status = 500};
    });
    int status = -1;
    EXPECT_THROW(Enviar("COMPLETO", status), EHttpClientError);
    EXPECT_EQ(status, 0);
    const std::string corpo = Requisicoes().at(0).Corpo;
    for (int64_t id : ids) {
        EXPECT_EQ(CampoFila(id, "STATUS"), "P");
        EXPECT_EQ(CampoFila(id, "TENTATIVAS"), "0");
        EXPECT_EQ(CampoFila(id, "HTTP_STATUS"), "0");
        EXPECT_EQ(CampoFila(id, "JSON_ENVIADO"), corpo);
        EXPECT_TRUE(ComecaCom(CampoFila(id, "ERRO_MSG"), "EHttpClientError: ")) << CampoFila(id, "ERRO_MSG");
    }
    ExigirSemHistorico(ids);

    // A limit below the batch size caps the reservation; the rest keeps waiting untouched.
    Limpar();
    const std::vector<int64_t> fila = Linhas("PRECO", 4);
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Status = 200}; });
    EXPECT_EQ(Enviar("PATCH", status, 3), 3);
    EXPECT_EQ(Barcodes(Requisicoes().at(0).Corpo).size(), 3u);
    EXPECT_EQ(CampoFila(fila[3], "STATUS"), "P");
    EXPECT_EQ(CampoFila(fila[3], "TENTATIVAS"), "0");
    ExigirRegistroUnico({fila[0], fila[1], fila[2]});
}

// An answer past the client's limit is no answer: the batch's rows wait for their retry, with the
// reason and uncharged, and no part of the body reaches the queue or the history.
TEST_F(Lote, RespostaAlemDoLimiteDoClienteFicaComoFalhaComOMotivo) {
    const std::vector<int64_t> ids = Linhas("NOVO", 2);
    const std::string enorme = "{\"x\":\"" + std::string(50u * 1024 * 1024, 'a') + "\"}";
    FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada&) { return TRespostaRoteiro{.Corpo = enorme}; });
    int status = -1;
    EXPECT_THROW(Enviar("COMPLETO", status), EHttpClientError);
    EXPECT_EQ(status, 0);
    const std::string corpo = Requisicoes().at(0).Corpo;
    for (int64_t id : ids) {
        EXPECT_EQ(CampoFila(id, "STATUS"), "P");
        EXPECT_EQ(CampoFila(id, "TENTATIVAS"), "0");
        EXPECT_EQ(CampoFila(id, "HTTP_STATUS"), "0");
        EXPECT_EQ(CampoFila(id, "JSON_ENVIADO"), corpo);
        EXPECT_EQ(CampoFila(id, "RETORNO"), "");
        EXPECT_EQ(CampoFila(id, "ERRO_MSG"), "EHttpClientError: Resposta da requisicao HTTP POST " + FServidor.Url() +
                                                 CaminhoIngestao +
                                                 "?reset=false passa de 32 MB (limite do cliente): descartada.");
    }
    ExigirSemHistorico(ids);

    // Once the answers are of a sane size again, the rows go out.
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Corpo = "{}"}; });
    Sql("UPDATE IFOOD_CAT_FILA SET PROXIMA_TENTATIVA=NULL");
    EXPECT_EQ(Enviar("COMPLETO", status), 2);
    for (int64_t id : ids) EXPECT_EQ(CampoFila(id, "STATUS"), "S");
}

TEST_F(Lote, LinhaSemCodigoDeProdutoEDesistidaComMotivo) {
    // Rows an older product trigger queued for a product without a code: given up at once with
    // their reason, whatever their type, instead of waiting or being tried again.
    struct Caso {
        const char* sku;  // SQL literal
        const char* tipo;
        const char* grupo;
    };
    const Caso casos[] = {{"NULL", "NOVO", "COMPLETO"}, {"' '", "NOVO", "COMPLETO"},  {"NULL", "PRECO", "PATCH"},
                          {"''", "PRECO", "PATCH"},     {"NULL", "INATIVO", "PATCH"}, {"'  '", "INATIVO", "PATCH"}};
    for (const auto& c : casos) {
        Limpar();
        Sql(std::string("INSERT INTO IFOOD_CAT_FILA (SKU,EAN,TIPO,ORIGEM) VALUES (") + c.sku + "," + c.sku + ",'" +
            c.tipo + "','TRIGGER_PRODUTOS')");
        const int64_t id = Inteiro("SELECT MAX(ID) AS V FROM IFOOD_CAT_FILA");
        int status = -1;
        EXPECT_EQ(Enviar(c.grupo, status), 0) << c.sku << " " << c.tipo;
        EXPECT_EQ(FServidor.Quantidade(), 0u) << c.sku << " " << c.tipo;
        EXPECT_EQ(CampoFila(id, "STATUS"), "X") << c.sku << " " << c.tipo;
        EXPECT_EQ(CampoFila(id, "ERRO_MSG"),
                  std::string("Linha da fila sem codigo de produto (SKU vazio); nada a enviar para ") + c.tipo + ".")
            << c.sku << " " << c.tipo;
        ExigirRegistroUnico({id});
        EXPECT_EQ(Enviar(c.grupo, status), 0) << c.sku << " " << c.tipo;  // nothing left due
    }
}

TEST_F(Lote, ParadaDuranteOsReenviosDevolveORestoSemTentativaEPulaOGrupoCompleto) {
    ProdutosElegiveis(40);  // a window of 11 items: room for both groups
    const std::vector<int64_t> ids = Linhas("PRECO", 5);
    const int64_t completo = Linhas("NOVO", 1)[0];
    // One failed attempt more would give this row up: a stop must not be that attempt.
    const int ultima = TCatalogoWorkerTeste::Config(WorkerIniciado()).MaxTentativas - 1;
    Sql("UPDATE IFOOD_CAT_FILA SET TENTATIVAS=" + std::to_string(ultima) + " WHERE ID=" + std::to_string(ids[1]));
    FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada& ARequisicao) {
        if (Barcodes(ARequisicao.Corpo).size() > 1) return TRespostaRoteiro{.Status = 400, .Corpo = "{}"};
        // The service is asked to stop while the first resend is in flight.
        WorkerIniciado().Terminate();
        return TRespostaRoteiro{.Status = 200, .Corpo = "{}", .AtrasoMS = 200};
    });
    TCatalogoWorkerTeste::ExecutarCiclo(WorkerIniciado());

    // The batch and the resend in flight went out; nothing after them, no whole items.
    const std::vector<TRequisicaoGravada> requisicoes = Requisicoes();
    ASSERT_EQ(requisicoes.size(), 2u);
    EXPECT_EQ(Barcodes(requisicoes[1].Corpo), std::vector<std::string>{CampoFila(ids[0], "SKU")});
    EXPECT_EQ(CampoFila(ids[0], "STATUS"), "S");
    // The rest never went out on their own: back to waiting as they were, no attempt, no history.
    for (size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(CampoFila(ids[i], "STATUS"), "P") << i;
        EXPECT_EQ(CampoFila(ids[i], "TENTATIVAS"), i == 1 ? std::to_string(ultima) : "0") << i;
        EXPECT_EQ(CampoFila(ids[i], "HTTP_STATUS"), "") << i;
        EXPECT_EQ(CampoFila(ids[i], "ERRO_MSG"), "Envio adiado porque o servico esta parando.") << i;
        EXPECT_EQ(LinhasHistorico(ids[i]), 0) << i;
    }
    ExigirRegistroUnico({ids[0]});
    EXPECT_EQ(CampoFila(completo, "STATUS"), "P");
    EXPECT_EQ(CampoFila(completo, "TENTATIVAS"), "0");
    EXPECT_EQ(LinhasHistorico(completo), 0);
    EXPECT_EQ(Texto("SELECT ULTIMO_ERRO AS V FROM IFOOD_CAT_CONTROLE WHERE ID=1"), "");
}

TEST_F(Lote, AutorizacaoPerdidaNosReenviosDevolveORestoSemTentativa) {
    // The token is refused in the middle of the resends (the store revoked the app): the rows not
    // yet sent were never refused by iFood, so they wait again uncharged and the cycle reports why.
    const std::vector<int64_t> ids = Linhas("PRECO", 4);
    std::atomic<int> individuais{0};
    FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada& ARequisicao) {
        if (Barcodes(ARequisicao.Corpo).size() > 1) return TRespostaRoteiro{.Status = 400, .Corpo = "{}"};
        return TRespostaRoteiro{.Status = individuais++ == 0 ? 200 : 401, .Corpo = R"({"r":1})"};
    });
    FServidor.Rota(CaminhoToken, [](const TRequisicaoGravada&) {
        return TRespostaRoteiro{.Status = 400, .Corpo = R"({"error":"invalid_grant"})"};
    });
    int status = -1;
    EXPECT_EQ(DescricaoDe([&] { Enviar("PATCH", status); }),
              "Exception: Atualizar token falhou. HTTP 400 (resposta de 25 bytes, nao mostrada)");
    EXPECT_EQ(individuais.load(), 2);
    EXPECT_EQ(CampoFila(ids[0], "STATUS"), "S");
    EXPECT_EQ(LinhasHistorico(ids[0]), 1);
    for (size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(CampoFila(ids[i], "STATUS"), "P") << i;
        EXPECT_EQ(CampoFila(ids[i], "TENTATIVAS"), "0") << i;
        EXPECT_EQ(CampoFila(ids[i], "ERRO_MSG"),
                  "Exception: Atualizar token falhou. HTTP 400 (resposta de 25 bytes, nao mostrada)")
            << i;
        EXPECT_EQ(LinhasHistorico(ids[i]), 0) << i;
    }
    EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE STATUS='R'"), 0);
}

TEST_F(Lote, DesfechoQueOBancoNaoGravouFicaParaOProximoCicloSemReenvio) {
    // The database fails just as iFood's answer arrives. A batch iFood took is never recorded as
    // a failed send (it would go out a second time), and no row of the batch stays reserved
    // while the service runs: what cannot be recorded now is recorded by the next cycle.
    Sql("CREATE EXCEPTION E_TESTE_GRAVACAO 'gravacao recusada'");
    Sql("CREATE TABLE T_TESTE_FALHA (ATIVA INTEGER)");
    Sql("INSERT INTO T_TESTE_FALHA VALUES (0)");
    Sql("CREATE TRIGGER T_TESTE_GRAVACAO FOR IFOOD_CAT_FILA BEFORE UPDATE AS BEGIN "
        "IF (EXISTS (SELECT 1 FROM T_TESTE_FALHA WHERE ATIVA=1)) THEN EXCEPTION E_TESTE_GRAVACAO; END");
    enum class TFalhaBanco { ConexaoPerdida, GravacaoRecusada };
    struct Caso {
        const char* nome;
        TFalhaBanco falha;
        bool aceito;               // iFood answers 200; otherwise the connection drops unanswered
        const char* statusDepois;  // of every row once the failure is over
        bool reenvio = false;      // the batch refused (400), the failure on the last row's resend
    };
    const Caso casos[] = {
        // The connection goes away: the next use opens it again, so the batch is recorded at once.
        {"conexao perdida, lote aceito", TFalhaBanco::ConexaoPerdida, true, "S"},
        {"conexao perdida, lote sem resposta", TFalhaBanco::ConexaoPerdida, false, "P"},
        // Every write refused until the failure is over: recorded by the next cycle.
        {"gravacao recusada, lote aceito", TFalhaBanco::GravacaoRecusada, true, "S"},
        {"gravacao recusada, lote sem resposta", TFalhaBanco::GravacaoRecusada, false, "P"},
        // The same while the rows go one by one: no later row's recording may hide the loss.
        {"conexao perdida, reenvio individual aceito", TFalhaBanco::ConexaoPerdida, true, "S", true},
        {"gravacao recusada, reenvio individual aceito", TFalhaBanco::GravacaoRecusada, true, "S", true},
    };
    for (const Caso& c : casos) {
        Limpar();
        Sql("UPDATE T_TESTE_FALHA SET ATIVA=0");
        const std::vector<int64_t> ids = Linhas("NOVO", 3);
        size_t pedidos = 0;
        const size_t pedidoComFalha = c.reenvio ? 1 + ids.size() : 1;
        FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada&) {
            ++pedidos;
            if (c.reenvio && pedidos == 1) return TRespostaRoteiro{.Status = 400, .Corpo = R"({"erro":"item"})"};
            if (pedidos != pedidoComFalha) return TRespostaRoteiro{.Status = 200, .Corpo = R"({"ok":1})"};
            // The handler runs while the worker waits for the answer; the fixture's own
            // connection is idle then.
            if (c.falha == TFalhaBanco::ConexaoPerdida)
                Sql("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION");
            else
                Sql("UPDATE T_TESTE_FALHA SET ATIVA=1");
            if (!c.aceito) DerrubarConexoesDoServidor();
            return TRespostaRoteiro{.Status = 200, .Corpo = R"({"batchId":"b1"})"};
        });
        int status = -1;
        EXPECT_ANY_THROW(Enviar("COMPLETO", status)) << c.nome;

        Sql("UPDATE T_TESTE_FALHA SET ATIVA=0");
        FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) {
            return TRespostaRoteiro{.Status = 500, .Corpo = "{}"};  // nothing may go out again
        });
        TCatalogoWorkerTeste::ExecutarCiclo(WorkerIniciado());
        if (c.aceito) {
            EXPECT_EQ(Requisicoes().size(), pedidoComFalha) << c.nome;
        }
        for (int64_t id : ids) {
            EXPECT_EQ(CampoFila(id, "STATUS"), c.statusDepois) << c.nome << " " << id;
            if (c.aceito) {
                EXPECT_EQ(CampoFila(id, "HTTP_STATUS"), "200") << c.nome;
                EXPECT_EQ(LinhasHistorico(id), 1) << c.nome;
                EXPECT_EQ(Texto("SELECT SUCESSO AS V FROM IFOOD_CAT_LOG WHERE FILA_ID=" + std::to_string(id)), "S")
                    << c.nome;
            }
        }
        EXPECT_EQ(Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE STATUS='R'"), 0) << c.nome;
    }
    Sql("DROP TRIGGER T_TESTE_GRAVACAO");
}

TEST_F(Lote, RecusaDoIfoodQueOBancoNaoGravouDeInicioFicaComARespostaDoIfood) {
    // The worker's database connection goes away while iFood refuses the batch, so recording the
    // refusal fails at first. The connection comes back at once: the row must still take what
    // iFood answered, with its consequence (the 429 pause, a 404's whole item), not the
    // database's error under that answer's status, which skipped both.
    struct Caso {
        const char* nome;
        const char* grupo;
        const char* tipo;
        TRespostaRoteiro resposta;
        const char* tipoDepois;
        const char* erroFila;
        int pausa;  // seconds of the 429 pause, -1 for none
        const char* tentativas;
    };
    const Caso casos[] = {
        {"404 to a partial update",
         "PATCH",
         "INATIVO",
         {.Status = 404, .Corpo = R"({"code":"NotFound"})"},
         "REATIVAR",
         "Item nao encontrado no PATCH; sera reenviado por POST",
         -1,
         "1"},
        {"429 with Retry-After",
         "COMPLETO",
         "NOVO",
         {.Status = 429, .Corpo = "{}", .Cabecalhos = {{"Retry-After", "120"}}},
         "NOVO",
         ForaDaFaixa,
         120,
         "0"},
        {"500", "PATCH", "PRECO", {.Status = 500, .Corpo = "{}"}, "PRECO", ForaDaFaixa, -1, "0"},
    };
    for (const Caso& c : casos) {
        Limpar();
        const int64_t id = Linhas(c.tipo, 1)[0];
        FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada&) {
            Sql("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION");
            return c.resposta;
        });
        const TDateTime antes = AgoraServidor();
        int status = -1;
        EXPECT_THROW(Enviar(c.grupo, status), EFirebirdConexaoPerdida) << c.nome;
        const TDateTime depois = AgoraServidor();
        EXPECT_EQ(FServidor.Quantidade(), 1u) << c.nome;
        EXPECT_EQ(CampoFila(id, "STATUS"), "P") << c.nome;
        EXPECT_EQ(CampoFila(id, "TIPO"), c.tipoDepois) << c.nome;
        EXPECT_EQ(CampoFila(id, "ERRO_MSG"), c.erroFila) << c.nome;
        EXPECT_EQ(CampoFila(id, "TENTATIVAS"), c.tentativas) << c.nome;
        EXPECT_EQ(CampoFila(id, "HTTP_STATUS"), std::to_string(c.resposta.Status)) << c.nome;
        EXPECT_EQ(CampoFila(id, "RETORNO"), c.resposta.Corpo) << c.nome;
        if (std::string(c.tentativas) == "1") {
            EXPECT_EQ(Historico(id, "ERRO_MSG"), ForaDaFaixa) << c.nome;
            EXPECT_EQ(Historico(id, "RETORNO"), c.resposta.Corpo) << c.nome;
            ExigirRegistroUnico({id});
        } else {
            ExigirSemHistorico({id});
        }
        if (c.pausa < 0)
            EXPECT_EQ(BloqueadoAte(), 0) << c.nome;
        else
            ExigirPausa(c.pausa, antes, depois, c.nome);
    }

    // The same while the rows of a refused batch go one by one: the row whose answer was being
    // recorded takes it; the row not yet resent never went out on its own: it goes back to
    // waiting uncharged, never with the status of an answer it never got.
    Limpar();
    const std::vector<int64_t> ids = Linhas("INATIVO", 3);
    size_t pedidos = 0;
    FServidor.Rota(CaminhoIngestao, [&](const TRequisicaoGravada&) {
        ++pedidos;
        if (pedidos == 2) return TRespostaRoteiro{.Status = 200, .Corpo = "{}"};
        if (pedidos == 3) Sql("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION");
        return TRespostaRoteiro{.Status = 404, .Corpo = R"({"code":"NotFound"})"};
    });
    int status = -1;
    EXPECT_THROW(Enviar("PATCH", status), EFirebirdConexaoPerdida);
    EXPECT_EQ(pedidos, 3u);
    EXPECT_EQ(CampoFila(ids[0], "STATUS"), "S");
    EXPECT_EQ(CampoFila(ids[1], "STATUS"), "P");
    EXPECT_EQ(CampoFila(ids[1], "TIPO"), "REATIVAR");
    EXPECT_EQ(CampoFila(ids[1], "HTTP_STATUS"), "404");
    EXPECT_EQ(Historico(ids[1], "ERRO_MSG"), RejeitadoNoReenvio);
    EXPECT_EQ(CampoFila(ids[2], "STATUS"), "P");
    EXPECT_EQ(CampoFila(ids[2], "TIPO"), "INATIVO");
    EXPECT_EQ(CampoFila(ids[2], "TENTATIVAS"), "0");
    EXPECT_EQ(CampoFila(ids[2], "HTTP_STATUS"), "");
    EXPECT_EQ(CampoFila(ids[2], "RETORNO"), "");
    EXPECT_EQ(CampoFila(ids[2], "ERRO_MSG"),
              "Desfecho do envio nao registrado por falha do banco de dados; linha devolvida a fila.");
    EXPECT_EQ(LinhasHistorico(ids[2]), 0);
    ExigirRegistroUnico({ids[0], ids[1]});
}

TEST_F(Lote, ProdutoQueOErpAindaAlteraFicaParaDepoisDoCommitSemTentativa) {
    // The ERP changes a product whose row waits and has not committed yet: the row must not go
    // out with the old values (the change has no row of its own), nor be charged for waiting.
    const std::vector<int64_t> ids = Linhas("ESTOQUE", 2);
    const std::string alterado = CampoFila(ids[1], "SKU");
    FServidor.Rota(CaminhoIngestao, [](const TRequisicaoGravada&) { return TRespostaRoteiro{.Corpo = "{}"}; });
    auto erp = FBancoTeste.NovaConexao();
    int status = -1;
    {
        TFbUnidadeTrabalho transacaoErp(*erp);
        TFbConsulta& mudanca = transacaoErp.Consulta();
        mudanca.DefinirSQL("UPDATE PRODUTOS SET ESTOQUEATUAL=9 WHERE CODIGO=:C");
        mudanca.ParamTexto("C", alterado);
        mudanca.Executar();

        EXPECT_EQ(Enviar("PATCH", status), 1);
        ASSERT_EQ(Requisicoes().size(), 1u);
        EXPECT_EQ(Barcodes(Requisicoes().at(0).Corpo), std::vector<std::string>{CampoFila(ids[0], "SKU")});
        EXPECT_EQ(CampoFila(ids[1], "STATUS"), "P");
        EXPECT_EQ(CampoFila(ids[1], "TENTATIVAS"), "0");
        EXPECT_EQ(LinhasHistorico(ids[1]), 0);
        // It waits a minute, so that rows behind it pass meanwhile.
        EXPECT_EQ(Inteiro("SELECT DATEDIFF(SECOND FROM CURRENT_TIMESTAMP TO PROXIMA_TENTATIVA) AS V FROM "
                          "IFOOD_CAT_FILA WHERE ID=" +
                          std::to_string(ids[1])) /
                      10,
                  6);
        transacaoErp.Confirmar();
    }
    Sql("UPDATE IFOOD_CAT_FILA SET PROXIMA_TENTATIVA=NULL WHERE ID=" + std::to_string(ids[1]));
    FServidor.LimparRequisicoes();
    EXPECT_EQ(Enviar("PATCH", status), 1);
    ASSERT_EQ(Requisicoes().size(), 1u);
    const std::string corpo = Requisicoes().at(0).Corpo;
    EXPECT_EQ(Barcodes(corpo), std::vector<std::string>{alterado});
    EXPECT_NE(corpo.find("\"stock\":9"), std::string::npos) << corpo;
    EXPECT_EQ(CampoFila(ids[1], "STATUS"), "S");
}

TEST_F(Lote, ReservaInterrompidaDevolveAsLinhasJaReservadas) {
    // The database fails under the reservation, after it claimed a row: no row stays reserved
    // until a restart, and none is charged an attempt.
    const std::vector<int64_t> ids = Linhas("NOVO", 3);
    Sql("CREATE EXCEPTION E_TESTE_RESERVA 'reserva recusada'");
    Sql("CREATE TRIGGER T_TESTE_RESERVA FOR IFOOD_CAT_FILA BEFORE UPDATE AS BEGIN "
        "IF (NEW.STATUS='R' AND OLD.ID=" +
        std::to_string(ids[1]) + ") THEN EXCEPTION E_TESTE_RESERVA; END");
    int status = -1;
    EXPECT_ANY_THROW(Enviar("COMPLETO", status));
    EXPECT_EQ(FServidor.Quantidade(), 0u);
    for (int64_t id : ids) {
        EXPECT_EQ(CampoFila(id, "STATUS"), "P") << id;
        EXPECT_EQ(CampoFila(id, "TENTATIVAS"), "0") << id;
        EXPECT_EQ(LinhasHistorico(id), 0) << id;
    }
    Sql("DROP TRIGGER T_TESTE_RESERVA");
}

TEST_F(Lote, PausaDo429VemDoRetryAfterDoResetDoIfoodOuDoPadraoEAteSeisHoras) {
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, std::string>> cabecalhos;
        int pausa;
        bool limitada;  // the log says what iFood asked for
    };
    const Caso casos[] = {
        {"Retry-After", {{"Retry-After", "120"}}, 120, false},
        {"Retry-After before the window reset", {{"Retry-After", "30"}, {"X-RateLimit-Reset", "90"}}, 30, false},
        {"only iFood's window reset", {{"X-RateLimit-Reset", "90"}}, 90, false},
        {"neither", {}, 2100, false},
        {"a reset that is no number", {{"X-RateLimit-Reset", "soon"}}, 2100, false},
        {"a week asked", {{"Retry-After", "604800"}}, 21600, true},
        {"a week of window", {{"X-RateLimit-Reset", "604800"}}, 21600, true},
    };
    for (const auto& c : casos) {
        Limpar();
        const std::vector<int64_t> ids = Linhas("PRECO", 1);
        FServidor.Enfileirar({.Status = 429, .Corpo = "{}", .Cabecalhos = c.cabecalhos});
        const TDateTime antes = AgoraServidor();
        int status = -1;
        EXPECT_EQ(Enviar("PATCH", status), 0) << c.nome;
        const TDateTime depois = AgoraServidor();
        ExigirPausa(c.pausa, antes, depois, c.nome);
        EXPECT_EQ(ContarLog("PATCH: o iFood pediu pausa de 604800 s; limitada a 21600 s."), c.limitada ? 1 : 0)
            << c.nome;
    }
}
