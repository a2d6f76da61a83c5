/*
 * Turns the command line into one TComandoOperador and runs it. LerComandoOperador scans the
 * arguments to the end before it judges the combination, so -JSON may stand before -STATUS. A
 * refused combination travels as text in ErroUso, which ExecutarComandoOperador tests before it
 * looks at Tipo. A valid command goes to its own function, whose return value becomes the exit
 * code.
 */
#include "service/uOperador.h"

#include <ostream>

#include "base/Erros.h"
#include "base/Texto.h"
#include "service/uOperadorComum.h"

namespace {

// A lone "-" or "/" is too short to be a switch and counts as a loose argument.
bool EhSwitch(const std::string& AArg) { return AArg.size() >= 2 && (AArg[0] == '/' || AArg[0] == '-'); }

// AName without its first "-" or "/": HELP, H, ?, or --help's "-HELP".
bool PedeAjuda(const std::string& ANome) {
    return IgualSemCaixa(ANome, "HELP") || IgualSemCaixa(ANome, "H") || ANome == "?" || IgualSemCaixa(ANome, "-HELP");
}

}  // namespace

TComandoOperador LerComandoOperador(int argc, char** argv) {
    using TTipo = TComandoOperador::TTipo;
    TComandoOperador comando;
    bool servico = false;  // INSTALL, UNINSTALL, PREPARARATUALIZACAO, SILENT or FORCAR
    bool instalar = false, forcar = false;
    bool ajuda = false;
    std::vector<std::string> soltos;
    std::string desconhecido;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!EhSwitch(arg)) {
            soltos.push_back(arg);
            continue;
        }
        const std::string nome = arg.substr(1);
        TTipo tipo = TTipo::Nenhum;
        if (IgualSemCaixa(nome, "STATUS"))
            tipo = TTipo::Status;
        else if (IgualSemCaixa(nome, "REENFILEIRAR"))
            tipo = TTipo::Reenfileirar;
        else if (IgualSemCaixa(nome, "AUTORIZAR"))
            tipo = TTipo::Autorizar;
        else if (IgualSemCaixa(nome, "JSON"))
            comando.Json = true;
        else if (IgualSemCaixa(nome, "CLIENTE"))
            comando.Cliente = true;
        else if (IgualSemCaixa(nome, "INSTALL") || IgualSemCaixa(nome, "UNINSTALL") ||
                 IgualSemCaixa(nome, "PREPARARATUALIZACAO") || IgualSemCaixa(nome, "SILENT") ||
                 IgualSemCaixa(nome, "FORCAR")) {
            servico = true;
            instalar = instalar || IgualSemCaixa(nome, "INSTALL");
            forcar = forcar || IgualSemCaixa(nome, "FORCAR");
        } else if (PedeAjuda(nome))
            ajuda = true;
        else if (desconhecido.empty())
            desconhecido = arg;
        // Modifiers such as JSON leave tipo at Nenhum and must not overwrite a command already
        // found.
        if (tipo == TTipo::Nenhum) continue;
        // The same command twice is accepted, -STATUS with -AUTORIZAR is not. The scan goes on
        // after the error because a later -HELP still wins.
        if (comando.Tipo != TTipo::Nenhum && comando.Tipo != tipo)
            comando.ErroUso = "Informe um comando por vez: -STATUS, -REENFILEIRAR ou -AUTORIZAR.";
        comando.Tipo = tipo;
    }
    if (ajuda) {
        TComandoOperador pedido;
        pedido.Tipo = TTipo::Ajuda;
        return pedido;
    }
    // A mistyped switch must not start the service (nor install it) as if it were not there.
    if (!desconhecido.empty() && comando.ErroUso.empty()) {
        // Reached only when two commands did not clash; a clash is the error reported first. The
        // new object drops whatever else was read.
        TComandoOperador erro;
        erro.ErroUso = "Opcao desconhecida: " + desconhecido + ".";
        erro.MostrarUso = true;
        return erro;
    }
    // Without an operator's command the arguments are the service host's, as they always were.
    if (comando.Tipo == TTipo::Nenhum) {
        // Tipo Nenhum with an empty ErroUso means the line belongs to the service host: -INSTALL
        // -FORCAR passes through, -FORCAR alone is refused.
        TComandoOperador nenhum;
        if (comando.Json)
            nenhum.ErroUso = "-JSON vale apenas com -STATUS.";
        else if (comando.Cliente)
            nenhum.ErroUso = "-CLIENTE vale apenas com -AUTORIZAR.";
        else if (forcar && !instalar)
            nenhum.ErroUso = "-FORCAR vale apenas com -INSTALL.";
        return nenhum;
    }
    // Only the clash of two commands can be set by now; returning here keeps the checks below from
    // replacing its message.
    if (!comando.ErroUso.empty()) return comando;
    // The first broken rule gives the message: -STATUS -SILENT X complains about SILENT, not about
    // X. Skus is filled only when no rule is broken.
    if (servico)
        comando.ErroUso = "INSTALL, UNINSTALL e SILENT nao se combinam com -STATUS, -REENFILEIRAR ou -AUTORIZAR.";
    else if (comando.Json && comando.Tipo != TTipo::Status)
        comando.ErroUso = "-JSON vale apenas com -STATUS.";
    else if (comando.Cliente && comando.Tipo != TTipo::Autorizar)
        comando.ErroUso = "-CLIENTE vale apenas com -AUTORIZAR.";
    else if (!soltos.empty() && comando.Tipo != TTipo::Reenfileirar)
        comando.ErroUso = "Argumento inesperado: " + soltos.front() + ".";
    else
        comando.Skus = soltos;
    return comando;
}

int ExecutarComandoOperador(const TComandoOperador& AComando, std::ostream& ASaida, std::ostream& AErro,
                            const std::string& APasta) {
    using TTipo = TComandoOperador::TTipo;
    // Must come before the switch: -AUTORIZAR -JSON arrives with both Tipo and ErroUso set, and
    // would otherwise run.
    if (!AComando.ErroUso.empty()) {
        AErro << AComando.ErroUso << std::endl;
        if (AComando.MostrarUso) AErro << TextoDeUso(APasta) << std::flush;
        return SaidaUsoInvalido;
    }
    switch (AComando.Tipo) {
        case TTipo::Status:
            return ExecutarStatus(AComando, ASaida, AErro, APasta);
        case TTipo::Reenfileirar:
            return ExecutarReenfileirar(AComando, ASaida, AErro, APasta);
        case TTipo::Autorizar:
            return ExecutarAutorizar(AComando, ASaida, AErro, APasta);
        case TTipo::Ajuda:
            ASaida << TextoDeUso(APasta) << std::flush;
            return 0;
        case TTipo::Nenhum:
            break;
    }
    AErro << "Nenhum comando informado." << std::endl;
    return SaidaUsoInvalido;
}
