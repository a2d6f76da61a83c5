#include <filesystem>
#include <utility>
#include <vector>

#include "platform/BibliotecaDinamica.h"
#include "platform/PastaExecutavel.h"
#include "platform/ProtecaoPasta.h"
#include "platform/windows/Windows.h"

struct TBibliotecaDinamica::TImpl {
    HMODULE Modulo = nullptr;
    bool Manter = false;
    ~TImpl() {
        if (Modulo != nullptr && !Manter) ::FreeLibrary(Modulo);
    }
};

TBibliotecaDinamica::TBibliotecaDinamica() = default;
TBibliotecaDinamica::~TBibliotecaDinamica() = default;
TBibliotecaDinamica::TBibliotecaDinamica(TBibliotecaDinamica&&) noexcept = default;
TBibliotecaDinamica& TBibliotecaDinamica::operator=(TBibliotecaDinamica&&) noexcept = default;

TBibliotecaDinamica TBibliotecaDinamica::Carregar(const std::string& ACaminho, std::string& AMotivo) {
    AMotivo.clear();
    TBibliotecaDinamica biblioteca;
    std::wstring caminho;
    try {
        caminho = velto_win::Utf16(ACaminho);
    } catch (const std::exception& e) {
        AMotivo = e.what();
        return biblioteca;
    }
    const bool porCaminho = EhCaminhoDeArquivo(ACaminho);
    if (porCaminho && std::filesystem::path(caminho).is_relative()) {
        AMotivo = "caminho relativo recusado (seria tomado da pasta atual): " + ACaminho;
        return biblioteca;
    }
    // Loaded as LocalSystem: a library (or the folder it sits in, or one above) that someone
    // else can change would run their code with the service's rights.
    if (porCaminho) {
        const std::vector<TProblemaPasta> problemas = ConferirArquivoProtegido(ACaminho);
        if (!problemas.empty()) {
            AMotivo = "biblioteca recusada: " + TextoProblemaPasta(problemas.front());
            return biblioteca;
        }
    }
    // A missing DLL must come back as an error code, never as a dialog box nobody can close
    // (a service has no desktop).
    DWORD modoAnterior = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &modoAnterior);
    // A library given by path loads the DLLs it depends on from its own folder first (the Firebird
    // client keeps its ICU and runtime DLLs next to it), then the executable's and System32; a
    // bare name is looked for in the executable's folder and System32. Never the current folder
    // or PATH, whatever SetDefaultDllDirectories was told (tests call this without it).
    HMODULE modulo = ::LoadLibraryExW(caminho.c_str(), nullptr,
                                      porCaminho ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                                                 : LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    const DWORD erro = ::GetLastError();
    ::SetThreadErrorMode(modoAnterior, nullptr);
    if (modulo == nullptr) {
        AMotivo = "Erro do Windows " + std::to_string(erro) + ": " + velto_win::TextoErro(erro);
        if (!EhCaminhoDeArquivo(ACaminho)) {
            // A bare name is searched for: say where, so the reader knows where to put the file.
            std::string pasta;
            try {
                pasta = PastaDoExecutavel();
            } catch (const std::exception&) {
                pasta = "(pasta do executavel desconhecida)";
            }
            AMotivo += " (procurada em " + pasta + "\\" + ACaminho + " e na pasta de sistema do Windows)";
        }
        return biblioteca;
    }
    biblioteca.FImpl = std::make_unique<TImpl>();
    biblioteca.FImpl->Modulo = modulo;
    return biblioteca;
}

bool TBibliotecaDinamica::Carregada() const { return FImpl != nullptr; }

void* TBibliotecaDinamica::Simbolo(const char* ANome) const {
    if (FImpl == nullptr) return nullptr;
    // Through void*: a FARPROC cast straight to a data pointer draws -Wcast-function-type.
    return reinterpret_cast<void*>(::GetProcAddress(FImpl->Modulo, ANome));
}

void TBibliotecaDinamica::ManterCarregada() {
    if (FImpl != nullptr) FImpl->Manter = true;
}

const char* NomeBibliotecaClienteFirebird() { return "fbclient.dll"; }

bool EhCaminhoDeArquivo(const std::string& ANome) { return ANome.find_first_of("\\/:") != std::string::npos; }

bool ClienteDoSistemaPorNome() { return false; }

void RestringirBuscaDeBibliotecas() {
    // Present since Windows 8. Its result is not needed: the client library's load names its
    // folders itself.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
}
