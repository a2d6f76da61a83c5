#include <aclapi.h>

#include <filesystem>
#include <memory>

#include "base/Caminho.h"
#include "platform/BibliotecaDinamica.h"
#include "platform/ProtecaoPasta.h"
#include "platform/windows/DescritorSeguranca.h"

namespace {

constexpr const char* Correcao =
    "reinstale com o instalador do srvveltoifood (.msi), que instala em Arquivos de Programas e deixa a pasta "
    "so para administradores, ou retire esse acesso nas propriedades de seguranca";

void Conferir(const std::filesystem::path& ACaminho, const std::vector<velto_win::TSid>& AConfiaveis,
              std::vector<TProblemaPasta>& AProblemas) {
    PSECURITY_DESCRIPTOR descritor = nullptr;
    const DWORD erro = ::GetNamedSecurityInfoW(ACaminho.c_str(), SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                               nullptr, nullptr, &descritor);
    std::unique_ptr<void, velto_win::TLiberarLocal> liberar(descritor);
    if (erro == ERROR_FILE_NOT_FOUND || erro == ERROR_PATH_NOT_FOUND) return;
    const std::string caminho = Utf8DeCaminho(ACaminho);
    if (erro != ERROR_SUCCESS) {
        AProblemas.push_back(
            {caminho, "protecao ilegivel: Erro do Windows " + std::to_string(erro) + ", " + velto_win::TextoErro(erro),
             Correcao});
        return;
    }
    const std::string quem =
        velto_win::QuemAlemDosAdministradores(descritor, velto_win::DireitosDeAlterar, AConfiaveis);
    if (!quem.empty()) AProblemas.push_back({caminho, quem, Correcao});
}

}  // namespace

std::vector<TProblemaPasta> ConferirPastaPrograma(const std::string& APasta, const std::string& ANomeExecutavel) {
    const std::vector<velto_win::TSid> confiaveis = velto_win::ContasAdministradoras();
    const std::filesystem::path pasta = CaminhoDeUtf8(APasta);
    std::vector<TProblemaPasta> problemas;
    Conferir(pasta, confiaveis, problemas);
    std::vector<std::string> arquivos;
    if (!ANomeExecutavel.empty()) arquivos.push_back(ANomeExecutavel);
    arquivos.push_back(NomeBibliotecaClienteFirebird());
    arquivos.push_back("corvana.ini");
    arquivos.push_back("srvveltoifood.ini");
    arquivos.push_back("logs");
    for (const auto& nome : arquivos) Conferir(pasta / CaminhoDeUtf8(nome), confiaveis, problemas);
    return problemas;
}
