// Registration with the service control manager: CreateServiceW (or ChangeServiceConfigW over an
// existing registration), the service's description, start and recovery settings, the program
// folder's protection, and DeleteService.
#include <aclapi.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/InstaladorServico.h"
#include "platform/windows/ConfiguracaoServico.h"
#include "platform/windows/Windows.h"

namespace {

using velto_win::FalhaWindows;
using velto_win::TServiceHandle;

// Left by PrepararAtualizacao when it stopped a running service; the InstalarServico that follows
// starts it again and removes the key. Not in the service's own key: an upgrade may remove and
// register the service again in between (Wine's msiexec removes the old package as a plain
// uninstall), which deletes that key.
constexpr wchar_t ChaveReiniciar[] = L"SOFTWARE\\srvveltoifood";
constexpr wchar_t ValorReiniciar[] = L"ReiniciarAposAtualizacao";

// Owns an open registry key (RegCloseKey).
class TChaveRegistro {
public:
    TChaveRegistro() noexcept = default;
    ~TChaveRegistro() {
        if (FChave != nullptr) ::RegCloseKey(FChave);
    }
    TChaveRegistro(const TChaveRegistro&) = delete;
    TChaveRegistro& operator=(const TChaveRegistro&) = delete;
    HKEY* Endereco() noexcept { return &FChave; }
    HKEY Get() const noexcept { return FChave; }

private:
    HKEY FChave = nullptr;
};

TServiceHandle AbrirGerenciador(DWORD AAcesso) {
    TServiceHandle gerenciador(::OpenSCManagerW(nullptr, nullptr, AAcesso));
    if (!gerenciador) FalhaWindows(::GetLastError(), "abrir o gerenciador de servicos");
    return gerenciador;
}

// The longest stop: the request in hand at the 60-second HTTP deadline and the recording of its
// outcome, with margin for a database slow to record.
constexpr int SegundosParaParar = 300;

// The state the service last reported and, while it runs, its process.
bool ConsultarServico(SC_HANDLE AServico, SERVICE_STATUS_PROCESS& AStatus) {
    DWORD tamanho = 0;
    return ::QueryServiceStatusEx(AServico, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&AStatus), sizeof AStatus,
                                  &tamanho) != FALSE;
}

// Asks a running service to stop and waits until its process has ended. The service reports
// SERVICE_STOPPED from inside that process, which runs on for a moment (its last log lines, its
// clean-up) and holds the program file meanwhile: an uninstall or upgrade that went on at the
// report would leave the program behind, or replace it only at the next reboot. And a service
// deleted while it runs would stay registered, marked for deletion, until it ends. True when the
// service is stopped and its process gone.
bool PararSeRodando(SC_HANDLE AServico) {
    SERVICE_STATUS_PROCESS status{};
    if (!ConsultarServico(AServico, status)) return false;
    if (status.dwCurrentState == SERVICE_STOPPED) return true;
    // Opened before the stop is asked for, so that the handle is this process's and not that of
    // another which took its id after it ended. Without it (denied), the reported stop is all
    // there is to wait for.
    const velto_win::THandle processo(status.dwProcessId != 0 ? ::OpenProcess(SYNCHRONIZE, FALSE, status.dwProcessId)
                                                              : nullptr);
    if (status.dwCurrentState != SERVICE_STOP_PENDING) {
        SERVICE_STATUS pedido{};
        ::ControlService(AServico, SERVICE_CONTROL_STOP, &pedido);
    }
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(SegundosParaParar);
    for (;;) {
        if (!ConsultarServico(AServico, status)) return false;
        if (status.dwCurrentState == SERVICE_STOPPED) break;
        if (std::chrono::steady_clock::now() >= limite) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!processo.Valido()) return true;
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    return ::WaitForSingleObject(processo.Get(), static_cast<DWORD>(std::max<long long>(resta.count(), 0))) ==
           WAIT_OBJECT_0;
}

void AplicarConfiguracao(SC_HANDLE AServico, const std::string& ANome) {
    velto_win::TConfiguracaoServico config = velto_win::ConfiguracaoDoServico();
    SERVICE_DESCRIPTIONW descricao{config.Descricao.data()};
    SERVICE_DELAYED_AUTO_START_INFO atrasado{config.InicioAtrasado};
    SERVICE_FAILURE_ACTIONSW acoes = velto_win::AcoesDeFalha(config);
    SERVICE_FAILURE_ACTIONS_FLAG emErro{config.FalhaInclusiveSaidaComErro};
    SERVICE_PRESHUTDOWN_INFO preshutdown{config.PreshutdownMS};
    // Windows has every one of these; a service manager that does not know a setting (Wine has
    // neither the delayed start nor the exit-code flag, nor the preshutdown time:
    // ERROR_INVALID_LEVEL) runs the service without it rather than refuse the installation.
    const struct {
        DWORD Nivel;
        void* Dados;
        const char* Oque;
        bool Opcional;
    } passos[] = {{SERVICE_CONFIG_DESCRIPTION, &descricao, "a descricao", false},
                  {SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &atrasado, "o inicio atrasado", true},
                  {SERVICE_CONFIG_FAILURE_ACTIONS, &acoes, "a recuperacao de falhas", false},
                  {SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &emErro, "a recuperacao de saidas com erro", true},
                  {SERVICE_CONFIG_PRESHUTDOWN_INFO, &preshutdown, "a espera no desligamento", true}};
    for (const auto& passo : passos) {
        if (::ChangeServiceConfig2W(AServico, passo.Nivel, passo.Dados)) continue;
        const DWORD erro = ::GetLastError();
        if (!(passo.Opcional && erro == ERROR_INVALID_LEVEL))
            FalhaWindows(erro, std::string("gravar ") + passo.Oque + " do servico " + ANome);
    }
}

// Replaces the folder's access list with AAcessos, protected: nothing comes from the parent, so
// a folder under a drive that every user can write is not writable through it.
void ProtegerPasta(const std::wstring& APasta, const std::vector<velto_win::TAcessoPasta>& AAcessos) {
    std::vector<std::vector<BYTE>> sids;  // EXPLICIT_ACCESS points into them
    sids.reserve(AAcessos.size());
    std::vector<EXPLICIT_ACCESS_W> entradas;
    for (const auto& acesso : AAcessos) {
        auto& sid = sids.emplace_back(SECURITY_MAX_SID_SIZE);
        DWORD tamanho = SECURITY_MAX_SID_SIZE;
        if (!::CreateWellKnownSid(acesso.Conta, nullptr, sid.data(), &tamanho))
            FalhaWindows(::GetLastError(), "montar a lista de acesso da pasta");
        EXPLICIT_ACCESS_W entrada{};
        entrada.grfAccessPermissions = acesso.Direitos;
        entrada.grfAccessMode = SET_ACCESS;
        entrada.grfInheritance = acesso.Heranca;
        entrada.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entrada.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        entrada.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.data());
        entradas.push_back(entrada);
    }
    PACL lista = nullptr;
    DWORD erro = ::SetEntriesInAclW(static_cast<ULONG>(entradas.size()), entradas.data(), nullptr, &lista);
    if (erro != ERROR_SUCCESS) FalhaWindows(erro, "montar a lista de acesso da pasta");
    std::unique_ptr<ACL, velto_win::TLiberarLocal> dono(lista);
    std::wstring pasta = APasta;
    erro = ::SetNamedSecurityInfoW(pasta.data(), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   lista, nullptr);
    if (erro != ERROR_SUCCESS) FalhaWindows(erro, "proteger a pasta " + velto_win::Utf8(APasta));
}

// The program's folder and its logs\ (created here when missing, so its protection is there
// before the service's first line).
void ProtegerPastas(const std::string& AExecutavel) {
    const std::filesystem::path pasta = std::filesystem::path(velto_win::Utf16(AExecutavel)).parent_path();
    // A drive's root protected this way would lock every user out of the whole drive.
    if (pasta.relative_path().empty())
        throw Exception("O servico nao pode ser instalado na raiz de uma unidade: " + AExecutavel);
    ProtegerPasta(pasta.wstring(), velto_win::AcessoPastaPrograma());
    const std::filesystem::path logs = pasta / L"logs";
    if (!::CreateDirectoryW(logs.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        FalhaWindows(::GetLastError(), "criar a pasta " + velto_win::Utf8(logs.wstring()));
    ProtegerPasta(logs.wstring(), velto_win::AcessoPastaLogs());
}

// Starts the service when PrepararAtualizacao stopped it, and forgets that it did.
void ReiniciarSeParadoParaAtualizar(SC_HANDLE AServico, const std::string& ANome) {
    DWORD valor = 0, tamanho = sizeof valor;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, ChaveReiniciar, ValorReiniciar, RRF_RT_REG_DWORD, nullptr, &valor,
                       &tamanho) != ERROR_SUCCESS)
        return;
    const LSTATUS erro = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, ChaveReiniciar);
    if (erro != ERROR_SUCCESS) FalhaWindows(static_cast<DWORD>(erro), "apagar o registro da atualizacao");
    if (!::StartServiceW(AServico, 0, nullptr) && ::GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
        FalhaWindows(::GetLastError(), "iniciar de novo o servico " + ANome);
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
    ProtegerPastas(AExecutavel);
    TServiceHandle gerenciador = AbrirGerenciador(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
    // SERVICE_START: recovery actions that restart the service need it, besides the restart here.
    constexpr DWORD acesso = SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG | SERVICE_START;
    // Own process, automatic start, normal error control, LocalSystem (no account, no
    // password), no load-order group, no dependencies, no desktop interaction.
    TServiceHandle criado(::CreateServiceW(gerenciador.Get(), nome.c_str(), nome.c_str(), acesso,
                                           SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                           imagem.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    const DWORD erroCriar = criado ? NO_ERROR : ::GetLastError();
    if (!criado && erroCriar != ERROR_SERVICE_EXISTS) FalhaWindows(erroCriar, "instalar o servico " + ANome);
    // Registered already (an upgrade, or the program moved): the same settings over the old ones.
    // An empty group and an empty dependency list clear what another version may have set.
    TServiceHandle existente(criado ? nullptr : ::OpenServiceW(gerenciador.Get(), nome.c_str(), acesso));
    if (!criado) {
        if (!existente) FalhaWindows(::GetLastError(), "abrir o servico " + ANome);
        if (!::ChangeServiceConfigW(existente.Get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                    SERVICE_ERROR_NORMAL, imagem.c_str(), L"", nullptr, L"\0", L"LocalSystem", L"",
                                    nome.c_str()))
            FalhaWindows(::GetLastError(), "atualizar o servico " + ANome);
    }
    const SC_HANDLE servico = criado ? criado.Get() : existente.Get();
    AplicarConfiguracao(servico, ANome);
    ReiniciarSeParadoParaAtualizar(servico, ANome);
}

void PrepararAtualizacao(const std::string& ANome) {
    const std::wstring nome = velto_win::Utf16(ANome);
    TServiceHandle gerenciador = AbrirGerenciador(SC_MANAGER_CONNECT);
    TServiceHandle servico(::OpenServiceW(gerenciador.Get(), nome.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS));
    if (!servico) {
        if (::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return;
        FalhaWindows(::GetLastError(), "abrir o servico " + ANome);
    }
    SERVICE_STATUS_PROCESS status{};
    if (!ConsultarServico(servico.Get(), status)) FalhaWindows(::GetLastError(), "consultar o servico " + ANome);
    if (status.dwCurrentState == SERVICE_STOPPED) return;
    // The program cannot be replaced while it runs: an upgrade that went on would need a reboot.
    if (!PararSeRodando(servico.Get()))
        throw Exception("O servico " + ANome + " nao parou em " + std::to_string(SegundosParaParar) +
                        " segundos; a atualizacao foi interrompida.");
    TChaveRegistro chave;
    LSTATUS erro = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, ChaveReiniciar, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, chave.Endereco(), nullptr);
    const DWORD sim = 1;
    if (erro == ERROR_SUCCESS)
        erro = ::RegSetValueExW(chave.Get(), ValorReiniciar, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&sim),
                                sizeof sim);
    if (erro != ERROR_SUCCESS) FalhaWindows(static_cast<DWORD>(erro), "registrar que o servico " + ANome + " rodava");
}

void DesinstalarServico(const std::string& ANome) {
    const std::wstring nome = velto_win::Utf16(ANome);
    TServiceHandle gerenciador = AbrirGerenciador(SC_MANAGER_CONNECT);
    TServiceHandle servico(
        ::OpenServiceW(gerenciador.Get(), nome.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!servico) FalhaWindows(::GetLastError(), "abrir o servico " + ANome);
    PararSeRodando(servico.Get());
    if (!::DeleteService(servico.Get())) FalhaWindows(::GetLastError(), "remover o servico " + ANome);
}
