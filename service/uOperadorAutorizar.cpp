// -AUTORIZAR: the store's first authorisation on a console. The application's credentials come
// from IFOOD_CONFIG, or are asked for when missing (the secret without echo); the distributed flow
// then asks iFood for a user code, which the store owner confirms on the partner portal, and
// exchanges the authorisation code the portal shows for tokens. With -CLIENTE (centralised apps)
// the client credentials grant replaces the code. Credentials (the secret protected) and tokens
// are saved only once iFood has accepted them, so a mistyped secret is never stored.
#include <ostream>

#include "base/Erros.h"
#include "base/Texto.h"
#include "ifood_client/VeltoIfood.h"
#include "platform/MemoriaSegura.h"
#include "platform/Terminal.h"
#include "service/uCatalogoWorker.h"
#include "service/uOperadorComum.h"
#include "support/uCatalogoLog.h"
#include "support/uProtecaoCredenciais.h"

namespace {

// Asks on the console; the answer trimmed. Raises when input ends or the answer is blank.
std::string Perguntar(std::ostream& ASaida, const std::string& APergunta, const std::string& ANome, bool AEco = true) {
    ASaida << APergunta << std::flush;
    std::string resposta;
    TApagarTextoAoSair apagar(resposta);
    if (!LerLinhaEntrada(resposta, AEco)) throw Exception(ANome + " nao informado: a entrada terminou.");
    std::string valor = Trim(resposta);
    if (valor.empty()) throw Exception(ANome + " nao informado.");
    return valor;
}

}  // namespace

int ExecutarAutorizar(const TComandoOperador& AComando, std::ostream& ASaida, std::ostream& AErro,
                      const std::string& APasta) {
    std::string segredo;
    TApagarTextoAoSair apagarSegredo(segredo);
    try {
        TConexaoOperador conexao(APasta);
        TCatalogoBanco& banco = conexao.Banco();
        const TCredenciaisIfood credenciais = banco.LerCredenciais();
        std::string clientId = credenciais.ClientID;
        std::string merchant = credenciais.MerchantID;
        segredo = DesprotegerCredencial(credenciais.ClientSecretArmazenado);

        if (clientId.empty()) clientId = Perguntar(ASaida, "CLIENT_ID do aplicativo iFood: ", "CLIENT_ID");
        if (segredo.empty())
            segredo = Perguntar(ASaida, "CLIENT_SECRET do aplicativo iFood (nao aparece ao digitar): ", "CLIENT_SECRET",
                                false);
        if (merchant.empty()) merchant = Perguntar(ASaida, "MERCHANT_ID da loja no iFood: ", "MERCHANT_ID");

        TVeltoIfood ifood;
        ifood.SetBaseURL(conexao.Config().ApiBaseURL);
        ifood.SetProxy(conexao.Config().Proxy);
        ifood.SetTimeoutMS(TCatalogoWorker::TimeoutIfoodMS);
        // A browser only where one can be shown; on a server console the address is printed.
        ifood.SetAutoOpenBrowser(HaSessaoDesktop());
        ifood.SetClientID(clientId);
        ifood.SetClientSecret(segredo);
        ifood.SetMerchantID(merchant);

        std::string fluxo;
        if (AComando.Cliente) {
            fluxo = "client credentials";
            ifood.SetAuthFlow(iafCentralized);
            if (!ifood.ObterTokenClientCredentials()) throw Exception("O iFood nao retornou um token valido.");
        } else {
            fluxo = "codigo de autorizacao";
            ifood.SetAuthFlow(iafDistributed);
            if (!ifood.SolicitarCodigoUsuario(true)) throw Exception("O iFood nao retornou um codigo de usuario.");
            ASaida << "Autorize o aplicativo no Portal do Parceiro iFood:\n"
                   << "  Endereco: " << SemCaracteresDeControle(ifood.CompleteURL()) << "\n"
                   << "  Codigo de usuario: " << SemCaracteresDeControle(ifood.UserCode()) << "\n"
                   << "Depois de confirmar, o portal mostra o codigo de autorizacao." << std::endl;
            const std::string codigo = Perguntar(ASaida, "Codigo de autorizacao: ", "Codigo de autorizacao");
            if (!ifood.AutorizarComCodigo(codigo)) throw Exception("O iFood nao retornou um token valido.");
        }

        banco.GravarCredenciais(clientId, segredo, merchant);
        banco.SalvarSessao(ifood);
        GravarLog("Loja autorizada pelo operador (" + fluxo +
                  "): tokens gravados em IFOOD_CONFIG ID=" + std::to_string(conexao.Config().ConfigID) + ".");
        ASaida << "Loja autorizada. Credenciais e tokens gravados em IFOOD_CONFIG ID=" << conexao.Config().ConfigID
               << "; o token de acesso vale ate " << TextoDataHora(ifood.TokenExpiration()) << "." << std::endl;
        return 0;
    } catch (const std::exception& e) {
        AErro << "Nao foi possivel autorizar: " << NumaLinha(DescreverErro(e)) << std::endl;
        return 1;
    }
}
