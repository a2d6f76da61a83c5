#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/BibliotecaDinamica.h"
#include "platform/ContaServico.h"
#include "platform/ProtecaoPasta.h"
#include "platform/posix/ContaServicoPosix.h"

namespace {

std::string NomeUsuario(uid_t AUid) {
    std::vector<char> buffer(16384);
    passwd registro{};
    passwd* achado = nullptr;
    if (::getpwuid_r(AUid, &registro, buffer.data(), buffer.size(), &achado) == 0 && achado)
        return std::string(achado->pw_name) + " (uid " + std::to_string(AUid) + ")";
    return "uid " + std::to_string(AUid);
}

// ACaminho is root's (or ADono's) and only its owner may write it. ANomeDono: who the correction
// gives it to.
void Conferir(const std::string& ACaminho, uid_t ADono, const std::string& ANomeDono,
              std::vector<TProblemaPasta>& AProblemas) {
    struct stat st {};
    if (::stat(ACaminho.c_str(), &st) != 0) return;
    const bool donoCerto = st.st_uid == 0 || st.st_uid == ADono;
    const bool grupo = (st.st_mode & S_IWGRP) != 0, outros = (st.st_mode & S_IWOTH) != 0;
    if (donoCerto && !grupo && !outros) return;

    std::string motivo;
    std::string correcao;
    const std::string arquivo = PalavraShell(ACaminho);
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
    AProblemas.push_back({ACaminho, motivo, "execute " + correcao});
}

}  // namespace

std::vector<TProblemaPasta> ConferirPastaPrograma(const std::string& APasta, const std::string& ANomeExecutavel) {
    std::vector<TProblemaPasta> problemas;
    Conferir(APasta, 0, "root", problemas);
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
