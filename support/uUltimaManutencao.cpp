#include "support/uUltimaManutencao.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/Caminho.h"
#include "platform/ArquivoSubstituido.h"
#include "support/uCatalogoLog.h"

namespace {

const char* const ArquivoUltimaManutencao = "srvveltoifood-manutencao.txt";

std::filesystem::path CaminhoUltimaManutencao(const std::string& APastaLogs) {
    return CaminhoDeUtf8(APastaLogs.empty() ? PastaDosLogs() : APastaLogs) / ArquivoUltimaManutencao;
}

}  // namespace

std::optional<TDateTime> LerUltimaManutencao(const std::string& APastaLogs) {
    // Only a regular file is read (a pipe in its place would hold the reader for ever).
    std::optional<std::string> conteudo = LerArquivoRegular(Utf8DeCaminho(CaminhoUltimaManutencao(APastaLogs)), 256);
    if (!conteudo) return std::nullopt;
    std::string linha = conteudo->substr(0, conteudo->find_first_of("\r\n"));
    TPartesDataHora p;
    char resto = 0;
    if (std::sscanf(linha.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%c", &p.Ano, &p.Mes, &p.Dia, &p.Hora, &p.Minuto,
                    &p.Segundo, &p.Milissegundo, &resto) != 7)
        return std::nullopt;
    return CodificarDataHora(p);
}

void GravarUltimaManutencao(TDateTime AMomento, const std::string& APastaLogs) noexcept {
    try {
        // Written aside and renamed: a reader never sees half a line, and a link the folder's
        // owner put in the way is replaced, not followed.
        SubstituirArquivo(Utf8DeCaminho(CaminhoUltimaManutencao(APastaLogs)), FormatarDataHora(AMomento) + "\n");
    } catch (...) {
    }
}
