/*
 * Loads the Firebird client library found at a path and returns the interfaces taken from it, once
 * per path string in the process. A failed load leaves nothing in the map, so the next call tries
 * again.
 */
#include "catalog_db/FbBiblioteca.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "catalog_db/FbErros.h"

TFbBiblioteca& CarregarBibliotecaFb(const std::string& ACaminho) {
    static std::mutex trava;
    static std::map<std::string, std::unique_ptr<TFbBiblioteca>> carregadas;

    // Held through the whole load, so two threads asking for the same path cannot both load it.
    std::lock_guard<std::mutex> guarda(trava);
    auto it = carregadas.find(ACaminho);
    if (it != carregadas.end()) return *it->second;

    void* modulo = ::dlopen(ACaminho.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (modulo == nullptr) {
        const char* motivo = ::dlerror();
        throw EFirebirdError("Nao foi possivel carregar a biblioteca cliente do Firebird " + ACaminho + ": " +
                                 (motivo ? motivo : "motivo desconhecido"),
                             TFbTipoErro::Biblioteca);
    }
    using TObterMaster = Firebird::IMaster* (*)();
    auto obter = reinterpret_cast<TObterMaster>(::dlsym(modulo, "fb_get_master_interface"));
    if (obter == nullptr) {
        ::dlclose(modulo);
        throw EFirebirdError("A biblioteca " + ACaminho + " nao exporta fb_get_master_interface.",
                             TFbTipoErro::Biblioteca);
    }
    auto biblioteca = std::make_unique<TFbBiblioteca>();
    biblioteca->Caminho = ACaminho;
    biblioteca->Master = obter();
    biblioteca->Util = biblioteca->Master->getUtilInterface();
    biblioteca->Provedor = biblioteca->Master->getDispatcher();
    // The object sits behind a unique_ptr and is not erased, so the reference stays valid while
    // other paths are added.
    return *carregadas.emplace(ACaminho, std::move(biblioteca)).first->second;
}
