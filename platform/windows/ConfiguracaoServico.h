// What -INSTALL asks of the service control manager beyond CreateServiceW, and the protection of
// the program's folder, as plain values built apart from the calls that apply them: the arguments
// can be checked where the service manager (Wine's) keeps no trace of them. Internal to
// platform/windows (and its tests). No state; any thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace velto_win {

// The service's description, start and recovery settings.
struct TConfiguracaoServico {
    std::wstring Descricao;                   // one sentence, shown by the Services console
    bool InicioAtrasado = false;              // automatic start delayed until the boot has settled
    DWORD ZerarFalhasSegundos = 0;            // the failure count goes back to zero after this long
    std::vector<SC_ACTION> Acoes;             // the first, second and later failures
    bool FalhaInclusiveSaidaComErro = false;  // a stop with an exit code also counts as a failure
    DWORD PreshutdownMS = 0;                  // how long a machine shutdown waits for the stop
};

TConfiguracaoServico ConfiguracaoDoServico();

// The SERVICE_FAILURE_ACTIONSW of AConfiguracao, pointing into it (which must outlive it): no
// reboot message, no command.
SERVICE_FAILURE_ACTIONSW AcoesDeFalha(TConfiguracaoServico& AConfiguracao);

// One entry of a folder's access list: a well-known account and what it may do.
struct TAcessoPasta {
    WELL_KNOWN_SID_TYPE Conta;
    DWORD Direitos;
    DWORD Heranca;  // the ACE's inheritance flags (OBJECT_INHERIT_ACE, CONTAINER_INHERIT_ACE...)
};

// The program's folder: Administrators and SYSTEM full control, inherited by everything in it;
// Users read and execute on the folder itself, so they can list it but not read the ini files
// created in it later, which hold the database password.
std::vector<TAcessoPasta> AcessoPastaPrograma();
// logs\: written by the service (SYSTEM) only; Administrators read.
std::vector<TAcessoPasta> AcessoPastaLogs();

}  // namespace velto_win
