// A shared library loaded at run time, and the addresses of what it exports. Move-only: one
// handle owns the loaded library and unloads it when it goes, unless told to keep it loaded for
// the rest of the process. Thread-safe as the system's loader is; one handle belongs to one owner.
#pragma once

#include <memory>
#include <string>

class TBibliotecaDinamica {
public:
    TBibliotecaDinamica();  // holds nothing
    ~TBibliotecaDinamica();
    TBibliotecaDinamica(TBibliotecaDinamica&&) noexcept;
    TBibliotecaDinamica& operator=(TBibliotecaDinamica&&) noexcept;
    TBibliotecaDinamica(const TBibliotecaDinamica&) = delete;
    TBibliotecaDinamica& operator=(const TBibliotecaDinamica&) = delete;

    // Loads ACaminho (a path, or a bare name the system's loader searches for), resolving every
    // symbol now. On failure returns a handle that holds nothing and puts the loader's reason
    // in AMotivo. Windows: a path must be absolute (a relative one would be taken from the current
    // folder), and the DLLs it needs come from its own folder, the executable's and the system's;
    // a bare name is looked for in the executable's folder and the system's only, never in the
    // current folder or PATH. A path whose file, folder or a folder above someone other than the
    // administrators can change (ConferirArquivoProtegido) is refused, whoever chose it (an ini
    // file, a --config-dir, the Firebird folder the registry names).
    static TBibliotecaDinamica Carregar(const std::string& ACaminho, std::string& AMotivo);

    bool Carregada() const;
    // The address of the exported symbol ANome, or nullptr when the library lacks it.
    void* Simbolo(const char* ANome) const;
    // The library stays loaded after this handle goes: for libraries whose threads or exit
    // handlers do not survive being unloaded.
    void ManterCarregada();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The file name of the Firebird client library on this platform ("libfbclient.so.2" on Linux).
const char* NomeBibliotecaClienteFirebird();

// True when ANome names a file by a path (it holds a folder separator), not a bare file name.
bool EhCaminhoDeArquivo(const std::string& ANome);

// Whether the system's client library may be handed to the loader by its bare name. Linux: yes,
// the dynamic loader looks in the system's library folders. Windows: no, its search would also
// take the current folder and PATH, which other users may write: the client is loaded by its
// full path there.
bool ClienteDoSistemaPorNome();

// Windows: from here on, every library the process loads by name (its own and those the system's
// DLLs load) comes from System32 or the executable's folder, never the current folder or PATH. The
// program's first call. Linux: nothing (the loader never searches the current folder).
void RestringirBuscaDeBibliotecas();
