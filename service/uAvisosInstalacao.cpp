/*
 * Turns the folder check's findings into text, in two strengths: one function returns them as
 * warnings, the other raises an exception that refuses the installation. The warnings also take in
 * those of AvisosPermissoes and use the running executable's own name, while the refusal relies on
 * the name its caller passes.
 */
#include "service/uAvisosInstalacao.h"

#include "base/Caminho.h"
#include "base/Erros.h"
#include "platform/ContaServico.h"
#include "platform/PastaExecutavel.h"
#include "platform/ProtecaoPasta.h"

namespace {

// An empty result is a valid answer: ConferirPastaPrograma then leaves the executable out of its
// list.
std::string NomeDoExecutavel() {
    try {
        return Utf8DeCaminho(CaminhoDeUtf8(CaminhoDoExecutavel()).filename());
    } catch (const std::exception&) {
        return std::string();  // the folder, the library and the ini files are still checked
    }
}

}  // namespace

std::vector<std::string> AvisosInstalacao(const std::string& APasta) {
    std::vector<std::string> avisos;
    for (const auto& problema : ConferirPastaPrograma(APasta, NomeDoExecutavel()))
        avisos.push_back(TextoProblemaPasta(problema));
    for (auto& aviso : AvisosPermissoes(APasta)) avisos.push_back(std::move(aviso));
    return avisos;
}

void ExigirPastaProtegida(const std::string& APasta, const std::string& ANomeExecutavel) {
    const std::vector<TProblemaPasta> problemas = ConferirPastaPrograma(APasta, ANomeExecutavel);
    if (problemas.empty()) return;
    std::string texto =
        "Instalacao recusada: o servico roda com os direitos do sistema o que esta nesta pasta, e quem nao e "
        "administrador pode altera-lo.";
    // One indented line per problem, so a single refusal shows everything there is to correct.
    for (const auto& problema : problemas) texto += "\n  " + TextoProblemaPasta(problema);
    texto +=
        "\nInstale com o instalador do srvveltoifood (no Linux o pacote .deb, em /opt/srvveltoifood; no Windows o "
        ".msi, em Arquivos de Programas) ou corrija o que esta acima e rode -INSTALL de novo. -INSTALL -FORCAR "
        "instala assim mesmo.";
    throw Exception(texto);
}
