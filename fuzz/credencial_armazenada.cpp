// The stored form of the client secret, read back with a fixed machine key: the prefix, the
// Base64 text and the blob's header are parsed before anything is decrypted.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/Texto.h"
#include "fuzz/Exigir.h"
#include "support/uProtecaoCredenciais.h"

namespace {

// A key file of 32 fixed bytes in a private temporary folder, gone when the run ends; the
// environment points the credential functions at it, so no state of this machine counts.
class TChaveFixa {
public:
    TChaveFixa() {
        char modelo[] = "/tmp/fuzz-credencial-XXXXXX";
        if (!::mkdtemp(modelo)) std::abort();
        FPasta = modelo;
        FArquivo = FPasta + "/credential.key";
        std::ofstream(FArquivo, std::ios::binary) << std::string(32, '\x5A');
        // Private, as a key must be: one that others may read is refused.
        if (::chmod(FArquivo.c_str(), 0600) != 0) std::abort();
        ::setenv("SRVVELTOIFOOD_CREDENTIAL_KEY", FArquivo.c_str(), 1);
    }
    ~TChaveFixa() {
        ::unlink(FArquivo.c_str());
        ::rmdir(FPasta.c_str());
    }
    TChaveFixa(const TChaveFixa&) = delete;
    TChaveFixa& operator=(const TChaveFixa&) = delete;

private:
    std::string FPasta;
    std::string FArquivo;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static TChaveFixa chave;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string texto(reinterpret_cast<const char*>(AData), ASize);
    const std::string aparado = Trim(texto);

    try {
        std::string claro = DesprotegerCredencial(texto);
        if (!CredencialProtegida(texto)) Exigir(claro == aparado, "valor simples nao voltou aparado");
    } catch (const EProtecaoCredenciais&) {
        Exigir(CredencialProtegida(texto), "valor simples recusado");
    }

    // A plain secret goes through protection and back unchanged (trimmed).
    if (!aparado.empty() && !CredencialProtegida(aparado)) {
        const std::string armazenado = ProtegerCredencial(texto);
        Exigir(CredencialProtegida(armazenado), "forma armazenada sem o prefixo");
        Exigir(DesprotegerCredencial(armazenado) == aparado, "desproteger(proteger(x)) != x");
    }
    return 0;
}
