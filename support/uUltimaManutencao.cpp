#include "support/uUltimaManutencao.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/Caminho.h"
#include "support/uCatalogoLog.h"

namespace {

const char* const ArquivoUltimaManutencao = "srvveltoifood-manutencao.txt";

std::filesystem::path CaminhoUltimaManutencao(const std::string& APastaLogs) {
    return CaminhoDeUtf8(APastaLogs.empty() ? PastaDosLogs() : APastaLogs) / ArquivoUltimaManutencao;
}

}  // namespace

std::optional<TDateTime> LerUltimaManutencao(const std::string& APastaLogs) {
    std::ifstream arquivo(CaminhoUltimaManutencao(APastaLogs), std::ios::binary);
    std::string linha;
    if (!arquivo || !std::getline(arquivo, linha)) return std::nullopt;
    TPartesDataHora p;
    char resto = 0;
    if (std::sscanf(linha.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%c", &p.Ano, &p.Mes, &p.Dia, &p.Hora, &p.Minuto,
                    &p.Segundo, &p.Milissegundo, &resto) != 7)
        return std::nullopt;
    return CodificarDataHora(p);
}

void GravarUltimaManutencao(TDateTime AMomento, const std::string& APastaLogs) noexcept {
    try {
        const std::filesystem::path caminho = CaminhoUltimaManutencao(APastaLogs);
        std::error_code erro;
        std::filesystem::create_directories(caminho.parent_path(), erro);
        // Written aside and renamed: a reader never sees half a line.
        std::filesystem::path temporario = caminho;
        temporario += ".tmp";
        {
            std::ofstream arquivo(temporario, std::ios::binary | std::ios::trunc);
            arquivo << FormatarDataHora(AMomento) << "\n";
            if (!arquivo) return;
        }
        std::filesystem::rename(temporario, caminho, erro);
    } catch (...) {
    }
}
