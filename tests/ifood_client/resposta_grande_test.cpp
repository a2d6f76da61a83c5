// Answers larger than the client takes, from real servers on loopback: a 50 MB body, its length
// announced or streamed without one, ends the call with an error that says so and names the
// request; reading stops at the limit, and the same client goes on with its next request. A body
// of exactly the limit still arrives whole.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "base/Erros.h"
#include "common/CapturaErro.h"
#include "common/ServidorHttpTeste.h"
#include "common/VeltoIfoodTeste.h"
#include "platform/HttpCliente.h"

namespace {

constexpr size_t Limite = THttpCliente::MaxBytesResposta;

// Streams a body of ATamanho bytes in chunks, with no Content-Length, counting what the
// connection took before the client stopped reading.
class TServidorTorrente {
public:
    explicit TServidorTorrente(size_t ATamanho) {
        FServidor.Get(".*", [this, ATamanho](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [this, ATamanho](size_t, httplib::DataSink& sink) {
                const std::string bloco(64 * 1024, '7');
                while (FEnviados < ATamanho) {
                    const size_t n = std::min(bloco.size(), ATamanho - FEnviados.load());
                    if (!sink.write(bloco.data(), n)) return false;
                    FEnviados += n;
                }
                sink.done();
                return true;
            });
        });
        FPorta = FServidor.bind_to_any_port("127.0.0.1");
        if (FPorta <= 0) throw std::runtime_error("servidor de teste: bind falhou");
        FThread = std::thread([this] { FServidor.listen_after_bind(); });
        while (!FServidor.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TServidorTorrente() {
        FServidor.stop();
        FThread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPorta); }
    size_t Enviados() const { return FEnviados; }

private:
    std::atomic<size_t> FEnviados{0};
    httplib::Server FServidor;
    std::thread FThread;
    int FPorta = 0;
};

class RespostaGrande : public ::testing::Test {
protected:
    TVeltoIfoodTeste FIfood;

    void SetUp() override {
        FIfood.SetAccessToken("tok");
        FIfood.SetTokenExpiration(IncSegundos(Agora(), 3600));
    }

    // The call's error, or "" when it returned.
    std::string Erro(const std::string& AMetodo, const std::string& ACaminho) {
        std::string json;
        int32_t status = -1;
        try {
            FIfood.SendJson(AMetodo, ACaminho, "[]", json, status);
        } catch (const EHttpClientError& e) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(json, "");
            EXPECT_EQ(FIfood.Retorno().Codigo, 0);
            EXPECT_EQ(FIfood.Retorno().Json, "");
            return e.Message();
        }
        return "";
    }
};

}  // namespace

TEST_F(RespostaGrande, CorpoDe50MBComTamanhoAnunciadoDaErroClaroEOClienteSegue) {
    TServidorHttpTeste servidor;
    FIfood.SetBaseURL(servidor.Url());
    const std::string enorme = "\"" + std::string(50u * 1024 * 1024 - 2, 'a') + "\"";
    struct Caso {
        const char* metodo;
        const char* caminho;
        int status;
    };
    // Whatever the status and method: an error page is no smaller than an answer.
    const Caso casos[] = {
        {"GET", "/merchant/v1.0/merchants", 200},
        {"POST", "/item/v1.0/ingestion/m1?reset=false", 200},
        {"PATCH", "/item/v1.0/ingestion/m1", 400},
        {"GET", "/order/v1.0/events:polling", 503},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string(caso.metodo) + " " + caso.caminho);
        servidor.Enfileirar({.Status = caso.status, .Corpo = enorme});
        EXPECT_EQ(Erro(caso.metodo, caso.caminho), "Resposta da requisicao HTTP " + std::string(caso.metodo) + " " +
                                                       servidor.Url() + caso.caminho +
                                                       " passa de 32 MB (limite do cliente): descartada.");
        // The next request of the same client gets its answer.
        servidor.Enfileirar({.Status = 200, .Corpo = R"({"ok":true})"});
        EXPECT_EQ(Erro(caso.metodo, caso.caminho), "");
        EXPECT_EQ(FIfood.Retorno().Codigo, 200);
        EXPECT_EQ(FIfood.Retorno().Json, R"({"ok":true})");
    }
}

TEST_F(RespostaGrande, CorpoSemTamanhoAnunciadoParaDeSerLidoNoLimite) {
    // Far more than the limit and the socket buffers of both ends: had the client read on, the
    // server would have sent it all.
    const size_t total = 256u * 1024 * 1024;
    TServidorTorrente servidor(total);
    FIfood.SetBaseURL(servidor.Url());
    EXPECT_EQ(Erro("GET", "/catalog/v2.0/merchants/m1/catalogs"),
              "Resposta da requisicao HTTP GET " + servidor.Url() +
                  "/catalog/v2.0/merchants/m1/catalogs passa de 32 MB (limite do cliente): descartada.");
    EXPECT_GE(servidor.Enviados(), Limite);
    EXPECT_LT(servidor.Enviados(), Limite + 96u * 1024 * 1024);
}

TEST_F(RespostaGrande, CorpoDoTamanhoDoLimiteChegaInteiro) {
    TServidorHttpTeste servidor;
    FIfood.SetBaseURL(servidor.Url());
    const std::string corpo = "\"" + std::string(Limite - 2, 'b') + "\"";
    servidor.Enfileirar({.Status = 200, .Corpo = corpo});
    EXPECT_EQ(Erro("GET", "/merchant/v1.0/merchants"), "");
    EXPECT_EQ(FIfood.Retorno().Codigo, 200);
    EXPECT_EQ(FIfood.Retorno().Json.size(), Limite);

    TServidorTorrente torrente(Limite);
    FIfood.SetBaseURL(torrente.Url());
    EXPECT_EQ(Erro("GET", "/merchant/v1.0/merchants"), "");
    EXPECT_EQ(FIfood.Retorno().Codigo, 200);
    EXPECT_EQ(FIfood.Retorno().Json.size(), Limite);
}

// A body well under the size limit that would still take gigabytes as a tree: two million
// values in 4 MB. The reading stops at the value limit with an error that says so, instead of
// building the tree or passing for a malformed answer.
TEST_F(RespostaGrande, MilhoesDeValoresPequenosDaoErroClaro) {
    TServidorHttpTeste servidor;
    FIfood.SetBaseURL(servidor.Url());
    std::string valores = "[0";
    for (int i = 1; i < 2000000; ++i) valores += ",0";
    valores += "]";
    servidor.Enfileirar({.Status = 200, .Corpo = valores});
    EXPECT_EQ(MensagemDe([&] { FIfood.ListarMerchants(); }), "Resposta do iFood grande demais para ler (" +
                                                                 std::to_string(valores.size()) +
                                                                 " bytes): mais de 1000000 valores JSON.");
}
