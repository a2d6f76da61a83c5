#include "support/uFalhaInicio.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/Caminho.h"
#include "platform/ArquivoSubstituido.h"
#include "support/uCatalogoLog.h"

namespace {

const char* const NomeArquivo = "srvveltoifood-inicio.txt";
const char* const Separador = " | ";
// More is not a start-up message: the file was not written by us.
constexpr size_t MaxBytes = 16 * 1024;

std::filesystem::path Caminho(const std::string& APastaLogs) {
    return CaminhoDeUtf8(APastaLogs.empty() ? PastaDosLogs() : APastaLogs) / NomeArquivo;
}

// "yyyy-mm-dd hh:nn:ss.zzz", as FormatarDataHora writes it.
bool LerMomento(const std::string& ATexto, TDateTime& AMomento) {
    TPartesDataHora p;
    char resto = 0;
    if (std::sscanf(ATexto.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%c", &p.Ano, &p.Mes, &p.Dia, &p.Hora, &p.Minuto,
                    &p.Segundo, &p.Milissegundo, &resto) != 7)
        return false;
    AMomento = CodificarDataHora(p);
    return true;
}

}  // namespace

void GravarFalhaInicio(TDateTime AMomento, const std::string& AMensagem) noexcept {
    try {
        // One line: a server's message often spans several (each of its status codes).
        std::string mensagem = RemoverAcentos(AMensagem);
        for (char& c : mensagem)
            if (c == '\r' || c == '\n') c = ' ';
        // Written aside and renamed: a reader never sees half a line, and a link the folder's
        // owner put in the way is replaced, not followed.
        SubstituirArquivo(Utf8DeCaminho(Caminho("")), FormatarDataHora(AMomento) + Separador + mensagem + "\n");
    } catch (...) {
    }
}

void LimparFalhaInicio() noexcept {
    try {
        std::error_code erro;
        std::filesystem::remove(Caminho(""), erro);
    } catch (...) {
    }
}

std::optional<TFalhaInicio> LerFalhaInicio(const std::string& APastaLogs) {
    // Only a regular file is read: a pipe in its place would hold -STATUS for ever.
    std::optional<std::string> conteudo = LerArquivoRegular(Utf8DeCaminho(Caminho(APastaLogs)), MaxBytes);
    if (!conteudo) return std::nullopt;
    std::string linha = std::move(*conteudo);
    const size_t fim = linha.find_first_of("\r\n");
    if (fim != std::string::npos) linha.resize(fim);
    const size_t sep = linha.find(Separador);
    if (sep == std::string::npos) return std::nullopt;
    TFalhaInicio falha;
    if (!LerMomento(linha.substr(0, sep), falha.Momento)) return std::nullopt;
    falha.Mensagem = linha.substr(sep + 3);
    return falha;
}
