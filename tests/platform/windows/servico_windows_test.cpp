// The service host: its state machine driven directly (shutdown cannot be sent under Wine), and
// the built program's whole life under the service control manager.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Caminho.h"
#include "base/DateTime.h"
#include "platform/InstaladorServico.h"
#include "platform/PastaExecutavel.h"
#include "platform/windows/NucleoServico.h"
#include "platform/windows/Windows.h"
#include "support/uCatalogoLog.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The state machine on a thread of its own, as the dispatcher runs it, recording what it reports.
class NucleoServico : public ::testing::Test {
protected:
    // Builds the core from FEventos and FIntervaloBatimentoMS as they stand, so a test sets both
    // before calling this. Executar gets a thread because it returns only once the service has
    // stopped. A second call in one test needs Terminar first: assigning to a std::thread that is
    // still joinable ends the program.
    void Iniciar() {
        FNucleo = std::make_unique<velto_win::TNucleoServico>(
            FEventos,
            [this](const SERVICE_STATUS& AStatus) {
                // The test's thread reads the reports while the core may still be adding to them,
                // so writer and reader share FTrava.
                std::lock_guard<std::mutex> guarda(FTrava);
                FRelatos.push_back(AStatus);
            },
            FIntervaloBatimentoMS);
        // FResultado is written on this thread without the lock; Terminar reads it only after the
        // join, which orders the two.
        FThread = std::thread([this] { FResultado = FNucleo->Executar(); });
    }
    // Covers a test that a failed ASSERT left early: its thread is still joinable, and destroying
    // it in that state would end the whole test program. After Terminar there is nothing left to
    // do.
    void TearDown() override {
        if (FThread.joinable()) {
            FNucleo->Controle(SERVICE_CONTROL_STOP);
            FThread.join();
        }
    }
    // Blocks until Executar returns, so the test must first have sent a stop or made the start
    // fail. After it no further report comes from that thread.
    int Terminar() {
        FThread.join();
        return FResultado;
    }
    // Copies the states in the order reported, repeats included, so that a test can compare the
    // whole history with one list.
    std::vector<DWORD> Estados() {
        std::lock_guard<std::mutex> guarda(FTrava);
        std::vector<DWORD> estados;
        for (const auto& s : FRelatos) estados.push_back(s.dwCurrentState);
        return estados;
    }
    // Waits until ACount states have been reported.
    void EsperarRelatos(size_t AQuantidade) {
        // At most 500 waits of 10 ms, about 5 s. Running out of time is not reported here; the
        // caller's own expectations then fail.
        for (int i = 0; i < 500; ++i) {
            {
                // The inner block frees the lock before the sleep; held through it, the lock would
                // keep the core from reporting.
                std::lock_guard<std::mutex> guarda(FTrava);
                if (FRelatos.size() >= AQuantidade) return;
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    // Outside the test of a slow stop, no stop lasts long enough for a repeated report.
    DWORD FIntervaloBatimentoMS = 3600 * 1000;
    TEventosServico FEventos;
    std::unique_ptr<velto_win::TNucleoServico> FNucleo;
    std::thread FThread;
    // Neither the 0 of a normal stop nor the 1 of a failed start, so a run that never set it
    // cannot pass for either.
    int FResultado = -1;
    std::mutex FTrava;
    std::vector<SERVICE_STATUS> FRelatos;
    // Counted inside the callbacks, to show which of the two events ran and how often.
    int FParadas = 0, FDesligamentos = 0;
    bool FAceitarParada = true;
};

TEST_F(NucleoServico, PausaEContinuacaoSoMudamOEstadoEInterrogacaoRepete) {
    FEventos.Iniciar = [] { return true; };
    FEventos.Parar = [this] { return ++FParadas, true; };
    Iniciar();
    // START_PENDING and RUNNING are the first two reports; controls sent from here on find a
    // running service.
    EsperarRelatos(2);
    EXPECT_EQ(FNucleo->Controle(SERVICE_CONTROL_PAUSE), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(FNucleo->Controle(SERVICE_CONTROL_INTERROGATE), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(FNucleo->Controle(SERVICE_CONTROL_CONTINUE), static_cast<DWORD>(NO_ERROR));
    // A control the core does not handle is refused and adds no report, which is why the list
    // below has no entry for it.
    EXPECT_EQ(FNucleo->Controle(SERVICE_CONTROL_PARAMCHANGE), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_EQ(FNucleo->Controle(SERVICE_CONTROL_STOP), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(Terminar(), 0);
    // PAUSED stands twice: once for the pause, once for the interrogation, which repeats the
    // current state without changing it.
    EXPECT_EQ(Estados(), (std::vector<DWORD>{SERVICE_START_PENDING, SERVICE_RUNNING, SERVICE_PAUSED, SERVICE_PAUSED,
                                             SERVICE_RUNNING, SERVICE_STOP_PENDING, SERVICE_STOPPED}));
    EXPECT_EQ(FParadas, 1);
    std::lock_guard<std::mutex> guarda(FTrava);
    // Reports 0 and 5 are the pending ones, START_PENDING and STOP_PENDING, and carry a wait hint
    // of 5000 ms. While starting, the service accepts no control.
    EXPECT_EQ(FRelatos[0].dwWaitHint, 5000u);
    EXPECT_EQ(FRelatos[0].dwControlsAccepted, 0u);
    EXPECT_EQ(FRelatos[1].dwControlsAccepted,
              static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN | SERVICE_ACCEPT_SHUTDOWN |
                                 SERVICE_ACCEPT_PAUSE_CONTINUE));
    EXPECT_EQ(FRelatos[5].dwWaitHint, 5000u);
    EXPECT_EQ(FRelatos.back().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
}

TEST_F(NucleoServico, DesligamentoUsaSeuEventoSemOEventoDeParada) {
    FEventos.Iniciar = [] { return true; };
    FEventos.Parar = [this] { return ++FParadas, true; };
    // The callback throws after counting itself. The run must still return 0 and report STOPPED,
    // with Parar never called.
    FEventos.Desligar = [this] {
        ++FDesligamentos;
        throw std::runtime_error("erros do desligamento nao chegam ao gerenciador");
    };
    Iniciar();
    EsperarRelatos(2);
    FNucleo->Controle(SERVICE_CONTROL_SHUTDOWN);
    EXPECT_EQ(Terminar(), 0);
    EXPECT_EQ(FDesligamentos, 1);
    EXPECT_EQ(FParadas, 0);
    EXPECT_EQ(Estados(),
              (std::vector<DWORD>{SERVICE_START_PENDING, SERVICE_RUNNING, SERVICE_STOP_PENDING, SERVICE_STOPPED}));
}

// A stop that takes long (the batch in flight finishing) keeps reporting STOP_PENDING with the
// next checkpoint until it has ended, whichever way the stop came; none is taken meanwhile.
TEST_F(NucleoServico, ParadaDemoradaRelataCheckpointsCrescentesAteTerminar) {
    // Two intervals must fit into the wait hint, so a report that comes one whole interval late
    // still reaches the manager within the time it was told to wait.
    static_assert(velto_win::TNucleoServico::IntervaloBatimentoMS * 2 <= velto_win::TNucleoServico::DicaEsperaMS);
    for (DWORD controle : {SERVICE_CONTROL_STOP, SERVICE_CONTROL_PRESHUTDOWN, SERVICE_CONTROL_SHUTDOWN}) {
        SCOPED_TRACE(controle);
        // The indexes below count from the first report of this round. The previous round's thread
        // has been joined, so nothing else touches the list here.
        FRelatos.clear();
        // Replaces the fixture's one hour, so that the four pending reports the stop waits for
        // come within a fraction of a second.
        FIntervaloBatimentoMS = 20;
        // The stop ends only once the service manager has been told four times that it goes on.
        const auto lenta = [this] {
            // Bounded to 3000 waits of 10 ms, about 30 s, so a core that stops reporting makes the
            // test fail instead of hanging it. The lock is freed before each sleep, or the awaited
            // reports could not be recorded.
            for (int i = 0; i < 3000; ++i) {
                {
                    std::lock_guard<std::mutex> guarda(FTrava);
                    if (std::count_if(FRelatos.begin(), FRelatos.end(), [](const SERVICE_STATUS& s) {
                            return s.dwCurrentState == SERVICE_STOP_PENDING;
                        }) >= 4)
                        return true;
                }
                std::this_thread::sleep_for(10ms);
            }
            return false;
        };
        FEventos.Iniciar = [] { return true; };
        FEventos.Parar = lenta;
        // The shutdown event has no result to give, so the wrapper drops the one lenta returns;
        // only the time it takes matters.
        FEventos.Desligar = [lenta] { lenta(); };
        Iniciar();
        EsperarRelatos(2);
        EXPECT_EQ(FRelatos[1].dwControlsAccepted & SERVICE_ACCEPT_PRESHUTDOWN,
                  static_cast<DWORD>(SERVICE_ACCEPT_PRESHUTDOWN));
        ASSERT_EQ(FNucleo->Controle(controle), static_cast<DWORD>(NO_ERROR));
        EXPECT_EQ(Terminar(), 0);

        std::lock_guard<std::mutex> guarda(FTrava);
        // START_PENDING, RUNNING, at least four STOP_PENDING and the final STOPPED make seven.
        ASSERT_GE(FRelatos.size(), 7u);
        // Skips the two reports of the start and the last one. With exactly seven reports i runs
        // from 2 to 5 and the checkpoints must be 1, 2, 3 and 4.
        for (size_t i = 2; i + 1 < FRelatos.size(); ++i) {
            EXPECT_EQ(FRelatos[i].dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING)) << i;
            EXPECT_EQ(FRelatos[i].dwCheckPoint, i - 1) << i;
            EXPECT_EQ(FRelatos[i].dwWaitHint, velto_win::TNucleoServico::DicaEsperaMS) << i;
            EXPECT_EQ(FRelatos[i].dwControlsAccepted, 0u) << i;
        }
        EXPECT_EQ(FRelatos.back().dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
        // The checkpoint counts progress only while an operation is pending, so it goes back to 0
        // in the final state.
        EXPECT_EQ(FRelatos.back().dwCheckPoint, 0u);
        EXPECT_EQ(FRelatos.back().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
    }
}

TEST_F(NucleoServico, ParadaRecusadaVoltaAoEstadoAnterior) {
    FEventos.Iniciar = [] { return true; };
    // The first call counts to 1 and returns false, which refuses the stop; the second counts to 2
    // and accepts it.
    FEventos.Parar = [this] { return ++FParadas > 1; };
    Iniciar();
    EsperarRelatos(2);
    FNucleo->Controle(SERVICE_CONTROL_PAUSE);
    FNucleo->Controle(SERVICE_CONTROL_STOP);
    // The fifth report is the PAUSED that follows the refusal. Waiting for it keeps the second
    // stop from arriving while the first is still pending.
    EsperarRelatos(5);
    EXPECT_EQ(FNucleo->Estado(), static_cast<DWORD>(SERVICE_PAUSED));
    FNucleo->Controle(SERVICE_CONTROL_STOP);
    EXPECT_EQ(Terminar(), 0);
    EXPECT_EQ(Estados(),
              (std::vector<DWORD>{SERVICE_START_PENDING, SERVICE_RUNNING, SERVICE_PAUSED, SERVICE_STOP_PENDING,
                                  SERVICE_PAUSED, SERVICE_STOP_PENDING, SERVICE_STOPPED}));
}

TEST_F(NucleoServico, InicioQueFalhaParaComErro) {
    FEventos.Iniciar = [] { return false; };
    FEventos.Parar = [this] { return ++FParadas, true; };
    Iniciar();
    // No control is sent: a start that returns false ends Executar by itself, with 1, without
    // passing through RUNNING or calling Parar.
    EXPECT_EQ(Terminar(), 1);
    EXPECT_EQ(Estados(), (std::vector<DWORD>{SERVICE_START_PENDING, SERVICE_STOPPED}));
    // This code tells the service manager that the service gives its own error code in the status,
    // rather than a Windows one.
    EXPECT_EQ(FRelatos.back().dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
    EXPECT_EQ(FParadas, 0);
}

// ---- The built program under the service control manager ----

DWORD Executar(const fs::path& APrograma, const std::wstring& AArgumentos) {
    // The quotes keep a path with blanks together as the first argument. The line is a modifiable
    // string because CreateProcessW may write into the buffer it is given.
    std::wstring linha = L"\"" + APrograma.wstring() + L"\" " + AArgumentos;
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION processo{};
    // A program that did not start gives the Windows error plus 1000, for example 2 (file not
    // found) as 1002, which keeps it apart from the program's own small exit codes.
    if (!::CreateProcessW(APrograma.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &inicio,
                          &processo))
        return ::GetLastError() + 1000;
    velto_win::THandle h(processo.hProcess), t(processo.hThread);
    ::WaitForSingleObject(h.Get(), 60000);
    // Stays 99 if the exit code cannot be read, so that such a failure is not taken for the
    // success code 0.
    DWORD status = 99;
    ::GetExitCodeProcess(h.Get(), &status);
    return status;
}

// Polls every 100 ms for up to about 30 s and returns the last state seen, so a failed comparison
// shows where the service got stuck. A failed query gives 0, which is no service state.
DWORD EsperarEstado(SC_HANDLE AServico, DWORD AEstado) {
    SERVICE_STATUS status{};
    for (int i = 0; i < 300; ++i) {
        if (!::QueryServiceStatus(AServico, &status)) return 0;
        if (status.dwCurrentState == AEstado) break;
        std::this_thread::sleep_for(100ms);
    }
    return status.dwCurrentState;
}

// A file that cannot be opened gives an empty string. Binary mode keeps the line ends as they are
// on disk.
std::string LerTudo(const fs::path& AArquivo) {
    std::ifstream arquivo(AArquivo, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
}

// Waits until the log holds ATexto; returns the whole log.
std::string EsperarNoLog(const fs::path& APasta, const std::string& ATexto) {
    // Gives up after about 30 s and returns what the log holds then, so callers search the result
    // again to turn a timeout into a failure.
    std::string texto;
    for (int i = 0; i < 300; ++i) {
        std::error_code erro;
        texto.clear();
        // With the error code, a logs folder that does not exist yet counts as empty instead of
        // throwing. Every pass reads the files whole, hence the clear before it.
        for (const auto& item : fs::directory_iterator(APasta / "logs", erro)) texto += LerTudo(item.path());
        if (texto.find(ATexto) != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    return texto;
}

// The service reports its stop from inside its process, which runs on for a moment after: the
// uninstall and the upgrade's preparation return only once that process has ended, so that the
// installer that goes on at once can remove or replace the program (in use, it would be left
// behind, or replaced only at the next reboot). The helper's process outlives its report by 3 s.
TEST(ServicoWindows, RemocaoEAtualizacaoEsperamOProcessoDoServicoTerminar) {
    const std::string nome = "srvveltoifood_teste_saida";
    const fs::path pasta = fs::temp_directory_path() / ("servico-ajudante-" + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(pasta);
    const fs::path ajudante = fs::path(velto_win::Utf16(PastaDoExecutavel())) / "servico_ajudante.exe";
    const fs::path programa = pasta / "servico_ajudante.exe";
    fs::copy_file(ajudante, programa, fs::copy_options::overwrite_existing);
    // Runs on every way out, a failed ASSERT included. The handles declared after it are closed
    // first. Exceptions are swallowed because one leaving a destructor would end the program.
    struct TLimpar {
        std::string Nome;
        fs::path Pasta;
        ~TLimpar() {
            try {
                DesinstalarServico(Nome);
            } catch (...) {
            }
            ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\srvveltoifood");  // left by the upgrade case
            std::error_code erro;
            fs::remove_all(Pasta, erro);
        }
    } limpar{nome, pasta};
    velto_win::TServiceHandle gerenciador(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    ASSERT_TRUE(gerenciador);

    const struct {
        const char* Caso;
        void (*Parar)(const std::string&);
    } casos[] = {{"remocao", DesinstalarServico}, {"atualizacao", PrepararAtualizacao}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Caso);
        InstalarServico(nome, velto_win::Utf8(programa.wstring()));
        // Closed at the end of each round, which the next one needs: Windows keeps a deleted
        // service, and its name, until the last handle to it is closed.
        velto_win::TServiceHandle servico(
            ::OpenServiceW(gerenciador.Get(), velto_win::Utf16(nome).c_str(), SERVICE_START | SERVICE_QUERY_STATUS));
        ASSERT_TRUE(servico) << ::GetLastError();
        ASSERT_TRUE(::StartServiceW(servico.Get(), 0, nullptr)) << ::GetLastError();
        ASSERT_EQ(EsperarEstado(servico.Get(), SERVICE_RUNNING), static_cast<DWORD>(SERVICE_RUNNING));
        SERVICE_STATUS_PROCESS status{};
        DWORD tamanho = 0;
        ASSERT_TRUE(::QueryServiceStatusEx(servico.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                           sizeof status, &tamanho));
        // Opened while the service runs, since its process id is no longer to be had from the
        // status after the stop. The open handle also keeps that id from being reused.
        const velto_win::THandle processo(::OpenProcess(SYNCHRONIZE, FALSE, status.dwProcessId));
        ASSERT_TRUE(processo.Valido()) << ::GetLastError();

        caso.Parar(nome);
        // A timeout of 0 asks without waiting. Had the call returned as soon as STOPPED was
        // reported, the helper would still be in its 3 s sleep and the answer would be
        // WAIT_TIMEOUT.
        EXPECT_EQ(::WaitForSingleObject(processo.Get(), 0), static_cast<DWORD>(WAIT_OBJECT_0))
            << "returned while the service's process still ran";
        EXPECT_EQ(EsperarEstado(servico.Get(), SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
        // What the installer does next: the program is free to replace.
        std::error_code erro;
        // Windows refuses to overwrite the file of a running program, so this copy fails if the
        // process is still there.
        fs::copy_file(ajudante, programa, fs::copy_options::overwrite_existing, erro);
        EXPECT_FALSE(erro) << erro.message();
        ::WaitForSingleObject(processo.Get(), 10000);  // the next case starts from a process that ended
    }
}

TEST(ServicoWindows, InstalaIniciaPausaContinuaParaERemove) {
    // A folder with blanks, so the registered image path must be quoted, and with accents, which
    // the ANSI code page would garble: the ini files, the log and the client library are all
    // looked for in it.
    const fs::path pasta =
        fs::temp_directory_path() / CaminhoDeUtf8("Farmácia São João " + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(pasta);
    const fs::path programa = pasta / "srvveltoifood.exe";
    fs::copy_file(fs::path(velto_win::Utf16(PastaDoExecutavel())).parent_path() / "service" / "srvveltoifood.exe",
                  programa, fs::copy_options::overwrite_existing);
    std::ofstream(pasta / "corvana.ini", std::ios::binary)
        << "[Corvana]\r\nServidor=127.0.0.1\r\nCaminho=C:\\dados\\ERP.FDB\r\nUsuario=SYSDBA\r\nSenha=x\r\n";
    std::ofstream(pasta / "srvveltoifood.ini", std::ios::binary) << "[SERVICO]\r\nIntervaloSegundos=1\r\n";
    // Uninstalls even after a test that failed halfway. After one that passed, the service is
    // already gone and the exit code is ignored.
    struct TLimpar {
        fs::path Pasta, Programa;
        ~TLimpar() {
            Executar(Programa, L"-UNINSTALL -SILENT");
            std::error_code erro;
            fs::remove_all(Pasta, erro);
        }
    } limpar{pasta, programa};

    // The switches come with either prefix and in mixed case here and in the removal below, so
    // both forms are exercised.
    ASSERT_EQ(Executar(programa, L"-install /Silent"), 0u);
    velto_win::TServiceHandle gerenciador(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    ASSERT_TRUE(gerenciador);
    {
        // Lives in a block of its own so that it is closed before the uninstall; an open handle
        // would keep the deleted service in existence and the check for its absence would fail.
        velto_win::TServiceHandle servico(::OpenServiceW(
            gerenciador.Get(), L"srvveltoifood",
            SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG));
        ASSERT_TRUE(servico) << ::GetLastError();

        // The call puts the structure and the strings it points to into this one buffer, so config
        // is good only as long as the buffer is.
        std::vector<BYTE> buffer(8192);
        DWORD preciso = 0;
        ASSERT_TRUE(::QueryServiceConfigW(servico.Get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                                          static_cast<DWORD>(buffer.size()), &preciso));
        const auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
        EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
        EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
        EXPECT_EQ(std::wstring(config->lpBinaryPathName), L"\"" + programa.wstring() + L"\"");
        EXPECT_EQ(std::wstring(config->lpDisplayName), L"srvveltoifood");
        EXPECT_EQ(std::wstring(config->lpServiceStartName), L"LocalSystem");
        // A service without dependencies may show as a null pointer or as an empty list.
        EXPECT_TRUE(config->lpDependencies == nullptr || config->lpDependencies[0] == L'\0');

        ASSERT_TRUE(::StartServiceW(servico.Get(), 0, nullptr)) << ::GetLastError();
        EXPECT_EQ(EsperarEstado(servico.Get(), SERVICE_RUNNING), static_cast<DWORD>(SERVICE_RUNNING));
        EXPECT_NE(EsperarNoLog(pasta, "Iniciando srvveltoifood.").find("Iniciando srvveltoifood."), std::string::npos);
        // No Firebird client here: the worker names the file it looked for, and the service runs on.
        // That message comes after the ini files were read; the log folds the accents to ASCII.
        const std::string log = EsperarNoLog(pasta, "fbclient.dll");
        EXPECT_NE(log.find(RemoverAcentos(Utf8DeCaminho(pasta)) + "\\fbclient.dll"), std::string::npos) << log;

        SERVICE_STATUS status{};
        ASSERT_TRUE(::ControlService(servico.Get(), SERVICE_CONTROL_PAUSE, &status)) << ::GetLastError();
        // The control call can return before the change is complete, so each new state is waited
        // for before the next control is sent.
        EXPECT_EQ(EsperarEstado(servico.Get(), SERVICE_PAUSED), static_cast<DWORD>(SERVICE_PAUSED));
        ASSERT_TRUE(::ControlService(servico.Get(), SERVICE_CONTROL_CONTINUE, &status)) << ::GetLastError();
        EXPECT_EQ(EsperarEstado(servico.Get(), SERVICE_RUNNING), static_cast<DWORD>(SERVICE_RUNNING));
        ASSERT_TRUE(::ControlService(servico.Get(), SERVICE_CONTROL_STOP, &status)) << ::GetLastError();
        EXPECT_EQ(EsperarEstado(servico.Get(), SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
        EXPECT_NE(EsperarNoLog(pasta, "Servico parado.").find("Servico parado."), std::string::npos);
    }
    EXPECT_EQ(Executar(programa, L"/UNINSTALL -silent"), 0u);
    velto_win::TServiceHandle removido(::OpenServiceW(gerenciador.Get(), L"srvveltoifood", SERVICE_QUERY_STATUS));
    EXPECT_FALSE(removido);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    // Removing what is not there fails, with a non-zero exit.
    EXPECT_NE(Executar(programa, L"-UNINSTALL -SILENT"), 0u);
}

}  // namespace
