// Protection of small secrets with a key that belongs to this machine: what a protected blob
// holds can be opened on the same machine by any process that may read the key, and nowhere
// else. Stands in for machine-scope data protection. Thread-safe: no shared state but the key
// file, which is created atomically on first use.
//
// Key: 32 random bytes in the file named by the environment variable
// SRVVELTOIFOOD_CREDENTIAL_KEY, or else "/etc/srvveltoifood/credential.key". Created on the first
// protection (file mode 0600, a missing folder 0700); opening never creates it. Created by root
// (-AUTORIZAR) on a machine that has the service's account (platform/ContaServico.h), the key and
// a folder made for it belong to that account, which the service runs as. A key file that the
// group or others may open is refused, as ssh refuses such a private key: its bytes open the
// client secret.
// Blob: "VKP1", a 16-byte key id (keyed hash of the key), a 24-byte random nonce, then the
// XChaCha20-Poly1305 ciphertext and tag; the description is the associated data.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/Erros.h"
#include "platform/MemoriaSegura.h"

// Codes that EProtecaoMaquina carries besides the OS's errno values.
constexpr int CodigoProtecaoDadosInvalidos = 13;           // damaged blob (Windows ERROR_INVALID_DATA)
constexpr int CodigoProtecaoChaveDiferente = -2146893813;  // made with another key (Windows NTE_BAD_KEY_STATE)
constexpr int CodigoProtecaoBibliotecaIndisponivel = -1;   // the crypto library failed to start
constexpr int CodigoProtecaoChaveExposta = -2;  // the key file is open to other users; the message says what to run

// Protection failed. Codigo() is an errno value (key file trouble) or one of the codes above.
class EProtecaoMaquina : public Exception {
public:
    EProtecaoMaquina(int ACodigo, std::string AMensagem) : Exception(std::move(AMensagem)), FCodigo(ACodigo) {}
    int Codigo() const noexcept { return FCodigo; }
    const char* ClassName() const noexcept override { return "EProtecaoMaquina"; }

private:
    int FCodigo;
};

// The key file path in use (the environment variable, else the default).
std::string CaminhoChaveMaquina();

// Protects ADados, binding ADescricao to the blob; creates the key file when missing.
TBytesSeguros ProtegerComChaveMaquina(const unsigned char* ADados, size_t ATamanho, std::string_view ADescricao);

// Opens a blob made by ProtegerComChaveMaquina with the same description. Raises
// EProtecaoMaquina with CodigoProtecaoChaveDiferente when the blob comes from another key (or
// this machine has no key), CodigoProtecaoDadosInvalidos when it is damaged, errno otherwise.
TBytesSeguros DesprotegerComChaveMaquina(const unsigned char* ABlob, size_t ATamanho, std::string_view ADescricao);
