// Test access to the private steps of TCatalogoWorker (it names this class its friend).
// Thin forwarding only: no logic of its own, so tests exercise the real members.
#pragma once

#include <string>

#include "service/uCatalogoWorker.h"

class TCatalogoWorkerTeste {
public:
    static void Inicializar(TCatalogoWorker& AWorker) { AWorker.Inicializar(); }
    static void Finalizar(TCatalogoWorker& AWorker) { AWorker.Finalizar(); }
    static void ExecutarCiclo(TCatalogoWorker& AWorker) { AWorker.ExecutarCiclo(); }

    static int EnviarLote(TCatalogoWorker& AWorker, const std::string& AGrupo, int ALimite, int& AStatus) {
        return AWorker.EnviarLote(AGrupo, ALimite, AStatus);
    }

    static TVeltoIfood* Ifood(TCatalogoWorker& AWorker) { return AWorker.FIfood.get(); }
    static TCatalogoBanco* Banco(TCatalogoWorker& AWorker) { return AWorker.FBanco.get(); }
    static TSessaoEnvio* Sessao(TCatalogoWorker& AWorker) { return AWorker.FSessao.get(); }
    static const TCatalogoConfig& Config(const TCatalogoWorker& AWorker) { return AWorker.FConfig; }
    static TDateTime UltimoLogLimite(const TCatalogoWorker& AWorker) { return AWorker.FUltimoLogLimite; }
};
