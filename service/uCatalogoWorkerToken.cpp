// Token upkeep: the tokens live in IFOOD_CONFIG, shared with the configuration program, so they
// are reloaded before every decision and written back after every renewal.
#include "base/Erros.h"
#include "base/Texto.h"
#include "catalog_db/FilaCatalogo.h"
#include "service/uCatalogoWorker.h"
#include "support/uCatalogoLog.h"

bool TCatalogoWorker::TokenBom() const { return IncSegundos(Agora(), SegundosMargemToken) < FIfood->TokenExpiration(); }

void TCatalogoWorker::RenovarTokenSeNecessario() {
    FBanco->CarregarSessao(*FIfood);
    if (!FIfood->AccessToken().empty() && TokenBom()) return;
    if (FIfood->RefreshToken().empty())
        throw Exception("Token expirado e REFRESH_TOKEN vazio. Autorize novamente pela VCL.");
    if (!FIfood->AtualizarToken()) throw Exception("O iFood não retornou um token válido.");
    FBanco->SalvarSessao(*FIfood);
    GravarLog("Token OAuth renovado com sucesso.");
}

void TCatalogoWorker::EtapaDeToken(const std::function<void()>& AEtapa) {
    try {
        AEtapa();
    } catch (...) {
        FFalhaDeToken = true;
        throw;
    }
}

TVeltoIfoodRetorno TCatalogoWorker::EnviarJsonGrupo(const std::string& AGrupo, const std::string& AJson) {
    std::string tokenAnterior;  // the token the request went with
    auto enviar = [&] {
        // The client renews a token about to expire by itself before the request; done here
        // first, a failure of that renewal is known for what it is.
        EtapaDeToken([this] { FIfood->GetToken(); });
        tokenAnterior = FIfood->AccessToken();
        return EhGrupoCompleto(AGrupo) ? FIfood->IngestItemsJSON(AJson, false) : FIfood->PatchItemsJSON(AJson);
    };
    TVeltoIfoodRetorno retorno = enviar();
    if (retorno.Codigo != 401) return retorno;

    EtapaDeToken([&] {
        // The configuration program may have stored a fresh token meanwhile: take it over if so.
        FBanco->CarregarSessao(*FIfood);
        if (FIfood->AccessToken() == tokenAnterior || !TokenBom()) {
            if (FIfood->RefreshToken().empty())
                throw Exception("HTTP 401 e refresh token vazio. Autorize novamente pela VCL.");
            if (!FIfood->AtualizarToken()) throw Exception("Nao foi possivel renovar o token apos HTTP 401.");
            FBanco->SalvarSessao(*FIfood);
        }
    });
    return enviar();
}
