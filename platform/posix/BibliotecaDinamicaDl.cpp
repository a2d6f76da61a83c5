#include <dlfcn.h>

#include <utility>
#include <vector>

#include "platform/BibliotecaDinamica.h"
#include "platform/ProtecaoPasta.h"

struct TBibliotecaDinamica::TImpl {
    void* Modulo = nullptr;
    bool Manter = false;
    ~TImpl() {
        if (Modulo != nullptr && !Manter) ::dlclose(Modulo);
    }
};

TBibliotecaDinamica::TBibliotecaDinamica() = default;
TBibliotecaDinamica::~TBibliotecaDinamica() = default;
TBibliotecaDinamica::TBibliotecaDinamica(TBibliotecaDinamica&&) noexcept = default;
TBibliotecaDinamica& TBibliotecaDinamica::operator=(TBibliotecaDinamica&&) noexcept = default;

TBibliotecaDinamica TBibliotecaDinamica::Carregar(const std::string& ACaminho, std::string& AMotivo) {
    AMotivo.clear();
    TBibliotecaDinamica biblioteca;
    // Loaded by root: a library (or the folder it sits in, or one above) that someone else can
    // change would run their code as root. A bare name comes from the system's library folders.
    if (EhCaminhoDeArquivo(ACaminho)) {
        const std::vector<TProblemaPasta> problemas = ConferirArquivoProtegido(ACaminho);
        if (!problemas.empty()) {
            AMotivo = "biblioteca recusada: " + TextoProblemaPasta(problemas.front());
            return biblioteca;
        }
    }
    // RTLD_GLOBAL: the library may load plugins of its own that resolve against its symbols.
    void* modulo = ::dlopen(ACaminho.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (modulo == nullptr) {
        const char* motivo = ::dlerror();
        AMotivo = motivo != nullptr ? motivo : "motivo desconhecido";
        return biblioteca;
    }
    biblioteca.FImpl = std::make_unique<TImpl>();
    biblioteca.FImpl->Modulo = modulo;
    return biblioteca;
}

bool TBibliotecaDinamica::Carregada() const { return FImpl != nullptr; }

void* TBibliotecaDinamica::Simbolo(const char* ANome) const {
    return FImpl != nullptr ? ::dlsym(FImpl->Modulo, ANome) : nullptr;
}

void TBibliotecaDinamica::ManterCarregada() {
    if (FImpl != nullptr) FImpl->Manter = true;
}

const char* NomeBibliotecaClienteFirebird() { return "libfbclient.so.2"; }

bool EhCaminhoDeArquivo(const std::string& ANome) { return ANome.find('/') != std::string::npos; }

bool ClienteDoSistemaPorNome() { return true; }

void RestringirBuscaDeBibliotecas() {}
