// Token upkeep and sending with token renewal. The tokens live in IFOOD_CONFIG, shared with the
// configuration program, so they are reloaded before every decision and written back after every
// renewal. Borrows the database and the client, which must outlive it; one thread.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "base/DateTime.h"
#include "base/Erros.h"
#include "catalog_db/uCatalogoBanco.h"
#include "ifood_client/VeltoIfood.h"

// A step that obtains or renews the OAuth token failed: nothing was sent for want of a token, so
// the rows waiting for it are not a failed send. Carries the step's own error, which is the one
// to report (LancarCausa).
class EFalhaDeToken : public Exception {
public:
    explicit EFalhaDeToken(std::exception_ptr ACausa);
    const char* ClassName() const noexcept override { return "EFalhaDeToken"; }
    [[noreturn]] void LancarCausa() const { std::rethrow_exception(FCausa); }

private:
    std::exception_ptr FCausa;
};

// A stop came while a send was under way, before a request that the send still had to make (the
// renewal after a 401, or the resend): nothing more went out, so its rows wait again uncharged.
class EEnvioInterrompido : public Exception {
public:
    EEnvioInterrompido() : Exception("Envio adiado porque o servico esta parando.") {}
    const char* ClassName() const noexcept override { return "EEnvioInterrompido"; }
};

// The OAuth tokens as the session row keeps them.
struct TTokensSessao {
    std::string AccessToken;
    std::string RefreshToken;
    TDateTime Expiracao = 0;
    bool operator==(const TTokensSessao&) const = default;
};

class TSessaoEnvio {
public:
    static constexpr int SegundosMargemToken = 120;

    // ARelogio: the local time to judge a token's expiry by. AParar: whether the service is
    // stopping; a stop waits for the request in hand, never for the next one.
    TSessaoEnvio(TCatalogoBanco& ABanco, TVeltoIfood& AIfood, std::function<TDateTime()> ARelogio,
                 std::function<bool()> AParar = {});

    // Reloads the session and renews the token when it is missing or within SegundosMargemToken
    // of its expiry, writing the new one back. Raises EFalhaDeToken. Tokens not yet written
    // (TokensPorGravar) are written before the reload, and never reloaded over: while the row
    // cannot take them the client goes on with them.
    void RenovarTokenSeNecessario();
    // Sends the group's body (POST of whole items for GrupoCompleto, PATCH otherwise). On a 401
    // it takes over a token the configuration program stored meanwhile, or renews, and sends
    // once more. HTTP statuses come back as the answer; a failed token step raises
    // EFalhaDeToken, a failed transport its own error, a stop before the renewal or the resend
    // EEnvioInterrompido.
    TVeltoIfoodRetorno EnviarJsonGrupo(const std::string& AGrupo, const std::string& AJson);

    TVeltoIfood& Ifood() { return FIfood; }

    // The client's tokens differ from what was last read from or written to the session row (a
    // renewal, inside a request or before it, whose writing failed or has not come yet). iFood
    // may have retired the refresh token they replace, so they must reach the row.
    bool TokensPorGravar() const;
    // The client's tokens are now what the row holds (the caller wrote them).
    void TokensGravados();

private:
    bool TokenBom() const;
    void InterromperSeParando() const;
    // Reloads the session row into the client, after writing tokens not yet written; when those
    // cannot be written, keeps the client's session as it is.
    void Recarregar();
    // The client's renewal; false (or an error) when no usable token came.
    bool Renovar();
    // Writes the client's tokens after a renewal; a failure leaves them to be written later.
    void GravarTokens();

    TCatalogoBanco& FBanco;
    TVeltoIfood& FIfood;
    std::function<TDateTime()> FRelogio;
    std::function<bool()> FParar;
    std::optional<TTokensSessao> FGravados;  // the row's tokens as last read or written; none before
};
