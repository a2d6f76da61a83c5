#include <errno.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/ContaServico.h"
#include "platform/ProtecaoMaquina.h"
#include "platform/posix/ContaServicoPosix.h"
#include "platform/posix/Descritor.h"
#include "platform/posix/PastaDeCaminho.h"

namespace {

constexpr char Magica[4] = {'V', 'K', 'P', '1'};
constexpr size_t TamanhoChave = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;  // 32
constexpr size_t TamanhoIdChave = 16;
constexpr size_t TamanhoNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;  // 24
constexpr size_t TamanhoTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;       // 16
constexpr size_t TamanhoCabecalho = sizeof Magica + TamanhoIdChave + TamanhoNonce;
constexpr const char* CaminhoPadrao = "/etc/srvveltoifood/credential.key";
constexpr std::string_view ContextoIdChave = "srvveltoifood machine key id v1";

static_assert(TamanhoChave == 32 && TamanhoNonce == 24 && TamanhoIdChave >= crypto_generichash_BYTES_MIN);

[[noreturn]] void FalhaSistema(int ACodigo, const std::string& AOperacao) {
    throw EProtecaoMaquina(ACodigo, "Chave da maquina: " + AOperacao + ": " + std::strerror(ACodigo));
}

void IniciarSodium() {
    if (sodium_init() < 0)
        throw EProtecaoMaquina(CodigoProtecaoBibliotecaIndisponivel, "libsodium nao pode ser iniciada");
}

// Reads the key file; false when it does not exist.
bool LerChave(const std::string& ACaminho, TBytesSeguros& AChave) {
    TDescritor fd(::open(ACaminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.Fd() < 0) {
        if (errno == ENOENT) return false;
        FalhaSistema(errno, "abrir " + ACaminho);
    }
    struct stat st {};
    if (::fstat(fd.Fd(), &st) != 0) FalhaSistema(errno, "examinar " + ACaminho);
    if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(TamanhoChave))
        FalhaSistema(EINVAL, ACaminho + " nao e um arquivo de chave de 32 bytes");
    // Whoever can read the key can open the client secret stored in the database with it.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char modo[8];
        std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        const std::string arquivo = PalavraShell(ACaminho);
        const std::string dono =
            IdContaServico() ? "chown " + std::string(NomeContaServico) + ": " + arquivo + " && " : "";
        throw EProtecaoMaquina(CodigoProtecaoChaveExposta,
                               "A chave da maquina " + ACaminho + " pode ser aberta por outros usuarios (modo " + modo +
                                   ") e foi recusada; como root, execute: " + dono + "chmod 600 " + arquivo);
    }
    AChave.assign(TamanhoChave, 0);
    size_t lidos = 0;
    while (lidos < TamanhoChave) {
        ssize_t n = ::read(fd.Fd(), AChave.data() + lidos, TamanhoChave - lidos);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FalhaSistema(errno, "ler " + ACaminho);
        if (n == 0) FalhaSistema(EINVAL, ACaminho + " terminou antes de 32 bytes");
        lidos += static_cast<size_t>(n);
    }
    return true;
}

void GravarTudo(int AFd, const unsigned char* ADados, size_t ATamanho, const std::string& ACaminho) {
    size_t gravados = 0;
    while (gravados < ATamanho) {
        ssize_t n = ::write(AFd, ADados + gravados, ATamanho - gravados);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FalhaSistema(errno, "gravar " + ACaminho);
        gravados += static_cast<size_t>(n);
    }
}

// Puts the folder's entries (a file or folder just created in it) on disk. A file system that
// cannot sync a folder answers EINVAL (EROFS when read-only): nothing more can be done there.
void SincronizarPasta(const std::string& APasta) {
    TDescritor fd(::open(APasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Fd() < 0) {
        const int erro = errno;
        FalhaSistema(erro, "abrir a pasta " + APasta);
    }
    if (::fsync(fd.Fd()) != 0 && errno != EINVAL && errno != EROFS) {
        const int erro = errno;
        FalhaSistema(erro, "gravar a pasta " + APasta);
    }
}

// Writes a new key into a private temporary file and links it into place: link fails when
// the name exists, so two processes creating the key at once agree on one, and no reader ever
// sees a half-written file. The key's data, its name and its folder's name reach the disk before
// this returns: the caller is about to store a secret that only this key can open, and a power
// loss that kept the stored secret but lost the key would lose the secret for good.
void CriarChave(const std::string& ACaminho) {
    std::string pasta = PastaDe(ACaminho);
    // Root making the key (-AUTORIZAR) makes it for the service, which runs as its own account.
    const std::optional<TIdConta> achada = ::geteuid() == 0 ? IdContaServico() : std::nullopt;
    const bool entregar = achada.has_value();
    const TIdConta conta = achada.value_or(TIdConta{0, 0});
    if (::mkdir(pasta.c_str(), 0700) == 0) {
        if (entregar && ::chown(pasta.c_str(), conta.Uid, conta.Gid) != 0) {
            const int erro = errno;
            FalhaSistema(erro, "entregar a pasta " + pasta + " ao usuario " + NomeContaServico);
        }
    } else if (errno != EEXIST) {
        const int erro = errno;
        FalhaSistema(erro, "criar a pasta " + pasta);
    }
    // Also when the folder existed: another process may have made it a moment ago.
    SincronizarPasta(PastaDe(pasta));

    TBytesSeguros chave(TamanhoChave);
    randombytes_buf(chave.data(), chave.size());

    unsigned char sufixo[8];
    randombytes_buf(sufixo, sizeof sufixo);
    std::string temporario = ACaminho + ".novo-";
    for (unsigned char b : sufixo) temporario += "0123456789abcdef"[b & 15];

    TDescritor fd(::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Fd() < 0) FalhaSistema(errno, "criar " + temporario);
    struct TRemoverTemporario {
        const std::string& Caminho;
        ~TRemoverTemporario() { ::unlink(Caminho.c_str()); }
    } remover{temporario};

    // Owned before it gets its name: no moment where the service finds a key it cannot read.
    if (entregar && ::fchown(fd.Fd(), conta.Uid, conta.Gid) != 0) FalhaSistema(errno, "entregar " + temporario);
    GravarTudo(fd.Fd(), chave.data(), chave.size(), temporario);
    if (::fsync(fd.Fd()) != 0) FalhaSistema(errno, "gravar " + temporario);
    if (fd.Fechar() != 0) FalhaSistema(errno, "fechar " + temporario);
    if (::link(temporario.c_str(), ACaminho.c_str()) != 0 && errno != EEXIST) {
        const int erro = errno;
        FalhaSistema(erro, "criar " + ACaminho);
    }
    // Also after EEXIST: the winner of a race may not have synced its link yet.
    SincronizarPasta(pasta);
}

TBytesSeguros ChaveParaProteger() {
    const std::string caminho = CaminhoChaveMaquina();
    TBytesSeguros chave;
    if (LerChave(caminho, chave)) return chave;
    CriarChave(caminho);
    if (!LerChave(caminho, chave)) FalhaSistema(ENOENT, "abrir " + caminho);
    return chave;
}

void IdDaChave(const TBytesSeguros& AChave, unsigned char (&AId)[TamanhoIdChave]) {
    crypto_generichash(AId, TamanhoIdChave, reinterpret_cast<const unsigned char*>(ContextoIdChave.data()),
                       ContextoIdChave.size(), AChave.data(), AChave.size());
}

}  // namespace

std::string CaminhoChaveMaquina() {
    const char* ambiente = std::getenv("SRVVELTOIFOOD_CREDENTIAL_KEY");
    return ambiente && *ambiente ? std::string(ambiente) : std::string(CaminhoPadrao);
}

TBytesSeguros ProtegerComChaveMaquina(const unsigned char* ADados, size_t ATamanho, std::string_view ADescricao) {
    IniciarSodium();
    TBytesSeguros chave = ChaveParaProteger();

    TBytesSeguros blob(TamanhoCabecalho + ATamanho + TamanhoTag);
    unsigned char* p = blob.data();
    std::memcpy(p, Magica, sizeof Magica);
    unsigned char id[TamanhoIdChave];
    IdDaChave(chave, id);
    std::memcpy(p + sizeof Magica, id, sizeof id);
    unsigned char* nonce = p + sizeof Magica + TamanhoIdChave;
    randombytes_buf(nonce, TamanhoNonce);

    unsigned long long tamanhoCifrado = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(p + TamanhoCabecalho, &tamanhoCifrado, ADados, ATamanho,
                                               reinterpret_cast<const unsigned char*>(ADescricao.data()),
                                               ADescricao.size(), nullptr, nonce, chave.data());
    blob.resize(TamanhoCabecalho + static_cast<size_t>(tamanhoCifrado));
    return blob;
}

TBytesSeguros DesprotegerComChaveMaquina(const unsigned char* ABlob, size_t ATamanho, std::string_view ADescricao) {
    IniciarSodium();
    if (ATamanho < TamanhoCabecalho + TamanhoTag || std::memcmp(ABlob, Magica, sizeof Magica) != 0)
        throw EProtecaoMaquina(CodigoProtecaoDadosInvalidos, "Dados protegidos danificados");

    const std::string caminho = CaminhoChaveMaquina();
    TBytesSeguros chave;
    if (!LerChave(caminho, chave))
        throw EProtecaoMaquina(CodigoProtecaoChaveDiferente, "Esta maquina nao tem a chave " + caminho);

    unsigned char id[TamanhoIdChave];
    IdDaChave(chave, id);
    if (sodium_memcmp(id, ABlob + sizeof Magica, TamanhoIdChave) != 0)
        throw EProtecaoMaquina(CodigoProtecaoChaveDiferente, "Dados protegidos com a chave de outra maquina");

    const unsigned char* nonce = ABlob + sizeof Magica + TamanhoIdChave;
    const size_t tamanhoCifrado = ATamanho - TamanhoCabecalho;
    TBytesSeguros claro(std::max<size_t>(tamanhoCifrado - TamanhoTag, 1));
    unsigned long long tamanhoClaro = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            claro.data(), &tamanhoClaro, nullptr, ABlob + TamanhoCabecalho, tamanhoCifrado,
            reinterpret_cast<const unsigned char*>(ADescricao.data()), ADescricao.size(), nonce, chave.data()) != 0)
        throw EProtecaoMaquina(CodigoProtecaoDadosInvalidos, "Dados protegidos danificados");
    claro.resize(static_cast<size_t>(tamanhoClaro));
    return claro;
}
