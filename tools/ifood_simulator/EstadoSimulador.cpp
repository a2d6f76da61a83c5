/*
 * Builds, resets and dates the simulator's shared state, and issues its random texts and tokens.
 * The constructor and a later reset run the same routine, so both end with the same empty
 * collections and opening hours. No method here takes the lock: callers that share the state must
 * hold it already, as a std::mutex cannot be locked twice by one thread.
 */
#include "tools/ifood_simulator/EstadoSimulador.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

// Inicial is declared before Config, so it is copied before AConfig is moved from.
TEstadoSimulador::TEstadoSimulador(TConfigSimulador AConfig) : Inicial(AConfig), Config(std::move(AConfig)) {
    Reiniciar(false);
}

int64_t TEstadoSimulador::AgoraMs() const {
    // steady_clock counts from an arbitrary start, so these values suit expiry and window
    // arithmetic but not dates.
    auto desdeInicio = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(desdeInicio).count() + DeslocamentoMs;
}

std::string TEstadoSimulador::AgoraIso() const {
    // Dates need the wall clock, so only the offset is shared with AgoraMs.
    auto agora = std::chrono::system_clock::now() + std::chrono::milliseconds(DeslocamentoMs);
    int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count();
    std::time_t segundos = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&segundos, &utc);
    char texto[64];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    return texto;
}

std::string TEstadoSimulador::NovoSegredo(const std::string& APrefixo, size_t ABytes) {
    // random_device reads the kernel's generator: tokens must not be guessable from earlier ones.
    static std::random_device fonte;
    static const char hex[] = "0123456789abcdef";
    std::string texto = APrefixo;
    // Each byte gives two digits, high half first: 0xA7 appends "a7", so the default 16 bytes add
    // 32 digits to the prefix.
    for (size_t i = 0; i < ABytes; ++i) {
        unsigned byte = fonte() & 0xFFu;
        texto += hex[byte >> 4];
        texto += hex[byte & 0x0Fu];
    }
    return texto;
}

TEstadoSimulador::TParTokens TEstadoSimulador::EmitirTokens(bool ARefresh) {
    TParTokens par;
    par.Acesso = NovoSegredo("at-");
    par.ExpiresIn = Config.ExpiresIn;
    TokensAcesso[par.Acesso] = TTokenAcesso{AgoraMs() + Config.ExpiresIn * 1000, false};
    if (ARefresh) {
        par.Refresh = NovoSegredo("rt-");
        TokensRefresh.insert(par.Refresh);
    }
    return par;
}

void TEstadoSimulador::AplicarJanela() {
    Janela.Configurar(Config.TamanhoCatalogo, Config.ParcelaJanela, Config.SegundosJanela);
}

void TEstadoSimulador::Reiniciar(bool AManterTokens) {
    // Restored first, because the window and the store id below are read from Config.
    Config = Inicial;
    // The clock offset stays with the tokens, as their expiry times were computed with it: setting
    // it to 0 would move an advanced clock back and lengthen their life.
    if (!AManterTokens) {
        DeslocamentoMs = 0;
        TokensAcesso.clear();
        TokensRefresh.clear();
    }
    CodigosUsuario.clear();
    CodigosAutorizacao.clear();
    Itens.clear();
    Janela.Limpar();
    AplicarJanela();
    Contadores.clear();
    ItensAceitosPost = 0;
    ItensAceitosPatch = 0;
    Falhas.Limpar();
    Eventos.clear();
    Pedidos.clear();
    Interrupcoes.clear();
    Horarios = TJsonValor::Objeto();
    Horarios.Adicionar("storeId", TJsonValor::Texto(Config.MerchantId));
    TJsonValor turnos = TJsonValor::Matriz();
    for (const char* dia : {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"}) {
        TJsonValor turno = TJsonValor::Objeto();
        turno.Adicionar("dayOfWeek", TJsonValor::Texto(dia))
            .Adicionar("start", TJsonValor::Texto("08:00:00"))
            .Adicionar("duration", TJsonValor::Numero(int64_t{720}));
        turnos.Adicionar(std::move(turno));
    }
    Horarios.Adicionar("shifts", std::move(turnos));
}
