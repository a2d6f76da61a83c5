// The Firebird client library, loaded at run time. Each distinct path is loaded once per process
// and stays loaded (the library keeps threads and caches that do not survive unloading).
// Thread-safe.
#pragma once

#include <firebird/Interface.h>

#include <string>

struct TFbBiblioteca {
    std::string Caminho;
    Firebird::IMaster* Master = nullptr;
    Firebird::IUtil* Util = nullptr;
    Firebird::IProvider* Provedor = nullptr;
};

// Loads the library at ACaminho (a path, or a bare name the dynamic loader searches for) and
// resolves fb_get_master_interface. Raises EFirebirdError (Biblioteca) when either fails.
TFbBiblioteca& CarregarBibliotecaFb(const std::string& ACaminho);
