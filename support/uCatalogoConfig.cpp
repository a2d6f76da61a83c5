#include "support/uCatalogoConfig.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/Caminho.h"
#include "base/Erros.h"
#include "base/LeitorIni.h"
#include "base/Texto.h"
#include "platform/EnderecoProxy.h"
#include "platform/HttpCliente.h"
#include "platform/PastaExecutavel.h"
#include "platform/ProtecaoPasta.h"
#include "support/EnderecoApi.h"

namespace {

// Paths are UTF-8 text here; Caminho.h converts them, never the ANSI code page of Windows.
bool ArquivoExiste(const std::string& ACaminho) {
    std::error_code erro;
    return std::filesystem::exists(CaminhoDeUtf8(ACaminho), erro);
}

std::string Juntar(const std::string& APasta, const char* ANome) {
    return Utf8DeCaminho(CaminhoDeUtf8(APasta) / CaminhoDeUtf8(ANome));
}

}  // namespace

TCatalogoConfig TCatalogoConfig::Carregar(const std::string& APasta) {
    std::error_code semErro;
    const std::string pasta =
        APasta.empty() ? PastaDoExecutavel() : Utf8DeCaminho(std::filesystem::absolute(CaminhoDeUtf8(APasta), semErro));

    const std::string caminhoCorvana = Juntar(pasta, "corvana.ini");
    if (!ArquivoExiste(caminhoCorvana)) throw Exception("Configuracao do banco nao encontrada: " + caminhoCorvana);

    TCatalogoConfig cfg;
    // The reader trims every value already.
    TLeitorIni corvana = TLeitorIni::DeArquivo(caminhoCorvana);
    cfg.Server = corvana.LerTexto("Corvana", "Servidor", "localhost");
    cfg.Database = corvana.LerTexto("Corvana", "Caminho", "");
    cfg.UserName = corvana.LerTexto("Corvana", "Usuario", "SYSDBA");
    std::optional<std::string> senha = corvana.Ler("Corvana", "Senha");

    // Fixed values and worker defaults are the record's member initialisers.

    const std::string caminhoServico = Juntar(pasta, "srvveltoifood.ini");
    if (ArquivoExiste(caminhoServico)) {
        TLeitorIni servico = TLeitorIni::DeArquivo(caminhoServico);
        const char* S = "SERVICO";
        cfg.IntervaloSegundos = servico.LerInteiro(S, "IntervaloSegundos", cfg.IntervaloSegundos);
        cfg.BatchSize = servico.LerInteiro(S, "BatchSize", cfg.BatchSize);
        cfg.MaxTentativas = servico.LerInteiro(S, "MaxTentativas", cfg.MaxTentativas);
        cfg.MinutosRecuperar = servico.LerInteiro(S, "MinutosRecuperarProcessando", cfg.MinutosRecuperar);
        cfg.PrimeiraCarga = servico.LerBooleano(S, "PrimeiraCargaAutomatica", cfg.PrimeiraCarga);
        cfg.InativarSemEstoque = servico.LerBooleano(S, "InativarSemEstoque", cfg.InativarSemEstoque);
        cfg.CriarTriggerProdutos =
            servico.LerBooleano(S, "CriarTriggerProdutosAutomaticamente", cfg.CriarTriggerProdutos);
        cfg.Canal = servico.LerTexto(S, "Canal", cfg.Canal);
        cfg.ConfigID = servico.LerInteiro(S, "ConfigID", cfg.ConfigID);
        cfg.ApiBaseURL = servico.LerTexto(S, "ApiBaseURL", "");
        cfg.HttpLocalSemTls = servico.LerBooleano(S, "HttpLocalSemTls", cfg.HttpLocalSemTls);
        cfg.CertificadosCA = servico.LerTexto(S, "CertificadosCA", "");
        cfg.Proxy = servico.LerTexto(S, "Proxy", "");
        cfg.DiasManterCorpos = servico.LerInteiro(S, "DiasManterCorpos", cfg.DiasManterCorpos);
        cfg.DiasManterHistorico = servico.LerInteiro(S, "DiasManterHistorico", cfg.DiasManterHistorico);
        cfg.DiasManterLogs = servico.LerInteiro(S, "DiasManterLogs", cfg.DiasManterLogs);
        cfg.CorpoPorItem = servico.LerBooleano(S, "CorpoPorItem", cfg.CorpoPorItem);
        // The program holds no password of its own: without Senha in the ERP's file, the
        // installation's default comes from here.
        if (!senha) senha = servico.Ler(S, "SenhaPadraoBanco");
    }
    cfg.Password = senha.value_or("");

    if (cfg.Database.empty()) throw Exception("Informe [Corvana] Caminho no corvana.ini ao lado do servico.");

    if (cfg.IntervaloSegundos < 5) cfg.IntervaloSegundos = 5;
    if (cfg.BatchSize <= 0) cfg.BatchSize = 1;
    if (cfg.BatchSize > 100) cfg.BatchSize = 100;

    // Below one attempt nothing could ever be sent, and every waiting row would stay waiting.
    if (cfg.MaxTentativas < 1)
        throw Exception("[SERVICO] MaxTentativas no srvveltoifood.ini: " + std::to_string(cfg.MaxTentativas) +
                        "; use 1 ou mais.");

    // A negative age has no meaning; taken as 0 it would keep everything without a word.
    for (const auto& [nome, dias] :
         {std::pair{"DiasManterCorpos", cfg.DiasManterCorpos},
          std::pair{"DiasManterHistorico", cfg.DiasManterHistorico}, std::pair{"DiasManterLogs", cfg.DiasManterLogs}})
        if (dias < 0)
            throw Exception(std::string("[SERVICO] ") + nome + " no srvveltoifood.ini: " + std::to_string(dias) +
                            " dias; use 0 (manter tudo) ou mais.");

    // The client's rule narrowed to iFood's own hosts (and loopback): the ini file decides where
    // the client secret and the refresh token go. Refused here, it is a start-up failure that is
    // retried, so a corrected file takes effect without a restart.
    try {
        cfg.ApiBaseURL = ValidarEnderecoBaseServico(cfg.ApiBaseURL, "BaseURL");
    } catch (const Exception& e) {
        throw Exception("[SERVICO] ApiBaseURL no srvveltoifood.ini: " + e.Message());
    }
    // Anyone on the machine may listen on a loopback port the service is not using (a simulator
    // left in the file, say) and would get the secret in clear: plain http needs its own switch.
    if (ComecaComSemCaixa(cfg.ApiBaseURL, "http://") && !cfg.HttpLocalSemTls)
        throw Exception(
            "[SERVICO] ApiBaseURL no srvveltoifood.ini: http:// (sem TLS) so vale com [SERVICO] "
            "HttpLocalSemTls=1, para testes e o simulador local; use https://.");
    // Refused at start-up rather than at every request. The value is not quoted: it may hold the
    // proxy's password.
    if (std::string motivo; !cfg.Proxy.empty() && !LerEnderecoProxy(cfg.Proxy, &motivo))
        throw Exception("[SERVICO] Proxy no srvveltoifood.ini: endereco invalido (" + motivo +
                        "); use http://[usuario:senha@]host:porta.");
    // A missing file would only show later, as every https request failing; say it at start-up.
    if (!cfg.CertificadosCA.empty()) {
        std::error_code erro;
        std::filesystem::path caminho = CaminhoDeUtf8(pasta) / CaminhoDeUtf8(cfg.CertificadosCA);
        if (!std::filesystem::is_regular_file(caminho, erro))
            throw Exception("[SERVICO] CertificadosCA no srvveltoifood.ini: arquivo nao encontrado: " +
                            Utf8DeCaminho(caminho));
        // The system's own separator throughout, as the path is shown and handed on.
        cfg.CertificadosCA = Utf8DeCaminho(caminho.make_preferred());
        // Whoever can change the file, or swap it through its folder, can read and change the TLS
        // to iFood through a proxy: it must be protected as the program's folder is.
        if (THttpCliente::AceitaCertificadosCA()) {
            const std::vector<TProblemaPasta> problemas = ConferirArquivoProtegido(cfg.CertificadosCA);
            if (!problemas.empty())
                throw Exception("[SERVICO] CertificadosCA no srvveltoifood.ini recusado: " +
                                TextoProblemaPasta(problemas.front()));
        }
    }
    return cfg;
}
