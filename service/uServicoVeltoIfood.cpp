/*
 * Runs the program either as a one-off setup command or as the service process, chosen from the
 * command line. Setup commands register, prepare or remove the service, tell the user the outcome
 * and end with 0 or 1. Otherwise a service object is built on the stack and its start, stop and
 * shutdown handlers are handed to the service host as callbacks, which hold the process until the
 * host returns. The worker pointer is the state those handlers share: start fills it, and stop or
 * shutdown empties it.
 */
#include "service/uServicoVeltoIfood.h"

#include "base/Caminho.h"
#include "base/Erros.h"
#include "base/Texto.h"
#include "platform/AvisoUsuario.h"
#include "platform/HostServico.h"
#include "platform/InstaladorServico.h"
#include "platform/PastaExecutavel.h"
#include "service/uAvisosInstalacao.h"
#include "support/uCatalogoLog.h"

TsrvVeltoIfood::TsrvVeltoIfood(TAmbienteWorker AAmbiente) : FAmbiente(std::move(AAmbiente)) {}

TsrvVeltoIfood::~TsrvVeltoIfood() = default;

void TsrvVeltoIfood::ServiceStart(bool& AStarted) {
    AStarted = false;
    try {
        // Logged inside the try, as are the folder checks: an exception from any of these steps
        // becomes a failed start instead of reaching the host.
        GravarLog("Iniciando srvveltoifood.");
        // What others could change in the program's folder, files a secret leaks from or that the
        // service's account cannot read: said once at every start, never a reason not to run (an
        // installation made before these checks keeps working).
        for (const auto& aviso : AvisosInstalacao(FAmbiente.Pasta.empty() ? PastaDoExecutavel() : FAmbiente.Pasta))
            GravarLog("ATENCAO: " + aviso);
        FWorker = std::make_unique<TCatalogoWorker>(FAmbiente);
        FWorker->Start();
        // Set only after Start has returned, so an exception on the way leaves the false from the
        // top.
        AStarted = true;
    } catch (const std::exception& e) {
        GravarLog("Falha ao iniciar: " + DescreverErro(e));
        // Drops a worker that was created but failed to start, so TemWorker does not report one.
        FWorker.reset();
    }
}

// Does nothing without a worker, so a stop after a failed start, or a shutdown after a stop, is
// harmless. Both stop requests must precede WaitFor, which would otherwise wait for a thread
// nobody told to end. The pointer is cleared last: if a step throws, the worker is still held and
// a later call can try again.
void TsrvVeltoIfood::PararWorker() {
    if (!FWorker) return;
    FWorker->Terminate();
    FWorker->SolicitarParada();
    FWorker->WaitFor();
    FWorker.reset();
}

void TsrvVeltoIfood::ServiceStop(bool& AStopped) {
    AStopped = false;
    try {
        PararWorker();
        GravarLog("Servico parado.");
        AStopped = true;
    } catch (const std::exception& e) {
        GravarLog(std::string("Erro ao parar: ") + e.what());
    }
}

void TsrvVeltoIfood::ServiceShutdown() { PararWorker(); }

namespace {

struct TSwitches {
    bool Install = false;
    bool Uninstall = false;
    bool PrepararAtualizacao = false;  // the Windows installer's step before it replaces the program
    bool Silent = false;
    bool Forcar = false;  // INSTALL even in a folder that others could change
};

// Arguments that are not known switches are passed over without an error. Matching covers the
// whole name after one prefix character: "/silent" sets Silent, while "--silent" leaves "-silent"
// and matches nothing.
TSwitches LerSwitches(int argc, char** argv) {
    TSwitches s;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The size test comes first because arg[1] onwards must exist: a lone "-" or an empty
        // argument is skipped.
        if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) continue;
        std::string nome = arg.substr(1);
        if (IgualSemCaixa(nome, "INSTALL"))
            s.Install = true;
        else if (IgualSemCaixa(nome, "UNINSTALL"))
            s.Uninstall = true;
        else if (IgualSemCaixa(nome, "PREPARARATUALIZACAO"))
            s.PrepararAtualizacao = true;
        else if (IgualSemCaixa(nome, "SILENT"))
            s.Silent = true;
        else if (IgualSemCaixa(nome, "FORCAR"))
            s.Forcar = true;
    }
    return s;
}

// When several commands are given, INSTALL wins over PREPARARATUALIZACAO, and that over UNINSTALL.
// SILENT holds back only the success messages; a failure is still reported to the user and gives
// 1.
int InstalarOuRemover(const TSwitches& ASwitches) {
    try {
        if (ASwitches.Install) {
            const std::string executavel = CaminhoDoExecutavel();
            // Before anything is registered: a folder that others could change would hand them the
            // service's rights at its next start.
            if (!ASwitches.Forcar)
                ExigirPastaProtegida(PastaDoExecutavel(), Utf8DeCaminho(CaminhoDeUtf8(executavel).filename()));
            InstalarServico(TsrvVeltoIfood::NomeServico, executavel);
            if (!ASwitches.Silent) AvisarUsuario("Servico srvveltoifood instalado com sucesso.", false);
        } else if (ASwitches.PrepararAtualizacao) {
            PrepararAtualizacao(TsrvVeltoIfood::NomeServico);
            if (!ASwitches.Silent) AvisarUsuario("Servico srvveltoifood pronto para a atualizacao.", false);
        } else {
            // Reached only for UNINSTALL, since the caller comes here with at least one of the
            // three commands set.
            DesinstalarServico(TsrvVeltoIfood::NomeServico);
            if (!ASwitches.Silent) AvisarUsuario("Servico srvveltoifood removido com sucesso.", false);
        }
        return 0;
    } catch (const std::exception& e) {
        AvisarUsuario(DescreverErro(e), true);
        return 1;
    }
}

}  // namespace

int ExecutarPrograma(int argc, char** argv) {
    TSwitches switches = LerSwitches(argc, argv);
    // SILENT or FORCAR alone is no command, so the program then goes on as the service.
    if (switches.Install || switches.Uninstall || switches.PrepararAtualizacao) return InstalarOuRemover(switches);

    // The callbacks below capture this object by reference, so it must outlive the host call that
    // ends the function.
    TsrvVeltoIfood servico;
    TEventosServico eventos;
    eventos.Iniciar = [&] {
        bool iniciado = false;
        servico.ServiceStart(iniciado);
        return iniciado;
    };
    eventos.Parar = [&] {
        bool parado = false;
        servico.ServiceStop(parado);
        return parado;
    };
    // Unlike the other two, it has no result to pass on, and an error from ending the worker
    // leaves through the callback.
    eventos.Desligar = [&] { servico.ServiceShutdown(); };
    return ExecutarHostServico(eventos);
}
