// The Windows installer: the settings -INSTALL gives the service manager (as values, where Wine
// keeps no trace of them), and this build's MSI under Wine's msiexec: silent install, the
// service's registration, start, log, stop, upgrades over a stopped and a running service, and
// uninstalls with and without the data.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "platform/PastaExecutavel.h"
#include "platform/windows/ConfiguracaoServico.h"
#include "platform/windows/Windows.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

TEST(ConfiguracaoServico, DescricaoInicioAtrasadoERecuperacao) {
    velto_win::TConfiguracaoServico config = velto_win::ConfiguracaoDoServico();
    // One sentence of what it does.
    EXPECT_FALSE(config.Descricao.empty());
    EXPECT_EQ(config.Descricao.back(), L'.');
    EXPECT_EQ(config.Descricao.find(L'.'), config.Descricao.size() - 1);
    EXPECT_NE(config.Descricao.find(L"iFood"), std::wstring::npos);
    EXPECT_TRUE(config.InicioAtrasado);
    EXPECT_TRUE(config.FalhaInclusiveSaidaComErro);
    // A machine shutdown waits for one request at the 60 s time-out and its recording.
    EXPECT_EQ(config.PreshutdownMS, 90000u);

    const SERVICE_FAILURE_ACTIONSW acoes = velto_win::AcoesDeFalha(config);
    EXPECT_EQ(acoes.dwResetPeriod, 86400u);
    EXPECT_EQ(acoes.lpRebootMsg, nullptr);
    EXPECT_EQ(acoes.lpCommand, nullptr);
    ASSERT_EQ(acoes.cActions, 3u);
    ASSERT_EQ(acoes.lpsaActions, config.Acoes.data());
    const DWORD esperado[] = {60000, 60000, 300000};
    for (DWORD i = 0; i < acoes.cActions; ++i) {
        SCOPED_TRACE("acao " + std::to_string(i));
        EXPECT_EQ(acoes.lpsaActions[i].Type, SC_ACTION_RESTART);
        EXPECT_EQ(acoes.lpsaActions[i].Delay, esperado[i]);
    }
}

// Wine keeps no access lists: these are what -INSTALL hands to SetEntriesInAclW, which sets each
// entry as given (SET_ACCESS) in a list protected from the parent's.
TEST(ConfiguracaoServico, AcessoDasPastas) {
    constexpr DWORD herda = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    const struct {
        const char* Pasta;
        std::vector<velto_win::TAcessoPasta> Real, Esperado;
    } casos[] = {
        {"programa",
         velto_win::AcessoPastaPrograma(),
         {{WinBuiltinAdministratorsSid, GENERIC_ALL, herda},
          {WinLocalSystemSid, GENERIC_ALL, herda},
          {WinBuiltinUsersSid, GENERIC_READ | GENERIC_EXECUTE, 0}}},
        {"logs",
         velto_win::AcessoPastaLogs(),
         {{WinLocalSystemSid, GENERIC_ALL, herda},
          {WinBuiltinAdministratorsSid, GENERIC_READ | GENERIC_EXECUTE, herda}}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Pasta);
        ASSERT_EQ(caso.Real.size(), caso.Esperado.size());
        for (size_t i = 0; i < caso.Real.size(); ++i) {
            SCOPED_TRACE("entrada " + std::to_string(i));
            EXPECT_EQ(caso.Real[i].Conta, caso.Esperado[i].Conta);
            EXPECT_EQ(caso.Real[i].Direitos, caso.Esperado[i].Direitos);
            EXPECT_EQ(caso.Real[i].Heranca, caso.Esperado[i].Heranca);
        }
    }
}

// ---- This build's MSI under Wine's msiexec ----

const fs::path& PastaBuild() {
    static const fs::path pasta = fs::path(velto_win::Utf16(PastaDoExecutavel())).parent_path();
    return pasta;
}

fs::path PastaInstalada() {
    wchar_t texto[MAX_PATH]{};
    ::ExpandEnvironmentStringsW(L"%ProgramFiles%\\srvveltoifood", texto, MAX_PATH);
    return texto;
}

DWORD Executar(std::wstring ALinha) {
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION processo{};
    if (!::CreateProcessW(nullptr, ALinha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &inicio, &processo))
        return ::GetLastError() + 100000;
    velto_win::THandle h(processo.hProcess), t(processo.hThread);
    if (::WaitForSingleObject(h.Get(), 120000) != WAIT_OBJECT_0) return 99999;
    DWORD status = 99;
    ::GetExitCodeProcess(h.Get(), &status);
    return status;
}

DWORD Msiexec(const std::wstring& AOperacao, const fs::path& APacote, const std::wstring& AExtra = L"") {
    return Executar(L"msiexec.exe " + AOperacao + L" \"" + APacote.wstring() + L"\" /qn" + AExtra);
}

// The two packages of this build: the program's version and one a patch version higher.
const fs::path PacoteBase = fs::path(PastaBuild() / VELTO_INSTALADOR).make_preferred();
const fs::path PacoteSeguinte = fs::path(PastaBuild() / VELTO_INSTALADOR_SEGUINTE).make_preferred();

std::optional<std::wstring> TextoRegistro(const std::wstring& AChave, const std::wstring& AValor) {
    DWORD tamanho = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, AChave.c_str(), AValor.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &tamanho) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::wstring texto(tamanho / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, AChave.c_str(), AValor.c_str(), RRF_RT_REG_SZ, nullptr, texto.data(),
                       &tamanho) != ERROR_SUCCESS)
        return std::nullopt;
    texto.resize(tamanho / sizeof(wchar_t) > 0 ? tamanho / sizeof(wchar_t) - 1 : 0);
    return texto;
}

std::optional<DWORD> NumeroRegistro(const std::wstring& AChave, const std::wstring& AValor) {
    DWORD valor = 0, tamanho = sizeof valor;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, AChave.c_str(), AValor.c_str(), RRF_RT_REG_DWORD, nullptr, &valor,
                       &tamanho) != ERROR_SUCCESS)
        return std::nullopt;
    return valor;
}

bool ExisteChave(const std::wstring& AChave) {
    HKEY chave = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, AChave.c_str(), 0, KEY_READ, &chave) != ERROR_SUCCESS) return false;
    ::RegCloseKey(chave);
    return true;
}

const std::wstring ChaveServico = L"SYSTEM\\CurrentControlSet\\Services\\srvveltoifood";

// The DisplayVersion of every Add/Remove Programs entry named srvveltoifood.
std::vector<std::wstring> VersoesEmProgramas() {
    const std::wstring raiz = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    HKEY chave = nullptr;
    std::vector<std::wstring> versoes;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, raiz.c_str(), 0, KEY_READ, &chave) != ERROR_SUCCESS) return versoes;
    wchar_t nome[256];
    for (DWORD i = 0;; ++i) {
        DWORD tamanho = 256;
        if (::RegEnumKeyExW(chave, i, nome, &tamanho, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::wstring sub = raiz + L"\\" + nome;
        if (TextoRegistro(sub, L"DisplayName") == L"srvveltoifood")
            versoes.push_back(TextoRegistro(sub, L"DisplayVersion").value_or(L"(sem versao)"));
    }
    ::RegCloseKey(chave);
    return versoes;
}

std::string LerTudo(const fs::path& AArquivo) {
    std::ifstream arquivo(AArquivo, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
}

std::string LerLogs() {
    std::string texto;
    std::error_code erro;
    for (const auto& item : fs::directory_iterator(PastaInstalada() / "logs", erro)) texto += LerTudo(item.path());
    return texto;
}

size_t Ocorrencias(const std::string& ATexto, const std::string& AProcurado) {
    size_t n = 0;
    for (size_t p = ATexto.find(AProcurado); p != std::string::npos; p = ATexto.find(AProcurado, p + 1)) ++n;
    return n;
}

// Waits until the logs hold ATexto AVezes times.
bool EsperarNoLog(const std::string& ATexto, size_t AVezes = 1) {
    for (int i = 0; i < 300; ++i) {
        if (Ocorrencias(LerLogs(), ATexto) >= AVezes) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The file's identity: a replaced program is a new file, even with the same bytes.
std::optional<ULONGLONG> IdentidadeArquivo(const fs::path& AArquivo) {
    velto_win::THandle h(::CreateFileW(AArquivo.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.Valido() || !::GetFileInformationByHandle(h.Get(), &info)) return std::nullopt;
    return (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

class InstaladorWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(PacoteBase)) << PacoteBase.string();
        ASSERT_TRUE(fs::exists(PacoteSeguinte)) << PacoteSeguinte.string();
        Limpar();
        ASSERT_TRUE(FGerenciador);
    }
    void TearDown() override { Limpar(); }
    // Whichever version a failed run left, with its data.
    static void Limpar() {
        for (const auto& pacote : {PacoteSeguinte, PacoteBase}) Msiexec(L"/x", pacote, L" REMOVERDADOS=1");
        std::error_code erro;
        fs::remove_all(PastaInstalada(), erro);
    }

    velto_win::TServiceHandle AbrirServico() {
        return velto_win::TServiceHandle(::OpenServiceW(
            FGerenciador.Get(), L"srvveltoifood",
            SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG));
    }
    // The service's state and process; 0 for a service that is not there.
    SERVICE_STATUS_PROCESS Status() {
        SERVICE_STATUS_PROCESS status{};
        velto_win::TServiceHandle servico = AbrirServico();
        DWORD preciso = 0;
        if (servico)
            ::QueryServiceStatusEx(servico.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                   sizeof status, &preciso);
        return status;
    }
    DWORD EsperarEstado(DWORD AEstado) {
        DWORD estado = 0;
        for (int i = 0; i < 300; ++i) {
            estado = Status().dwCurrentState;
            if (estado == AEstado) break;
            std::this_thread::sleep_for(100ms);
        }
        return estado;
    }
    void Iniciar() {
        velto_win::TServiceHandle servico = AbrirServico();
        ASSERT_TRUE(servico) << ::GetLastError();
        ASSERT_TRUE(::StartServiceW(servico.Get(), 0, nullptr)) << ::GetLastError();
        ASSERT_EQ(EsperarEstado(SERVICE_RUNNING), static_cast<DWORD>(SERVICE_RUNNING));
    }
    void Parar() {
        velto_win::TServiceHandle servico = AbrirServico();
        SERVICE_STATUS status{};
        ASSERT_TRUE(::ControlService(servico.Get(), SERVICE_CONTROL_STOP, &status)) << ::GetLastError();
        ASSERT_EQ(EsperarEstado(SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
    }
    // The settings a store's ini files would hold: left alone by upgrades and uninstalls.
    void GravarIni() {
        std::ofstream(PastaInstalada() / "corvana.ini", std::ios::binary)
            << "[Corvana]\r\nServidor=127.0.0.1\r\nCaminho=C:\\dados\\ERP.FDB\r\nUsuario=SYSDBA\r\nSenha=x\r\n";
        std::ofstream(PastaInstalada() / "srvveltoifood.ini", std::ios::binary)
            << "[SERVICO]\r\nIntervaloSegundos=1\r\n";
    }

    velto_win::TServiceHandle FGerenciador{::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
};

TEST_F(InstaladorWindows, InstalacaoSilenciosaRegistraOServicoEAtualizacaoComServicoParadoCorrigeORegistro) {
    ASSERT_FALSE(fs::exists(PastaInstalada()));
    ASSERT_EQ(Msiexec(L"/i", PacoteBase), 0u);

    const fs::path pasta = PastaInstalada();
    for (const char* arquivo : {"srvveltoifood.exe", "corvana.ini.example", "srvveltoifood.ini.example", "catalogo.sql",
                                "README-Windows.txt"})
        EXPECT_TRUE(fs::is_regular_file(pasta / arquivo)) << arquivo;
    EXPECT_TRUE(fs::is_directory(pasta / "logs"));  // made by -INSTALL, with its own access list
    const std::string leiaMe = LerTudo(pasta / "README-Windows.txt");
    EXPECT_EQ(leiaMe.rfind("## Windows\r\n", 0), 0u) << leiaMe.substr(0, 200);
    EXPECT_NE(leiaMe.find("msiexec"), std::string::npos);
    EXPECT_EQ(leiaMe.find("\n## "), std::string::npos) << "only the Windows section";

    // What Wine's service manager keeps of the registration. The delayed start, the recovery
    // actions and their exit-code flag it does not keep: ConfiguracaoServico above checks them.
    const std::wstring imagem = L"\"" + (pasta / L"srvveltoifood.exe").wstring() + L"\"";
    EXPECT_EQ(TextoRegistro(ChaveServico, L"ImagePath"), imagem);
    EXPECT_EQ(NumeroRegistro(ChaveServico, L"Start"), static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(NumeroRegistro(ChaveServico, L"Type"), static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(TextoRegistro(ChaveServico, L"ObjectName"), L"LocalSystem");
    const std::wstring descricao = velto_win::ConfiguracaoDoServico().Descricao;
    EXPECT_EQ(TextoRegistro(ChaveServico, L"Description"), descricao);
    {
        velto_win::TServiceHandle servico = AbrirServico();
        ASSERT_TRUE(servico);
        std::vector<BYTE> buffer(8192);
        DWORD preciso = 0;
        ASSERT_TRUE(::QueryServiceConfig2W(servico.Get(), SERVICE_CONFIG_DESCRIPTION, buffer.data(),
                                           static_cast<DWORD>(buffer.size()), &preciso));
        EXPECT_EQ(std::wstring(reinterpret_cast<SERVICE_DESCRIPTIONW*>(buffer.data())->lpDescription), descricao);
    }
    EXPECT_EQ(VersoesEmProgramas(), std::vector<std::wstring>{velto_win::Utf16(VELTO_VERSAO)});
    // An install does not start the service: the ini files are not there yet.
    EXPECT_EQ(Status().dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));

    // Someone changed the registration by hand; -INSTALL over it puts it right again (under Wine an
    // upgrade removes and registers the service anew, so the update is run here directly).
    {
        velto_win::TServiceHandle servico = AbrirServico();
        wchar_t outra[] = L"outra descricao";
        SERVICE_DESCRIPTIONW d{outra};
        ASSERT_TRUE(::ChangeServiceConfigW(servico.Get(), SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE,
                                           L"C:\\outro\\srvveltoifood.exe", nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr));
        ASSERT_TRUE(::ChangeServiceConfig2W(servico.Get(), SERVICE_CONFIG_DESCRIPTION, &d));
    }
    ASSERT_EQ(Executar(L"\"" + (pasta / L"srvveltoifood.exe").wstring() + L"\" -INSTALL -SILENT"), 0u);
    EXPECT_EQ(TextoRegistro(ChaveServico, L"ImagePath"), imagem);
    EXPECT_EQ(NumeroRegistro(ChaveServico, L"Start"), static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(TextoRegistro(ChaveServico, L"Description"), descricao);
    EXPECT_EQ(Status().dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));

    GravarIni();
    const auto programaAntes = IdentidadeArquivo(pasta / "srvveltoifood.exe");
    ASSERT_EQ(Msiexec(L"/i", PacoteSeguinte), 0u);
    EXPECT_NE(IdentidadeArquivo(pasta / "srvveltoifood.exe"), programaAntes) << "the program was not replaced";
    EXPECT_EQ(TextoRegistro(ChaveServico, L"ImagePath"), imagem);
    EXPECT_EQ(NumeroRegistro(ChaveServico, L"Start"), static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(VersoesEmProgramas(), std::vector<std::wstring>{velto_win::Utf16(VELTO_VERSAO_SEGUINTE)});
    // An older version over it is refused, and changes nothing.
    EXPECT_NE(Msiexec(L"/i", PacoteBase), 0u);
    EXPECT_EQ(VersoesEmProgramas(), std::vector<std::wstring>{velto_win::Utf16(VELTO_VERSAO_SEGUINTE)});
    // Stopped before the upgrade, stopped after it.
    EXPECT_EQ(Status().dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_NE(LerTudo(pasta / "corvana.ini").find("Caminho=C:\\dados\\ERP.FDB"), std::string::npos);
}

TEST_F(InstaladorWindows, AtualizacaoReiniciaServicoQueRodavaEDesinstalacaoGuardaIniELogsSalvoPedido) {
    ASSERT_EQ(Msiexec(L"/i", PacoteBase), 0u);
    const fs::path pasta = PastaInstalada();
    GravarIni();
    Iniciar();
    ASSERT_TRUE(EsperarNoLog("Iniciando srvveltoifood.")) << LerLogs();
    const DWORD processoAntes = Status().dwProcessId;

    ASSERT_EQ(Msiexec(L"/i", PacoteSeguinte), 0u);
    // Running before the upgrade: stopped for it (the old program logged its stop), then started
    // again from the new program.
    EXPECT_EQ(EsperarEstado(SERVICE_RUNNING), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_NE(Status().dwProcessId, processoAntes);
    EXPECT_TRUE(EsperarNoLog("Iniciando srvveltoifood.", 2)) << LerLogs();
    EXPECT_EQ(Ocorrencias(LerLogs(), "Servico parado."), 1u);
    EXPECT_FALSE(NumeroRegistro(L"SOFTWARE\\srvveltoifood", L"ReiniciarAposAtualizacao").has_value());
    EXPECT_EQ(VersoesEmProgramas(), std::vector<std::wstring>{velto_win::Utf16(VELTO_VERSAO_SEGUINTE)});
    Parar();
    EXPECT_TRUE(EsperarNoLog("Servico parado.", 2)) << LerLogs();

    // Uninstalled with the service running: stopped and removed, the program gone, the ini files
    // and logs kept.
    Iniciar();
    ASSERT_EQ(Msiexec(L"/x", PacoteSeguinte), 0u);
    EXPECT_FALSE(AbrirServico());
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_TRUE(VersoesEmProgramas().empty());
    for (const char* arquivo : {"srvveltoifood.exe", "corvana.ini.example", "srvveltoifood.ini.example", "catalogo.sql",
                                "README-Windows.txt"})
        EXPECT_FALSE(fs::exists(pasta / arquivo)) << arquivo;
    EXPECT_TRUE(fs::exists(pasta / "corvana.ini"));
    EXPECT_TRUE(fs::exists(pasta / "srvveltoifood.ini"));
    EXPECT_EQ(Ocorrencias(LerLogs(), "Servico parado."), 3u) << LerLogs();

    // Installed again over the kept data, then uninstalled with it: nothing is left.
    ASSERT_EQ(Msiexec(L"/i", PacoteBase), 0u);
    EXPECT_NE(LerTudo(pasta / "srvveltoifood.ini").find("IntervaloSegundos=1"), std::string::npos);
    ASSERT_EQ(Msiexec(L"/x", PacoteBase, L" REMOVERDADOS=1"), 0u);
    EXPECT_FALSE(AbrirServico());
    EXPECT_TRUE(VersoesEmProgramas().empty());
    EXPECT_FALSE(ExisteChave(L"SOFTWARE\\srvveltoifood"));
    EXPECT_FALSE(fs::exists(pasta));
}

}  // namespace
