// Fixture of the client operation tests: an in-process HTTP server on loopback and a client
// pointed at it, with a token valid for an hour so that no token request gets in the way.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Erros.h"
#include "common/CapturaErro.h"
#include "common/ServidorHttpTeste.h"
#include "common/VeltoIfoodTeste.h"

class OperacoesIfood : public ::testing::Test {
protected:
    TServidorHttpTeste FServidor;
    TVeltoIfoodTeste FIfood;

    void SetUp() override {
        FIfood.SetBaseURL(FServidor.Url());
        FIfood.SetAccessToken("tok");
        FIfood.SetTokenExpiration(IncSegundos(Agora(), 3600));
        FIfood.SetMerchantID("m-1");
    }
};

// A Json operation bound to its inputs: (client, out body, out status) -> result.
using TChamadaJson = std::function<bool(TVeltoIfood&, std::string&, int32_t&)>;
// A raising operation bound to its inputs.
using TChamada = std::function<void(TVeltoIfood&)>;

// One request-builder case: what the operation must send.
struct TCasoRequisicao {
    const char* Nome;
    TChamadaJson Chamar;
    const char* Metodo;
    std::string Alvo;   // path and query exactly as sent
    std::string Corpo;  // exact body; empty for none
};

// Runs each case against a 200 answer and checks method, target, body and the outputs.
inline void VerificarRequisicoes(TServidorHttpTeste& AServidor, TVeltoIfood& AIfood,
                                 const std::vector<TCasoRequisicao>& ACasos) {
    for (const TCasoRequisicao& caso : ACasos) {
        SCOPED_TRACE(caso.Nome);
        AServidor.LimparRequisicoes();
        AServidor.Enfileirar({.Status = 200, .Corpo = R"({"ok":true})"});
        std::string json = "lixo";
        int32_t status = -1;
        EXPECT_TRUE(caso.Chamar(AIfood, json, status));
        EXPECT_EQ(json, R"({"ok":true})");
        EXPECT_EQ(status, 200);
        ASSERT_EQ(AServidor.Quantidade(), 1u);
        TRequisicaoGravada r = AServidor.Ultima();
        EXPECT_EQ(r.Metodo, caso.Metodo);
        EXPECT_EQ(r.Alvo, caso.Alvo);
        EXPECT_EQ(r.Corpo, caso.Corpo);
        EXPECT_EQ(r.Cabecalho("Authorization"), "Bearer tok");
    }
}

// Each raising operation: an error status raises "<label> falhou. HTTP <status>: <body>" and,
// unless the operation parses the answer, a 204 with no body raises nothing.
struct TCasoRotulo {
    const char* Rotulo;
    TChamada Chamar;
    bool AceitaVazio = true;
};

inline void VerificarRotulos(TServidorHttpTeste& AServidor, TVeltoIfood& AIfood,
                             const std::vector<TCasoRotulo>& ACasos) {
    for (const TCasoRotulo& caso : ACasos) {
        SCOPED_TRACE(caso.Rotulo);
        AServidor.Enfileirar({.Status = 404, .Corpo = R"({"code":"NotFound"})"});
        EXPECT_EQ(MensagemDe([&] { caso.Chamar(AIfood); }),
                  std::string(caso.Rotulo) + R"( falhou. HTTP 404: {"code":"NotFound"})");
        EXPECT_EQ(AIfood.Retorno().Codigo, 404);
        if (!caso.AceitaVazio) continue;
        AServidor.Enfileirar({.Status = 204});
        EXPECT_EQ(MensagemDe([&] { caso.Chamar(AIfood); }), "");
        EXPECT_EQ(AIfood.Retorno().Codigo, 204);
    }
}
