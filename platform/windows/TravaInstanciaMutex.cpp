// The lock is a named kernel mutex. The name's "Global\" namespace makes it one object for every
// session of the machine; the system drops it with the last handle, after a crash too. Holding a
// handle is what counts, not owning the mutex: a second create of the name, in this process or
// another, answers ERROR_ALREADY_EXISTS.
#include "platform/TravaInstancia.h"
#include "platform/windows/Windows.h"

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
    auto impl = std::make_unique<TImpl>();
    impl->Mutex = velto_win::THandle(::CreateMutexW(nullptr, FALSE, nome.c_str()));
    const DWORD erro = ::GetLastError();
    if (!impl->Mutex.Valido()) velto_win::FalhaWindows(erro, "criar o mutex Global\\" + ANome);
    if (erro == ERROR_ALREADY_EXISTS) return nullptr;
    return std::unique_ptr<TTravaInstancia>(new TTravaInstancia(std::move(impl)));
}
