// Who besides the administrators can change the program's folder and files on Windows: the access
// list walked entry by entry (descriptors built from their SDDL text, as the system builds them),
// and the check of a real folder whose access list gives Everyone write. Wine keeps a file's
// access list only as far as its Unix mode can say it (the owner, Everyone): an entry for Users is
// dropped there, so Users, Authenticated Users and the rest are covered by the descriptor cases.
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/Caminho.h"
#include "platform/ProtecaoPasta.h"
#include "platform/windows/DescritorSeguranca.h"
#include "platform/windows/Windows.h"

namespace fs = std::filesystem;

namespace {

using TDescritor = std::unique_ptr<void, velto_win::TLiberarLocal>;

TDescritor Descritor(const std::wstring& ASddl) {
    PSECURITY_DESCRIPTOR descritor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(ASddl.c_str(), SDDL_REVISION_1, &descritor, nullptr))
        throw std::runtime_error("SDDL recusado: " + velto_win::Utf8(ASddl));
    return TDescritor(descritor);
}

// What an installation under Program Files has: SYSTEM, Administrators and TrustedInstaller in
// full, Users may read and run, CREATOR OWNER's entry for what is created inside.
const std::wstring Protegido =
    L"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICIIO;GA;;;CO)"
    L"(A;OICI;FA;;;S-1-5-80-956008885-3425701886-2104582987-2360150360-2410567326)";

}  // namespace

TEST(ProtecaoPastaWindows, ListaDeAcessoEntradaPorEntrada) {
    const struct {
        std::wstring Sddl;
        std::string Esperado;  // "" when nobody else can change it; else parts of the reason
        std::string Tambem;
    } casos[] = {
        {L"O:BAD:P" + Protegido, "", ""},
        {L"O:SYD:P" + Protegido, "", ""},
        {L"O:S-1-5-80-956008885-3425701886-2104582987-2360150360-2410567326D:P" + Protegido, "", ""},
        // A deny entry is not weighed; it takes nothing away from what the allow entries say.
        {L"O:BAD:P(D;;FA;;;BU)" + Protegido, "", ""},
        {L"O:BAD:P" + Protegido + L"(A;OICI;0x1301bf;;;BU)", "S-1-5-32-545): gravar, acrescentar, apagar", ""},
        {L"O:BAD:P" + Protegido + L"(A;;FW;;;AU)", "S-1-5-11): gravar, acrescentar", ""},
        {L"O:BAD:P" + Protegido + L"(A;;FA;;;WD)", "S-1-1-0): controle total", ""},
        {L"O:BAD:P" + Protegido + L"(A;;GA;;;WD)", "S-1-1-0): controle total", ""},
        {L"O:BAD:P" + Protegido + L"(A;;WD;;;BU)", "S-1-5-32-545): mudar as permissoes", ""},
        {L"O:BAD:P" + Protegido + L"(A;;WO;;;BU)", "S-1-5-32-545): mudar o dono", ""},
        {L"O:BAD:P" + Protegido + L"(A;;0x4;;;BU)", "S-1-5-32-545): acrescentar", ""},
        {L"O:BAD:P" + Protegido + L"(A;;0x40;;;BU)", "S-1-5-32-545): apagar o que contem", ""},
        {L"O:BAD:P" + Protegido + L"(A;;SD;;;BU)", "S-1-5-32-545): apagar", ""},
        // What passes only to files created later: the new files will be writable by Users.
        {L"O:BAD:P" + Protegido + L"(A;OICIIO;GW;;;BU)", "S-1-5-32-545): gravar no que for criado ali", ""},
        // CREATOR OWNER on the object itself is not the inherit-only entry Windows puts there.
        {L"O:BAD:P" + Protegido + L"(A;;FA;;;CO)", "S-1-3-0): controle total", ""},
        // Two at once: both named.
        {L"O:BAD:P" + Protegido + L"(A;;FA;;;WD)(A;;FW;;;AU)", "S-1-1-0): controle total", "S-1-5-11): gravar"},
        // An owner may rewrite the access list, whatever it says.
        {L"O:BUD:P" + Protegido, "dono ", "S-1-5-32-545"},
    };
    const auto confiaveis = velto_win::ContasAdministradoras();
    for (const auto& caso : casos) {
        SCOPED_TRACE(velto_win::Utf8(caso.Sddl));
        const TDescritor descritor = Descritor(caso.Sddl);
        const std::string quem =
            velto_win::QuemAlemDosAdministradores(descritor.get(), velto_win::DireitosDeAlterar, confiaveis);
        if (caso.Esperado.empty()) {
            EXPECT_EQ(quem, "");
            continue;
        }
        EXPECT_NE(quem.find(caso.Esperado), std::string::npos) << quem;
        EXPECT_NE(quem.find(caso.Tambem), std::string::npos) << quem;
    }
    // No access list at all, and a NULL one (built by hand: Wine's SDDL reader makes an empty list
    // of "D:NO_ACCESS_CONTROL", which grants nothing): everyone may do anything.
    velto_win::TSid administradores = velto_win::SidConhecido(WinBuiltinAdministratorsSid);
    for (bool nula : {false, true}) {
        SECURITY_DESCRIPTOR descritor{};
        ASSERT_TRUE(::InitializeSecurityDescriptor(&descritor, SECURITY_DESCRIPTOR_REVISION));
        ASSERT_TRUE(::SetSecurityDescriptorOwner(&descritor, administradores.data(), FALSE));
        if (nula) {
            ASSERT_TRUE(::SetSecurityDescriptorDacl(&descritor, TRUE, nullptr, FALSE));
        }
        EXPECT_EQ(velto_win::QuemAlemDosAdministradores(&descritor, velto_win::DireitosDeAlterar, confiaveis),
                  "sem lista de acesso: todos podem tudo")
            << (nula ? "NULL" : "none");
    }
}

// A real folder: as made here, nothing to say (Wine gives it to the account running the test, an
// administrator); with write for Everyone on the folder and on an ini file, both are reported with
// the installer as the fix, and a missing file is not.
TEST(ProtecaoPastaWindows, PastaComEscritaParaTodosEReportada) {
    std::string modelo = Utf8DeCaminho(fs::temp_directory_path() / "velto pasta XXXXXX");
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path pasta = CaminhoDeUtf8(modelo) / CaminhoDeUtf8("Farmácia");
    fs::create_directory(pasta);
    struct TRemover {
        fs::path Pasta;
        ~TRemover() {
            std::error_code erro;
            fs::remove_all(Pasta, erro);
        }
    } remover{pasta.parent_path()};
    std::ofstream(pasta / L"srvveltoifood.exe") << "x";
    std::ofstream(pasta / L"corvana.ini") << "[Corvana]\n";
    fs::create_directory(pasta / L"logs");
    const std::string texto = Utf8DeCaminho(pasta);
    const auto problemas = [&] { return ConferirPastaPrograma(texto, "srvveltoifood.exe"); };
    ASSERT_TRUE(problemas().empty()) << TextoProblemaPasta(problemas().front());

    const TDescritor aberto = Descritor(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;WD)");
    BOOL presente = FALSE, padrao = FALSE;
    PACL lista = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(aberto.get(), &presente, &lista, &padrao));
    for (const fs::path& alvo : {pasta, pasta / L"corvana.ini"}) {
        std::wstring nome = alvo.wstring();
        ASSERT_EQ(::SetNamedSecurityInfoW(nome.data(), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, lista, nullptr),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    const auto lidos = problemas();
    ASSERT_EQ(lidos.size(), 2u);
    EXPECT_EQ(lidos[0].Caminho, texto);
    EXPECT_EQ(lidos[1].Caminho, Utf8DeCaminho(pasta / L"corvana.ini"));
    for (const auto& p : lidos) {
        EXPECT_NE(p.Motivo.find("(S-1-1-0): gravar"), std::string::npos) << p.Motivo;
        EXPECT_NE(p.Correcao.find("instalador"), std::string::npos) << p.Correcao;
        EXPECT_EQ(TextoProblemaPasta(p).rfind(p.Caminho + " pode ser alterado por quem nao e administrador (", 0), 0u);
    }
}

// The account doing the check is not trusted for being an administrator: its unelevated processes
// can rewrite the access list of what it owns. Only the tests' switch (Wine gives every file to
// the one user) trusts it, and only as owner or holder of rights, as SYSTEM is.
TEST(ProtecaoPastaWindows, ContaQueConfereSoEConfiavelComOInterruptorDosTestes) {
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    std::vector<BYTE> dados(1024);
    DWORD tamanho = 0;
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, dados.data(), static_cast<DWORD>(dados.size()), &tamanho));
    ::CloseHandle(token);
    wchar_t* texto = nullptr;
    ASSERT_TRUE(::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(dados.data())->User.Sid, &texto));
    const std::wstring usuario = texto;
    ::LocalFree(texto);
    const TDescritor dono = Descritor(L"O:" + usuario + L"D:P" + Protegido);
    const TDescritor direito = Descritor(L"O:BAD:P" + Protegido + L"(A;;FA;;;" + usuario + L")");

    const char* antes = std::getenv("SRVVELTOIFOOD_TESTE_CONFIAR_USUARIO");
    const std::string guardado = antes ? antes : "";
    for (const char* valor : {"", "0", "1"}) {
        SCOPED_TRACE(std::string("switch '") + valor + "'");
        if (*valor)
            ::setenv("SRVVELTOIFOOD_TESTE_CONFIAR_USUARIO", valor, 1);
        else
            ::unsetenv("SRVVELTOIFOOD_TESTE_CONFIAR_USUARIO");
        const auto confiaveis = velto_win::ContasAdministradoras();
        const std::string quemDono =
            velto_win::QuemAlemDosAdministradores(dono.get(), velto_win::DireitosDeAlterar, confiaveis);
        const std::string quemDireito =
            velto_win::QuemAlemDosAdministradores(direito.get(), velto_win::DireitosDeAlterar, confiaveis);
        if (std::string(valor) == "1") {
            EXPECT_EQ(quemDono, "");
            EXPECT_EQ(quemDireito, "");
        } else {
            EXPECT_EQ(quemDono.rfind("dono ", 0), 0u) << quemDono;
            EXPECT_NE(quemDireito.find(velto_win::Utf8(usuario) + "): controle total"), std::string::npos)
                << quemDireito;
        }
    }
    if (antes)
        ::setenv("SRVVELTOIFOOD_TESTE_CONFIAR_USUARIO", guardado.c_str(), 1);
    else
        ::unsetenv("SRVVELTOIFOOD_TESTE_CONFIAR_USUARIO");
}

// The folders above the program's: one whose access list lets another account delete or rename
// it, change its access list or owner, or delete what it holds is reported (that account could
// put a folder of its own in the program's place); write alone (adding files), and entries that
// only pass to what is created inside, are not. The rule entry by entry on descriptors, then a
// real folder above made writable by Everyone (all that Wine keeps of an access list).
TEST(ProtecaoPastaWindows, PastasAcimaDoProgramaSaoConferidas) {
    const struct {
        const wchar_t* Entrada;  // added for Everyone
        const char* Motivo;      // nullptr: nothing reported
    } casos[] = {
        {L"(A;;SD;;;WD)", "(S-1-1-0): apagar"},
        {L"(A;;WD;;;WD)", "(S-1-1-0): mudar as permissoes"},
        {L"(A;;WO;;;WD)", "(S-1-1-0): mudar o dono"},
        {L"(A;;0x40;;;WD)", "(S-1-1-0): apagar o que contem"},
        {L"(A;;GA;;;WD)", "(S-1-1-0): controle total"},
        {L"(A;;0x116;;;WD)", nullptr},     // write data, append, write attributes: adds files only
        {L"(A;OICIIO;SD;;;WD)", nullptr},  // passes to the folders inside, weighed there
    };
    const auto confiaveis = velto_win::ContasAdministradoras();
    for (const auto& caso : casos) {
        SCOPED_TRACE(velto_win::Utf8(caso.Entrada));
        const TDescritor descritor = Descritor(std::wstring(L"O:BAD:P") + Protegido + caso.Entrada);
        const std::string quem = velto_win::QuemAlemDosAdministradores(
            descritor.get(), velto_win::DireitosSobreAncestral, confiaveis, false);
        if (!caso.Motivo)
            EXPECT_EQ(quem, "");
        else
            EXPECT_NE(quem.find(caso.Motivo), std::string::npos) << quem;
    }

    std::string modelo = Utf8DeCaminho(fs::temp_directory_path() / "velto acima XXXXXX");
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    const fs::path acima = CaminhoDeUtf8(modelo);
    const fs::path meio = acima / L"meio";
    const fs::path programa = meio / L"programa";
    fs::create_directories(programa);
    struct TRemover {
        fs::path Pasta;
        ~TRemover() {
            std::error_code erro;
            fs::remove_all(Pasta, erro);
        }
    } remover{acima};
    const auto problemas = [&] { return ConferirPastaPrograma(Utf8DeCaminho(programa), "srvveltoifood.exe"); };
    ASSERT_TRUE(problemas().empty()) << TextoProblemaPasta(problemas().front());
    const TDescritor aberto = Descritor(L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1301bf;;;WD)");
    BOOL presente = FALSE, padrao = FALSE;
    PACL lista = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(aberto.get(), &presente, &lista, &padrao));
    std::wstring nome = meio.wstring();
    ASSERT_EQ(::SetNamedSecurityInfoW(nome.data(), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      lista, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    const auto lidos = problemas();
    ASSERT_EQ(lidos.size(), 1u);
    EXPECT_EQ(lidos.front().Caminho, Utf8DeCaminho(meio));
    EXPECT_NE(lidos.front().Motivo.find("(S-1-1-0): "), std::string::npos) << lidos.front().Motivo;
    EXPECT_NE(lidos.front().Motivo.find("trocar a pasta do programa"), std::string::npos);
}
