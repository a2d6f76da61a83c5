#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "platform/BibliotecaDinamica.h"
#include "platform/ContaServico.h"
#include "platform/ProtecaoPasta.h"
#include "platform/posix/ContaServicoPosix.h"

namespace fs = std::filesystem;

namespace {

std::string NomeUsuario(uid_t AUid) {
    std::vector<char> buffer(16384);
    passwd registro{};
    passwd* achado = nullptr;
    if (::getpwuid_r(AUid, &registro, buffer.data(), buffer.size(), &achado) == 0 && achado)
        return std::string(achado->pw_name) + " (uid " + std::to_string(AUid) + ")";
    return "uid " + std::to_string(AUid);
}

enum class TRegra {
    Proprio,   // the program's folder or one of its files: only its owner may write it
    Ancestral  // a folder above: others may write it only when it is sticky (they cannot then
               // rename or remove what is not theirs, such as the folder below)
};

// ACaminho is root's (or ADono's) and only its owner may write it (ARegra). Read with lstat: a
// symbolic link in the program's folder is reported, since what it points to is not checked
// here and its target's folder may be anyone's.
void Conferir(const std::string& ACaminho, uid_t ADono, const std::string& ANomeDono,
              std::vector<TProblemaPasta>& AProblemas, TRegra ARegra = TRegra::Proprio) {
    struct stat st {};
    if (::lstat(ACaminho.c_str(), &st) != 0) return;
    const std::string arquivo = PalavraShell(ACaminho);
    if (S_ISLNK(st.st_mode)) {
        AProblemas.push_back({ACaminho, "e um link simbolico, e o destino dele nao e conferido",
                              "troque o link " + arquivo + " pelo proprio arquivo, de root"});
        return;
    }
    const bool donoCerto = st.st_uid == 0 || st.st_uid == ADono;
    const bool fixo = ARegra == TRegra::Ancestral && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
    const bool grupo = !fixo && (st.st_mode & S_IWGRP) != 0, outros = !fixo && (st.st_mode & S_IWOTH) != 0;
    if (donoCerto && !grupo && !outros) return;

    std::string motivo;
    std::string correcao;
    if (!donoCerto) {
        motivo = "e do usuario " + NomeUsuario(st.st_uid);
        correcao = "chown " + ANomeDono + ": " + arquivo;
    }
    if (grupo || outros) {
        char modo[8];
        std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        motivo += std::string(motivo.empty() ? "" : ", e ") +
                  (grupo && outros ? "o grupo e outros podem"
                   : grupo         ? "o grupo pode"
                                   : "outros podem") +
                  " gravar (modo " + modo + ")";
        correcao += (correcao.empty() ? "" : " && ") + std::string("chmod go-w ") + arquivo;
    }
    if (ARegra == TRegra::Ancestral) motivo += ", e quem grava nela pode trocar a pasta do programa pelo que quiser";
    AProblemas.push_back({ACaminho, motivo, "execute " + correcao});
}

// Every folder above APasta up to "/", both along the path as given (a link on the way can be
// repointed by whoever writes the folder that holds it) and along the path it resolves to.
void ConferirAncestrais(const std::string& APasta, std::vector<TProblemaPasta>& AProblemas) {
    std::error_code erro;
    const fs::path dado = fs::absolute(APasta, erro).lexically_normal();
    std::vector<fs::path> caminhos{dado};
    if (const fs::path real = fs::canonical(dado, erro); !erro && real != dado) caminhos.push_back(real);
    std::set<std::string> vistos;
    for (const fs::path& caminho : caminhos) {
        fs::path acima = caminho.parent_path();
        if (!caminho.has_relative_path()) continue;
        while (true) {
            const std::string texto = acima.string();
            if (vistos.insert(texto).second) Conferir(texto, 0, "root", AProblemas, TRegra::Ancestral);
            if (!acima.has_relative_path()) break;
            acima = acima.parent_path();
        }
    }
}

}  // namespace

std::vector<TProblemaPasta> ConferirPastaPrograma(const std::string& APasta, const std::string& ANomeExecutavel) {
    std::vector<TProblemaPasta> problemas;
    ConferirAncestrais(APasta, problemas);
    // The folder itself as it resolves (a link to it was weighed with the folders above).
    std::error_code erro;
    const fs::path real = fs::canonical(APasta, erro);
    Conferir(erro ? APasta : real.string(), 0, "root", problemas);
    std::vector<std::string> arquivos;
    if (!ANomeExecutavel.empty()) arquivos.push_back(ANomeExecutavel);
    // The client library is loaded from here under the configured name or the system's.
    arquivos.push_back("fbclient.dll");
    arquivos.push_back(NomeBibliotecaClienteFirebird());
    arquivos.push_back("corvana.ini");
    arquivos.push_back("srvveltoifood.ini");
    for (const auto& nome : arquivos) Conferir(APasta + "/" + nome, 0, "root", problemas);
    // The service's account writes its logs (root's, where the service runs as root).
    if (const std::optional<TIdConta> conta = IdContaServico())
        Conferir(APasta + "/logs", conta->Uid, NomeContaServico, problemas);
    else
        Conferir(APasta + "/logs", 0, "root", problemas);
    return problemas;
}

std::vector<TProblemaPasta> ConferirArquivoProtegido(const std::string& ACaminho) {
    std::vector<TProblemaPasta> problemas;
    std::error_code erro;
    const fs::path arquivo = fs::absolute(ACaminho, erro).lexically_normal();
    const std::string pasta = arquivo.parent_path().string();
    ConferirAncestrais(pasta, problemas);
    const fs::path real = fs::canonical(pasta, erro);
    Conferir(erro ? pasta : real.string(), 0, "root", problemas);
    Conferir(arquivo.string(), 0, "root", problemas);
    return problemas;
}
