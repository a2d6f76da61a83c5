/*
 * Opens the database for one operator's command, closes it afterwards, and supplies the folder and
 * text helpers the commands share. TConexaoOperador builds in a fixed order: settings, connection,
 * the TCatalogoBanco on that connection, and last the structure check. A failure on the way
 * raises, so a command holding the object has passed them all.
 */
#include "service/uOperadorComum.h"

#include <filesystem>

#include "base/Caminho.h"
#include "base/DateTime.h"
#include "base/Erros.h"
#include "platform/PastaExecutavel.h"
#include "support/uCatalogoLog.h"

TConexaoOperador::TConexaoOperador(const std::string& APasta) : FConfig(TCatalogoConfig::Carregar(APasta)) {
    FConn = std::make_unique<TFbConexao>(TCatalogoBanco::ParametrosConexao(FConfig, APasta));
    try {
        FConn->Conectar();
    } catch (const std::exception& e) {
        // The server's refusal does not say that no password was given at all.
        throw Exception("Nao foi possivel conectar ao banco " + FConfig.Server + ":" + FConfig.Database + ": " +
                        DescreverErro(e) +
                        (FConfig.Password.empty() ? " (nenhuma senha do banco configurada: informe Senha em [Corvana] "
                                                    "do corvana.ini ou SenhaPadraoBanco em [SERVICO] do "
                                                    "srvveltoifood.ini)"
                                                  : ""));
    }
    FBanco = std::make_unique<TCatalogoBanco>(FConn.get(), FConfig);
    FBanco->ConferirEstrutura();
}

TConexaoOperador::~TConexaoOperador() {
    // FBanco was given a raw pointer to the connection, so it goes first. If the constructor
    // raises, this destructor does not run, and the members are destroyed in reverse order, again
    // FBanco before FConn.
    FBanco.reset();
    if (FConn) FConn->Desconectar();
}

std::string PastaDosIni(const std::string& APasta) {
    std::error_code semErro;
    return APasta.empty() ? PastaDoExecutavel()
                          : Utf8DeCaminho(std::filesystem::absolute(CaminhoDeUtf8(APasta), semErro));
}

std::string PastaDosLogsDe(const std::string& APasta) {
    return APasta.empty() ? PastaDosLogs() : Utf8DeCaminho(CaminhoDeUtf8(APasta) / "logs");
}

std::string TextoDataHora(double AValor) {
    if (AValor == 0) return "";
    // "yyyy-mm-dd hh:nn:ss" is 19 characters; anything after it is cut.
    return FormatarDataHora(AValor).substr(0, 19);
}

std::string NumaLinha(const std::string& ATexto) {
    std::string r = ATexto;
    // Character by character, so CR LF becomes two blanks and the length stays the same.
    for (char& c : r)
        if (c == '\r' || c == '\n') c = ' ';
    return r;
}
