// The lock is a named kernel mutex. The name's "Global\" namespace makes it one object for every
// session of the machine; the system drops it with the last handle, after a crash too. Holding a
// handle is what counts, not owning the mutex: a second create of the name, in this process or
// another, answers ERROR_ALREADY_EXISTS.
// Made with default security, any user could create the name first (or just keep a handle to it)
// and stop the service's worker for good, as "another instance". So the mutex grants SYSTEM and
// Administrators only, and one that exists with another owner or granting anyone else was not made
// by the service: that is refused with its own error, never taken for another instance.
// aclapi.h brings windows.h, which sddl.h needs before it.
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/TravaInstancia.h"
#include "platform/windows/DescritorSeguranca.h"
#include "platform/windows/Windows.h"

namespace {

// Protected: nothing comes from the namespace's defaults. The owner is the creator's default one
// (SYSTEM's or an administrator's): naming Administrators would fail where that group may not own.
constexpr wchar_t DescritorTrava[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

[[noreturn]] void FalhaOutraConta(const std::string& ANome, const std::string& ADetalhe) {
    velto_win::FalhaWindows(ERROR_ACCESS_DENIED, "usar o nome da trava do servico Global\\" + ANome +
                                                     ": outra conta detem esse nome (um mutex que o servico nao "
                                                     "criou" +
                                                     ADetalhe +
                                                     "); o worker nao inicia ate que o programa dessa conta o "
                                                     "feche ou a maquina reinicie");
}

}  // namespace

struct TTravaInstancia::TImpl {
    velto_win::THandle Mutex;
};

TTravaInstancia::TTravaInstancia(std::unique_ptr<TImpl> AImpl) : FImpl(std::move(AImpl)) {}

TTravaInstancia::~TTravaInstancia() = default;

std::unique_ptr<TTravaInstancia> TTravaInstancia::Adquirir(const std::string& ANome) {
    // A backslash would name another namespace than the global one.
    if (ANome.empty() || ANome.find('\\') != std::string::npos)
        velto_win::FalhaWindows(ERROR_INVALID_NAME, "criar o mutex de nome '" + ANome + "'");
    const std::wstring nome = L"Global\\" + velto_win::Utf16(ANome);
    PSECURITY_DESCRIPTOR descritor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(DescritorTrava, SDDL_REVISION_1, &descritor, nullptr))
        velto_win::FalhaWindows(::GetLastError(), "montar a protecao do mutex Global\\" + ANome);
    std::unique_ptr<void, velto_win::TLiberarLocal> liberar(descritor);
    SECURITY_ATTRIBUTES atributos{sizeof atributos, descritor, FALSE};

    auto impl = std::make_unique<TImpl>();
    impl->Mutex = velto_win::THandle(::CreateMutexW(&atributos, FALSE, nome.c_str()));
    const DWORD erro = ::GetLastError();
    if (!impl->Mutex.Valido()) {
        // Ours grants SYSTEM and Administrators everything: a name this process cannot open is
        // someone else's.
        if (erro == ERROR_ACCESS_DENIED) FalhaOutraConta(ANome, ", que este processo nao pode abrir");
        velto_win::FalhaWindows(erro, "criar o mutex Global\\" + ANome);
    }
    if (erro != ERROR_ALREADY_EXISTS) return std::unique_ptr<TTravaInstancia>(new TTravaInstancia(std::move(impl)));

    // It existed: another instance's, only if it is protected as this one makes it.
    PSECURITY_DESCRIPTOR existente = nullptr;
    const DWORD erroLer =
        ::GetSecurityInfo(impl->Mutex.Get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, nullptr, nullptr, &existente);
    std::unique_ptr<void, velto_win::TLiberarLocal> liberarExistente(existente);
    if (erroLer != ERROR_SUCCESS) velto_win::FalhaWindows(erroLer, "ler a protecao do mutex Global\\" + ANome);
    const std::string quem = velto_win::QuemAlemDosAdministradores(existente, static_cast<ACCESS_MASK>(~0u),
                                                                   velto_win::ContasAdministradoras());
    if (!quem.empty()) FalhaOutraConta(ANome, ": " + quem);
    return nullptr;
}
