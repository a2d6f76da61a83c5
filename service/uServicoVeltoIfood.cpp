#include "service/uServicoVeltoIfood.h"

#include "base/Erros.h"
#include "base/Texto.h"
#include "platform/AvisoUsuario.h"
#include "platform/ContaServico.h"
#include "platform/HostServico.h"
#include "platform/InstaladorServico.h"
#include "platform/PastaExecutavel.h"
#include "support/uCatalogoLog.h"

TsrvVeltoIfood::TsrvVeltoIfood(TAmbienteWorker AAmbiente) : FAmbiente(std::move(AAmbiente)) {}

TsrvVeltoIfood::~TsrvVeltoIfood() = default;

void TsrvVeltoIfood::ServiceStart(bool& AStarted) {
    AStarted = false;
    try {
        GravarLog("Iniciando srvveltoifood.");
        // Files a secret leaks from, or that the service's account cannot read, said at every start.
        for (const auto& aviso : AvisosPermissoes(FAmbiente.Pasta.empty() ? PastaDoExecutavel() : FAmbiente.Pasta))
            GravarLog("ATENCAO: " + aviso);
        FWorker = std::make_unique<TCatalogoWorker>(FAmbiente);
        FWorker->Start();
        AStarted = true;
    } catch (const std::exception& e) {
        GravarLog("Falha ao iniciar: " + DescreverErro(e));
        FWorker.reset();
    }
}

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
};

TSwitches LerSwitches(int argc, char** argv) {
    TSwitches s;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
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
    }
    return s;
}

int InstalarOuRemover(const TSwitches& ASwitches) {
    try {
        if (ASwitches.Install) {
            InstalarServico(TsrvVeltoIfood::NomeServico, CaminhoDoExecutavel());
            if (!ASwitches.Silent) AvisarUsuario("Servico srvveltoifood instalado com sucesso.", false);
        } else if (ASwitches.PrepararAtualizacao) {
            PrepararAtualizacao(TsrvVeltoIfood::NomeServico);
            if (!ASwitches.Silent) AvisarUsuario("Servico srvveltoifood pronto para a atualizacao.", false);
        } else {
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
    if (switches.Install || switches.Uninstall || switches.PrepararAtualizacao) return InstalarOuRemover(switches);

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
    eventos.Desligar = [&] { servico.ServiceShutdown(); };
    return ExecutarHostServico(eventos);
}
