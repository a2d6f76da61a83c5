// Crash soak: the real program against a real database and the iFood simulator, with ERP changes
// arriving all the time, under a storm of faults at random moments from a fixed seed: the
// service killed (also with a batch in flight), the Firebird server killed and brought back by
// its guardian, the simulator dropping connections, answering 5xx, hanging past the time-out,
// answering 200 with a broken body, 429 storms with and without Retry-After, tokens revoked.
// Every so often the service is stopped cleanly and the clock moved on, so retries, the volume
// window and 429 pauses come due within the run. Then the storm stops, the service drains the
// queue undisturbed, and the promises are checked: every change on the simulator with its final
// values (or its row given up with a reason), nothing left reserved or waiting, one history row
// per attempt, and no queue row accepted twice except those of a batch in flight at a kill.
//
//   soak [--duracao 150s|60m] [--semente N] [--produtos N]
//
// Needs the local Firebird server (scripts/firebird.sh start) and root, to kill the server.
// Prints what it does and ends with "N passed, M failed"; exit status 0 when nothing failed.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/DateTime.h"
#include "base/Texto.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "catalog_db/uCatalogoBanco.h"
#include "common/ServicoE2ETeste.h"
#include "soak/AlteracoesErp.h"

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

namespace {

struct TOpcoes {
    std::chrono::seconds Duracao{150};
    uint32_t Semente = 20261217;
    int Produtos = 2000;
};

std::chrono::seconds LerDuracao(const std::string& ATexto) {
    size_t fim = 0;
    const long valor = std::stol(ATexto, &fim);
    const std::string unidade = ATexto.substr(fim);
    if (valor <= 0) throw std::invalid_argument("duracao");
    if (unidade.empty() || unidade == "s") return std::chrono::seconds(valor);
    if (unidade == "m") return std::chrono::minutes(valor);
    if (unidade == "h") return std::chrono::hours(valor);
    throw std::invalid_argument("duracao");
}

enum class TFalhaSoak {
    MatarServico,
    MatarComLoteEmVoo,
    ReiniciarFirebird,
    ReiniciarFirebirdComLoteEmVoo,
    DerrubarConexao,
    Http500,
    Http502,
    Http503,
    Travar,
    JsonQuebrado,
    Tempestade429ComRetryAfter,
    Tempestade429SemRetryAfter,
    RevogarToken,
};

const std::vector<std::pair<TFalhaSoak, const char*>> Falhas = {
    {TFalhaSoak::MatarServico, "kill -9 do servico"},
    {TFalhaSoak::MatarComLoteEmVoo, "kill -9 do servico com lote em voo"},
    {TFalhaSoak::ReiniciarFirebird, "servidor Firebird derrubado (kill -9) e reiniciado"},
    {TFalhaSoak::ReiniciarFirebirdComLoteEmVoo, "servidor Firebird derrubado com lote em voo"},
    {TFalhaSoak::DerrubarConexao, "conexoes derrubadas sem resposta"},
    {TFalhaSoak::Http500, "HTTP 500"},
    {TFalhaSoak::Http502, "HTTP 502"},
    {TFalhaSoak::Http503, "HTTP 503"},
    {TFalhaSoak::Travar, "resposta travada alem do time-out"},
    {TFalhaSoak::JsonQuebrado, "JSON quebrado (token renovado com 200 quebrado, erro 500 quebrado)"},
    {TFalhaSoak::Tempestade429ComRetryAfter, "tempestade de 429 com Retry-After"},
    {TFalhaSoak::Tempestade429SemRetryAfter, "tempestade de 429 sem Retry-After"},
    {TFalhaSoak::RevogarToken, "tokens revogados"},
};

// The Firebird server process (not its guardian), found as scripts/firebird.sh finds it.
pid_t PidServidorFirebird() {
    for (const auto& entrada : fs::directory_iterator("/proc")) {
        const std::string nome = entrada.path().filename();
        if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
        std::FILE* f = std::fopen((entrada.path() / "comm").c_str(), "r");
        if (!f) continue;
        char comm[64] = {};
        const bool lido = std::fgets(comm, sizeof comm, f) != nullptr;
        std::fclose(f);
        if (lido && std::string(comm) == "firebird\n") return static_cast<pid_t>(std::stol(nome));
    }
    return -1;
}

class TSoak : public TServicoE2ETeste {
public:
    explicit TSoak(TOpcoes AOpcoes) : FOpcoes(AOpcoes), FAcaso(AOpcoes.Semente) {}
    void TestBody() override {}

    int Rodar() {
        FInicio = Relogio::now();
        Montar();
        Tempestade();
        Drenar();
        ConferirTudo();
        Dizer(std::to_string(FPassou) + " passed, " + std::to_string(FFalhou) + " failed");
        return FFalhou == 0 ? 0 : 1;
    }

private:
    // --- output and checks ----------------------------------------------------------------------

    void Dizer(const std::string& ATexto) {
        const double s = std::chrono::duration<double>(Relogio::now() - FInicio).count();
        char prefixo[32];
        std::snprintf(prefixo, sizeof prefixo, "[%7.1fs] ", s);
        std::cout << prefixo << ATexto << std::endl;
    }

    void Conferir(bool ACondicao, const std::string& ANome, const std::string& ADetalhe = "") {
        if (ACondicao) {
            ++FPassou;
            Dizer("PASS " + ANome + (ADetalhe.empty() ? "" : ": " + ADetalhe));
        } else {
            ++FFalhou;
            Dizer("FAIL " + ANome + (ADetalhe.empty() ? "" : ": " + ADetalhe));
        }
    }

    // --- set-up ---------------------------------------------------------------------------------

    void Montar() {
        FBancoTeste.DefinirForcedWrites(true);  // every commit on disk, as on a store's server
        for (int g = 1; g <= 6; ++g) Subsecao(g, "Grupo " + std::to_string(g), g == 6 ? "S" : "N");
        // Products in blocks of one statement each: every product eligible for the first load
        // except the few in the hidden group or hidden by their own flag.
        std::vector<std::string> codigos;
        std::uniform_int_distribution<int> centavos(100, 25000);
        for (int inicio = 0; inicio < FOpcoes.Produtos; inicio += 200) {
            std::string bloco = "EXECUTE BLOCK AS BEGIN ";
            for (int i = inicio; i < std::min(FOpcoes.Produtos, inicio + 200); ++i) {
                const std::string codigo = ComDigitoGtin("78910" + std::to_string(100000 + i) + "0");
                codigos.push_back(codigo);
                const int c = centavos(FAcaso);
                bloco +=
                    "INSERT INTO PRODUTOS (CODIGO, SUBSECAO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA, "
                    "IFOOD_NAOENVIARITEM) VALUES ('" +
                    codigo + "', " + std::to_string(1 + i % 6) + ", 'Produto " + std::to_string(i) + "', 'un', " +
                    std::to_string(1 + i % 50) + ", " + std::to_string(c / 100) + "." +
                    std::to_string(100 + c % 100).substr(1) + ", '" + (i % 97 == 0 ? "S" : "N") + "'); ";
            }
            Sql(bloco + "END");
        }
        IniciarSimulador(0);  // the simulator's own window off: the service keeps its own
        GravarConfigIfood();
        // Rows a killed process held are taken back a minute after their reservation by the new
        // process's cycles, without the clock moved (ConferirReservasAposMorte).
        EscreverIniServico("IntervaloSegundos=1\r\nMinutosRecuperarProcessando=1\r\n");
        IniciarServico();
        Dizer("catalogo de " + std::to_string(codigos.size()) + " produtos; servico iniciado (primeira carga)");
        FAlteracoes = std::make_unique<TAlteracoesErp>(FBancoTeste.NovaConexao(), codigos,
                                                       std::vector<int>{1, 2, 3, 4, 5, 6}, FOpcoes.Semente + 1);
        FAlteracoes->Iniciar();
    }

    // --- the storm ------------------------------------------------------------------------------

    // Fault kinds in rounds: each round is every kind once, in an order drawn from the seed; the
    // hang, which holds the service for a whole time-out, only in every third round.
    TFalhaSoak ProximaFalha() {
        if (FRodada.empty()) {
            for (const auto& [falha, nome] : Falhas)
                if (falha != TFalhaSoak::Travar || FRodadas % 3 == 0) FRodada.push_back(falha);
            std::shuffle(FRodada.begin(), FRodada.end(), FAcaso);
            ++FRodadas;
        }
        TFalhaSoak f = FRodada.back();
        FRodada.pop_back();
        return f;
    }

    void Tempestade() {
        const auto fim = Relogio::now() + FOpcoes.Duracao;
        // At least 20 faults in any run, one every 7 s on average in longer ones.
        const int quantas = std::max<int>(20, static_cast<int>(FOpcoes.Duracao.count() / 7));
        const double media = std::chrono::duration<double>(FOpcoes.Duracao).count() / (quantas + 1);
        std::uniform_real_distribution<double> espaco(0.3 * media, 1.7 * media);
        auto proximaFalha = Relogio::now() + std::chrono::milliseconds(static_cast<int64_t>(espaco(FAcaso) * 1000));
        auto proximoSalto = Relogio::now() + SaltoDeRelogioACada;
        Dizer("tempestade de " + std::to_string(FOpcoes.Duracao.count()) + " s: uma falha a cada " +
              std::to_string(static_cast<int>(media)) + " s em media (pelo menos 20)");
        int feitas = 0;
        while (Relogio::now() < fim || feitas < 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            VigiarServidor();
            VigiarServico();
            const auto agora = Relogio::now();
            if (agora >= proximoSalto) {
                SaltoDeRelogio();
                proximoSalto = Relogio::now() + SaltoDeRelogioACada;
            }
            if (agora >= proximaFalha) {
                const TFalhaSoak f = ProximaFalha();
                ++feitas;
                Dizer("falha " + std::to_string(feitas) + ": " + NomeFalha(f));
                Aplicar(f);
                ++FContagemFalhas[NomeFalha(f)];
                proximaFalha = Relogio::now() + std::chrono::milliseconds(static_cast<int64_t>(espaco(FAcaso) * 1000));
            }
        }
        FAlteracoes->Parar();
        FSimulador->Cliente().Delete("/_admin/faults");
        std::string feitasErp;
        for (const auto& [tipo, n] : FAlteracoes->Feitas()) feitasErp += " " + tipo + "=" + std::to_string(n);
        Dizer("tempestade encerrada: " + std::to_string(feitas) + " falhas; alteracoes do ERP:" + feitasErp +
              "; recusadas pelo servidor fora do ar: " + std::to_string(FAlteracoes->Recusadas()));
    }

    static std::string NomeFalha(TFalhaSoak AFalha) {
        for (const auto& [f, nome] : Falhas)
            if (f == AFalha) return nome;
        return "?";
    }

    void Armar(const std::string& AConsulta) { Admin("/_admin/faults?" + AConsulta); }

    void Aplicar(TFalhaSoak AFalha) {
        std::uniform_int_distribution<int> poucas(1, 3);
        switch (AFalha) {
            case TFalhaSoak::MatarServico:
                Matar();
                break;
            case TFalhaSoak::MatarComLoteEmVoo:
                // The simulator holds the batch 20 s, then takes it: the service is killed while
                // it waits, so iFood has the batch and the queue does not know.
                if (!SegurarProximoLote(AtrasoLoteEmVooNaMorte)) Dizer("  nenhum lote saiu: kill -9 sem lote em voo");
                Matar();
                // The clock moved 40 minutes before the simulator takes that batch would let the
                // restarted service resend its rows first, and the older batch overwrite newer
                // values: in real time the rows are recovered only long after iFood took it.
                FSaltoNaoAntesDe = Relogio::now() + std::chrono::milliseconds(AtrasoLoteEmVooNaMorte + 2000);
                // Every other such death is restarted the way a service manager does it, with no
                // clock moved: the new process alone must take the dead one's rows back.
                if (FMortesSemSalto++ % 2 == 0) ConferirReservasAposMorte();
                break;
            case TFalhaSoak::ReiniciarFirebird:
                ReiniciarFirebird();
                break;
            case TFalhaSoak::ReiniciarFirebirdComLoteEmVoo:
                // iFood takes the batch 3 s later, when the service's connection is gone.
                if (!SegurarProximoLote(3000)) Dizer("  nenhum lote saiu: servidor derrubado sem lote em voo");
                ReiniciarFirebird();
                break;
            case TFalhaSoak::DerrubarConexao:
                Armar("drop=1&count=" + std::to_string(poucas(FAcaso)));
                break;
            case TFalhaSoak::Http500:
                Armar("status=500&count=" + std::to_string(poucas(FAcaso)));
                break;
            case TFalhaSoak::Http502:
                Armar("status=502&body=%3Chtml%3EBad%20Gateway%3C%2Fhtml%3E&count=" + std::to_string(poucas(FAcaso)));
                break;
            case TFalhaSoak::Http503:
                Armar("status=503&count=" + std::to_string(poucas(FAcaso)));
                break;
            case TFalhaSoak::Travar:
                // Past the client's 60 s time-out, then dropped: the batch is never taken.
                Armar("delayMs=65000&drop=1&path=/item/");
                break;
            case TFalhaSoak::JsonQuebrado:
                // The token renewal that the revoked access token forces is answered 200 with a
                // cut JSON body, and the next batch 500 with one. (A 2xx of the ingestion is a
                // success whatever its body says: iFood took the batch before answering.)
                Admin("/_admin/tokens/revoke");
                Armar("status=200&body=%7B%22accessToken%22%3A%22abc&path=/authentication/");
                Armar("status=500&body=%7B%22code%22%3A%22Internal&path=/item/");
                break;
            case TFalhaSoak::Tempestade429ComRetryAfter:
                Armar("status=429&retryAfter=" + std::to_string(poucas(FAcaso)) +
                      "&count=" + std::to_string(3 + poucas(FAcaso)) + "&path=/item/");
                break;
            case TFalhaSoak::Tempestade429SemRetryAfter:
                Armar("status=429&count=" + std::to_string(3 + poucas(FAcaso)) + "&path=/item/");
                break;
            case TFalhaSoak::RevogarToken:
                if (FRevogacoes++ % 2 == 0) {
                    Admin("/_admin/tokens/revoke");  // access tokens: the refresh token renews
                } else {
                    // Every token: the service cannot renew, until the store authorises again.
                    Admin("/_admin/tokens/revoke?scope=all");
                    std::this_thread::sleep_for(std::chrono::seconds(3));
                    NoBanco([&] { GravarNovosTokens(); });
                    Dizer("  loja autorizou de novo (tokens novos gravados)");
                }
                break;
        }
    }

    // Arms a delay of the next batch and waits until a batch has taken it (the service is then
    // waiting for iFood's answer); false when none went out.
    bool SegurarProximoLote(int AAtrasoMs) {
        FSimulador->Cliente().Delete("/_admin/faults");
        Armar("delayMs=" + std::to_string(AAtrasoMs) + "&path=/item/");
        auto tomada = [&] {
            return AguardarAte([&] { return FalhasArmadas() == 0 || !ServicoVivo(); }, std::chrono::seconds(5));
        };
        // Nothing goes out while the volume window is full or iFood paused the sends: the clock
        // moved on frees both.
        if (!tomada()) SaltoDeRelogio();
        if (tomada() && ServicoVivo()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return true;
        }
        FSimulador->Cliente().Delete("/_admin/faults");
        return false;
    }

    // A statement of the soak's own connection, again after the server came back.
    template <typename F>
    void NoBanco(F AFazer) {
        for (int tentativa = 1;; ++tentativa) {
            try {
                AFazer();
                return;
            } catch (const std::exception& e) {
                if (tentativa == 40) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        }
    }

    bool ServicoVivo() { return ServicoAindaVivo(); }

    // A server process that changed without the soak killing it crashed (its guardian started
    // it again): a fault of the server, told apart from the service's own.
    void VigiarServidor() {
        const pid_t atual = PidServidorFirebird();
        if (atual <= 0) return;  // between a crash and the guardian's restart
        if (FPidServidor > 0 && atual != FPidServidor) {
            ++FQuedasServidor;
            Dizer("  o servidor Firebird caiu sem ter sido derrubado (pid " + std::to_string(FPidServidor) + " -> " +
                  std::to_string(atual) + ")");
        }
        FPidServidor = atual;
    }

    void VigiarServico() {
        if (!ServicoRodando() || ServicoAindaVivo()) return;
        ++FQuedasInesperadas;
        Dizer("  o servico terminou sem que ninguem o parasse; reiniciado");
        MatarServico();
        IniciarServicoConferido();
    }

    void IniciarServicoConferido() {
        const int antes = ContarLog(Inicializado);
        const int retentativasAntes = ContarLog(LinhaRetentativa);
        try {
            IniciarServico();
        } catch (const std::exception& e) {
            VigiarServidor();
            // A failed start is tried again by the service itself after 60 s: given that time,
            // it counts as a start that came up, and says why it needed it.
            if (ServicoAindaVivo() && ContarLog(LinhaRetentativa) > retentativasAntes &&
                AguardarAte([&] { return ContarLog(Inicializado) > antes; }, std::chrono::seconds(150))) {
                ++FPartidasRetomadas;
                Dizer(std::string("  inicio do worker falhou e o servico o tentou de novo: ") + e.what());
                NoBanco([&] { FPartidaServicoBanco = AgoraServidor(); });
                return;
            }
            ++FPartidasFalhas;
            Dizer(std::string("  o servico nao iniciou: ") + e.what());
            MatarServico();
            NoBanco([&] { IniciarServico(); });
        }
        NoBanco([&] { FPartidaServicoBanco = AgoraServidor(); });
    }

    void Matar() {
        MatarServico();
        // What the killed process held: its batch in flight, if any.
        std::vector<std::string> reservados;
        NoBanco([&] {
            reservados.clear();
            for (const auto& l : Fila())
                if (l.Status == "R") reservados.push_back(l.SKU);
        });
        for (const auto& sku : reservados) ++FEmVoo[sku];
        if (!reservados.empty()) ++FMortesComReserva;
        Dizer("  " + std::to_string(reservados.size()) + " linha(s) reservada(s) no momento da morte");
        IniciarServicoConferido();
    }

    // No clock jump meanwhile: the rows reserved before the death leave the reserved state through
    // the restarted process's own cycles (a minute after their reservation), not a later start.
    void ConferirReservasAposMorte() {
        TDateTime morte = 0;
        NoBanco([&] { morte = AgoraServidor(); });
        const std::string presas = "STATUS='R' AND DATA_PROCESSAMENTO<='" + FormatarDataHora(morte) + "'";
        const bool livres = AguardarAte([&] { return Contar(presas) == 0; }, std::chrono::seconds(100));
        if (livres) {
            ++FRecuperadasSemSalto;
            return;
        }
        const int64_t n = Contar(presas);
        FPresasAposMorte += n;
        Dizer("  " + std::to_string(n) + " linha(s) do processo morto ainda reservada(s) 100 s depois, sem salto");
    }

    // Rows the running process reserved before the server went away must leave the reserved
    // state once it is back, not wait for a restart of the service: its batch in hand ends within
    // the client's time-out.
    void ConferirReservasAposQueda(TDateTime AQueda) {
        const std::string presas = "STATUS='R' AND DATA_PROCESSAMENTO>='" + FormatarDataHora(FPartidaServicoBanco) +
                                   "' AND DATA_PROCESSAMENTO<='" + FormatarDataHora(AQueda) + "'";
        if (AguardarAte([&] { return Contar(presas) == 0; }, std::chrono::seconds(75))) return;
        const int64_t n = Contar(presas);
        FPresasEmServicoVivo += n;
        Dizer("  " + std::to_string(n) + " linha(s) ainda reservada(s) 75 s depois da volta do servidor");
    }

    void ReiniciarFirebird() {
        TDateTime queda = 0;
        NoBanco([&] { queda = AgoraServidor(); });
        const pid_t pid = PidServidorFirebird();
        if (pid <= 0 || ::kill(pid, SIGKILL) != 0) {
            ++FFirebirdNaoReiniciado;
            Dizer("  nao foi possivel matar o servidor Firebird (root?)");
            return;
        }
        const bool voltou = AguardarAte(
            [&] {
                const pid_t novo = PidServidorFirebird();
                if (novo <= 0 || novo == pid) return false;
                try {
                    FBancoTeste.NovaConexao()->Conectar();
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            },
            std::chrono::seconds(60));
        if (!voltou) throw std::runtime_error("the Firebird server did not come back");
        FPidServidor = PidServidorFirebird();
        if (ServicoVivo()) ConferirReservasAposQueda(queda);
    }

    // The service stopped cleanly, every stored time moved on, the service started again.
    void SaltoDeRelogio() {
        std::this_thread::sleep_until(FSaltoNaoAntesDe);
        PararConferido();
        NoBanco([&] { AvancarRelogio(MinutosPorSalto); });
        IniciarServicoConferido();
        ++FSaltos;
    }

    void PararConferido() {
        try {
            PararServico();
        } catch (const std::exception& e) {
            ++FParadasSujas;
            Dizer(std::string("  parada sem codigo 0: ") + e.what());
            MatarServico();
        }
    }

    // --- the drain ------------------------------------------------------------------------------

    int64_t Contar(const std::string& ACondicao) {
        int64_t n = 0;
        NoBanco([&] { n = Inteiro("SELECT COUNT(*) AS V FROM IFOOD_CAT_FILA WHERE " + ACondicao); });
        return n;
    }

    // Returns when the service has nothing it may send: no row reserved, and either no waiting
    // row due or the volume window full (a quarter of the eligible products in 35 minutes, as
    // the service counts it). Twice in a row, a second apart, so a batch just recorded is not
    // taken for the end.
    bool NadaAEnviar() {
        if (Contar("STATUS='R'") > 0) return false;
        if (Contar("STATUS='P' AND (PROXIMA_TENTATIVA IS NULL OR PROXIMA_TENTATIVA<=CURRENT_TIMESTAMP)") == 0)
            return true;
        return Contar(
                   "STATUS='S' AND HTTP_STATUS BETWEEN 200 AND 299 AND "
                   "DATA_ENVIO >= DATEADD(-35 MINUTE TO CURRENT_TIMESTAMP)") >= LimiteJanela();
    }

    // Items the service may send per 35 minutes: a quarter of the eligible products.
    int64_t LimiteJanela() {
        int64_t elegiveis = 0;
        NoBanco([&] {
            elegiveis = Inteiro(
                "SELECT COUNT(*) AS V FROM PRODUTOS P LEFT JOIN SUBSECAO S ON P.SUBSECAO=S.CODIGO WHERE "
                "COALESCE(P.ESTOQUEATUAL,0)>0 AND (COALESCE(P.PRECOVENDA,0)>0 OR COALESCE(P.PRECOWEB,0)>0) AND "
                "COALESCE(S.NAOENVIAIFOOD,'N') NOT IN ('S','Y') AND COALESCE(P.IFOOD_NAOENVIARITEM,'N') NOT IN "
                "('S','Y')");
        });
        return std::max<int64_t>(1, std::max<int64_t>(1, elegiveis) / 4);
    }

    void AguardarParada() {
        int seguidas = 0;
        const auto limite = Relogio::now() + std::chrono::minutes(10);
        while (seguidas < 2 && Relogio::now() < limite) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            VigiarServico();
            seguidas = NadaAEnviar() ? seguidas + 1 : 0;
        }
    }

    void Drenar() {
        Dizer("drenagem: sem falhas, o servico roda ate a fila esvaziar");
        NoBanco([&] { GravarNovosTokens(); });  // the store authorised again, should all have been revoked
        // Batches as large as the volume window: the backlog drains in fewer cycles.
        EscreverIniServico("IntervaloSegundos=1\r\nBatchSize=500\r\n");
        // The volume window lets a quarter of the eligible products out per 35 minutes, so a large
        // backlog takes many rounds: the drain goes on while rounds make progress, and ends after
        // a few rounds that send nothing (a stuck row is then reported by the checks).
        int semProgresso = 0;
        int64_t antes = Contar("STATUS IN ('P','R')");
        for (int rodada = 1; antes > 0 && semProgresso < 3 && rodada <= 1000; ++rodada) {
            SaltoDeRelogio();
            // Until the service has nothing it may send: no reserved row, and the waiting rows the
            // same for a few cycles (the volume window or a retry time holds them).
            AguardarParada();
            const int64_t aguardando = Contar("STATUS IN ('P','R')");
            Dizer("  rodada " + std::to_string(rodada) + ": " + std::to_string(aguardando) +
                  " linha(s) pendente(s); janela de " + std::to_string(LimiteJanela()) + " item(ns)");
            semProgresso = aguardando < antes ? 0 : semProgresso + 1;
            antes = aguardando;
        }
        PararConferido();
    }

    // --- the checks -----------------------------------------------------------------------------

    struct TProdutoErp {
        std::string Nome;
        double Preco = 0, Estoque = 0;
        bool Visivel = false;
    };

    std::map<std::string, TProdutoErp> ProdutosErp() {
        std::map<std::string, TProdutoErp> produtos;
        TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
        TFbConsulta& q = unidade.Consulta();
        q.DefinirSQL(
            "SELECT P.CODIGO, TRIM(COALESCE(P.PRODUTO,'')||' '||COALESCE(P.APRESENTACAO,'')) AS NOME, "
            "COALESCE(P.ESTOQUEATUAL,0) AS E, COALESCE(P.PRECOVENDA,0) AS PV, COALESCE(P.PRECOWEB,0) AS PW, "
            "IIF(COALESCE(P.IFOOD_NAOENVIARITEM,'N') IN ('S','Y') OR COALESCE(S.NAOENVIAIFOOD,'N') IN ('S','Y'),1,0) "
            "AS BLOQ FROM PRODUTOS P LEFT JOIN SUBSECAO S ON S.CODIGO=P.SUBSECAO");
        q.Abrir();
        for (; !q.Fim(); q.Proximo()) {
            TProdutoErp p;
            p.Nome = q.LerTexto("NOME");
            const double web = q.LerMoeda("PW").ComoDouble();
            p.Preco = web > 0 ? web : q.LerMoeda("PV").ComoDouble();
            p.Estoque = std::max(0.0, q.LerMoeda("E").ComoDouble());
            p.Visivel = q.LerInteiro("BLOQ") == 0 && p.Preco > 0;
            produtos[Trim(q.LerTexto("CODIGO"))] = p;
        }
        return produtos;
    }

    // What the simulator holds of an item differs from the product, in words; empty when equal.
    static std::string Diferenca(const TProdutoErp& AProduto, const TItemSimulador* AItem) {
        if (!AProduto.Visivel) {
            if (!AItem) return "";
            const TJsonValor* ativo = AItem->Item.Membro("active");
            return ativo && !ativo->ComoBooleano() ? "" : "oculto no ERP, ativo no iFood";
        }
        if (!AItem) return "visivel no ERP, ausente no iFood";
        const TJsonValor& item = AItem->Item;
        std::string d;
        const TJsonValor* ativo = item.Membro("active");
        if (!ativo || !ativo->ComoBooleano()) d += " inativo no iFood;";
        const TJsonValor* nome = item.Membro("name");
        if (!nome || nome->TextoBruto() != AProduto.Nome)
            d += " nome '" + (nome ? nome->TextoBruto() : "") + "' != '" + AProduto.Nome + "';";
        const TJsonValor* precos = item.Membro("prices");
        const TJsonValor* preco = precos ? precos->Membro("price") : nullptr;
        if (!preco || !preco->ComoDouble() || std::fabs(*preco->ComoDouble() - AProduto.Preco) > 0.001)
            d += " preco " + (preco && preco->ComoDouble() ? std::to_string(*preco->ComoDouble()) : "?") +
                 " != " + std::to_string(AProduto.Preco) + ";";
        const TJsonValor* inventario = item.Membro("inventory");
        const TJsonValor* estoque = inventario ? inventario->Membro("stock") : nullptr;
        if (!estoque || !estoque->ComoDouble() || std::fabs(*estoque->ComoDouble() - AProduto.Estoque) > 0.0005)
            d += " estoque " + (estoque && estoque->ComoDouble() ? std::to_string(*estoque->ComoDouble()) : "?") +
                 " != " + std::to_string(AProduto.Estoque) + ";";
        return d;
    }

    void ConferirTudo() {
        Dizer("conferencia");
        std::string resumo;
        for (const auto& [nome, n] : FContagemFalhas) resumo += " [" + nome + "]=" + std::to_string(n);
        Dizer("falhas aplicadas:" + resumo + "; saltos de relogio: " + std::to_string(FSaltos));

        Conferir(FQuedasInesperadas == 0, "o servico nunca terminou sozinho",
                 std::to_string(FQuedasInesperadas) + " queda(s)");
        Conferir(FParadasSujas == 0 && FPartidasFalhas == 0, "toda parada terminou com codigo 0 e toda partida subiu",
                 std::to_string(FParadasSujas) + " parada(s) sem codigo 0, " + std::to_string(FPartidasFalhas) +
                     " partida(s) falha(s)");
        Conferir(FFirebirdNaoReiniciado == 0, "o servidor Firebird foi derrubado quando pedido");
        // The server crashed by itself, a few times an hour, while every start of the service
        // re-created the change triggers that the ERP was firing; a crash now means something
        // the service does brings it down again. Starts the service had to try again are told
        // apart: the service rides them out.
        VigiarServidor();
        Conferir(FQuedasServidor == 0, "o servidor Firebird nunca caiu por conta propria",
                 std::to_string(FQuedasServidor) + " queda(s); " + std::to_string(FPartidasRetomadas) +
                     " inicio(s) do worker tentado(s) de novo pelo servico");
        Conferir(FPresasAposMorte == 0, "linhas de um processo morto retomadas pelo reinicio sem salto de relogio",
                 std::to_string(FRecuperadasSemSalto) + " morte(s) conferida(s)");
        Conferir(FPresasEmServicoVivo == 0, "nenhuma linha presa em reserva com o servico rodando apos queda do banco",
                 std::to_string(FPresasEmServicoVivo) + " linha(s)");

        const auto fila = Fila();
        int64_t reservadas = 0, aguardando = 0, enviadas = 0, desistidas = 0, desistidasSemMotivo = 0;
        for (const auto& l : fila) {
            if (l.Status == "R") ++reservadas;
            if (l.Status == "P") ++aguardando;
            if (l.Status == "S") ++enviadas;
            if (l.Status == "X") {
                ++desistidas;
                if (Trim(l.Erro).empty()) ++desistidasSemMotivo;
            }
        }
        Dizer("fila: " + std::to_string(fila.size()) + " linhas, " + std::to_string(enviadas) + " enviadas, " +
              std::to_string(desistidas) + " desistidas");
        Conferir(reservadas == 0 && aguardando == 0, "fila drenada: nada reservado nem aguardando",
                 std::to_string(reservadas) + " reservada(s), " + std::to_string(aguardando) + " aguardando");
        Conferir(desistidasSemMotivo == 0, "toda desistencia tem motivo registrado",
                 std::to_string(desistidasSemMotivo) + " sem motivo");

        // One history row per attempt: a success for a sent row, a failure for each attempt
        // counted; a row refused before sending has its refusal as its last failure.
        std::map<int64_t, std::pair<int64_t, int64_t>> historico;
        std::map<std::string, int64_t> sucessosPorSku;
        {
            TFbUnidadeTrabalho unidade(*FConn, TFbUnidadeTrabalho::TModo::CadaComando);
            TFbConsulta& q = unidade.Consulta();
            q.DefinirSQL(
                "SELECT FILA_ID, SKU, SUM(IIF(SUCESSO='S',1,0)) AS S, SUM(IIF(SUCESSO='N',1,0)) AS N, "
                "SUM(IIF(SUCESSO='S' AND ERRO_MSG STARTING WITH :GEMEA,1,0)) AS G FROM IFOOD_CAT_LOG "
                "GROUP BY FILA_ID, SKU");
            // A twin's success went out once with its row: one acceptance for both.
            const std::string nota = TCatalogoBanco::NotaGemea(0);
            q.ParamTexto("GEMEA", nota.substr(0, nota.find(" 0")));
            q.Abrir();
            for (; !q.Fim(); q.Proximo()) {
                historico[q.LerInteiro("FILA_ID")] = {q.LerInteiro("S"), q.LerInteiro("N")};
                sucessosPorSku[Trim(q.LerTexto("SKU"))] += q.LerInteiro("S") - q.LerInteiro("G");
            }
        }
        int64_t inconsistentes = 0;
        std::string exemplos;
        for (const auto& l : fila) {
            const auto [s, n] = historico[l.ID];
            const bool recusadaAntes =
                l.Status == "X" && l.Http == 0 &&
                (l.Erro.rfind("Produto nao localizado", 0) == 0 || l.Erro.rfind("Linha da fila sem codigo", 0) == 0);
            const bool ok =
                s == (l.Status == "S" ? 1 : 0) && (recusadaAntes ? n >= 1 && n <= l.Tentativas : n == l.Tentativas);
            if (!ok) {
                if (++inconsistentes <= 5)
                    exemplos += " [linha " + std::to_string(l.ID) + " " + l.SKU + " " + l.Tipo + " " + l.Status +
                                " tentativas=" + std::to_string(l.Tentativas) + " historico S=" + std::to_string(s) +
                                " N=" + std::to_string(n) + " erro=" + l.Erro + "]";
            }
        }
        Conferir(inconsistentes == 0, "historico: um registro por tentativa",
                 std::to_string(inconsistentes) + " linha(s) inconsistente(s)" + exemplos);

        // Items the simulator accepted against successes the history records, per barcode. More
        // on the simulator is allowed only for barcodes reserved at a kill, once per such kill.
        const auto itens = ItensSimulador();
        int64_t emVooReenviados = 0, duplicadosSemMorte = 0, perdidos = 0;
        std::string exemplosDup;
        for (const auto& [barcode, item] : itens) {
            const int64_t aceitos = item.Posts + item.Patches;
            const int64_t registrados = sucessosPorSku.count(barcode) ? sucessosPorSku.at(barcode) : 0;
            const int64_t excesso = aceitos - registrados;
            const int64_t permitido = FEmVoo.count(barcode) ? FEmVoo.at(barcode) : 0;
            if (excesso < 0) ++perdidos;
            if (excesso > permitido) {
                duplicadosSemMorte += excesso - permitido;
                if (duplicadosSemMorte <= 5)
                    exemplosDup += " [" + barcode + " aceitos=" + std::to_string(aceitos) +
                                   " sucessos=" + std::to_string(registrados) + "]";
            }
            emVooReenviados += std::clamp<int64_t>(excesso, 0, permitido);
        }
        for (const auto& [sku, n] : sucessosPorSku)
            if (n > 0 && !itens.count(sku)) ++perdidos;
        Dizer("lotes em voo numa morte: " + std::to_string(FMortesComReserva) + " morte(s) com linhas reservadas; " +
              std::to_string(emVooReenviados) + " item(ns) aceito(s) duas vezes por isso");
        Conferir(duplicadosSemMorte == 0, "nenhum item aceito duas vezes fora de lote em voo numa morte",
                 std::to_string(duplicadosSemMorte) + " envio(s) a mais" + exemplosDup);
        Conferir(perdidos == 0, "todo sucesso do historico esta no simulador",
                 std::to_string(perdidos) + " codigo(s) com menos aceites que sucessos");

        // Final values: every product as the ERP has it now, and deleted products hidden.
        const auto produtos = ProdutosErp();
        int64_t iguais = 0, explicadas = 0, divergentes = 0;
        std::string exemplosDiv;
        // A product whose change was given up after iFood refused it (HTTP 400) or after its
        // attempts ran out may differ. A row refused before sending does not excuse a difference:
        // it is refused because the product's state at that moment belongs to another row.
        std::map<std::string, std::string> desistidosComMotivo;  // SKU -> its last given-up row
        for (const auto& l : fila)
            if (l.Status == "X" && !Trim(l.Erro).empty() && l.Http != 0)
                desistidosComMotivo[l.SKU] = l.Tipo + " " + std::to_string(l.Http) + " " + l.Erro.substr(0, 80);
        std::string exemplosExp;
        auto conferirItem = [&](const std::string& codigo, const TProdutoErp& produto) {
            auto it = itens.find(codigo);
            const std::string d = Diferenca(produto, it == itens.end() ? nullptr : &it->second);
            if (d.empty()) {
                ++iguais;
            } else if (desistidosComMotivo.count(codigo)) {
                if (++explicadas <= 8)
                    exemplosExp += " [" + codigo + ":" + d + " <- " + desistidosComMotivo[codigo] + "]";
            } else {
                ++divergentes;
                if (divergentes <= 8) exemplosDiv += " [" + codigo + ":" + d + "]";
            }
        };
        for (const auto& [codigo, produto] : produtos) conferirItem(codigo, produto);
        int64_t excluidos = 0;
        for (const auto& codigo : FAlteracoes->TodosOsCodigos()) {
            if (produtos.count(codigo)) continue;
            ++excluidos;
            conferirItem(codigo, TProdutoErp{});
        }
        Dizer("valores finais: " + std::to_string(iguais) + " iguais, " + std::to_string(explicadas) +
              " diferentes com linha desistida pelo iFood ou sem tentativas, " + std::to_string(excluidos) +
              " produto(s) excluido(s)" + exemplosExp);
        Conferir(divergentes == 0, "todo produto tem no simulador seus valores finais (ou desistencia pelo iFood)",
                 std::to_string(divergentes) + " divergente(s)" + exemplosDiv);
    }

    static constexpr auto SaltoDeRelogioACada = std::chrono::seconds(10);
    static constexpr int AtrasoLoteEmVooNaMorte = 20000;  // ms the simulator holds the batch of a kill
    // Past the longest wait the service sets itself: 35 minutes after a 429 without Retry-After.
    static constexpr int MinutosPorSalto = 40;

    TOpcoes FOpcoes;
    std::mt19937 FAcaso;
    Relogio::time_point FInicio;
    std::unique_ptr<TAlteracoesErp> FAlteracoes;
    std::vector<TFalhaSoak> FRodada;
    int FRodadas = 0;
    int FRevogacoes = 0;
    int FSaltos = 0;
    int FMortesSemSalto = 0;
    int FRecuperadasSemSalto = 0;
    int64_t FPresasAposMorte = 0;
    Relogio::time_point FSaltoNaoAntesDe{};  // no clock jump while a killed process's batch is held
    std::map<std::string, int> FContagemFalhas;
    std::map<std::string, int64_t> FEmVoo;  // barcode -> kills at which its row was reserved
    int64_t FMortesComReserva = 0;
    TDateTime FPartidaServicoBanco = 0;  // the database's clock when the service last started
    int64_t FPresasEmServicoVivo = 0;
    int FQuedasInesperadas = 0, FParadasSujas = 0, FPartidasFalhas = 0, FFirebirdNaoReiniciado = 0;
    static constexpr const char* LinhaRetentativa = "Inicio do worker tentado de novo";
    int FQuedasServidor = 0, FPartidasRetomadas = 0;
    pid_t FPidServidor = -1;  // the server process as the soak last knew it
    int FPassou = 0, FFalhou = 0;
};

}  // namespace

int main(int argc, char** argv) {
    TOpcoes opcoes;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (i + 1 >= argc) throw std::invalid_argument(a);
            const std::string v = argv[++i];
            if (a == "--duracao")
                opcoes.Duracao = LerDuracao(v);
            else if (a == "--semente")
                opcoes.Semente = static_cast<uint32_t>(std::stoul(v));
            else if (a == "--produtos")
                opcoes.Produtos = std::stoi(v);
            else
                throw std::invalid_argument(a);
        }
    } catch (const std::exception&) {
        std::cerr << "usage: soak [--duracao 150s|60m|1h] [--semente N] [--produtos N]\n";
        return 64;
    }
    std::cout << "soak: duracao " << opcoes.Duracao.count() << " s, semente " << opcoes.Semente << ", "
              << opcoes.Produtos << " produtos" << std::endl;
    try {
        TSoak soak(opcoes);
        // The database client library catches these; the soak is ended by them like any program.
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        return soak.Rodar();
    } catch (const std::exception& e) {
        std::cout << "soak aborted: " << e.what() << "\n0 passed, 1 failed" << std::endl;
        return 1;
    }
}
