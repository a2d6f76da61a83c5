/*
 * Keeps a process-wide map from path to loaded client library and hands out references into it.
 * The first call for a path loads the module and takes the provider and utility interfaces from
 * its master; later calls find the entry. One mutex covers lookup, loading and the shutdown at
 * exit.
 */
#include "catalog_db/firebird/FbBiblioteca.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "catalog_db/firebird/FbErros.h"
#include "platform/BibliotecaDinamica.h"

namespace {

std::mutex& Trava() {
    static std::mutex trava;
    return trava;
}

std::map<std::string, std::unique_ptr<TFbBiblioteca>>& Carregadas() {
    static std::map<std::string, std::unique_ptr<TFbBiblioteca>> carregadas;
    return carregadas;
}

// The client library runs threads of its own; at process exit they are stopped and joined here,
// and its connections closed, before static objects go.
void EncerrarBibliotecasFb() {
    std::lock_guard<std::mutex> guarda(Trava());
    for (auto& [caminho, biblioteca] : Carregadas()) {
        // Errors stay in this status instead of being thrown, so one failed shutdown does not stop
        // the loop.
        Firebird::CheckStatusWrapper status(biblioteca->Master->getStatus());
        biblioteca->Provedor->shutdown(&status, 0, fb_shutrsn_app_stopped);
        status.dispose();
    }
}

}  // namespace

TFbBiblioteca& CarregarBibliotecaFb(const std::string& ACaminho) {
    auto& carregadas = Carregadas();
    std::lock_guard<std::mutex> guarda(Trava());
    // Paths are compared as text, so two spellings of one file make two entries.
    auto it = carregadas.find(ACaminho);
    if (it != carregadas.end()) return *it->second;

    std::string motivo;
    TBibliotecaDinamica modulo = TBibliotecaDinamica::Carregar(ACaminho, motivo);
    if (!modulo.Carregada())
        throw EFirebirdError("Nao foi possivel carregar a biblioteca cliente do Firebird " + ACaminho + ": " + motivo,
                             TFbTipoErro::Biblioteca);
    using TObterMaster = Firebird::IMaster* (*)();
    auto obter = reinterpret_cast<TObterMaster>(modulo.Simbolo("fb_get_master_interface"));
    if (obter == nullptr)
        throw EFirebirdError("A biblioteca " + ACaminho + " nao exporta fb_get_master_interface.",
                             TFbTipoErro::Biblioteca);
    // The module object is local to this call, but the interfaces taken below are used long after
    // it.
    modulo.ManterCarregada();
    auto biblioteca = std::make_unique<TFbBiblioteca>();
    biblioteca->Caminho = ACaminho;
    biblioteca->Master = obter();
    biblioteca->Util = biblioteca->Master->getUtilInterface();
    biblioteca->Provedor = biblioteca->Master->getDispatcher();
    // Registered after the library has loaded, so it runs before the library's own clean-up.
    static bool encerramentoRegistrado = false;
    // One handler serves every entry in the map. The flag is set only when atexit accepts it, so a
    // refused registration is tried again with the next new path.
    if (!encerramentoRegistrado) encerramentoRegistrado = std::atexit(EncerrarBibliotecasFb) == 0;
    return *carregadas.emplace(ACaminho, std::move(biblioteca)).first->second;
}
