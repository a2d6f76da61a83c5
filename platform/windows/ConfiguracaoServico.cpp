#include "platform/windows/ConfiguracaoServico.h"

namespace velto_win {

TConfiguracaoServico ConfiguracaoDoServico() {
    TConfiguracaoServico c;
    c.Descricao = L"Mantém o catálogo de produtos do ERP da loja em dia com o catálogo da loja no iFood.";
    // At boot the network and the Firebird server come up beside it: a delayed start spares the
    // first cycles' failures.
    c.InicioAtrasado = true;
    c.ZerarFalhasSegundos = 24 * 60 * 60;
    c.Acoes = {{SC_ACTION_RESTART, 60 * 1000}, {SC_ACTION_RESTART, 60 * 1000}, {SC_ACTION_RESTART, 5 * 60 * 1000}};
    // Without it only a crash counts; the program ending with an error code (SERVICE_STOPPED with
    // a non-zero exit) would leave the service stopped.
    c.FalhaInclusiveSaidaComErro = true;
    // A shutdown lets the request in hand finish and its outcome be recorded (the batch makes no
    // further request once a stop is asked): one 60-second HTTP deadline, the recording, a margin.
    c.PreshutdownMS = 90 * 1000;
    return c;
}

SERVICE_FAILURE_ACTIONSW AcoesDeFalha(TConfiguracaoServico& AConfiguracao) {
    SERVICE_FAILURE_ACTIONSW acoes{};
    acoes.dwResetPeriod = AConfiguracao.ZerarFalhasSegundos;
    acoes.lpRebootMsg = nullptr;
    acoes.lpCommand = nullptr;
    acoes.cActions = static_cast<DWORD>(AConfiguracao.Acoes.size());
    acoes.lpsaActions = AConfiguracao.Acoes.data();
    return acoes;
}

std::vector<TAcessoPasta> AcessoPastaPrograma() {
    constexpr DWORD tudo = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    return {{WinBuiltinAdministratorsSid, GENERIC_ALL, tudo},
            {WinLocalSystemSid, GENERIC_ALL, tudo},
            {WinBuiltinUsersSid, GENERIC_READ | GENERIC_EXECUTE, 0}};
}

std::vector<TAcessoPasta> AcessoPastaLogs() {
    constexpr DWORD tudo = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    return {{WinLocalSystemSid, GENERIC_ALL, tudo},
            {WinBuiltinAdministratorsSid, GENERIC_READ | GENERIC_EXECUTE, tudo}};
}

}  // namespace velto_win
