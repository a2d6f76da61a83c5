/*
 * Wraps posix_spawn with an attribute object that resets SIGPIPE in the child, passing the first
 * error code back to the caller.
 */
#include "common/LancarPrograma.h"

#include <signal.h>

namespace {

// Owns the spawn attributes, so every early return releases them; when init failed there is
// nothing to destroy.
class TAtributosSpawn {
public:
    TAtributosSpawn() { FErro = posix_spawnattr_init(&FAtributos); }
    ~TAtributosSpawn() {
        if (FErro == 0) posix_spawnattr_destroy(&FAtributos);
    }
    TAtributosSpawn(const TAtributosSpawn&) = delete;
    TAtributosSpawn& operator=(const TAtributosSpawn&) = delete;
    int Erro() const { return FErro; }
    posix_spawnattr_t* Get() { return &FAtributos; }

private:
    posix_spawnattr_t FAtributos;
    int FErro;
};

}  // namespace

int LancarPrograma(pid_t* APid, const char* APrograma, const posix_spawn_file_actions_t* AAcoes, char* const AArgv[],
                   char* const AEnvp[]) {
    TAtributosSpawn atributos;
    if (atributos.Erro() != 0) return atributos.Erro();
    sigset_t padrao;
    sigemptyset(&padrao);
    sigaddset(&padrao, SIGPIPE);
    if (int erro = posix_spawnattr_setsigdefault(atributos.Get(), &padrao)) return erro;
    // The signal set given above takes effect only when this flag is set too.
    if (int erro = posix_spawnattr_setflags(atributos.Get(), POSIX_SPAWN_SETSIGDEF)) return erro;
    return ::posix_spawn(APid, APrograma, AAcoes, atributos.Get(), AArgv, AEnvp);
}
