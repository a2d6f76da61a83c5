// Where the program's libraries come from: never the current folder or PATH (the loader's own
// search once RestringirBuscaDeBibliotecas has run, and TBibliotecaDinamica's always), and the
// Firebird client from the executable's folder, else from the Firebird server's folder in the
// registry. Under Wine, whose loader searches the current folder as Windows does.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/Caminho.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/firebird/FbErros.h"
#include "platform/BibliotecaDinamica.h"
#include "platform/InstalacaoFirebird.h"
#include "platform/PastaExecutavel.h"
#include "platform/windows/Windows.h"

namespace fs = std::filesystem;

namespace {

// The test DLL (built beside this test) copied into a temporary folder under another name.
class BuscaBibliotecas : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modelo = Utf8DeCaminho(fs::temp_directory_path() / "velto-busca-XXXXXX");
        ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
        FRaiz = CaminhoDeUtf8(modelo);
        FAnterior = fs::current_path();
    }
    void TearDown() override {
        std::error_code erro;
        fs::current_path(FAnterior, erro);
        fs::remove_all(FRaiz, erro);
    }
    fs::path Copiar(const fs::path& APasta, const std::wstring& ANome) {
        fs::create_directories(APasta);
        const fs::path origem = fs::path(velto_win::Utf16(PastaDoExecutavel())) / L"biblioteca_teste.dll";
        fs::copy_file(origem, APasta / ANome, fs::copy_options::overwrite_existing);
        return APasta / ANome;
    }
    fs::path FRaiz, FAnterior;
};

constexpr wchar_t ChaveFirebird[] = L"SOFTWARE\\Firebird Project";
constexpr wchar_t ChaveInstancias[] = L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";

// The Firebird server's registry entry, as its installer leaves it, for one test; removed after
// when the test made it.
class TRegistroFirebird {
public:
    TRegistroFirebird() {
        HKEY chave = nullptr;
        FExistia =
            ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ChaveFirebird, 0, KEY_READ | KEY_WOW64_64KEY, &chave) == ERROR_SUCCESS;
        if (chave) ::RegCloseKey(chave);
    }
    ~TRegistroFirebird() {
        if (!FExistia) ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, ChaveFirebird);
    }
    bool Gravar(const std::wstring& APasta) {
        HKEY chave = nullptr;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, ChaveInstancias, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                              nullptr, &chave, nullptr) != ERROR_SUCCESS)
            return false;
        const LSTATUS r =
            ::RegSetValueExW(chave, L"DefaultInstance", 0, REG_SZ, reinterpret_cast<const BYTE*>(APasta.c_str()),
                             static_cast<DWORD>((APasta.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(chave);
        return r == ERROR_SUCCESS;
    }
    void Apagar() { ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, ChaveInstancias, L"DefaultInstance"); }

private:
    bool FExistia = false;
};

}  // namespace

TEST_F(BuscaBibliotecas, PastaAtualNuncaDaUmaBiblioteca) {
    const fs::path atual = FRaiz / L"atual";
    const fs::path dll = Copiar(atual, L"velto_so_na_pasta_atual.dll");
    fs::current_path(atual);
    // The premise: the loader's standard search takes the current folder.
    HMODULE antes = ::LoadLibraryW(L"velto_so_na_pasta_atual.dll");
    ASSERT_NE(antes, nullptr) << "the standard search did not take the current folder: nothing to show";
    ::FreeLibrary(antes);

    std::string motivo;
    EXPECT_FALSE(TBibliotecaDinamica::Carregar("velto_so_na_pasta_atual.dll", motivo).Carregada());
    EXPECT_NE(motivo.find("126"), std::string::npos) << motivo;
    // A relative path would be taken from the current folder too.
    EXPECT_FALSE(TBibliotecaDinamica::Carregar(".\\velto_so_na_pasta_atual.dll", motivo).Carregada());
    EXPECT_NE(motivo.find("caminho relativo recusado"), std::string::npos) << motivo;

    // What the program does first: the loader's own search no longer takes the current folder.
    RestringirBuscaDeBibliotecas();
    EXPECT_EQ(::LoadLibraryW(L"velto_so_na_pasta_atual.dll"), nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // The system's own DLLs still load by name, and a full path still works.
    EXPECT_TRUE(TBibliotecaDinamica::Carregar("kernel32.dll", motivo).Carregada()) << motivo;
    TBibliotecaDinamica porCaminho = TBibliotecaDinamica::Carregar(Utf8DeCaminho(dll), motivo);
    ASSERT_TRUE(porCaminho.Carregada()) << motivo;
    auto funcao = reinterpret_cast<int (*)()>(porCaminho.Simbolo("velto_biblioteca_teste"));
    ASSERT_NE(funcao, nullptr);
    EXPECT_EQ(funcao(), 42);
}

TEST_F(BuscaBibliotecas, ClienteFirebirdDaPastaDoProgramaDepoisDoServidorRegistrado) {
    const fs::path programa = FRaiz / L"programa";
    const fs::path servidor = FRaiz / L"Firebird 3 ção";
    fs::create_directories(programa);
    Copiar(servidor, L"fbclient.dll");
    // A client in the current folder is never taken.
    Copiar(FRaiz / L"atual", L"fbclient.dll");
    fs::current_path(FRaiz / L"atual");

    TRegistroFirebird registro;
    // The installer writes the folder with a trailing separator.
    ASSERT_TRUE(registro.Gravar(servidor.wstring() + L"\\"));
    ASSERT_EQ(PastaInstalacaoFirebird(), std::optional<std::string>(Utf8DeCaminho(servidor)));

    TFbParametrosConexao p;
    p.VendorLib = "fbclient.dll";
    p.PastaExecutavel = Utf8DeCaminho(programa);
    const std::string doServidor = Utf8DeCaminho(servidor / L"fbclient.dll");
    EXPECT_EQ(TFbConexao::ResolverVendorLib(p), doServidor);
    // Loaded from there by its full path: the test DLL is no Firebird client, and says so.
    TFbConexao conexao(p);
    try {
        conexao.Conectar();
        ADD_FAILURE() << "a DLL without fb_get_master_interface was taken for the client";
    } catch (const EFirebirdError& e) {
        EXPECT_EQ(std::string(e.what()), "A biblioteca " + doServidor + " nao exporta fb_get_master_interface.");
    }

    // One beside the program comes first.
    Copiar(programa, L"fbclient.dll");
    EXPECT_EQ(TFbConexao::ResolverVendorLib(p), Utf8DeCaminho(programa / L"fbclient.dll"));
    // No server registered and none beside the program: the program folder's path, never a search.
    fs::remove(programa / L"fbclient.dll");
    registro.Apagar();
    EXPECT_EQ(PastaInstalacaoFirebird(), std::nullopt);
    EXPECT_EQ(TFbConexao::ResolverVendorLib(p), Utf8DeCaminho(programa / L"fbclient.dll"));
}
