/*
 * Turns the command line into a TConfigSimulador and supplies the usage text. LerArgumentos walks
 * the words once, overwriting the defaults of the config, and passes numbers through two strict
 * readers that check the range. Required values are checked only after the walk, when the
 * environment has had its chance to fill in the secret. Bad input of any kind ends in an Exception
 * whose message names the option.
 */
#include "tools/ifood_simulator/ArgumentosSimulador.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/Erros.h"

namespace {

int64_t LerInteiro(const std::string& ANome, const std::string& AValor, int64_t AMinimo, int64_t AMaximo) {
    int64_t valor = 0;
    const char* fim = AValor.data() + AValor.size();
    auto [p, ec] = std::from_chars(AValor.data(), fim, valor);
    // The whole word must be the number: "80a" stops before the a and is refused, as are an empty
    // value and one that overflows int64_t.
    if (AValor.empty() || ec != std::errc() || p != fim || valor < AMinimo || valor > AMaximo)
        throw Exception("Valor invalido para " + ANome + ": " + AValor + " (inteiro de " + std::to_string(AMinimo) +
                        " a " + std::to_string(AMaximo) + ").");
    return valor;
}

double LerFracao(const std::string& ANome, const std::string& AValor) {
    char* fim = nullptr;
    double valor = std::strtod(AValor.c_str(), &fim);
    // Comparing against the real end of the string refuses trailing text. NaN needs the isfinite
    // test, since neither comparison would catch it. So "0.25" and "1" pass, while "0", "1.5" and
    // "nan" are refused.
    if (AValor.empty() || fim != AValor.c_str() + AValor.size() || !std::isfinite(valor) || valor <= 0 || valor > 1)
        throw Exception("Valor invalido para " + ANome + ": " + AValor + " (fracao acima de 0 e ate 1).");
    return valor;
}

}  // namespace

// Expects the words without the program name, which would be refused as an unknown argument.
// --help isn't accepted here either, so the caller has to handle it first. When an option is
// repeated, the last value wins.
TConfigSimulador LerArgumentos(const std::vector<std::string>& AArgumentos) {
    TConfigSimulador config;
    for (size_t i = 0; i < AArgumentos.size(); ++i) {
        const std::string& nome = AArgumentos[i];
        // Steps i onto the value, so the loop's own increment then moves past it. Call it exactly
        // once per option that takes a value, and not for flags such as --quiet. The next word is
        // taken as it stands, and nome still refers to the option for error messages.
        auto valor = [&]() -> const std::string& {
            if (i + 1 >= AArgumentos.size()) throw Exception("Falta o valor de " + nome + ".");
            return AArgumentos[++i];
        };
        if (nome == "--port")
            config.Porta = static_cast<int>(LerInteiro(nome, valor(), 0, 65535));
        else if (nome == "--client-id")
            config.ClientId = valor();
        else if (nome == "--client-secret")
            config.ClientSecret = valor();
        else if (nome == "--merchant-id")
            config.MerchantId = valor();
        else if (nome == "--merchant-name")
            config.MerchantNome = valor();
        else if (nome == "--expires-in")
            config.ExpiresIn = LerInteiro(nome, valor(), -1, 100000000);
        else if (nome == "--keep-used-refresh-tokens")
            config.ManterRefreshAntigo = true;
        else if (nome == "--catalog-size")
            config.TamanhoCatalogo = LerInteiro(nome, valor(), 0, 1000000000);
        else if (nome == "--window-share")
            config.ParcelaJanela = LerFracao(nome, valor());
        else if (nome == "--window-seconds")
            config.SegundosJanela = LerInteiro(nome, valor(), 1, 100000000);
        else if (nome == "--quiet")
            config.Silencioso = true;
        else
            throw Exception("Argumento desconhecido: " + nome + ". Use --help.");
    }
    // The command line wins over the environment. getenv returns null for an unset variable, and a
    // std::string must not be assigned from null.
    if (config.ClientSecret.empty()) {
        if (const char* doAmbiente = std::getenv("IFOOD_SIMULATOR_CLIENT_SECRET")) config.ClientSecret = doAmbiente;
    }
    if (config.ClientId.empty()) throw Exception("Informe --client-id.");
    if (config.ClientSecret.empty())
        throw Exception("Informe --client-secret ou a variavel de ambiente IFOOD_SIMULATOR_CLIENT_SECRET.");
    if (config.MerchantId.empty() || config.MerchantId.find('/') != std::string::npos)
        throw Exception("--merchant-id deve ser um identificador sem '/'.");
    return config;
}

// The defaults and limits are typed by hand here, so a change to an option above or to a default
// in TConfigSimulador must be repeated in this text. A closing parenthesis directly followed by a
// double quote would end the raw string early.
std::string TextoAjuda() {
    return R"(Usage: ifood_simulator --client-id ID --client-secret SECRET [options]

Serves a stand-in for the iFood Merchant API on 127.0.0.1 and prints "PORT <n>" as its first
line on stdout. Runs until SIGINT or SIGTERM.

  --port N                    listening port (default 0: an ephemeral port)
  --client-id ID              the OAuth client id accepted by the token endpoints (required)
  --client-secret SECRET      its secret (or env IFOOD_SIMULATOR_CLIENT_SECRET) (required)
  --merchant-id ID            the one merchant the simulator serves
                              (default 00000000-0000-4000-8000-000000000001)
  --merchant-name NAME        its display name (default "Farmacia Simulada")
  --expires-in SECONDS        lifetime of issued access tokens (default 21600)
  --keep-used-refresh-tokens  a refresh token stays valid after a refresh (default: it is
                              replaced by the new one)
  --catalog-size N            catalogue size the volume window is sized from (default 0: no window)
  --window-share F            share of the catalogue accepted per window, 0 < F <= 1 (default 0.25)
  --window-seconds N          window length in seconds (default 2100)
  --quiet                     no request log lines on stderr
  --help                      this text
)";
}
