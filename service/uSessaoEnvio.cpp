#include "service/uSessaoEnvio.h"

#include "catalog_db/FilaCatalogo.h"
#include "support/uCatalogoLog.h"

namespace {

// Runs a step that obtains or renews the token; its failure becomes EFalhaDeToken.
template <typename F>
auto EtapaDeToken(F&& AEtapa) {
    try {
        return AEtapa();
    } catch (...) {
        throw EFalhaDeToken(std::current_exception());
    }
}

TTokensSessao TokensDe(const TVeltoIfood& AIfood) {
    return {AIfood.AccessToken(), AIfood.RefreshToken(), AIfood.TokenExpiration()};
}

std::string MensagemDaCausa(const std::exception_ptr& ACausa) {
    try {
        std::rethrow_exception(ACausa);
    } catch (const std::exception& e) {
        return DescreverErro(e);
    } catch (...) {
        return "erro desconhecido";
    }
}

}  // namespace

EFalhaDeToken::EFalhaDeToken(std::exception_ptr ACausa) : Exception(MensagemDaCausa(ACausa)), FCausa(ACausa) {}

TSessaoEnvio::TSessaoEnvio(TCatalogoBanco& ABanco, TVeltoIfood& AIfood, std::function<TDateTime()> ARelogio,
                           std::function<bool()> AParar)
    : FBanco(ABanco), FIfood(AIfood), FRelogio(std::move(ARelogio)), FParar(std::move(AParar)) {}

// The stop budgets (the service manager's wait at shutdown) cover one request and the recording.
void TSessaoEnvio::InterromperSeParando() const {
    if (FParar && FParar()) throw EEnvioInterrompido();
}

bool TSessaoEnvio::TokensPorGravar() const { return FGravados && TokensDe(FIfood) != *FGravados; }

void TSessaoEnvio::TokensGravados() { FGravados = TokensDe(FIfood); }

void TSessaoEnvio::Recarregar() {
    if (TokensPorGravar()) {
        try {
            FBanco.SalvarSessao(FIfood);
            TokensGravados();
        } catch (const std::exception& e) {
            GravarLog("Tokens do iFood nao gravados em IFOOD_CONFIG (mantidos em memoria): " + DescreverErro(e));
            return;
        }
    }
    FBanco.CarregarSessao(FIfood);
    TokensGravados();
}

bool TSessaoEnvio::Renovar() {
    const TTokensSessao antes = TokensDe(FIfood);
    // An answer without a usable token leaves the client as it was, so that nothing half-new is
    // written over the row; a refresh token that came with it is kept, since iFood may have
    // retired the one it replaces.
    auto desfazer = [&] {
        if (FIfood.RefreshToken() != antes.RefreshToken) return;
        FIfood.SetAccessToken(antes.AccessToken);
        FIfood.SetTokenExpiration(antes.Expiracao);
    };
    bool renovado = false;
    try {
        renovado = FIfood.AtualizarToken();
    } catch (...) {
        desfazer();
        throw;
    }
    if (!renovado) desfazer();
    return renovado;
}

void TSessaoEnvio::GravarTokens() {
    try {
        FBanco.SalvarSessao(FIfood);
        TokensGravados();
    } catch (const std::exception& e) {
        // Kept in memory and written with the batch's outcomes or before the next reload.
        GravarLog("Tokens do iFood nao gravados em IFOOD_CONFIG (mantidos em memoria): " + DescreverErro(e));
    }
}

bool TSessaoEnvio::TokenBom() const { return IncSegundos(FRelogio(), SegundosMargemToken) < FIfood.TokenExpiration(); }

void TSessaoEnvio::RenovarTokenSeNecessario() {
    EtapaDeToken([this] {
        Recarregar();
        if (!FIfood.AccessToken().empty() && TokenBom()) return;
        if (FIfood.RefreshToken().empty())
            throw Exception("Token expirado e REFRESH_TOKEN vazio. Autorize novamente pela VCL.");
        if (!Renovar()) throw Exception("O iFood não retornou um token válido.");
        GravarLog("Token OAuth renovado com sucesso.");
        GravarTokens();
    });
}

TVeltoIfoodRetorno TSessaoEnvio::EnviarJsonGrupo(const std::string& AGrupo, const std::string& AJson) {
    std::string tokenAnterior;  // the token the request went with
    auto enviar = [&] {
        // The client renews a token about to expire by itself before the request; done here
        // first, a failure of that renewal is known for what it is.
        EtapaDeToken([this] { FIfood.GetToken(); });
        tokenAnterior = FIfood.AccessToken();
        return EhGrupoCompleto(AGrupo) ? FIfood.IngestItemsJSON(AJson, false) : FIfood.PatchItemsJSON(AJson);
    };
    TVeltoIfoodRetorno retorno = enviar();
    if (retorno.Codigo != 401) return retorno;

    InterromperSeParando();
    EtapaDeToken([&] {
        // The configuration program may have stored a fresh token meanwhile: take it over if so.
        Recarregar();
        if (FIfood.AccessToken() == tokenAnterior || !TokenBom()) {
            if (FIfood.RefreshToken().empty())
                throw Exception("HTTP 401 e refresh token vazio. Autorize novamente pela VCL.");
            if (!Renovar()) throw Exception("Nao foi possivel renovar o token apos HTTP 401.");
            GravarTokens();
        }
    });
    InterromperSeParando();
    return enviar();
}
