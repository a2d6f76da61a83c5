/*
 * Finds who, beyond the accounts taken as administrators, could alter the program's folder,
 * certain files in it, or one given file. Both entry points fetch the trusted accounts once and
 * pass them down, so each path is judged against the same list. The folders above go first, then
 * the folder, then the files, and one shared routine appends what it finds to the caller's vector.
 * An empty vector means that no problem was found.
 */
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

// Adds at most one problem for the path. AAncestral selects another mask of rights and another
// wording, since a folder above matters for what it lets someone replace.
void Conferir(const std::filesystem::path& ACaminho, const std::vector<velto_win::TSid>& AConfiaveis,
              std::vector<TProblemaPasta>& AProblemas, bool AAncestral = false) {
    PSECURITY_DESCRIPTOR descritor = nullptr;
    const DWORD erro = ::GetNamedSecurityInfoW(ACaminho.c_str(), SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                               nullptr, nullptr, &descritor);
    // Takes ownership before the first return, so every path out frees the descriptor; when the
    // call failed and left it null, the deleter does not run.
    std::unique_ptr<void, velto_win::TLiberarLocal> liberar(descritor);
    // A path that does not exist adds no problem, so the caller can list files that an
    // installation may lack.
    if (erro == ERROR_FILE_NOT_FOUND || erro == ERROR_PATH_NOT_FOUND) return;
    const std::string caminho = Utf8DeCaminho(ACaminho);
    // Protection that cannot be read counts as a problem of its own: skipping it would make the
    // path look like one that passed.
    if (erro != ERROR_SUCCESS) {
        AProblemas.push_back(
            {caminho, "protecao ilegivel: Erro do Windows " + std::to_string(erro) + ", " + velto_win::TextoErro(erro),
             Correcao});
        return;
    }
    const std::string quem =
        AAncestral
            ? velto_win::QuemAlemDosAdministradores(descritor, velto_win::DireitosSobreAncestral, AConfiaveis, false)
            : velto_win::QuemAlemDosAdministradores(descritor, velto_win::DireitosDeAlterar, AConfiaveis);
    if (quem.empty()) return;
    if (!AAncestral) {
        AProblemas.push_back({caminho, quem, Correcao});
        return;
    }
    AProblemas.push_back({caminho, quem + ", e quem tem isso pode trocar a pasta do programa pelo que quiser",
                          "instale em Arquivos de Programas com o instalador do srvveltoifood (.msi), ou retire "
                          "esse acesso nas propriedades de seguranca de " +
                              caminho});
}

// Every folder above APasta up to the drive's root: a user who may rename or delete one of them
// (or what it holds) can move the program's folder away while the service is stopped and put a
// folder of theirs, with their own executable, in its place.
void ConferirAncestrais(const std::filesystem::path& APasta, const std::vector<velto_win::TSid>& AConfiaveis,
                        std::vector<TProblemaPasta>& AProblemas) {
    std::error_code erro;
    std::filesystem::path acima = std::filesystem::absolute(APasta, erro).lexically_normal();
    // A trailing separator leaves an empty last component: "C:\Velto\App\" becomes "C:\Velto\App"
    // here. Without this, the first step up would land on the folder itself and judge it as its
    // own ancestor.
    if (acima.has_filename() == false) acima = acima.parent_path();
    // From "C:\Velto\App" this checks "C:\Velto" and then "C:\", where no relative part is left
    // and the loop ends.
    while (acima.has_relative_path()) {
        acima = acima.parent_path();
        Conferir(acima, AConfiaveis, AProblemas, true);
    }
}

}  // namespace

std::vector<TProblemaPasta> ConferirPastaPrograma(const std::string& APasta, const std::string& ANomeExecutavel) {
    const std::vector<velto_win::TSid> confiaveis = velto_win::ContasAdministradoras();
    const std::filesystem::path pasta = CaminhoDeUtf8(APasta);
    std::vector<TProblemaPasta> problemas;
    ConferirAncestrais(pasta, confiaveis, problemas);
    Conferir(pasta, confiaveis, problemas);
    std::vector<std::string> arquivos;
    // An empty name would join to the folder itself, which has been checked above.
    if (!ANomeExecutavel.empty()) arquivos.push_back(ANomeExecutavel);
    arquivos.push_back(NomeBibliotecaClienteFirebird());
    arquivos.push_back("corvana.ini");
    arquivos.push_back("srvveltoifood.ini");
    arquivos.push_back("logs");
    for (const auto& nome : arquivos) Conferir(pasta / CaminhoDeUtf8(nome), confiaveis, problemas);
    return problemas;
}

std::vector<TProblemaPasta> ConferirArquivoProtegido(const std::string& ACaminho) {
    const std::vector<velto_win::TSid> confiaveis = velto_win::ContasAdministradoras();
    std::error_code erro;
    const std::filesystem::path arquivo = std::filesystem::absolute(CaminhoDeUtf8(ACaminho), erro).lexically_normal();
    std::vector<TProblemaPasta> problemas;
    ConferirAncestrais(arquivo.parent_path(), confiaveis, problemas);
    Conferir(arquivo.parent_path(), confiaveis, problemas);
    Conferir(arquivo, confiaveis, problemas);
    return problemas;
}
