// ifood_simulator: a stand-in for the iFood Merchant API on 127.0.0.1, with in-memory state, for
// the end-to-end tests and the demo. It answers what srvveltoifood and TVeltoIfood use, the way
// the real API does, and offers /_admin/ paths to inspect and steer it.
//
// Command line (see --help):
//   ifood_simulator --client-id ID --client-secret SECRET [--port N] [--merchant-id ID]
//                   [--merchant-name NAME] [--expires-in S] [--keep-used-refresh-tokens]
//                   [--catalog-size N] [--window-share F] [--window-seconds S] [--quiet]
//   The secret may come from IFOOD_SIMULATOR_CLIENT_SECRET instead of the command line.
//   The first line on stdout is "PORT <n>" (flushed), the port actually bound; --port 0 (the
//   default) takes a free one. SIGINT or SIGTERM stop it (exit 0); bad arguments exit 2; a port
//   that cannot be bound exits 1. Each request is logged on stderr as one line:
//   "<METHOD> <path> <status> itens=<n|->" plus a note for an injected fault; status 0 means the
//   connection was dropped. Query strings are never logged.
//
// API (every path but OAuth needs "Authorization: Bearer <access token>", else 401):
//   POST /authentication/v1.0/oauth/userCode   form clientId
//   POST /authentication/v1.0/oauth/token      form grantType=client_credentials|authorization_code|
//        refresh_token, clientId, clientSecret, authorizationCode, authorizationCodeVerifier,
//        refreshToken. Answers accessToken, type, expiresIn, refreshToken. A used refresh token
//        stops working unless --keep-used-refresh-tokens. Bad client: 401; bad grant: 400.
//   POST  /item/v1.0/ingestion/{merchantId}?reset=true|false   full items (reset=true replaces
//         the whole catalogue with the batch)
//   PATCH /item/v1.0/ingestion/{merchantId}                    partial updates, merged per member
//         Checks in order: merchant (404), body a non-empty JSON array (400), volume window
//         (429 + Retry-After), every item valid (400, details per item: barcode a GTIN-8/12/13/14
//         with check digit; on POST "name" and "prices"; price > 0; stock >= 0; ...), on PATCH
//         every barcode held already (404). A refused batch stores nothing. Items are keyed by
//         barcode. The window: floor(catalogSize x windowShare) items (at least 1) per sliding
//         windowSeconds; catalogSize 0 turns it off.
//   GET /merchant/v1.0/merchants, /merchants/{id}, /merchants/{id}/status,
//       /merchants/{id}/interruptions (also POST; DELETE .../interruptions/{iid}),
//       /merchants/{id}/opening-hours (also PUT)
//   GET /catalog/v2.0/merchants/{id}/catalogs, .../catalogs/{catalogId}/categories?include_items=,
//       .../categories/{categoryId}/items, /catalog/v1.0/merchants/{id}/products?page=&limit=
//       (built from the ingested items)
//   GET /events/v1.0/events:polling?categories=...    pending events, or 204 when none
//   POST /events/v1.0/events/acknowledgment           [{"id": ...}, ...] -> 202
//   POST /order/v1.0/orders:acknowledgment            {"acknowledgedEventIds": [...]} -> 202
//   GET /order/v1.0/orders/{orderId}
//
// Admin (no token; never counted; faults never hit them; parameters in the query string):
//   GET  /_admin/health | /_admin/settings       settings, window limit and use, clock offset
//   POST /_admin/settings?catalogSize=&windowShare=&windowSeconds=&expiresIn=   any subset
//   GET  /_admin/items                           {"merchantId","count","items":[{"barcode",
//                                                "posts","patches","item":{...}}]}
//   GET  /_admin/items/{barcode}                 one entry, or 404
//   DELETE /_admin/items/{barcode}               forget the item (its next PATCH gets 404)
//   GET  /_admin/counters                        {"total","requests":[{"method","path","status",
//                                                "count"}],"itemsAcceptedPost",
//                                                "itemsAcceptedPatch","itemsStored","pendingEvents"}
//   POST /_admin/faults?count=N&method=M&path=PREFIX then one of:
//          status=S[&retryAfter=SEC][&body=TEXT]   answer S (after delayMs, if given)
//          drop=1                                  close the connection without an answer
//          delayMs=MS                              sleep, then answer normally
//        The next N (default 1) API requests matching method and path prefix (both optional)
//        are hit. GET lists the armed faults; DELETE clears them.
//   POST /_admin/tokens[?expiresIn=S]            issue an access and refresh token pair directly
//   POST /_admin/tokens/revoke?token=T | ?scope=access (default: every access token) | ?scope=all
//   POST /_admin/clock?seconds=S                 move the simulator's clock forward (tokens expire,
//                                                the window slides) without waiting
//   GET|POST /_admin/portal?userCode=U           the merchant confirms a user code: answers the
//                                                authorizationCode (verificationUrlComplete points here)
//   POST /_admin/events                          queue an event object or an array of them
//   POST /_admin/orders                          store an order (empty body: a sample order) and
//                                                queue its PLC event; answers orderId and eventId
//   POST /_admin/reset[?keepTokens=1]            back to the start state
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Erros.h"
#include "tools/ifood_simulator/ArgumentosSimulador.h"
#include "tools/ifood_simulator/ServidorSimulador.h"

int main(int argc, char** argv) {
    std::vector<std::string> argumentos(argv + 1, argv + argc);
    for (const std::string& a : argumentos)
        if (a == "--help" || a == "-h") {
            std::fputs(TextoAjuda().c_str(), stdout);
            return 0;
        }
    TConfigSimulador config;
    try {
        config = LerArgumentos(argumentos);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ifood_simulator: %s\n", e.what());
        return 2;
    }

    // A client that hangs up must not kill the process; the stop signals are taken by sigwait
    // below, so they are blocked before any server thread starts (threads inherit the mask).
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

    try {
        TServidorSimulador servidor(config);
        int porta = servidor.Iniciar();
        std::printf("PORT %d\n", porta);
        std::fflush(stdout);
        int sinal = 0;
        sigwait(&sinais, &sinal);
        servidor.Parar();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ifood_simulator: %s\n", DescreverErro(e).c_str());
        return 1;
    }
    return 0;
}
