// iFood session storage: the IFOOD_CONFIG row (ConfigID) to and from the client component.
#include "base/Erros.h"
#include "base/Texto.h"
#include "catalog_db/uCatalogoBanco.h"
#include "ifood_client/VeltoIfood.h"
#include "platform/MemoriaSegura.h"
#include "support/uProtecaoCredenciais.h"

void TCatalogoBanco::CarregarSessao(TVeltoIfood& AIfood) {
    // One transaction for the check, the read and a secret protected in place.
    TFbUnidadeTrabalho unidade = NovaUnidade();
    if (!TabelaExiste(unidade, "IFOOD_CONFIG")) throw Exception("Tabela IFOOD_CONFIG nao encontrada.");

    std::string segredoArmazenado;
    std::string segredo;
    TApagarTextoAoSair apagarSegredo(segredo);  // the component keeps its own copy
    {
        TFbConsulta& query = unidade.Consulta(
            "SELECT PLATFORM, MERCHANT_ID, CLIENT_ID, CLIENT_SECRET, ACCESS_TOKEN, REFRESH_TOKEN, TOKEN_EXPIRATION, "
            "AUTHORIZATION_CODE, AUTHORIZATION_CODE_VERIFIER FROM IFOOD_CONFIG WHERE ID=:ID");
        query.ParamInteiro("ID", FConfig.ConfigID);
        query.Abrir();
        if (query.Fim()) throw Exception("IFOOD_CONFIG ID=" + std::to_string(FConfig.ConfigID) + " nao encontrado.");

        segredoArmazenado = Trim(query.LerTexto("CLIENT_SECRET"));
        // Opened before any property is set: a secret that cannot be opened leaves the
        // component as it was.
        segredo = DesprotegerCredencial(segredoArmazenado);
        const std::string plataforma = Maiusculas(Trim(query.LerTexto("PLATFORM")));

        AIfood.SetClientID(Trim(query.LerTexto("CLIENT_ID")));
        AIfood.SetClientSecret(segredo);
        AIfood.SetMerchantID(Trim(query.LerTexto("MERCHANT_ID")));
        AIfood.SetAccessToken(Trim(query.LerTexto("ACCESS_TOKEN")));
        AIfood.SetRefreshToken(Trim(query.LerTexto("REFRESH_TOKEN")));
        AIfood.SetTokenExpiration(query.CampoNulo("TOKEN_EXPIRATION") ? 0 : query.LerDataHora("TOKEN_EXPIRATION"));
        AIfood.SetAuthorizationCode(Trim(query.LerTexto("AUTHORIZATION_CODE")));
        AIfood.SetAuthorizationCodeVerifier(Trim(query.LerTexto("AUTHORIZATION_CODE_VERIFIER")));
        AIfood.SetAuthFlow(iafDistributed);
        AIfood.SetPlatform(plataforma == "MERCADO" || plataforma == "MARKET" ? ipMercado : ipDelivery);
    }

    // The component keeps what was read even when a check fails.
    if (AIfood.ClientID().empty()) throw Exception("CLIENT_ID nao configurado em IFOOD_CONFIG.");
    if (AIfood.ClientSecret().empty()) throw Exception("CLIENT_SECRET nao configurado em IFOOD_CONFIG.");
    if (AIfood.MerchantID().empty()) throw Exception("MERCHANT_ID nao configurado em IFOOD_CONFIG.");

    // A secret that older installations stored in the clear is protected in place, once the
    // row has passed the checks.
    if (!segredoArmazenado.empty() && !CredencialProtegida(segredoArmazenado)) {
        TFbConsulta& query = unidade.Consulta("UPDATE IFOOD_CONFIG SET CLIENT_SECRET=:S WHERE ID=:ID");
        query.ParamMemo("S", ProtegerCredencial(segredo));
        query.ParamInteiro("ID", FConfig.ConfigID);
        query.Executar();
    }
    unidade.Confirmar();
}

void TCatalogoBanco::SalvarSessao(TVeltoIfood& AIfood) {
    TFbUnidadeTrabalho unidade = NovaUnidade();
    GravarSessao(unidade, AIfood);
    unidade.Confirmar();
}

void TCatalogoBanco::GravarSessao(TFbUnidadeTrabalho& AUnidade, TVeltoIfood& AIfood) {
    TFbConsulta& query = AUnidade.Consulta(
        "UPDATE IFOOD_CONFIG SET ACCESS_TOKEN=:AT, REFRESH_TOKEN=:RT, TOKEN_EXPIRATION=:TE, "
        "DATA_ULTIMA_RENOVACAO=CURRENT_TIMESTAMP WHERE ID=:ID");
    // Written exactly as the component holds them.
    query.ParamMemo("AT", AIfood.AccessToken());
    query.ParamMemo("RT", AIfood.RefreshToken());
    if (AIfood.TokenExpiration() > 0)
        query.ParamDataHora("TE", AIfood.TokenExpiration());
    else
        query.ParamNulo("TE");
    query.ParamInteiro("ID", FConfig.ConfigID);
    query.Executar();
}
