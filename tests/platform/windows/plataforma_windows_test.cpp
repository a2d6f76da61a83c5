// The Windows facilities against the real system calls (under Wine in the build).
#include <gtest/gtest.h>
// winsock2.h before windows.h, and windows.h before dpapi.h.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <dpapi.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "base/Base64.h"
#include "common/ProxyHttpTeste.h"
#include "common/ServidorHttpTeste.h"
#include "platform/ArquivoAnexo.h"
#include "platform/BibliotecaDinamica.h"
#include "platform/EventoManual.h"
#include "platform/HttpCliente.h"
#include "platform/PastaExecutavel.h"
#include "platform/TravaInstancia.h"
#include "platform/windows/DescritorSeguranca.h"
#include "platform/windows/Windows.h"
#include "support/uProtecaoCredenciais.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Runs the lock helper next to this test and returns its exit status.
DWORD TentarTravaEmOutroProcesso(const std::string& ANome) {
    // The folder comes back as UTF-8, so it passes through Utf16 before it becomes a path.
    // Starting from the test's own folder makes the helper findable whatever the current directory
    // is.
    const fs::path ajudante = fs::path(velto_win::Utf16(PastaDoExecutavel())) / L"trava_ajudante.exe";
    // CreateProcessW may write into its command line, so this has to be a mutable string, not a
    // literal. The quotes keep a path with blanks as one argument; ANome goes unquoted, so a name
    // with a blank would reach the helper as two arguments.
    std::wstring linha = L"\"" + ajudante.wstring() + L"\" " + velto_win::Utf16(ANome);
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION processo{};
    // A failed launch returns the Windows error plus 1000, which keeps it apart from the helper's
    // own statuses. A missing helper gives 2 + 1000 = 1002 and cannot pass for the status 2 that a
    // test below expects.
    if (!::CreateProcessW(ajudante.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &inicio,
                          &processo))
        return ::GetLastError() + 1000;
    // CreateProcessW hands back two handles, process and thread, and the caller owns both even
    // though only the process is waited for.
    velto_win::THandle h(processo.hProcess), t(processo.hThread);
    ::WaitForSingleObject(h.Get(), 30000);
    // The 99 survives only if the status cannot be read. A helper still running after the 30
    // seconds yields STILL_ACTIVE (259), so neither case looks like the 0, 2 or 3 the tests
    // compare with.
    DWORD status = 99;
    ::GetExitCodeProcess(h.Get(), &status);
    return status;
}

}  // namespace

// Walks one lock through free, held and released, asking each time from a second process as well,
// since a check inside one process would not show that the name is shared across the machine.
TEST(TravaInstanciaWindows, MutexGlobalVistoPorOutroProcessoEPeloMesmo) {
    // The Global namespace is shared by the whole machine, so the process id keeps two runs at the
    // same time from taking each other's lock.
    const std::string nome = "VeltoSystem_teste_trava_" + std::to_string(::GetCurrentProcessId());
    EXPECT_EQ(TentarTravaEmOutroProcesso(nome), 0u) << "free at first";
    {
        // A null pointer is the answer for "already held", while an unusable name or a foreign
        // mutex throws. The lock lasts as long as this pointer, that is, to the end of the block.
        auto trava = TTravaInstancia::Adquirir(nome);
        ASSERT_NE(trava, nullptr);
        EXPECT_EQ(TTravaInstancia::Adquirir(nome), nullptr) << "a second holder in the same process";
        EXPECT_EQ(TentarTravaEmOutroProcesso(nome), 3u) << "a second holder in another process";
        // The lock lives in the Global namespace under its name.
        velto_win::THandle aberto(::OpenMutexW(SYNCHRONIZE, FALSE, velto_win::Utf16("Global\\" + nome).c_str()));
        // This handle also keeps the kernel object alive. It is closed with the block, as the lock
        // is, so the check after the block finds the name free.
        EXPECT_TRUE(aberto.Valido());
    }
    EXPECT_EQ(TentarTravaEmOutroProcesso(nome), 0u) << "released with the holder";
    // In a kernel object name the backslash separates the namespace from the rest, so a lock name
    // that contains one is refused with an exception and not reported as held.
    EXPECT_THROW(TTravaInstancia::Adquirir("a\\b"), EOSError);
}

// The service's mutex grants SYSTEM and Administrators only, so no other account can open it and
// keep the name alive; a mutex of the name that the service did not make so (created first by
// someone else, with default security or a list of its own) is an error that says so, here and in
// another process, never "another instance".
TEST(TravaInstanciaWindows, NomeTomadoPorOutraContaNaoEOutraInstancia) {
    const std::string nome = "VeltoSystem_teste_alheia_" + std::to_string(::GetCurrentProcessId());
    const std::wstring global = velto_win::Utf16("Global\\" + nome);
    {
        auto trava = TTravaInstancia::Adquirir(nome);
        ASSERT_NE(trava, nullptr);
        // READ_CONTROL is the right that reading the access list requires; SYNCHRONIZE, enough for
        // the test above, would not allow it.
        velto_win::THandle aberto(::OpenMutexW(READ_CONTROL, FALSE, global.c_str()));
        ASSERT_TRUE(aberto.Valido());
        PSECURITY_DESCRIPTOR lido = nullptr;
        ASSERT_EQ(::GetSecurityInfo(aberto.Get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    nullptr, nullptr, &lido),
                  static_cast<DWORD>(ERROR_SUCCESS));
        // GetSecurityInfo allocates the descriptor and leaves it to the caller to free with
        // LocalFree. The list read below points inside this block of memory, so the owner must
        // outlive every use of it.
        std::unique_ptr<void, velto_win::TLiberarLocal> liberar(lido);
        SECURITY_DESCRIPTOR_CONTROL controle = 0;
        DWORD revisao = 0;
        ASSERT_TRUE(::GetSecurityDescriptorControl(lido, &controle, &revisao));
        EXPECT_NE(controle & SE_DACL_PROTECTED, 0) << "nothing may come from the namespace's defaults";
        BOOL presente = FALSE, padrao = FALSE;
        PACL lista = nullptr;
        ASSERT_TRUE(::GetSecurityDescriptorDacl(lido, &presente, &lista, &padrao));
        // A list that is present but null grants everything to everyone, the opposite of an empty
        // one. Both conditions are needed before the entry count is read through the pointer.
        ASSERT_TRUE(presente && lista != nullptr);
        EXPECT_EQ(lista->AceCount, 2u);
        // Against SYSTEM and Administrators alone (not the account running the test): no one else.
        const std::vector<velto_win::TSid> so = {velto_win::SidConhecido(WinLocalSystemSid),
                                                 velto_win::SidConhecido(WinBuiltinAdministratorsSid)};
        // With every bit set in the mask, any right granted to a third account counts. Accounts
        // are reported with their SID text, so a result without "S-1-" names nobody.
        EXPECT_EQ(velto_win::QuemAlemDosAdministradores(lido, static_cast<ACCESS_MASK>(~0u), so).find("S-1-"),
                  std::string::npos);
    }

    // Three ways a foreign mutex can look: default security, a list open to Everyone (S-1-1-0),
    // and a protected empty list that grants nothing, so that even opening it is refused. Detalhe
    // is the part of the message specific to each; the empty one matches any text, because
    // find("") returns 0.
    const struct {
        const wchar_t* Sddl;  // nullptr: default security, as the service made it before
        std::string Detalhe;
    } casos[] = {
        {nullptr, ""},
        {L"D:(A;;GA;;;WD)", "S-1-1-0"},
        {L"D:P", "que este processo nao pode abrir"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Sddl ? velto_win::Utf8(caso.Sddl) : "default");
        PSECURITY_DESCRIPTOR descritor = nullptr;
        if (caso.Sddl) {
            ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(caso.Sddl, SDDL_REVISION_1, &descritor,
                                                                               nullptr));
        }
        // For the default case the pointer is null, and a unique_ptr does not call its deleter on
        // null.
        std::unique_ptr<void, velto_win::TLiberarLocal> liberar(descritor);
        SECURITY_ATTRIBUTES atributos{sizeof atributos, descritor, FALSE};
        // Each pass must create the mutex anew: CreateMutexW on an existing name opens that object
        // and ignores the descriptor passed in. This holds because the handle closes at the end of
        // each pass and the name goes with it.
        velto_win::THandle alheia(::CreateMutexW(caso.Sddl ? &atributos : nullptr, FALSE, global.c_str()));
        ASSERT_TRUE(alheia.Valido());
        try {
            TTravaInstancia::Adquirir(nome);
            ADD_FAILURE() << "a mutex the service did not make was taken for another instance (or for free)";
        } catch (const EOSError& e) {
            const std::string texto = e.what();
            // The code is the same access-denied error in all three cases, including the two where
            // the mutex itself could be opened, so callers need only one check.
            EXPECT_EQ(e.Codigo(), ERROR_ACCESS_DENIED);
            EXPECT_NE(texto.find("usar o nome da trava do servico Global\\" + nome + ": outra conta detem esse nome"),
                      std::string::npos)
                << texto;
            EXPECT_NE(texto.find(caso.Detalhe), std::string::npos) << texto;
        }
        // The helper ends with 2 for an error and 3 for a lock that is held; the difference is
        // what tells a stolen name from a second instance.
        EXPECT_EQ(TentarTravaEmOutroProcesso(nome), 2u) << "another process reports the error, not an instance";
    }
    EXPECT_EQ(TentarTravaEmOutroProcesso(nome), 0u) << "free again once the other account's handle is gone";
}

TEST(EventoManualWindows, EsperaComTempoESinalQuePermanece) {
    TEventoManual evento;
    auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(evento.Aguardar(200ms));
    auto passou = std::chrono::steady_clock::now() - inicio;
    // The lower bound sits 20 ms under the requested 200 because Windows waits follow the system
    // timer tick and may end slightly early. The upper bound is loose to allow for a loaded
    // machine.
    EXPECT_GE(passou, 180ms);
    EXPECT_LT(passou, 2000ms);
    EXPECT_FALSE(evento.Sinalizado());

    std::thread sinal([&] {
        std::this_thread::sleep_for(100ms);
        evento.Sinalizar();
    });
    inicio = std::chrono::steady_clock::now();
    // The wait allows 10 seconds but the signal comes after about 100 ms. Returning true in under
    // 5 seconds shows that the signal woke it and not the end of the time-out.
    EXPECT_TRUE(evento.Aguardar(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s);
    // The checks before this are EXPECT, which do not leave the function, so the join is always
    // reached. Destroying a thread that is still joinable would terminate the whole test program.
    sinal.join();
    // Manual reset: it stays set for every later waiter.
    EXPECT_TRUE(evento.Sinalizado());
    EXPECT_TRUE(evento.Aguardar(0ms));
}

TEST(PastaExecutavelWindows, PastaEArquivoDoProprioTeste) {
    const std::string caminho = CaminhoDoExecutavel();
    // This folder's windows-tier test program (tests/CMakeLists.txt names it).
    EXPECT_TRUE(caminho.ends_with("\\platform_windows_windows_tests.exe")) << caminho;
    const std::string pasta = PastaDoExecutavel();
    EXPECT_EQ(caminho.substr(0, pasta.size() + 1), pasta + "\\");
    EXPECT_TRUE(fs::is_directory(fs::path(velto_win::Utf16(pasta))));
}

// A folder with accents and a blank, written through the UTF-16 boundary and read back.
TEST(ArquivoAnexoWindows, PastaComAcentosRecebeAsLinhas) {
    // The escapes are the UTF-8 bytes of "ção". Nothing creates this folder beforehand, so the
    // first append has to make both it and the logs folder inside.
    const std::string pasta = (fs::temp_directory_path() / "velto anexo ").string() + "\xC3\xA7\xC3\xA3o " +
                              std::to_string(::GetCurrentProcessId());
    const std::wstring larga = velto_win::Utf16(pasta);
    EXPECT_TRUE(AnexarArquivo(pasta, "logs", "dia.log", "um\r\n"));
    EXPECT_TRUE(AnexarArquivo(pasta, "logs", "dia.log", "dois\r\n"));
    // Binary mode keeps the CR LF pairs as they are on disk; text mode would turn each into a
    // single LF and the comparison would fail.
    std::ifstream arquivo(fs::path(larga) / L"logs" / L"dia.log", std::ios::binary);
    std::string conteudo((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    EXPECT_EQ(conteudo, "um\r\ndois\r\n");
    // Windows normally refuses to delete a file that is still open, so the stream is closed before
    // the folder is removed.
    arquivo.close();
    // The overload with an error code does not throw, so a failed clean-up does not fail the test.
    std::error_code erro;
    fs::remove_all(fs::path(larga), erro);
    EXPECT_TRUE(velto_win::Utf8(larga).find("\xC3\xA7\xC3\xA3o") != std::string::npos);
}

TEST(BibliotecaDinamicaWindows, CarregaResolveERelataOCaminhoProcurado) {
    std::string motivo;
    TBibliotecaDinamica kernel = TBibliotecaDinamica::Carregar("kernel32.dll", motivo);
    ASSERT_TRUE(kernel.Carregada()) << motivo;
    EXPECT_NE(kernel.Simbolo("GetTickCount"), nullptr);
    EXPECT_EQ(kernel.Simbolo("NaoExisteEssaFuncao"), nullptr);

    TBibliotecaDinamica ausente = TBibliotecaDinamica::Carregar("fbclient_nao_existe.dll", motivo);
    EXPECT_FALSE(ausente.Carregada());
    // 126 is ERROR_MOD_NOT_FOUND. The reason must carry both this code and the full path tried,
    // which for a bare file name lies in the program's own folder.
    EXPECT_NE(motivo.find("126"), std::string::npos) << motivo;
    EXPECT_NE(motivo.find(PastaDoExecutavel() + "\\fbclient_nao_existe.dll"), std::string::npos) << motivo;

    EXPECT_STREQ(NomeBibliotecaClienteFirebird(), "fbclient.dll");
    // A name counts as a path if it has a separator of either kind or a drive letter.
    // C:fbclient.dll has no slash at all, yet it is relative to the current folder of drive C and
    // so is not a bare name.
    const struct {
        const char* Nome;
        bool Caminho;
    } casos[] = {{"fbclient.dll", false},
                 {"C:\\fb\\fbclient.dll", true},
                 {"fb/fbclient.dll", true},
                 {"C:fbclient.dll", true},
                 {"\\\\servidor\\fb\\fbclient.dll", true}};
    for (const auto& caso : casos) EXPECT_EQ(EhCaminhoDeArquivo(caso.Nome), caso.Caminho) << caso.Nome;
}

// DPAPI as the configuration program uses it: a value it protected opens in the service.
TEST(CredencialDpapi, IdaEVoltaEValorDeChamadaDiretaAbre) {
    const std::string segredo = "s\xC3\xA9gredo do cliente com acentua\xC3\xA7\xC3\xA3o";
    // The blanks around the secret are dropped before it is protected: the value opened below must
    // equal segredo without them.
    const std::string armazenado = ProtegerCredencial("  " + segredo + "  ");
    ASSERT_TRUE(armazenado.starts_with("DPAPI:v1:"));
    // The prefix takes 9 characters and the Base64 text is broken into lines of 76, which encode
    // 57 bytes (57 / 3 * 4 = 76). The first line break therefore sits at position 85.
    EXPECT_EQ(armazenado.substr(9 + 76, 2), "\r\n") << "a DPAPI blob is longer than 57 bytes";
    EXPECT_EQ(DesprotegerCredencial(armazenado), segredo);

    // DATA_BLOB has no const form, hence the cast; CryptProtectData only reads its input.
    DATA_BLOB entrada{static_cast<DWORD>(segredo.size()), reinterpret_cast<BYTE*>(const_cast<char*>(segredo.data()))};
    DATA_BLOB saida{};
    // The machine flag ties the value to the computer and not to the user, so a service under
    // another account can open what the configuration program protected. The other flag makes
    // DPAPI fail instead of showing a prompt, which a service could not answer.
    ASSERT_TRUE(::CryptProtectData(&entrada, L"VELTO SYSTEM - iFood Client Secret", nullptr, nullptr, nullptr,
                                   CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &saida));
    velto_win::TLocalMemoria guarda;
    guarda.Dados = saida.pbData;
    guarda.Tamanho = saida.cbData;
    const std::string direto = "DPAPI:v1:" + CodificarBase64(saida.pbData, saida.cbData);
    EXPECT_EQ(DesprotegerCredencial(direto), segredo);

    // The blob's description is the one the configuration program writes.
    LPWSTR descricao = nullptr;
    DATA_BLOB claro{};
    std::vector<unsigned char> bytes;
    // Dropping 9 characters removes the prefix. What remains still holds the line breaks checked
    // above, so the decoder has to skip them.
    ASSERT_TRUE(DecodificarBase64(armazenado.substr(9), bytes));
    DATA_BLOB deles{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
    // The description is an output here: DPAPI stores it inside the blob and returns it in memory
    // the caller must free.
    ASSERT_TRUE(::CryptUnprotectData(&deles, &descricao, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &claro));
    EXPECT_EQ(velto_win::Utf8(descricao), "VELTO SYSTEM - iFood Client Secret");
    ::LocalFree(descricao);
    velto_win::TLocalMemoria guardaClaro;
    guardaClaro.Dados = claro.pbData;
    guardaClaro.Tamanho = claro.cbData;
}

TEST(CredencialDpapi, ValorDanificadoDaAMensagemComOCodigoDoWindows) {
    std::string armazenado = ProtegerCredencial("segredo");
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(DecodificarBase64(armazenado.substr(9), bytes));
    bytes.back() ^= 0x5A;  // the tail (cipher text and its check), which DPAPI verifies
    const std::string danificado = "DPAPI:v1:" + CodificarBase64(bytes.data(), bytes.size());
    try {
        DesprotegerCredencial(danificado);
        ADD_FAILURE() << "no error";
    } catch (const EProtecaoCredenciais& e) {
        const std::string inicio =
            "Nao foi possivel abrir a credencial. Ela pode ter sido gravada em outro computador. Erro do Windows: ";
        ASSERT_TRUE(e.Message().starts_with(inicio)) << e.Message();
        // What follows the fixed text is the number and a full stop. stoll stops at the first
        // character that is not a digit, so "13." gives 13, and it accepts a minus sign; text
        // without a number would throw and fail the test.
        const std::string codigo = e.Message().substr(inicio.size());
        EXPECT_TRUE(codigo.ends_with(".")) << codigo;
        EXPECT_NE(std::stoll(codigo), 0) << codigo;
    }
    // A prefix with nothing after it is an error too, not an empty secret.
    EXPECT_THROW(DesprotegerCredencial("DPAPI:v1:"), EProtecaoCredenciais);
}

TEST(HttpWinHttp, CadaMetodoStatusCorpoECabecalhos) {
    TServidorHttpTeste servidor;
    THttpCliente cliente(5000, "velto-teste/1");
    cliente.DefinirCabecalho("Accept", "application/json");
    cliente.DefinirCabecalho("X-Teste", "a");
    cliente.DefinirCabecalho("X-Teste", "b");  // replaces
    // A null Corpo sends no body, while "" sends an empty one; the last case tells them apart. Its
    // status 400 also shows that an HTTP error comes back as an ordinary response and is not
    // thrown.
    const struct {
        const char* Metodo;
        const char* Corpo;
        int Status;
    } casos[] = {{"GET", nullptr, 200}, {"POST", "{\"a\":1}", 201}, {"PUT", "[1]", 202},
                 {"PATCH", "{}", 200},  {"DELETE", nullptr, 204},   {"POST", "", 400}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Metodo);
        // Clearing the record on each pass is what lets the count below be exactly 1, so a request
        // sent twice would show.
        servidor.LimparRequisicoes();
        servidor.Enfileirar({.Status = caso.Status,
                             .Corpo = caso.Status == 204 ? "" : std::string("resposta ") + caso.Metodo,
                             .Cabecalhos = {{"X-Resposta", "sim"}, {"Retry-After", "30"}}});
        std::string corpo = caso.Corpo ? caso.Corpo : "";
        // The blanks in the path must arrive as %20 while the ? and & of the query stay as they
        // are; the target is compared below.
        TRespostaHttp r = cliente.Executar(caso.Metodo, servidor.Url() + "/caminho com espaco?x=1&y=2",
                                           caso.Corpo ? &corpo : nullptr);
        EXPECT_EQ(r.Status, caso.Status);
        EXPECT_EQ(r.Corpo, caso.Status == 204 ? "" : std::string("resposta ") + caso.Metodo);
        // The server sent X-Resposta, so this lookup in lower case checks that header names are
        // matched without regard to case.
        EXPECT_EQ(r.Cabecalho("x-resposta"), "sim");
        EXPECT_EQ(r.Cabecalho("Retry-After"), "30");
        ASSERT_EQ(servidor.Quantidade(), 1u);
        TRequisicaoGravada g = servidor.Ultima();
        EXPECT_EQ(g.Metodo, caso.Metodo);
        EXPECT_EQ(g.Alvo, "/caminho%20com%20espaco?x=1&y=2");
        EXPECT_EQ(g.Corpo, corpo);
        EXPECT_EQ(g.Cabecalho("X-Teste"), "b");
        EXPECT_EQ(g.Cabecalho("User-Agent"), "velto-teste/1");
        // For the empty body this expects "0", not a missing header. Requests without a body are
        // left unchecked.
        if (caso.Corpo) {
            EXPECT_EQ(g.Cabecalho("Content-Length"), std::to_string(corpo.size()));
        }
    }
}

TEST(HttpWinHttp, RedirecionamentoNaoSeguidoEEnderecosRecusados) {
    TServidorHttpTeste servidor;
    servidor.Enfileirar({.Status = 302, .Corpo = "", .Cabecalhos = {{"Location", "/outro"}}});
    THttpCliente cliente(5000, "velto-teste/1");
    TRespostaHttp r = cliente.Executar("GET", servidor.Url() + "/inicio", nullptr);
    EXPECT_EQ(r.Status, 302);
    EXPECT_EQ(r.Cabecalho("Location"), "/outro");
    // Only one request may have arrived: following the Location would have produced a second one
    // for /outro.
    EXPECT_EQ(servidor.Quantidade(), 1u);

    // Two schemes that are not HTTP and a text with no scheme. Each must fail with a code of its
    // own and not as a time-out, which a caller might take as a reason to try again.
    for (const char* url : {"ftp://127.0.0.1/x", "file:///C:/x", "nada"}) {
        try {
            cliente.Executar("GET", url, nullptr);
            ADD_FAILURE() << url;
        } catch (const EHttpClientError& e) {
            EXPECT_FALSE(e.TempoEsgotado()) << url;
            EXPECT_NE(e.Codigo(), 0) << url;
        }
    }
    // A CR LF inside a value would end the header and start another one, here X-Outro, so the
    // value is refused when it is set, before any request.
    EXPECT_THROW(cliente.DefinirCabecalho("X-Quebra", "a\r\nX-Outro: b"), EHttpClientError);
}

// A listening socket on a loopback port of its own. As a server on its own it accepts the
// connection (the backlog does) and never answers.
class TEscutaLoopback {
public:
    // The address keeps port 0, so the system picks a free port at bind and getsockname reads back
    // which one. Without a bound socket the port stays 0, which the tests check through Porta().
    TEscutaLoopback() {
        WSADATA dados;
        ::WSAStartup(MAKEWORD(2, 2), &dados);
        FSocket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
        ::listen(FSocket, 8);
        int tamanho = sizeof endereco;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
        FPorta = ntohs(endereco.sin_port);
    }
    // The socket is closed before WSACleanup, which ends this object's use of Winsock and must
    // pair with the WSAStartup in the constructor.
    ~TEscutaLoopback() {
        Fechar();
        ::WSACleanup();
    }
    TEscutaLoopback(const TEscutaLoopback&) = delete;
    TEscutaLoopback& operator=(const TEscutaLoopback&) = delete;
    int Porta() const { return FPorta; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPorta) + "/"; }

protected:
    // May run twice: a derived class calls it to wake its thread, then the base destructor calls
    // it again. Resetting the member makes the second call do nothing, where it could otherwise
    // close a handle value already reused.
    void Fechar() {
        if (FSocket != INVALID_SOCKET) ::closesocket(FSocket);  // ends a pending accept
        FSocket = INVALID_SOCKET;
    }
    SOCKET FSocket = INVALID_SOCKET;

private:
    int FPorta = 0;
};

TEST(HttpWinHttp, TempoEsgotadoComServidorQueNuncaResponde) {
    TEscutaLoopback mudo;
    ASSERT_GT(mudo.Porta(), 0);
    THttpCliente cliente(1500, "velto-teste/1");
    const auto inicio = std::chrono::steady_clock::now();
    try {
        cliente.Executar("GET", "http://127.0.0.1:" + std::to_string(mudo.Porta()) + "/", nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EHttpClientError& e) {
        EXPECT_TRUE(e.TempoEsgotado()) << e.Message();
        // ERROR_WINHTTP_TIMEOUT on Windows, WSAETIMEDOUT under Wine.
        EXPECT_TRUE(e.Codigo() == 12002 || e.Codigo() == 10060) << e.Codigo();
        EXPECT_NE(e.Message().find("WinHTTP"), std::string::npos) << e.Message();
    }
    const auto passou = std::chrono::steady_clock::now() - inicio;
    // The limits leave room around the 1500 ms time-out: not an immediate failure, and not a wait
    // many times longer than asked for.
    EXPECT_GE(passou, 1000ms);
    EXPECT_LT(passou, 15s);
}

// A server that reads one request, sends AInicio, then AGotas bytes one every 200 ms, and closes
// the connection.
class TServidorCru : public TEscutaLoopback {
public:
    TServidorCru(std::string AInicio, int AGotas) : FInicio(std::move(AInicio)), FGotas(AGotas) {
        // The thread starts in the constructor's body, when the base is already listening and
        // every member it reads has been initialised.
        FThread = std::thread([this] { Atender(); });
    }
    ~TServidorCru() {
        // The order matters: the flag stops the byte loop, closing the socket releases an accept
        // still waiting, and only then can the join end. It must finish here, since the thread
        // uses members and the base's socket, which are destroyed next.
        FParar = true;
        Fechar();
        if (FThread.joinable()) FThread.join();
    }

private:
    void Atender() {
        SOCKET conexao = ::accept(FSocket, nullptr, nullptr);
        if (conexao == INVALID_SOCKET) return;
        std::string pedido;
        char bloco[1024];
        // The blank line ends the headers, which is the whole of a GET. The search covers all that
        // was received, because the four characters may be split between two reads.
        while (pedido.find("\r\n\r\n") == std::string::npos) {
            const int lidos = ::recv(conexao, bloco, sizeof bloco, 0);
            if (lidos <= 0) break;
            pedido.append(bloco, static_cast<size_t>(lidos));
        }
        ::send(conexao, FInicio.data(), static_cast<int>(FInicio.size()), 0);
        // The flag is read before each byte, so the destructor waits for little more than one 200
        // ms pause and not for the remaining bytes.
        for (int i = 0; i < FGotas && !FParar; ++i) {
            std::this_thread::sleep_for(200ms);
            // Once the client has given up and closed the connection, a send fails sooner or later
            // and the loop ends early.
            if (::send(conexao, "a", 1, 0) != 1) break;
        }
        ::closesocket(conexao);
    }

    const std::string FInicio;
    const int FGotas;
    // Atomic because the destructor writes it while the server's thread reads it.
    std::atomic<bool> FParar{false};
    std::thread FThread;
};

// A byte at a time, one every 200 ms: either in the headers (they never end) or in a body of 300
// bytes (a minute of trickling). Every wait of the client's is short; only a deadline for the
// whole answer ends the request.
TEST(HttpWinHttp, RespostaGotejadaTerminaNoPrazoDaRequisicao) {
    for (bool nosCabecalhos : {false, true}) {
        SCOPED_TRACE(nosCabecalhos ? "cabecalhos gotejados" : "corpo gotejado");
        TServidorCru servidor(
            nosCabecalhos ? "HTTP/1.1 200 OK\r\nX-Lento: " : "HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n", 300);
        ASSERT_GT(servidor.Porta(), 0);
        // Every single wait is far shorter than the client's time-out.
        THttpCliente cliente(1500, "velto-teste/1");
        try {
            const TRespostaHttp r = cliente.Executar("GET", servidor.Url(), nullptr);
            ADD_FAILURE() << "no error; status " << r.Status << ", " << r.Corpo.size() << " byte(s)";
        } catch (const EHttpClientError& e) {
            EXPECT_TRUE(e.TempoEsgotado()) << e.Message();
            EXPECT_NE(e.Message().find("WinHTTP"), std::string::npos) << e.Message();
        }
    }
}

// The connection ends before the body its Content-Length announced (a server or proxy that gave
// up, a dropped line): a transport failure, never a short answer taken for the whole one. Under
// Wine, WinHTTP itself reports the end of the data as the end of the body.
TEST(HttpWinHttp, CorpoCortadoAntesDoTamanhoAnunciadoEFalha) {
    // The cut comes once before any byte of the body and once after 10 of the 300. With no bytes
    // to trickle, the server closes right after sending this text.
    for (const char* corte : {"", "0123456789"}) {
        SCOPED_TRACE(std::string("recebidos: \"") + corte + "\"");
        TServidorCru servidor(std::string("HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n") + corte, 0);
        THttpCliente cliente(5000, "velto-teste/1");
        try {
            const TRespostaHttp r = cliente.Executar("GET", servidor.Url(), nullptr);
            ADD_FAILURE() << "no error; status " << r.Status << ", " << r.Corpo.size() << " byte(s)";
        } catch (const EHttpClientError& e) {
            // A cut connection must not look like a time-out, and the message has to give the
            // method, the address and the size that was announced.
            EXPECT_FALSE(e.TempoEsgotado()) << e.Message();
            EXPECT_NE(e.Message().find("GET " + servidor.Url()), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("300"), std::string::npos) << e.Message();
        }
    }
}

// WinHTTP through the Proxy setting: the request goes to the proxy in absolute form, the
// proxy's Basic challenge is answered once with the setting's credentials, and a proxy that
// still refuses is EHttpProxyAutenticacao with its host alone in the message.
TEST(HttpWinHttp, ProxyDaConfiguracaoComCredenciaisE407) {
    TServidorHttpTeste servidor;
    servidor.Enfileirar({.Status = 200, .Corpo = "{\"ok\":1}"});
    TProxyHttpTeste proxy;
    proxy.ExigirCredenciais("loja", "s3nha");
    THttpCliente cliente(5000, "velto-teste/1");
    cliente.DefinirProxy("http://loja:s3nha@" + proxy.HostPorta());
    // The server listens on loopback, which bypasses the proxy, so the address comes from
    // UrlPeloProxy to make the request take the proxy's route.
    const std::string url = TProxyHttpTeste::UrlPeloProxy(servidor) + "/item?x=1";
    const TRespostaHttp r = cliente.Executar("GET", url, nullptr);
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Corpo, "{\"ok\":1}");
    ASSERT_FALSE(proxy.Requisicoes().empty());
    // The last request is the one to look at, since an earlier one may be the attempt that drew
    // the 407 challenge. The full URL as its target is the absolute form a proxy needs.
    EXPECT_EQ(TProxyHttpTeste::Destino(proxy.Requisicoes().back()), url);
    // The server sees one request although the proxy may see two: a challenged attempt stops at
    // the proxy. The credentials are meant for the proxy alone and must not travel on to the
    // server.
    ASSERT_EQ(servidor.Quantidade(), 1u);
    EXPECT_FALSE(servidor.Ultima().TemCabecalho("Proxy-Authorization"));

    // One setting without credentials and one with a wrong password; both must end in the same
    // exception and not in a plain 407 response.
    for (const std::string credenciais : {"", "loja:errada@"}) {
        SCOPED_TRACE(credenciais);
        THttpCliente recusado(5000, "velto-teste/1");
        recusado.DefinirProxy("http://" + credenciais + proxy.HostPorta());
        try {
            recusado.Executar("GET", url, nullptr);
            ADD_FAILURE() << "no error";
        } catch (const EHttpProxyAutenticacao& e) {
            EXPECT_NE(e.Message().find("O proxy " + proxy.HostPorta() + " exige autenticacao"), std::string::npos)
                << e.Message();
            // The password from the setting must not leak into a message that may end up in a log.
            EXPECT_EQ(e.Message().find("errada"), std::string::npos) << e.Message();
        }
    }
    // Still the single request from the first part: neither refused client got through to the
    // server.
    EXPECT_EQ(servidor.Quantidade(), 1u);

    // A loopback host goes straight to the server, past the named proxy.
    servidor.Enfileirar({.Status = 204});
    EXPECT_EQ(cliente.Executar("GET", servidor.Url() + "/direto", nullptr).Status, 204);
    EXPECT_EQ(servidor.Ultima().Alvo, "/direto");
    // The proxy's latest record is still the earlier URL; had the direct request gone through it,
    // the latest would end in /direct.
    EXPECT_EQ(TProxyHttpTeste::Destino(proxy.Requisicoes().back()), url);
}
