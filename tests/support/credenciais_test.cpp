/*
 * Checks how credentials are sealed for storage and opened again, along with the Base64 text that
 * carries them. Each fixture test begins with an environment variable naming a key file that does
 * not exist yet in a new temporary folder, so the key appears only when a secret is first
 * protected. Stored text is a prefix followed by Base64 of a binary blob; the tests take it apart,
 * change one piece and compare the exact message raised on opening. The variable belongs to the
 * whole process, so these tests cannot run side by side in one process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Base64.h"
#include "base/Texto.h"
#include "platform/ProtecaoMaquina.h"
#include "support/uProtecaoCredenciais.h"

namespace fs = std::filesystem;

namespace {

// Nine characters. It is written exactly like this but recognised in any letter case and after
// leading blanks, so "  dpapi:V1:" counts too.
const std::string Prefixo = "DPAPI:v1:";
const std::string MsgVazia = "A credencial criptografada armazenada no banco esta vazia.";
const std::string MsgInvalida = "A credencial criptografada armazenada no banco e invalida.";
// Only the start of the message: the cases append an error number and a full stop, "13." for a
// damaged blob and "-2146893813." when the key is absent or is a different one.
const std::string MsgOutroComputador =
    "Nao foi possivel abrir a credencial. Ela pode ter sido gravada em outro computador. Erro do Windows: ";

// Points the machine key at a file in a private temporary folder (created on first use).
class CredenciaisTeste : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // string and not a temporary path.
        std::string modelo = (fs::temp_directory_path() / "velto-chave-XXXXXX").string();
        FPasta = ::mkdtemp(modelo.data());
        // The "etc" folder is deliberately not created here: the first protection has to make it,
        // and a test checks the mode it gets.
        UsarChave(FPasta / "etc" / "credential.key");
    }
    void TearDown() override {
        ::unsetenv("SRVVELTOIFOOD_CREDENTIAL_KEY");
        // The error_code overload reports a failed removal without throwing out of TearDown.
        std::error_code e;
        fs::remove_all(FPasta, e);
    }
    // The final 1 overwrites an earlier value, which lets a test switch to a second key halfway.
    // Call it while no other thread is using the environment.
    static void UsarChave(const fs::path& ACaminho) { ::setenv("SRVVELTOIFOOD_CREDENTIAL_KEY", ACaminho.c_str(), 1); }
    // Turns the outcome of opening into text that can be compared. A value that opens without an
    // error gives "(no error)", which equals none of the expected messages, so the comparison
    // fails. An exception of another type is not caught here and fails the test by itself.
    static std::string MensagemDe(const std::string& AValor) {
        try {
            DesprotegerCredencial(AValor);
        } catch (const EProtecaoCredenciais& e) {
            EXPECT_STREQ(e.ClassName(), "EProtecaoCredenciais");
            return e.Message();
        }
        return "(no error)";
    }
    // Expects the prefix at position zero, with no blanks before it; substr throws when the text
    // is shorter than the prefix.
    static std::string Blob64(const std::string& AArmazenado) { return AArmazenado.substr(Prefixo.size()); }

    fs::path FPasta;
};

// Every 76 characters a CR LF, also after the last full line; only a last short line may follow.
void ConferirQuebras(const std::string& ABase64, const std::string& ACaso) {
    size_t i = 0;
    // 78 is a line of 76 characters plus CR LF. The subtraction cannot wrap, because i advances by
    // 78 only when that many characters remain. A blob of exactly 57 bytes gives 78 characters:
    // one round, then an empty rest.
    while (ABase64.size() - i >= 78) {
        EXPECT_EQ(ABase64.substr(i + 76, 2), "\r\n") << ACaso << " at " << i;
        EXPECT_EQ(ABase64.substr(i, 76).find_first_of("\r\n"), std::string::npos) << ACaso;
        i += 78;
    }
    std::string resto = ABase64.substr(i);
    EXPECT_LE(resto.size(), 76u) << ACaso;
    EXPECT_EQ(resto.find_first_of("\r\n"), std::string::npos) << ACaso;
}

}  // namespace

TEST(Base64, CodificaComQuebrasEDecodificaIgnorandoOResto) {
    struct Caso {
        std::string dados;
        std::string texto;
    };
    // 57 bytes are 19 groups of three and encode to 19 x 4 = 76 characters, one full line. The
    // cases add nothing, one byte, a whole group or a second line to it, to reach each kind of
    // ending around a line break.
    const std::string l57(57, '\xFF');
    const std::string linha(76, '/');  // 57 bytes of 0xFF
    const Caso casos[] = {
        {"", ""},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
        {l57, linha + "\r\n"},
        {l57 + "M", linha + "\r\nTQ=="},
        {l57 + "Man", linha + "\r\nTWFu"},
        {l57 + l57, linha + "\r\n" + linha + "\r\n"},
        {l57 + l57 + "Ma", linha + "\r\n" + linha + "\r\nTWE="},
    };
    for (const Caso& c : casos) {
        std::string texto = CodificarBase64(reinterpret_cast<const unsigned char*>(c.dados.data()), c.dados.size());
        EXPECT_EQ(texto, c.texto) << c.dados.size() << " bytes";
        std::string volta;
        EXPECT_TRUE(DecodificarBase64(texto, volta));
        EXPECT_EQ(volta, c.dados) << c.dados.size() << " bytes";
    }
    struct CasoDecodificar {
        const char* texto;
        bool ok;
        const char* dados;
    };
    // Only alphabet characters count when decoding; padding, blanks and other signs are skipped.
    // What remains after the last group of four decides: two characters give one byte, three give
    // two, and a single one is too few for a byte and fails. So "=T=Q=*" reads as "TQ" and gives
    // "M", while "TWFuT" leaves one over and is refused.
    const CasoDecodificar decodificar[] = {
        {"T W\r\nF u", true, "Man"}, {"TWE", true, "Ma"}, {"TQ", true, "M"},    {"=T=Q=*", true, "M"},
        {"TWFuT", false, ""},        {"T", false, ""},    {"\r\n==", true, ""},
    };
    for (const auto& c : decodificar) {
        std::string dados;
        EXPECT_EQ(DecodificarBase64(c.texto, dados), c.ok) << c.texto;
        if (c.ok) {
            EXPECT_EQ(dados, c.dados) << c.texto;
        }
    }
}

TEST_F(CredenciaisTeste, IdaEVoltaDevolveOSegredoAparado) {
    // Covers multi-byte UTF-8 and a secret of several lines: 700 bytes plus the framing make 760,
    // which is 13 full lines of 57 bytes and a last one of 19.
    const std::string casos[] = {
        "segredo",
        "   com brancos em volta \t\r\n",
        "ação, pão e maçã 😀",
        std::string(700, 'k'),
    };
    for (const std::string& segredo : casos) {
        std::string armazenado = ProtegerCredencial(segredo);
        ASSERT_EQ(armazenado.substr(0, 9), Prefixo) << segredo;
        EXPECT_TRUE(CredencialProtegida(armazenado));
        // Blob = 60 bytes of framing + the secret: always more than one line.
        EXPECT_EQ(Blob64(armazenado).substr(76, 2), "\r\n") << segredo;
        ConferirQuebras(Blob64(armazenado), segredo);
        EXPECT_EQ(DesprotegerCredencial(armazenado), Trim(segredo)) << segredo;
        EXPECT_EQ(DesprotegerCredencial("  " + armazenado + "\r\n"), Trim(segredo)) << segredo;
    }
    // A fresh nonce every time: the same secret never gives the same stored text.
    EXPECT_NE(ProtegerCredencial("igual"), ProtegerCredencial("igual"));
}

TEST_F(CredenciaisTeste, ChaveCriadaNoPrimeiroUsoComPermissoesRestritas) {
    const fs::path chave = FPasta / "etc" / "credential.key";
    // A blank secret gives empty text without needing a key.
    EXPECT_EQ(ProtegerCredencial("   "), "");
    // Text already carrying the prefix is taken as sealed and comes back only trimmed, with its
    // letter case kept and the rest not validated. Protecting a stored value again therefore does
    // not wrap it twice.
    EXPECT_EQ(ProtegerCredencial("  dPaPi:V1:qualquer coisa "), "dPaPi:V1:qualquer coisa");
    EXPECT_FALSE(fs::exists(chave)) << "nothing was protected yet";
    // The four-byte mark and sixty more bytes make 64, enough for the framing plus four bytes of
    // secret. The shape is accepted, so the error is the one about the key and not the "13." of a
    // damaged blob.
    const std::string bemFormado = std::string("VKP1") + std::string(60, '\0');
    EXPECT_EQ(MensagemDe(Prefixo +
                         CodificarBase64(reinterpret_cast<const unsigned char*>(bemFormado.data()), bemFormado.size())),
              MsgOutroComputador + "-2146893813.")
        << "no key here: a value from elsewhere";
    EXPECT_FALSE(fs::exists(chave)) << "opening never creates the key";

    std::string armazenado = ProtegerCredencial("x");
    struct stat st {};
    ASSERT_EQ(::stat(chave.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the special bits, so only the exact
    // mode passes.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat(chave.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(fs::directory_iterator(chave.parent_path())->path(), chave) << "no temporary file left";
    EXPECT_EQ(DesprotegerCredencial(armazenado), "x");
}

TEST_F(CredenciaisTeste, PrimeiroUsoSimultaneoConcordaNumaChave) {
    // Sized before the threads start, so each thread writes its own element and no lock or
    // reallocation is involved.
    std::vector<std::string> armazenados(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < armazenados.size(); ++i)
        threads.emplace_back([&, i] { armazenados[i] = ProtegerCredencial("s" + std::to_string(i)); });
    for (auto& t : threads) t.join();
    // All eight values are opened with the one key left in the file. A thread that had sealed with
    // a key of its own, later replaced by another thread's, would fail here.
    for (size_t i = 0; i < armazenados.size(); ++i)
        EXPECT_EQ(DesprotegerCredencial(armazenados[i]), "s" + std::to_string(i));
}

TEST_F(CredenciaisTeste, ValoresSimplesPassamAparados) {
    EXPECT_EQ(DesprotegerCredencial(""), "");
    EXPECT_EQ(DesprotegerCredencial(" \t "), "");
    EXPECT_EQ(DesprotegerCredencial("  segredo simples  "), "segredo simples");
    // Without the whole prefix a value counts as plain text and is returned as it is.
    EXPECT_EQ(DesprotegerCredencial("DPAPI:v"), "DPAPI:v");
    EXPECT_FALSE(CredencialProtegida("DPAPI:v"));
    EXPECT_FALSE(CredencialProtegida("xDPAPI:v1:"));
    // The prefix alone is enough to count as protected, even though opening such a value reports
    // it as empty.
    EXPECT_TRUE(CredencialProtegida("  dpapi:V1:"));
}

TEST_F(CredenciaisTeste, QuebrasEBrancosNoBase64NaoImpedemAAbertura) {
    std::string armazenado = ProtegerCredencial("segredo com acentuação");
    std::string semQuebras, comBrancos;
    for (char c : armazenado)
        if (c != '\r' && c != '\n') semQuebras += c;
    for (size_t i = 0; i < armazenado.size(); ++i) {
        comBrancos += armazenado[i];
        // Insertion starts after the prefix, since blanks inside it would stop it from being
        // recognised. Index 10 is even and adds a line feed and a tab, index 15 is odd and adds
        // two blanks.
        if (i >= Prefixo.size() && i % 5 == 0) comBrancos += i % 2 ? "  " : "\n\t";
    }
    EXPECT_EQ(DesprotegerCredencial(semQuebras), "segredo com acentuação");
    EXPECT_EQ(DesprotegerCredencial(comBrancos), "segredo com acentuação");
}

TEST_F(CredenciaisTeste, ValoresQueNaoAbremDaoAMensagemDoCaso) {
    const std::string bom = ProtegerCredencial("segredo");
    std::string blob;
    ASSERT_TRUE(DecodificarBase64(Blob64(bom), blob));
    auto armazenar = [](const std::string& b) {
        return Prefixo + CodificarBase64(reinterpret_cast<const unsigned char*>(b.data()), b.size());
    };
    std::string alterado = blob;
    // Flipping one bit keeps the length, the mark and the key id intact, so only the
    // authentication of the contents can fail.
    alterado.back() ^= 1;  // inside the tag
    // One alphabet character too many after the last group of four.
    std::string sobrando = bom;
    // Counts what the decoder uses, leaving out padding and line breaks. The seven bytes of
    // "segredo" make a 67-byte blob and 90 such characters, remainder 2, so the loop below adds
    // three 'A's to reach 93, remainder 1.
    auto noAlfabeto = [](const std::string& t) {
        size_t n = 0;
        for (char c : t) n += std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
        return n;
    };
    while (noAlfabeto(Blob64(sobrando)) % 4 != 1) sobrando += 'A';
    std::string outroId = blob;
    // The mark takes bytes 0 to 3, so byte 5 leaves it valid and changes only which key the blob
    // asks for.
    outroId[5] ^= 1;  // inside the key id

    struct Caso {
        const char* nome;
        std::string valor;
        std::string mensagem;
    };
    // The blob cut to 40 bytes is shorter than the framing itself. The damaged blobs share one
    // error number, while another key's id has its own.
    const Caso casos[] = {
        {"so o prefixo", Prefixo, MsgVazia},
        {"prefixo e enchimento", "dpapi:v1:==\r\n", MsgVazia},
        {"Base64 com um caractere sobrando", sobrando, MsgInvalida},
        {"cifra alterada", armazenar(alterado), MsgOutroComputador + "13."},
        {"blob curto", armazenar(blob.substr(0, 40)), MsgOutroComputador + "13."},
        {"marca trocada", armazenar("XXXX" + blob.substr(4)), MsgOutroComputador + "13."},
        {"identificador de outra chave", armazenar(outroId), MsgOutroComputador + "-2146893813."},
    };
    for (const Caso& c : casos) EXPECT_EQ(MensagemDe(c.valor), c.mensagem) << c.nome;
}

TEST_F(CredenciaisTeste, ValorDeOutraChaveNaoAbre) {
    std::string armazenado = ProtegerCredencial("segredo");
    UsarChave(FPasta / "outra" / "credential.key");
    // Without this call the new path would hold no key, and the test would only repeat the
    // absent-key case with the same message. It has to be a real secret, because a blank one
    // creates nothing.
    ProtegerCredencial("cria a outra chave");
    EXPECT_EQ(MensagemDe(armazenado), MsgOutroComputador + "-2146893813.");
}

TEST_F(CredenciaisTeste, ArquivoDeChaveEstragadoImpedeAProtecao) {
    fs::create_directories(FPasta / "etc");
    // Five bytes where a key file has 32. The temporary stream closes at the end of the statement,
    // so the content is on disk before the next call.
    std::ofstream(FPasta / "etc" / "credential.key") << "curta";
    try {
        ProtegerCredencial("segredo");
        ADD_FAILURE() << "no error";
    } catch (const EProtecaoCredenciais& e) {
        EXPECT_EQ(e.Message(), "Nao foi possivel proteger a credencial. Erro do Windows: 22.");
    }
}

// The key opens every client secret sealed with it: a key file the group or others may open is
// refused for protecting and for opening alike, with the command that puts it right, as ssh
// refuses an exposed private key. Read-only for its owner is as good as 0600.
TEST_F(CredenciaisTeste, ChaveQueOutrosPodemAbrirERecusadaComOComando) {
    const std::string armazenado = ProtegerCredencial("segredo");
    const fs::path chave = FPasta / "etc" / "credential.key";
    struct stat st {};
    ASSERT_EQ(::stat(chave.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    struct Caso {
        mode_t modo;
        bool aceita;
    };
    // Several refused modes add a single bit, such as 0610 with execute for the group or 0602 with
    // write for others, so looking at the read bits alone would not be enough.
    const Caso casos[] = {{0600, true},  {0400, true},  {0640, false}, {0604, false},
                          {0660, false}, {0602, false}, {0610, false}, {0644, false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << std::oct << c.modo);
        ASSERT_EQ(::chmod(chave.c_str(), c.modo), 0);
        if (c.aceita) {
            EXPECT_EQ(DesprotegerCredencial(armazenado), "segredo");
            EXPECT_NO_THROW(ProtegerCredencial("outro"));
            continue;
        }
        const std::string mensagem = MensagemDe(armazenado);
        char modo[8];
        // Four octal digits with the leading zero, as the message shows the mode: 0640 and not
        // 640.
        std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(c.modo));
        EXPECT_NE(mensagem.find("A chave da maquina " + chave.string() + " pode ser aberta por outros usuarios (modo " +
                                modo + ")"),
                  std::string::npos)
            << mensagem;
        EXPECT_NE(mensagem.find("chmod 600 " + chave.string()), std::string::npos) << mensagem;
        try {
            ProtegerCredencial("outro");
            ADD_FAILURE() << "protected with an exposed key";
        } catch (const EProtecaoCredenciais& e) {
            // Protecting must give the very text that opening gave, including the path and the
            // mode.
            EXPECT_EQ(e.Message(), mensagem);
        }
    }
}
