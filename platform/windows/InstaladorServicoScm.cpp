// Registration with the service control manager: CreateServiceW and DeleteService.
#include <chrono>
#include <thread>

#include "platform/InstaladorServico.h"
#include "platform/windows/Windows.h"

namespace {

velto_win::TServiceHandle AbrirGerenciador(DWORD AAcesso) {
    velto_win::TServiceHandle gerenciador(::OpenSCManagerW(nullptr, nullptr, AAcesso));
    if (!gerenciador) velto_win::FalhaWindows(::GetLastError(), "abrir o gerenciador de servicos");
    return gerenciador;
}

// Asks a running service to stop and waits (up to 30 s) until it has: a service deleted while
// it runs would stay registered, marked for deletion, until it ends.
void PararSeRodando(SC_HANDLE AServico) {
    SERVICE_STATUS status{};
    if (!::QueryServiceStatus(AServico, &status) || status.dwCurrentState == SERVICE_STOPPED) return;
    if (status.dwCurrentState != SERVICE_STOP_PENDING) ::ControlService(AServico, SERVICE_CONTROL_STOP, &status);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limite) {
        if (!::QueryServiceStatus(AServico, &status) || status.dwCurrentState == SERVICE_STOPPED) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

std::string TextoUnidadeServico(const std::string&, const std::string& AExecutavel) {
    // The command line registered as the service's image: quoted when it holds a blank, or
    // the part before the blank would be taken for the program.
    if (AExecutavel.find('"') != std::string::npos)
        throw Exception("O caminho do executavel nao pode conter aspas: " + AExecutavel);
    return AExecutavel.find(' ') != std::string::npos ? "\"" + AExecutavel + "\"" : AExecutavel;
}

void InstalarServico(const std::string& ANome, const std::string& AExecutavel) {
    const std::wstring nome = velto_win::Utf16(ANome);
    const std::wstring imagem = velto_win::Utf16(TextoUnidadeServico(ANome, AExecutavel));
    velto_win::TServiceHandle gerenciador = AbrirGerenciador(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
    // Own process, automatic start, normal error control, LocalSystem (no account, no
    // password), no load-order group, no dependencies, no desktop interaction.
    velto_win::TServiceHandle servico(::CreateServiceW(
        gerenciador.Get(), nome.c_str(), nome.c_str(), SERVICE_QUERY_STATUS, SERVICE_WIN32_OWN_PROCESS,
        SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, imagem.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!servico) velto_win::FalhaWindows(::GetLastError(), "instalar o servico " + ANome);
}

void DesinstalarServico(const std::string& ANome) {
    const std::wstring nome = velto_win::Utf16(ANome);
    velto_win::TServiceHandle gerenciador = AbrirGerenciador(SC_MANAGER_CONNECT);
    velto_win::TServiceHandle servico(
        ::OpenServiceW(gerenciador.Get(), nome.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!servico) velto_win::FalhaWindows(::GetLastError(), "abrir o servico " + ANome);
    PararSeRodando(servico.Get());
    if (!::DeleteService(servico.Get())) velto_win::FalhaWindows(::GetLastError(), "remover o servico " + ANome);
}
