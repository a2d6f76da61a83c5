/*
 * Gives each test its own throwaway Firebird database by driving the isql and gfix command-line
 * tools. The constructor creates the file under a unique name, turns forced writes off and runs
 * the given scripts in order; the destructor drops it again. SQL text reaches isql through
 * temporary files, and both tools go through one launcher that returns the exit code and output,
 * which callers turn into an exception or, during cleanup, ignore. The database path is the only
 * state kept, and the tools' addresses and the connection parameters are derived from it.
 */
#include "BancoTeste.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/Erros.h"
#include "base/Texto.h"

extern char** environ;

namespace {

// A variable that is set but empty counts as unset, so FB_PORT="" still gives 3050.
std::string Ambiente(const char* ANome, const std::string& APadrao) {
    const char* valor = std::getenv(ANome);
    return valor != nullptr && *valor != '\0' ? std::string(valor) : APadrao;
}

int PortaFirebird() { return std::atoi(Ambiente("FB_PORT", "3050").c_str()); }

// The tests talk only to the local server.
std::string EnderecoBanco(const std::string& ACaminho) {
    return "127.0.0.1/" + std::to_string(PortaFirebird()) + ":" + ACaminho;
}

// A temporary file that is removed when the object goes.
class TArquivoTemporario {
public:
    explicit TArquivoTemporario(const std::string& AConteudo = "") {
        char modelo[] = "/tmp/velto_isql_XXXXXX";
        // mkstemp creates the file and rewrites the XXXXXX in place, so the array must be writable
        // and is read only afterwards.
        int fd = ::mkstemp(modelo);
        if (fd < 0) throw EOSError(errno, "mkstemp");
        ::close(fd);
        FCaminho = modelo;
        if (!AConteudo.empty()) {
            std::ofstream(FCaminho, std::ios::binary) << AConteudo;
        }
    }
    ~TArquivoTemporario() { ::unlink(FCaminho.c_str()); }
    // A copy would unlink the same path a second time, and the first one destroyed would take the
    // file from the other.
    TArquivoTemporario(const TArquivoTemporario&) = delete;
    TArquivoTemporario& operator=(const TArquivoTemporario&) = delete;
    const std::string& Caminho() const { return FCaminho; }
    std::string Conteudo() const {
        std::ifstream entrada(FCaminho, std::ios::binary);
        std::ostringstream texto;
        texto << entrada.rdbuf();
        return texto.str();
    }

private:
    std::string FCaminho;
};

struct TSaidaPrograma {
    int Codigo = -1;
    std::string Saida;  // stdout and stderr together
};

// Runs a Firebird tool with the SYSDBA credentials in its environment (never on its command
// line, where any user could read the password), no shell involved.
TSaidaPrograma RodarFerramenta(const std::vector<std::string>& AArgumentos) {
    TArquivoTemporario saida;
    std::vector<std::string> ambiente;
    // Inherited credentials are dropped first; otherwise the child would hold two entries of the
    // same name and could pick the old one.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "ISC_USER=", 9) != 0 && std::strncmp(*e, "ISC_PASSWORD=", 13) != 0)
            ambiente.emplace_back(*e);
    ambiente.push_back("ISC_USER=SYSDBA");
    ambiente.push_back("ISC_PASSWORD=" + TBancoTeste::SenhaSysdba());

    // Both arrays only borrow pointers into AArgumentos and ambiente, so neither may change before
    // the spawn. The closing nullptr marks the end of each list.
    std::vector<char*> argv, envp;
    for (const auto& a : AArgumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : ambiente) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    // No O_CREAT is needed because the temporary file already exists.
    posix_spawn_file_actions_addopen(&acoes, 1, saida.Caminho().c_str(), O_WRONLY | O_TRUNC, 0);
    // Must follow the open of descriptor 1. Sharing that one open file also shares its write
    // position, so stdout and stderr append to each other instead of overwriting.
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    pid_t pid = 0;
    int erro = ::posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    // posix_spawnp returns the error number instead of setting errno.
    if (erro != 0) throw EOSError(erro, "posix_spawnp " + AArgumentos[0]);

    int estado = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR just waits again.
    while (::waitpid(pid, &estado, 0) < 0)
        if (errno != EINTR) throw EOSError(errno, "waitpid");
    TSaidaPrograma r;
    // Follows the shell convention: a child killed by signal 9 gives 137, so a crash never looks
    // like success.
    r.Codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    r.Saida = saida.Conteudo();
    return r;
}

void ExigirSucesso(const TSaidaPrograma& AResultado, const std::string& AOQue) {
    if (AResultado.Codigo != 0)
        throw Exception(AOQue + " falhou (codigo " + std::to_string(AResultado.Codigo) + "):\n" + AResultado.Saida);
}

// isql in batch mode: stops at the first failing statement with a non-zero exit code.
TSaidaPrograma RodarIsql(const std::string& AArquivo, const std::string& ABanco) {
    std::vector<std::string> args = {"isql-fb", "-q", "-b", "-m", "-ch", "UTF8", "-i", AArquivo};
    // ABanco stays empty for CREATE DATABASE, where the script itself names the database and there
    // is nothing to attach to yet.
    if (!ABanco.empty()) args.push_back(ABanco);
    return RodarFerramenta(args);
}

std::string NomeUnico() {
    static std::atomic<unsigned> contador{0};
    std::random_device aleatorio;
    std::ostringstream nome;
    // The process id separates parallel test runs, the counter separates calls within one run, and
    // the random part guards against files left by an earlier process with the same id.
    nome << "velto_teste_" << ::getpid() << "_" << contador++ << "_" << std::hex << aleatorio() << ".fdb";
    return nome.str();
}

// Runs from the destructor and while another exception is being handled, so nothing may escape;
// the isql result is deliberately not checked.
void RemoverBanco(const std::string& ACaminho) noexcept {
    try {
        TArquivoTemporario apagar("DROP DATABASE;\n");
        RodarIsql(apagar.Caminho(), EnderecoBanco(ACaminho));
    } catch (...) {
    }
    // Still there (an attachment left open, the server gone): remove the file itself.
    std::error_code erro;
    // After a successful drop the file is already gone; the error_code overload reports failure
    // without throwing.
    std::filesystem::remove(ACaminho, erro);
}

}  // namespace

TBancoTeste::TBancoTeste(std::vector<std::string> AScripts) {
    FCaminho = (std::filesystem::path(Ambiente("FB_DATA_DIR", "/var/lib/firebird/3.0/data")) / NomeUnico()).string();
    TArquivoTemporario criar("CREATE DATABASE '" + EnderecoBanco(FCaminho) +
                             "' PAGE_SIZE 16384 DEFAULT CHARACTER SET ISO8859_1;\n");
    ExigirSucesso(RodarIsql(criar.Caminho(), ""), "CREATE DATABASE " + FCaminho);
    try {
        // Forced writes off: a test database need not survive a power cut, and each
        // auto-committed statement would otherwise wait for the disk.
        DefinirForcedWrites(false);
        for (const auto& script : AScripts) ExecutarScript(script);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the database created above has
        // to be removed here.
        RemoverBanco(FCaminho);
        throw;
    }
}

TBancoTeste::~TBancoTeste() { RemoverBanco(FCaminho); }

TFbParametrosConexao TBancoTeste::Parametros() const {
    TFbParametrosConexao p;
    // The bare path, not the EnderecoBanco form, since server and port travel in their own fields.
    p.Database = FCaminho;
    p.UserName = "SYSDBA";
    p.Password = SenhaSysdba();
    p.CharacterSet = "ISO8859_1";
    p.Server = "127.0.0.1";
    p.Port = PortaFirebird();
    return p;
}

std::unique_ptr<TFbConexao> TBancoTeste::NovaConexao() const { return std::make_unique<TFbConexao>(Parametros()); }

void TBancoTeste::ExecutarScript(const std::string& AArquivo) const {
    std::filesystem::path caminho(AArquivo);
    // Relative names are looked up in PastaSql(); absolute paths are used as they are.
    if (caminho.is_relative()) caminho = std::filesystem::path(PastaSql()) / caminho;
    ExigirSucesso(RodarIsql(caminho.string(), EnderecoBanco(FCaminho)), "isql -i " + caminho.string());
}

void TBancoTeste::ExecutarIsql(const std::string& ATexto) const {
    TArquivoTemporario script(ATexto + "\n");
    ExigirSucesso(RodarIsql(script.Caminho(), EnderecoBanco(FCaminho)), "isql");
}

void TBancoTeste::DefinirForcedWrites(bool ALigado) const {
    const char* modo = ALigado ? "sync" : "async";
    ExigirSucesso(RodarFerramenta({"gfix", "-write", modo, EnderecoBanco(FCaminho)}),
                  std::string("gfix -write ") + modo);
}

std::string TBancoTeste::SenhaSysdba() {
    std::string senha = Ambiente("FB_PASSWORD", "");
    if (!senha.empty()) return senha;
    std::ifstream arquivo("/etc/firebird/3.0/SYSDBA.password");
    std::string linha;
    // The first ISC_PASSWORD= line wins and other lines are skipped. A file that cannot be opened
    // yields no lines and ends in the exception below.
    while (std::getline(arquivo, linha)) {
        linha = Trim(linha);
        if (linha.rfind("ISC_PASSWORD=", 0) != 0) continue;
        senha = linha.substr(13);
        // Strips one matching pair of quotes: "abc" has size 5 and becomes abc. The size check
        // keeps a lone quote from matching itself.
        if (senha.size() >= 2 && (senha.front() == '"' || senha.front() == '\'') && senha.back() == senha.front())
            senha = senha.substr(1, senha.size() - 2);
        return senha;
    }
    throw Exception("Senha do SYSDBA desconhecida: defina FB_PASSWORD ou crie /etc/firebird/3.0/SYSDBA.password.");
}

std::string TBancoTeste::PastaSql() { return std::string(VELTO_SOURCE_DIR) + "/sql"; }
