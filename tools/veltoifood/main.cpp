// veltoifood: the whole iFood client on the command line, for the people who run a store's
// integration. Each public operation of TVeltoIfood is a subcommand of its own name (Operacoes.h);
// its arguments are flags. Credentials and tokens come from the IFOOD_CONFIG row that the service
// uses, found through the same two ini files (those in the program's folder, or --config-dir), and
// tokens renewed on the way are saved back; or, with --client-id, from flags and the environment
// alone. The JSON answer goes to stdout (tokens masked), "HTTP <status>" to stderr; an operation
// that parses the answer (GetOrder, StatusMerchants, Pooling) prints instead the fields it filled
// (Vistas.h). Exit 0 for an answer from 200 to 299, 1 for any other answer or a failure, 2 for a
// command line that names no operation.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "base/DateTime.h"
#include "base/Erros.h"
#include "base/Json.h"
#include "base/Texto.h"
#include "catalog_db/firebird/FbConexao.h"
#include "catalog_db/uCatalogoBanco.h"
#include "ifood_client/VeltoIfood.h"
#include "platform/BibliotecaDinamica.h"
#include "platform/SinaisProcesso.h"
#include "platform/Terminal.h"
#include "support/uCatalogoConfig.h"
#include "tools/veltoifood/Operacoes.h"
#include "tools/veltoifood/Vistas.h"

namespace {

constexpr int SaidaUso = 2;

// Flags of the session rather than of the operation.
const TParametro kSessao[] = {
    {"config-dir", "pasta de corvana.ini e srvveltoifood.ini (padrao: a pasta do programa)"},
    {"client-id",
     "usar estas credenciais em vez de IFOOD_CONFIG; segredo e tokens das variaveis "
     "VELTOIFOOD_CLIENT_SECRET, VELTOIFOOD_ACCESS_TOKEN e VELTOIFOOD_REFRESH_TOKEN"},
    {"merchant-id", "id do merchant (com --client-id)"},
    {"base-url", "endereco da API (padrao: ApiBaseURL do srvveltoifood.ini, ou o do iFood)"},
};

void Ajuda(std::ostream& o) {
    o << "Uso: veltoifood <Operacao> [--opcao valor ...]\n\nSessao:\n";
    for (const auto& p : kSessao) o << "  --" << p.Nome << "  " << p.Descricao << "\n";
    o << "\nOperacoes (o nome de cada operacao de TVeltoIfood; letras maiusculas ou minusculas):\n";
    std::string area;
    for (const auto& op : Operacoes()) {
        if (area != op.Area) o << "\n [" << (area = op.Area) << "]\n";
        o << "  " << op.Nome;
        for (const auto& p : op.Parametros) o << " --" << p.Nome;
        o << "\n";
        for (const auto& p : op.Parametros) o << "      --" << p.Nome << ": " << p.Descricao << "\n";
    }
    o << "\nA resposta JSON sai em stdout (tokens mascarados) e \"HTTP <status>\" em stderr.\n";
}

bool Sessao(const std::string& ANome) {
    for (const auto& p : kSessao)
        if (ANome == p.Nome) return true;
    return false;
}

std::string Ambiente(const char* ANome) {
    const char* valor = std::getenv(ANome);
    return valor ? valor : "";
}

// The answer as printed: an OAuth answer's tokens never reach the terminal.
std::string RespostaVisivel(const std::string& AJson) {
    std::optional<TJsonValor> json = LerJson(AJson);
    if (!json || !json->EhObjeto()) return AJson;
    bool mascarou = false;
    for (const char* nome : {"accessToken", "refreshToken"})
        if (TJsonValor* v = json->Membro(nome); v && v->EhTexto()) {
            *v = TJsonValor::Texto("***");
            mascarou = true;
        }
    return mascarou ? EscreverJson(*json) : AJson;
}

// The session row of the service: loaded before, tokens saved back after a renewal.
class TSessaoBanco {
public:
    TSessaoBanco(const std::string& APasta, TVeltoIfood& AIfood) : FConfig(TCatalogoConfig::Carregar(APasta)) {
        FConn = std::make_unique<TFbConexao>(TCatalogoBanco::ParametrosConexao(FConfig, APasta));
        FConn->Conectar();
        FBanco = std::make_unique<TCatalogoBanco>(FConn.get(), FConfig);
        FBanco->CarregarSessao(AIfood);
        AIfood.SetBaseURL(FConfig.ApiBaseURL);
        AIfood.SetProxy(FConfig.Proxy);
        FAccess = AIfood.AccessToken();
        FRefresh = AIfood.RefreshToken();
    }
    void SalvarSeRenovou(TVeltoIfood& AIfood) {
        if (AIfood.AccessToken() != FAccess || AIfood.RefreshToken() != FRefresh) FBanco->SalvarSessao(AIfood);
    }

private:
    TCatalogoConfig FConfig;
    std::unique_ptr<TFbConexao> FConn;
    std::unique_ptr<TCatalogoBanco> FBanco;
    std::string FAccess, FRefresh;
};

}  // namespace

int main(int argc, char** argv) {
    // It loads the Firebird client as the service does: never from the current folder or PATH.
    RestringirBuscaDeBibliotecas();
    IgnorarSinalPipe();
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        Ajuda(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? SaidaUso : 0;
    }
    const TOperacao* operacao = AcharOperacao(argv[1]);
    if (!operacao) {
        std::cerr << "Operacao desconhecida: " << argv[1] << " (veltoifood --help lista as operacoes)." << std::endl;
        return SaidaUso;
    }

    TArgumentos argumentos, sessao;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0 || arg.size() < 3) {
            std::cerr << "Argumento inesperado: " << arg << " (as opcoes comecam com --)." << std::endl;
            return SaidaUso;
        }
        std::string nome = arg.substr(2), valor;
        if (const size_t igual = nome.find('='); igual != std::string::npos) {
            valor = nome.substr(igual + 1);
            nome.resize(igual);
        } else if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
            valor = argv[++i];
        }
        bool conhecido = Sessao(nome);
        for (const auto& p : operacao->Parametros) conhecido |= nome == p.Nome;
        if (!conhecido) {
            std::cerr << "Opcao desconhecida para " << operacao->Nome << ": --" << nome << "." << std::endl;
            return SaidaUso;
        }
        (Sessao(nome) ? sessao : argumentos).Valores[nome] = valor;
    }

    TVeltoIfood ifood;
    ifood.SetTimeoutMS(60000);
    // A browser only where one can be shown (SolicitarCodigoUsuario --browser, GetFirstToken).
    ifood.SetAutoOpenBrowser(HaSessaoDesktop());
    std::unique_ptr<TSessaoBanco> banco;
    try {
        if (sessao.Tem("client-id")) {
            ifood.SetClientID(sessao.Texto("client-id"));
            ifood.SetMerchantID(sessao.Texto("merchant-id", ""));
            ifood.SetClientSecret(Ambiente("VELTOIFOOD_CLIENT_SECRET"));
            ifood.SetAccessToken(Ambiente("VELTOIFOOD_ACCESS_TOKEN"));
            ifood.SetRefreshToken(Ambiente("VELTOIFOOD_REFRESH_TOKEN"));
            // A given access token is taken as good for the next minutes; without one, the
            // refresh token (or the client credentials) obtains one first.
            if (!ifood.AccessToken().empty()) ifood.SetTokenExpiration(IncMinutos(Agora(), 10));
            if (ifood.RefreshToken().empty() && ifood.AccessToken().empty()) ifood.SetAuthFlow(iafCentralized);
        } else {
            banco = std::make_unique<TSessaoBanco>(sessao.Texto("config-dir", ""), ifood);
        }
        if (sessao.Tem("base-url")) ifood.SetBaseURL(sessao.Texto("base-url"));
    } catch (const std::exception& e) {
        std::cerr << "Erro: " << DescreverErro(e) << std::endl;
        return 1;
    }

    int codigo = 0;
    std::optional<std::string> vista;
    try {
        operacao->Executar(ifood, argumentos);
        vista = VistaDoResultado(operacao->Nome, ifood);
    } catch (const std::exception& e) {
        std::cerr << "Erro: " << DescreverErro(e) << std::endl;
        codigo = 1;
    }
    // A renewal made on the way is kept, also when the operation itself then failed.
    if (banco) {
        try {
            banco->SalvarSeRenovou(ifood);
        } catch (const std::exception& e) {
            std::cerr << "Erro ao gravar os tokens renovados: " << DescreverErro(e) << std::endl;
            codigo = 1;
        }
    }
    const TVeltoIfoodRetorno& retorno = ifood.Retorno();
    if (vista) {
        std::cout << *vista << std::endl;
    } else if (!retorno.Json.empty()) {
        std::cout << RespostaVisivel(retorno.Json) << std::endl;
    }
    if (retorno.Codigo != 0) std::cerr << "HTTP " << retorno.Codigo << std::endl;
    if (retorno.Codigo != 0 && (retorno.Codigo < 200 || retorno.Codigo > 299)) codigo = 1;
    return codigo;
}
