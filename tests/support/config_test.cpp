#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "base/Caminho.h"
#include "base/Erros.h"
#include "base/LeitorIni.h"
#include "common/CapturaErro.h"
#include "platform/HttpCliente.h"
#include "support/EnderecoApi.h"
#include "support/uCatalogoConfig.h"

namespace fs = std::filesystem;

namespace {

class TPastaTemporaria {
public:
    TPastaTemporaria() {
        std::string modelo = (fs::temp_directory_path() / "velto-config-XXXXXX").string();
        FCaminho = ::mkdtemp(modelo.data());
    }
    ~TPastaTemporaria() {
        std::error_code e;
        fs::remove_all(FCaminho, e);
    }
    const std::string& Caminho() const { return FCaminho; }
    void Gravar(const std::string& ANome, const std::string& ABytes) const {
        std::ofstream(fs::path(FCaminho) / ANome, std::ios::binary) << ABytes;
    }

private:
    std::string FCaminho;
};

const char* const CorvanaBasico = "[Corvana]\nCaminho=/dados/erp.fdb\nSenha=s3\n";

TCatalogoConfig Esperado() {
    TCatalogoConfig c;
    c.Database = "/dados/erp.fdb";
    c.Password = "s3";
    return c;
}

void CompararConfig(const TCatalogoConfig& r, const TCatalogoConfig& e, const std::string& caso) {
    EXPECT_EQ(r.Database, e.Database) << caso;
    EXPECT_EQ(r.UserName, e.UserName) << caso;
    EXPECT_EQ(r.Password, e.Password) << caso;
    EXPECT_EQ(r.CharacterSet, "ISO8859_1") << caso;
    EXPECT_EQ(r.Protocol, "TCPIP") << caso;
    EXPECT_EQ(r.Server, e.Server) << caso;
    EXPECT_EQ(r.Port, 3050) << caso;
    EXPECT_EQ(r.VendorLib, "fbclient.dll") << caso;
    EXPECT_EQ(r.IntervaloSegundos, e.IntervaloSegundos) << caso;
    EXPECT_EQ(r.BatchSize, e.BatchSize) << caso;
    EXPECT_EQ(r.MaxTentativas, e.MaxTentativas) << caso;
    EXPECT_EQ(r.MinutosRecuperar, e.MinutosRecuperar) << caso;
    EXPECT_EQ(r.PrimeiraCarga, e.PrimeiraCarga) << caso;
    EXPECT_EQ(r.InativarSemEstoque, e.InativarSemEstoque) << caso;
    EXPECT_EQ(r.CriarTriggerProdutos, e.CriarTriggerProdutos) << caso;
    EXPECT_EQ(r.Canal, e.Canal) << caso;
    EXPECT_EQ(r.ConfigID, e.ConfigID) << caso;
    EXPECT_EQ(r.ApiBaseURL, e.ApiBaseURL) << caso;
    EXPECT_EQ(r.CertificadosCA, e.CertificadosCA) << caso;
    EXPECT_EQ(r.Proxy, e.Proxy) << caso;
    EXPECT_EQ(r.DiasManterCorpos, e.DiasManterCorpos) << caso;
    EXPECT_EQ(r.DiasManterHistorico, e.DiasManterHistorico) << caso;
    EXPECT_EQ(r.DiasManterLogs, e.DiasManterLogs) << caso;
    EXPECT_EQ(r.CorpoPorItem, e.CorpoPorItem) << caso;
}

}  // namespace

TEST(Configuracao, ArquivosLidosComAsRegrasDoIni) {
    struct Caso {
        const char* nome;
        std::string corvana;
        std::optional<std::string> servico;  // nothing: no srvveltoifood.ini
        void (*ajustar)(TCatalogoConfig&);
    };
    const Caso casos[] = {
        {"sem srvveltoifood.ini: padroes", CorvanaBasico, std::nullopt, [](TCatalogoConfig&) {}},
        {"todos os valores",
         "[Corvana]\r\nServidor = 10.0.0.5 \r\nCaminho= C:\\ERP\\DADOS.FDB\r\nUsuario=ERPUSER\r\nSenha= segredo \r\n",
         "[SERVICO]\nIntervaloSegundos=45\nBatchSize=20\nMaxTentativas=3\nMinutosRecuperarProcessando=0\n"
         "PrimeiraCargaAutomatica=0\nInativarSemEstoque=2\nCriarTriggerProdutosAutomaticamente=0\nCanal=\n"
         "ConfigID=7\nApiBaseURL=http://127.0.0.1:8080\nHttpLocalSemTls=1\n",
         [](TCatalogoConfig& c) {
             c.Server = "10.0.0.5";
             c.Database = "C:\\ERP\\DADOS.FDB";
             c.UserName = "ERPUSER";
             c.Password = "segredo";
             c.IntervaloSegundos = 45;
             c.BatchSize = 20;
             c.MaxTentativas = 3;
             c.MinutosRecuperar = 0;
             c.PrimeiraCarga = false;
             c.InativarSemEstoque = true;
             c.CriarTriggerProdutos = false;
             c.Canal = "";
             c.ConfigID = 7;
             c.ApiBaseURL = "http://127.0.0.1:8080";
             c.HttpLocalSemTls = true;
         }},
        {"intervalo 1 vira 5", CorvanaBasico, "[SERVICO]\nIntervaloSegundos=1\n",
         [](TCatalogoConfig& c) { c.IntervaloSegundos = 5; }},
        {"intervalo hexadecimal 0x3C", CorvanaBasico, "[SERVICO]\nIntervaloSegundos=0x3C\n",
         [](TCatalogoConfig& c) { c.IntervaloSegundos = 60; }},
        {"intervalo hexadecimal $3c", CorvanaBasico, "[SERVICO]\nIntervaloSegundos=$3c\n",
         [](TCatalogoConfig& c) { c.IntervaloSegundos = 60; }},
        {"lote 0 vira 1", CorvanaBasico, "[SERVICO]\nBatchSize=0\n", [](TCatalogoConfig& c) { c.BatchSize = 1; }},
        {"lote 500 vira 100", CorvanaBasico, "[SERVICO]\nBatchSize=500\n",
         [](TCatalogoConfig& c) { c.BatchSize = 100; }},
        {"lote -3 vira 1", CorvanaBasico, "[SERVICO]\nBatchSize=-3\n", [](TCatalogoConfig& c) { c.BatchSize = 1; }},
        {"valores ilegiveis mantem o padrao", CorvanaBasico,
         "[SERVICO]\nIntervaloSegundos=60s\nBatchSize=\nMaxTentativas=0x\nConfigID=99999999999\n"
         "PrimeiraCargaAutomatica=false\nInativarSemEstoque=true\n",
         [](TCatalogoConfig&) {}},
        {"primeira carga 0 desliga", CorvanaBasico, "[SERVICO]\nPrimeiraCargaAutomatica=0\n",
         [](TCatalogoConfig& c) { c.PrimeiraCarga = false; }},
        {"secao e chaves em outra caixa", "[corvana]\ncaminho=/dados/erp.fdb\nSENHA=s3\n",
         "[servico]\nintervalosegundos=90\n", [](TCatalogoConfig& c) { c.IntervaloSegundos = 90; }},
        {"secao repetida e ignorada com suas linhas", CorvanaBasico,
         "[SERVICO]\nBatchSize=10\n[OUTRA]\nx=1\n[Servico]\nBatchSize=50\nConfigID=3\n",
         [](TCatalogoConfig& c) { c.BatchSize = 10; }},
        {"chave repetida: vale a primeira", CorvanaBasico, "[SERVICO]\nConfigID=4\nConfigID=5\n",
         [](TCatalogoConfig& c) { c.ConfigID = 4; }},
        {"BOM antes da primeira secao", "\xEF\xBB\xBF[Corvana]\nCaminho=/dados/erp.fdb\nSenha=s3\n", std::nullopt,
         [](TCatalogoConfig&) {}},
        {"comentarios, linha sem igual e chaves fora de secao",
         "Caminho=/fora.fdb\n; comentario\n\n  [ Corvana ]  \n  ;Caminho=/comentado.fdb\nServidor\n"
         "Caminho=/dados/erp.fdb\nSenha=s3\n",
         std::nullopt, [](TCatalogoConfig& c) { c.Server = ""; }},
        {"Windows-1252 no caminho", "[Corvana]\r\nCaminho=C:\\Dados\\Fa\xE7\xE3o\\ERP.FDB\r\nSenha=s3\r\n",
         std::nullopt, [](TCatalogoConfig& c) { c.Database = "C:\\Dados\\Fação\\ERP.FDB"; }},
        {"UTF-8 no caminho", "[Corvana]\nCaminho=/dados/Façãoé.fdb\nSenha=s3\n", std::nullopt,
         [](TCatalogoConfig& c) { c.Database = "/dados/Façãoé.fdb"; }},
        {"fins de linha CR sozinho", "[Corvana]\rCaminho=/dados/erp.fdb\rSenha=s3\r", std::nullopt,
         [](TCatalogoConfig&) {}},
        {"sem Senha: a senha padrao da instalacao", "[Corvana]\nCaminho=/dados/erp.fdb\n",
         "[SERVICO]\nSenhaPadraoBanco= padrao \n", [](TCatalogoConfig& c) { c.Password = "padrao"; }},
        {"Senha no corvana.ini vence a padrao", CorvanaBasico, "[SERVICO]\nSenhaPadraoBanco=padrao\n",
         [](TCatalogoConfig&) {}},
        {"sem senha em lugar nenhum", "[Corvana]\nCaminho=/dados/erp.fdb\n", std::nullopt,
         [](TCatalogoConfig& c) { c.Password = ""; }},
        {"ApiBaseURL https sem a barra final", CorvanaBasico,
         "[SERVICO]\nApiBaseURL= https://merchant-api.ifood.com.br/base/ \n",
         [](TCatalogoConfig& c) { c.ApiBaseURL = "https://merchant-api.ifood.com.br/base"; }},
        {"Proxy com credenciais, como escrito", CorvanaBasico,
         "[SERVICO]\nProxy= http://loja:s%40nha@proxy.loja.local:3128 \n",
         [](TCatalogoConfig& c) { c.Proxy = "http://loja:s%40nha@proxy.loja.local:3128"; }},
        {"Proxy vazio: o do sistema", CorvanaBasico, "[SERVICO]\nProxy=\n", [](TCatalogoConfig&) {}},
        {"manutencao e corpo por item", CorvanaBasico,
         "[SERVICO]\nDiasManterCorpos=3\nDiasManterHistorico=30\nDiasManterLogs=0x0E\nCorpoPorItem=1\n",
         [](TCatalogoConfig& c) {
             c.DiasManterCorpos = 3;
             c.DiasManterHistorico = 30;
             c.DiasManterLogs = 14;
             c.CorpoPorItem = true;
         }},
        {"manutencao 0: manter tudo", CorvanaBasico,
         "[SERVICO]\nDiasManterCorpos=0\nDiasManterHistorico=0\nDiasManterLogs=0\nCorpoPorItem=0\n",
         [](TCatalogoConfig& c) { c.DiasManterCorpos = c.DiasManterHistorico = c.DiasManterLogs = 0; }},
        {"manutencao ilegivel mantem o padrao", CorvanaBasico,
         "[SERVICO]\nDiasManterCorpos=sete\nDiasManterHistorico=\nCorpoPorItem=sim\n", [](TCatalogoConfig&) {}},
    };
    for (const Caso& caso : casos) {
        TPastaTemporaria pasta;
        pasta.Gravar("corvana.ini", caso.corvana);
        if (caso.servico) pasta.Gravar("srvveltoifood.ini", *caso.servico);
        TCatalogoConfig esperado = Esperado();
        caso.ajustar(esperado);
        try {
            CompararConfig(TCatalogoConfig::Carregar(pasta.Caminho()), esperado, caso.nome);
        } catch (const std::exception& e) {
            ADD_FAILURE() << caso.nome << ": " << DescreverErro(e);
        }
    }
}

TEST(Configuracao, ErrosComAsMensagensDoSistema) {
    struct Caso {
        const char* nome;
        std::optional<std::string> corvana;
        std::optional<std::string> servico;
        std::string mensagem;  // "{pasta}" stands for the folder; a text ending in a blank is a prefix
    };
    const std::string pedeCaminho = "Informe [Corvana] Caminho no corvana.ini ao lado do servico.";
    const std::string urlRecusada = "[SERVICO] ApiBaseURL no srvveltoifood.ini: BaseURL invalida ";
    const Caso casos[] = {
        {"sem corvana.ini", std::nullopt, "[SERVICO]\nBatchSize=5\n",
         "Configuracao do banco nao encontrada: {corvana}"},
        {"Caminho em branco", "[Corvana]\nCaminho=   \nSenha=x\n", "[SERVICO]\nBatchSize=5\n", pedeCaminho},
        {"sem Caminho", "[Corvana]\nServidor=db\n", std::nullopt, pedeCaminho},
        {"Caminho so em secao repetida", "[Corvana]\nServidor=db\n[Corvana]\nCaminho=/x.fdb\n", std::nullopt,
         pedeCaminho},
        {"ApiBaseURL http para outro host", CorvanaBasico, "[SERVICO]\nApiBaseURL=http://merchant.exemplo.com\n",
         urlRecusada},
        {"ApiBaseURL sem esquema", CorvanaBasico, "[SERVICO]\nApiBaseURL=127.0.0.1:8080\n", urlRecusada},
        {"ApiBaseURL com usuario", CorvanaBasico, "[SERVICO]\nApiBaseURL=http://u@127.0.0.1\n", urlRecusada},
        {"CertificadosCA inexistente", CorvanaBasico, "[SERVICO]\nCertificadosCA=proxy.pem\n",
         "[SERVICO] CertificadosCA no srvveltoifood.ini: arquivo nao encontrado: {pasta}proxy.pem"},
        {"CertificadosCA uma pasta", CorvanaBasico, "[SERVICO]\nCertificadosCA=.\n",
         "[SERVICO] CertificadosCA no srvveltoifood.ini: arquivo nao encontrado: {pasta}."},
        // The value is never quoted: it may hold the proxy's password.
        {"Proxy de outro tipo", CorvanaBasico, "[SERVICO]\nProxy=socks5://loja:segredo@proxy:1080\n",
         "[SERVICO] Proxy no srvveltoifood.ini: endereco invalido (so proxy http:// e aceito); use "
         "http://[usuario:senha@]host:porta."},
        {"Proxy com porta invalida", CorvanaBasico, "[SERVICO]\nProxy=http://loja:segredo@proxy:99999\n",
         "[SERVICO] Proxy no srvveltoifood.ini: endereco invalido (porta invalida); use "
         "http://[usuario:senha@]host:porta."},
        {"MaxTentativas zero", CorvanaBasico, "[SERVICO]\nMaxTentativas=0\n",
         "[SERVICO] MaxTentativas no srvveltoifood.ini: 0; use 1 ou mais."},
        {"MaxTentativas negativo", CorvanaBasico, "[SERVICO]\nMaxTentativas=-2\n",
         "[SERVICO] MaxTentativas no srvveltoifood.ini: -2; use 1 ou mais."},
        {"DiasManterCorpos negativo", CorvanaBasico, "[SERVICO]\nDiasManterCorpos=-1\n",
         "[SERVICO] DiasManterCorpos no srvveltoifood.ini: -1 dias; use 0 (manter tudo) ou mais."},
        {"DiasManterHistorico negativo", CorvanaBasico, "[SERVICO]\nDiasManterHistorico=-90\n",
         "[SERVICO] DiasManterHistorico no srvveltoifood.ini: -90 dias; use 0 (manter tudo) ou mais."},
        {"DiasManterLogs negativo", CorvanaBasico, "[SERVICO]\nDiasManterLogs=-$1\n",
         "[SERVICO] DiasManterLogs no srvveltoifood.ini: -1 dias; use 0 (manter tudo) ou mais."},
    };
    for (const Caso& caso : casos) {
        TPastaTemporaria pasta;
        if (caso.corvana) pasta.Gravar("corvana.ini", *caso.corvana);
        if (caso.servico) pasta.Gravar("srvveltoifood.ini", *caso.servico);
        std::string esperada = caso.mensagem;
        // The path as the system writes it (its own folder separator).
        if (auto p = esperada.find("{corvana}"); p != std::string::npos)
            esperada.replace(p, 9, (fs::path(pasta.Caminho()) / "corvana.ini").string());
        if (auto p = esperada.find("{pasta}"); p != std::string::npos)
            esperada.replace(p, 7, (fs::path(pasta.Caminho()) / "").string());
        try {
            TCatalogoConfig::Carregar(pasta.Caminho());
            ADD_FAILURE() << caso.nome << ": no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.ClassName(), "Exception") << caso.nome;
            if (esperada.back() == ' ')
                EXPECT_EQ(e.Message().substr(0, esperada.size()), esperada) << caso.nome;
            else
                EXPECT_EQ(e.Message(), esperada) << caso.nome;
        }
    }
}

// The service sends the client secret and the refresh token wherever ApiBaseURL points, so its ini
// file may name only iFood's own hosts (whole labels) or loopback; the client component used by a
// host application keeps the wider rule (any https host), checked here on the same addresses.
TEST(Configuracao, ApiBaseURLDoServicoSoNoIfoodOuLoopback) {
    struct Caso {
        const char* url;
        const char* esperado;  // the stored value; nullptr: refused by the service
        bool aceitoPeloCliente;
    };
    const Caso casos[] = {
        {"https://merchant-api.ifood.com.br", "https://merchant-api.ifood.com.br", true},
        {"https://ifood.com.br/", "https://ifood.com.br", true},
        {"HTTPS://Merchant-API.IFOOD.com.BR:443/v1/", "HTTPS://Merchant-API.IFOOD.com.BR:443/v1", true},
        {"https://a.b-c.sandbox.ifood.com.br", "https://a.b-c.sandbox.ifood.com.br", true},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", true},
        {"https://localhost:8443/api", "https://localhost:8443/api", true},
        {"http://[::1]:9000", "http://[::1]:9000", true},
        {"https://127.10.0.1", "https://127.10.0.1", true},
        // Another owner's names, however close to iFood's.
        {"https://evilifood.com.br", nullptr, true},
        {"https://ifood.com.br.evil.net", nullptr, true},
        {"https://merchant-api.ifood.com.br.evil.net/x", nullptr, true},
        {"https://ifood.com", nullptr, true},
        {"https://xifood.com.br", nullptr, true},
        {"https://api.exemplo.com.br", nullptr, true},
        {"https://10.0.0.5", nullptr, true},
        {"https://[::2]", nullptr, true},
        // Names a resolver could read otherwise.
        {"https://.ifood.com.br", nullptr, true},
        {"https://a..ifood.com.br", nullptr, true},
        {"https://ifood.com.br.", nullptr, true},
        {"https://evil.net%2eifood.com.br", nullptr, true},
        // The general rule still applies first.
        {"http://merchant-api.ifood.com.br", nullptr, false},
        {"https://u@merchant-api.ifood.com.br", nullptr, false},
    };
    const std::string prefixo = "[SERVICO] ApiBaseURL no srvveltoifood.ini: BaseURL invalida \"";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.url);
        TPastaTemporaria pasta;
        pasta.Gravar("corvana.ini", CorvanaBasico);
        pasta.Gravar("srvveltoifood.ini", std::string("[SERVICO]\nHttpLocalSemTls=1\nApiBaseURL=") + c.url + "\n");
        if (c.esperado) {
            EXPECT_EQ(TCatalogoConfig::Carregar(pasta.Caminho()).ApiBaseURL, c.esperado);
        } else {
            const std::string mensagem = MensagemDe([&] { TCatalogoConfig::Carregar(pasta.Caminho()); });
            EXPECT_EQ(mensagem.substr(0, prefixo.size() + std::strlen(c.url)), prefixo + c.url) << mensagem;
        }
        bool clienteAceita = true;
        try {
            ValidarEnderecoBaseApi(c.url, "BaseURL");
        } catch (const Exception&) {
            clienteAceita = false;
        }
        EXPECT_EQ(clienteAceita, c.aceitoPeloCliente);
    }
}

// Plain http to a loopback port hands the secret to whatever listens there (any local user can,
// once the simulator a file still names is gone): it takes its own switch, which the installers
// never write. https to loopback needs none: nobody else holds a certificate for it.
TEST(Configuracao, HttpLocalSoComOInterruptorProprio) {
    const std::string recusa =
        "[SERVICO] ApiBaseURL no srvveltoifood.ini: http:// (sem TLS) so vale com [SERVICO] "
        "HttpLocalSemTls=1, para testes e o simulador local; use https://.";
    struct {
        const char* Ini;
        const char* Mensagem;  // nullptr: accepted
    } casos[] = {
        {"ApiBaseURL=http://127.0.0.1:8080\n", recusa.c_str()},
        {"ApiBaseURL=HTTP://localhost\n", recusa.c_str()},
        {"ApiBaseURL=http://[::1]:9000\nHttpLocalSemTls=0\n", recusa.c_str()},
        {"ApiBaseURL=http://127.0.0.1:8080\nHttpLocalSemTls=1\n", nullptr},
        {"ApiBaseURL=https://127.0.0.1:8443\n", nullptr},
        {"ApiBaseURL=https://merchant-api.ifood.com.br\n", nullptr},
        {"HttpLocalSemTls=1\n", nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Ini);
        TPastaTemporaria pasta;
        pasta.Gravar("corvana.ini", CorvanaBasico);
        pasta.Gravar("srvveltoifood.ini", std::string("[SERVICO]\n") + caso.Ini);
        EXPECT_EQ(MensagemDe([&] { TCatalogoConfig::Carregar(pasta.Caminho()); }), caso.Mensagem ? caso.Mensagem : "");
    }
}

TEST(Configuracao, CertificadosCARelativoAPastaOuAbsoluto) {
    TPastaTemporaria pasta;
    pasta.Gravar("corvana.ini", CorvanaBasico);
    fs::create_directory(fs::path(pasta.Caminho()) / "tls");
    pasta.Gravar("tls/proxy.pem", "-----BEGIN CERTIFICATE-----\n");
    const std::string absoluto = (fs::path(pasta.Caminho()) / "tls" / "proxy.pem").string();
    struct {
        std::string ini;
        std::string esperado;
    } casos[] = {
        {"", ""},
        {"[SERVICO]\nBatchSize=5\n", ""},
        {"[SERVICO]\nCertificadosCA=  \n", ""},
        {"[SERVICO]\nCertificadosCA= tls/proxy.pem \n", absoluto},
        {"[SERVICO]\nCertificadosCA=" + absoluto + "\n", absoluto},
    };
    // Read from the folder, not from wherever the process stands.
    fs::path anterior = fs::current_path();
    fs::current_path("/");
    for (const auto& caso : casos) {
        pasta.Gravar("srvveltoifood.ini", caso.ini);
        try {
            EXPECT_EQ(TCatalogoConfig::Carregar(pasta.Caminho()).CertificadosCA, caso.esperado) << caso.ini;
        } catch (const std::exception& e) {
            ADD_FAILURE() << caso.ini << ": " << DescreverErro(e);
        }
    }
    fs::current_path(anterior);
}

TEST(Configuracao, ArquivoIlegivelPassaOErroDoLeitor) {
    TPastaTemporaria pasta;
    fs::create_directory(fs::path(pasta.Caminho()) / "corvana.ini");  // exists, but cannot be read as a file
    EXPECT_THROW(TCatalogoConfig::Carregar(pasta.Caminho()), EOSError);
}

namespace {

// What a damaged or wrong file may hold: any byte, invalid UTF-8 and line breaks included. A fixed
// seed, so that a failure repeats.
std::string BytesAleatorios(size_t ATamanho, unsigned ASemente, bool AComNulos) {
    std::mt19937 gerador(ASemente);
    std::uniform_int_distribution<int> byte(AComNulos ? 0 : 1, 255);
    std::string bytes(ATamanho, '\0');
    for (char& c : bytes) c = static_cast<char>(byte(gerador));
    return bytes;
}

// AConteudo repeated to ATamanho bytes, written a block at a time.
void GravarGrande(const fs::path& ACaminho, const std::string& AConteudo, uintmax_t ATamanho) {
    std::string bloco;
    while (bloco.size() < 1024 * 1024) bloco += AConteudo;
    std::ofstream arquivo(ACaminho, std::ios::binary | std::ios::trunc);
    for (uintmax_t gravados = 0; gravados < ATamanho;) {
        const size_t n = static_cast<size_t>(std::min<uintmax_t>(bloco.size(), ATamanho - gravados));
        arquivo.write(bloco.data(), static_cast<std::streamsize>(n));
        gravados += n;
    }
    ASSERT_TRUE(arquivo.good()) << ACaminho;
}

}  // namespace

// Either ini file replaced by something that is no ini text: refused with a message that names
// the file, before it is read whole, whichever of the two it is.
TEST(Configuracao, IniQueNaoETextoERecusadoComONomeDoArquivo) {
    const size_t limite = TLeitorIni::MaxBytesArquivo;
    struct Caso {
        const char* nome;
        std::function<void(const fs::path&)> criar;
        std::string mensagem;  // "{arquivo}" stands for the file's path; a text ending in a blank is a prefix
    };
    const std::string grande = "Arquivo ini {arquivo} tem mais de 1048576 bytes: nao e um arquivo de configuracao.";
    const std::string nulo = "Arquivo ini {arquivo} tem um byte nulo na linha ";
    const Caso casos[] = {
        {"100 MB de linhas validas",
         [](const fs::path& c) { GravarGrande(c, "; comentario\r\nChave=valor\r\n", 100 << 20); }, grande},
        {"100 MB esparsos (so nulos)",
         [](const fs::path& c) {
             std::ofstream(c, std::ios::binary).close();
             fs::resize_file(c, 100 << 20);
         },
         grande},
        {"um byte alem do limite", [&](const fs::path& c) { GravarGrande(c, "x", limite + 1); }, grande},
        {"bytes aleatorios com nulos",
         [](const fs::path& c) {
             std::ofstream(c, std::ios::binary) << "[Corvana]\r\n" + BytesAleatorios(64 * 1024, 7, true);
         },
         nulo},
        {"nulo no meio de um valor",
         [](const fs::path& c) {
             std::ofstream(c, std::ios::binary)
                 << std::string("[Corvana]\rCaminho=/dados/erp.fdb\r\nSenha=s3") + '\0' + "x\n";
         },
         "Arquivo ini {arquivo} tem um byte nulo na linha 3: nao e texto ANSI ou UTF-8 (arquivo danificado, ou "
         "salvo como UTF-16)."},
        {"UTF-16 do Bloco de Notas",
         [](const fs::path& c) {
             std::string utf16 = "\xFF\xFE";
             for (char ch : std::string("[Corvana]\r\nCaminho=/dados/erp.fdb\r\n")) utf16 += std::string{ch, '\0'};
             std::ofstream(c, std::ios::binary) << utf16;
         },
         "Arquivo ini {arquivo} tem um byte nulo na linha 1: nao e texto ANSI ou UTF-8 (arquivo danificado, ou "
         "salvo como UTF-16)."},
        // The system's own error, on the file it names.
        {"uma pasta", [](const fs::path& c) { fs::create_directory(c); }, "Erro do sistema operacional "},
    };
    for (const char* arquivo : {"corvana.ini", "srvveltoifood.ini"}) {
        for (const Caso& caso : casos) {
            SCOPED_TRACE(std::string(arquivo) + ": " + caso.nome);
            TPastaTemporaria pasta;
            pasta.Gravar("corvana.ini", CorvanaBasico);
            const fs::path caminho = fs::path(pasta.Caminho()) / arquivo;
            fs::remove(caminho);
            caso.criar(caminho);
            std::string esperada = caso.mensagem;
            if (auto p = esperada.find("{arquivo}"); p != std::string::npos) esperada.replace(p, 9, caminho.string());
            try {
                TCatalogoConfig::Carregar(pasta.Caminho());
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                if (esperada.back() == ' ')
                    EXPECT_EQ(e.Message().substr(0, esperada.size()), esperada) << e.Message();
                else
                    EXPECT_EQ(e.Message(), esperada);
                EXPECT_NE(e.Message().find(caminho.string()), std::string::npos) << e.Message();
            }
        }
    }
}

// Bytes that are no text but hold no NUL are read by the rules: lines that make no sense are
// skipped and the meaningful ones still count; a file of nothing but them gives the usual error
// (corvana.ini) or the defaults (srvveltoifood.ini).
TEST(Configuracao, LixoSemNulosIgnoradoLinhaALinha) {
    const std::string lixo = BytesAleatorios(256 * 1024, 11, false);
    const std::string outroLixo = BytesAleatorios(256 * 1024, 12, false);
    struct Caso {
        const char* nome;
        std::string corvana;
        std::optional<std::string> servico;
        std::optional<std::string> erro;  // nothing: loads, with the values below
        void (*ajustar)(TCatalogoConfig&);
    };
    const Caso casos[] = {
        {"corvana.ini so de lixo", lixo, std::nullopt, "Informe [Corvana] Caminho no corvana.ini ao lado do servico.",
         [](TCatalogoConfig&) {}},
        {"secao valida entre lixo", lixo + "\n[Corvana]\nCaminho=/dados/erp.fdb\nSenha=s3\n" + outroLixo, std::nullopt,
         std::nullopt, [](TCatalogoConfig&) {}},
        {"srvveltoifood.ini so de lixo", CorvanaBasico, lixo, std::nullopt, [](TCatalogoConfig&) {}},
        {"chaves validas entre lixo", CorvanaBasico, "[SERVICO]\r\nBatchSize=7\r\n" + lixo + "\r\nConfigID=3\r\n",
         std::nullopt,
         [](TCatalogoConfig& c) {
             c.BatchSize = 7;
             c.ConfigID = 3;
         }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TPastaTemporaria pasta;
        pasta.Gravar("corvana.ini", caso.corvana);
        if (caso.servico) pasta.Gravar("srvveltoifood.ini", *caso.servico);
        TCatalogoConfig esperado = Esperado();
        caso.ajustar(esperado);
        try {
            TCatalogoConfig lida = TCatalogoConfig::Carregar(pasta.Caminho());
            if (caso.erro)
                ADD_FAILURE() << "no error";
            else
                CompararConfig(lida, esperado, caso.nome);
        } catch (const Exception& e) {
            if (caso.erro)
                EXPECT_EQ(e.Message(), *caso.erro);
            else
                ADD_FAILURE() << DescreverErro(e);
        }
    }
}

TEST(Configuracao, IniDoTamanhoDoLimiteAindaELido) {
    TPastaTemporaria pasta;
    std::string corvana = CorvanaBasico;
    const std::string comentario = ";" + std::string(98, '-') + "\n";
    while (corvana.size() + comentario.size() <= TLeitorIni::MaxBytesArquivo) corvana += comentario;
    corvana += ";" + std::string(TLeitorIni::MaxBytesArquivo - corvana.size() - 1, '-');
    ASSERT_EQ(corvana.size(), TLeitorIni::MaxBytesArquivo);
    pasta.Gravar("corvana.ini", corvana);
    try {
        CompararConfig(TCatalogoConfig::Carregar(pasta.Caminho()), Esperado(), "no limite");
    } catch (const std::exception& e) {
        ADD_FAILURE() << DescreverErro(e);
    }
}

TEST(Configuracao, PastaRelativaNomeiaOCaminhoCompleto) {
    TPastaTemporaria pasta;
    fs::path anterior = fs::current_path();
    fs::current_path(pasta.Caminho());
    try {
        TCatalogoConfig::Carregar("sub");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Configuracao do banco nao encontrada: " +
                                   (fs::path(pasta.Caminho()) / "sub" / "corvana.ini").string());
    }
    fs::current_path(anterior);
}

// The store's install folder may be named with accents and blanks: both files are read from it,
// whether it is named in full or relative to the current folder, and errors name it in UTF-8.
TEST(Configuracao, PastaComAcentosEEspacos) {
    TPastaTemporaria raiz;
    const std::string nome = "Farmácia São João";
    const fs::path pasta = CaminhoDeUtf8(raiz.Caminho()) / CaminhoDeUtf8(nome);
    fs::create_directory(pasta);
    std::ofstream(pasta / "corvana.ini", std::ios::binary) << "[Corvana]\r\nCaminho=C:\\Dados\\ERP.FDB\r\n";
    std::ofstream(pasta / "srvveltoifood.ini", std::ios::binary)
        << "[SERVICO]\r\nConfigID=7\r\nSenhaPadraoBanco=padrao\r\n";
    TCatalogoConfig esperado = Esperado();
    esperado.Database = "C:\\Dados\\ERP.FDB";
    esperado.Password = "padrao";
    esperado.ConfigID = 7;

    const fs::path anterior = fs::current_path();
    fs::current_path(CaminhoDeUtf8(raiz.Caminho()));
    for (const std::string& dada : {Utf8DeCaminho(pasta), nome}) {
        try {
            CompararConfig(TCatalogoConfig::Carregar(dada), esperado, dada);
        } catch (const std::exception& e) {
            ADD_FAILURE() << dada << ": " << DescreverErro(e);
        }
    }
    fs::remove(pasta / "corvana.ini");
    try {
        TCatalogoConfig::Carregar(nome);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Configuracao do banco nao encontrada: " + Utf8DeCaminho(pasta / "corvana.ini"));
    }
    fs::current_path(anterior);
}

TEST(LeitorIni, ConverteInteiros) {
    struct Caso {
        const char* texto;
        std::optional<int> valor;
    };
    const Caso casos[] = {
        {"0", 0},
        {"42", 42},
        {"-3", -3},
        {"+7", 7},
        {"0x3C", 60},
        {"0X3c", 60},
        {"$FF", 255},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"$80000000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"12a", std::nullopt},
        {"true", std::nullopt},
        {"1 2", std::nullopt},
        {"1.0", std::nullopt},
        {"$G", std::nullopt},
    };
    for (const Caso& c : casos) EXPECT_EQ(TLeitorIni::ConverterInteiro(c.texto), c.valor) << c.texto;
}

// A CA file others can change, or swap through its folder, would let them read the TLS to iFood
// through a proxy: refused at start-up as the program folder's own files would be reported.
TEST(Configuracao, CertificadosCAQueOutrosAlteramERecusado) {
    if (!THttpCliente::AceitaCertificadosCA()) GTEST_SKIP() << "the system's certificate store decides here";
    TPastaTemporaria pasta;
    pasta.Gravar("corvana.ini", CorvanaBasico);
    const fs::path aberta = fs::path(pasta.Caminho()) / "aberta";
    fs::create_directory(aberta);
    fs::permissions(aberta, fs::perms::all);
    pasta.Gravar("aberta/proxy.pem", "-----BEGIN CERTIFICATE-----\n");
    pasta.Gravar("srvveltoifood.ini", "[SERVICO]\nCertificadosCA=aberta/proxy.pem\n");
    const std::string mensagem = MensagemDe([&] { TCatalogoConfig::Carregar(pasta.Caminho()); });
    const std::string esperado =
        "[SERVICO] CertificadosCA no srvveltoifood.ini recusado: " + aberta.string() + " pode ser alterado";
    EXPECT_EQ(mensagem.substr(0, esperado.size()), esperado) << mensagem;
    fs::permissions(aberta, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(MensagemDe([&] { TCatalogoConfig::Carregar(pasta.Caminho()); }), "");
}
