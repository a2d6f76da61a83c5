// The program's usage text: every switch on one line, and where its files are.
#include "base/Caminho.h"
#include "service/uOperador.h"
#include "service/uOperadorComum.h"

// The paths shown are worked out from APasta on each call, so the text follows the folder it is
// given. It returns the finished string and leaves showing it to the caller.
std::string TextoDeUso(const std::string& APasta) {
    const std::string ini = PastaDosIni(APasta);
    // Joins as a path and converts back, so the separator suits the platform and the result fits
    // the UTF-8 text.
    const auto arquivo = [&](const char* ANome) { return Utf8DeCaminho(CaminhoDeUtf8(ini) / ANome); };
    // Adjacent literals merge before any "+" runs, so a new switch line needs its own "\n" and no
    // operator. An empty APasta reaches PastaDosLogsDe as empty, not as the ini folder resolved
    // from it.
    return "Uso: srvveltoifood [opcao]\n"
           "  (sem opcao)              o processo do servico, como o gerenciador de servicos do Windows ou o "
           "systemd o inicia\n"
           "  -INSTALL [-SILENT]       registra o servico com este executavel (-SILENT: sem mensagem de sucesso)\n"
           "  -INSTALL -FORCAR         registra mesmo numa pasta que quem nao e administrador pode alterar\n"
           "  -UNINSTALL [-SILENT]     remove o registro do servico\n"
           "  -PREPARARATUALIZACAO     passo do instalador do Windows antes de trocar o programa: para o servico\n"
           "  -STATUS [-JSON]          fila, janela de volume, pausa por 429, ultimo ciclo e token\n"
           "  -REENFILEIRAR [SKU ...]  devolve a fila as linhas desistidas destes produtos (de todos, sem SKU)\n"
           "  -AUTORIZAR [-CLIENTE]    primeira autorizacao da loja no iFood (-CLIENTE: credenciais de cliente)\n"
           "  -HELP, -H, -?, /?        este texto\n"
           "As opcoes aceitam \"-\" ou \"/\" e letras maiusculas ou minusculas.\n"
           "Configuracao: " +
           arquivo("corvana.ini") + " e " + arquivo("srvveltoifood.ini") +
           "\n"
           "Logs: " +
           PastaDosLogsDe(APasta.empty() ? "" : ini) + "\n";
}
