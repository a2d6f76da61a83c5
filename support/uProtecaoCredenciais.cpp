/*
 * Converts a secret between plain text and a prefixed Base64 form of a machine-protected blob. The
 * prefix alone tells the two forms apart, so both directions trim first and test it before calling
 * the platform. An EProtecaoMaquina from there is rethrown as EProtecaoCredenciais.
 */
#include "support/uProtecaoCredenciais.h"

#include "base/Base64.h"
#include "base/Texto.h"
#include "platform/MemoriaSegura.h"
#include "platform/ProtecaoMaquina.h"

namespace {

constexpr const char* Prefixo = "DPAPI:v1:";
// Must equal the length of Prefixo, since decoding skips this many characters: "DPAPI:v1:AAEC"
// leaves "AAEC".
constexpr size_t TamanhoPrefixo = 9;
constexpr const char* Descricao = "VELTO SYSTEM - iFood Client Secret";

}  // namespace

bool CredencialProtegida(const std::string& AValor) { return ComecaComSemCaixa(Trim(AValor), Prefixo); }

std::string ProtegerCredencial(const std::string& ASegredo) {
    std::string segredo = Trim(ASegredo);
    // Declared after segredo, so it is destroyed first, while the text it wipes still exists.
    TApagarTextoAoSair apagarSegredo(segredo);
    if (segredo.empty()) return std::string();
    // A copy: the guard wipes segredo itself on the way out.
    if (CredencialProtegida(segredo)) return std::string(segredo);

    try {
        TBytesSeguros blob =
            ProtegerComChaveMaquina(reinterpret_cast<const unsigned char*>(segredo.data()), segredo.size(), Descricao);
        return Prefixo + CodificarBase64(blob.data(), blob.size());
    } catch (const EProtecaoMaquina& e) {
        // The exposed-key message passes through unchanged; any other code gets the generic text
        // with its number.
        if (e.Codigo() == CodigoProtecaoChaveExposta) throw EProtecaoCredenciais(e.Message());
        throw EProtecaoCredenciais(
            "Nao foi possivel proteger a credencial. Erro do Windows: " + std::to_string(e.Codigo()) + ".");
    }
}

std::string DesprotegerCredencial(const std::string& AValor) {
    std::string valor = Trim(AValor);
    if (valor.empty() || !CredencialProtegida(valor)) return valor;

    TBytesSeguros blob;
    // The offset holds because valor is trimmed and its prefix was just confirmed; cutting by
    // length also suits a prefix in another letter case.
    if (!DecodificarBase64(std::string_view(valor).substr(TamanhoPrefixo), blob))
        throw EProtecaoCredenciais("A credencial criptografada armazenada no banco e invalida.");
    if (blob.empty()) throw EProtecaoCredenciais("A credencial criptografada armazenada no banco esta vazia.");

    try {
        TBytesSeguros claro = DesprotegerComChaveMaquina(blob.data(), blob.size(), Descricao);
        return std::string(claro.begin(), claro.end());
    } catch (const EProtecaoMaquina& e) {
        // The store must fix the key's mode, not look for another computer: say what to run.
        if (e.Codigo() == CodigoProtecaoChaveExposta) throw EProtecaoCredenciais(e.Message());
        throw EProtecaoCredenciais(
            "Nao foi possivel abrir a credencial. Ela pode ter sido gravada em outro computador. Erro do Windows: " +
            std::to_string(e.Codigo()) + ".");
    }
}
