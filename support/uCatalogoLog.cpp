#include "support/uCatalogoLog.h"

#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/Caminho.h"
#include "base/Texto.h"
#include "platform/ArquivoAnexo.h"
#include "platform/PastaExecutavel.h"
#include "platform/SaidaPadrao.h"

namespace {

std::mutex& TravaLog() {
    static std::mutex trava;
    return trava;
}

const char* const PrefixoArquivo = "srvveltoifood-";
const char* const SufixoArquivo = ".log";

std::string NomeDoDia(TDateTime AMomento) { return PrefixoArquivo + FormatarData(AMomento) + SufixoArquivo; }

// The "yyyy-mm-dd" of a day file's name; empty for any other name.
std::string DataDoNome(const std::string& ANome) {
    const std::string prefixo = PrefixoArquivo, sufixo = SufixoArquivo;
    if (ANome.size() != prefixo.size() + 10 + sufixo.size() || ANome.compare(0, prefixo.size(), prefixo) != 0 ||
        ANome.compare(ANome.size() - sufixo.size(), sufixo.size(), sufixo) != 0)
        return "";
    const std::string data = ANome.substr(prefixo.size(), 10);
    for (size_t i = 0; i < data.size(); ++i) {
        const bool separador = i == 4 || i == 7;
        if (separador ? data[i] != '-' : !std::isdigit(static_cast<unsigned char>(data[i]))) return "";
    }
    return data;
}

std::string& PastaBase() {  // guarded by TravaLog
    static std::string pasta;
    return pasta;
}

// U+00C0 to U+00FF in order; "?" for the letters with no plain ASCII base.
constexpr char DobraLatin1[64 + 1] =
    "AAAAAA?C"
    "EEEEIIII"
    "?NOOOOO?"
    "?UUUUY??"
    "aaaaaa?c"
    "eeeeiiii"
    "?nooooo?"
    "?uuuuy?y";

// One blank for each CR LF pair, then for each CR or LF left, so a quoted response body can
// never split an entry over two lines.
std::string UmaLinha(const std::string& AMensagem) {
    std::string r;
    r.reserve(AMensagem.size());
    for (size_t i = 0; i < AMensagem.size(); ++i) {
        char c = AMensagem[i];
        if (c == '\r' && i + 1 < AMensagem.size() && AMensagem[i + 1] == '\n') {
            r += ' ';
            ++i;
        } else {
            r += (c == '\r' || c == '\n') ? ' ' : c;
        }
    }
    return r;
}

}  // namespace

std::string RemoverAcentos(const std::string& ATexto) {
    std::string r;
    r.reserve(ATexto.size());
    for (char32_t c : DecodificarUtf8(ATexto)) {
        if (c < 0x80)
            r += static_cast<char>(c);
        else if (c >= 0xC0 && c <= 0xFF)
            r += DobraLatin1[c - 0xC0];
        else if (c > 0xFFFF)
            r += "??";  // a surrogate pair: two code units
        else
            r += '?';
    }
    return r;
}

void DefinirPastaBaseLog(const std::string& APasta) {
    std::lock_guard<std::mutex> trava(TravaLog());
    PastaBase() = APasta;
}

std::string PastaDosLogs() {
    std::string base;
    {
        std::lock_guard<std::mutex> trava(TravaLog());
        base = PastaBase();
    }
    return Utf8DeCaminho(CaminhoDeUtf8(base.empty() ? PastaDoExecutavel() : base) / "logs");
}

void GravarLogNoMomento(TDateTime AMomento, const std::string& AMensagem) noexcept {
    try {
        const std::string mensagem = RemoverAcentos(UmaLinha(AMensagem));
        std::string linha = FormatarDataHora(AMomento) + " | " + mensagem + "\r\n";
        std::string nomeArquivo = NomeDoDia(AMomento);

        std::lock_guard<std::mutex> trava(TravaLog());
        // Under systemd the journal keeps a copy of every line (journalctl -u srvveltoifood); it
        // stamps each line itself, so the copy goes without our time stamp. Asked once: the
        // stream does not change while the process lives.
        static const bool journal = SaidaPadraoNoJournal();
        if (journal) EscreverSaidaPadrao(mensagem + "\n");
        AnexarArquivo(PastaBase().empty() ? PastaDoExecutavel() : PastaBase(), "logs", nomeArquivo, linha);
    } catch (...) {
        // The log never fails its caller: the line is lost.
    }
}

void GravarLog(const std::string& AMensagem) noexcept {
    try {
        GravarLogNoMomento(Agora(), AMensagem);
    } catch (...) {
    }
}

int ExcluirLogsAnteriores(TDateTime ADataLimite, const std::string& APastaLogs) noexcept {
    int excluidos = 0;
    try {
        // Names compare as dates: the date in them is zero-padded, year first.
        const std::string limite = FormatarData(ADataLimite);
        std::error_code erro;
        std::filesystem::directory_iterator it(CaminhoDeUtf8(APastaLogs.empty() ? PastaDosLogs() : APastaLogs), erro);
        for (; !erro && it != std::filesystem::directory_iterator(); it.increment(erro)) {
            const std::string data = DataDoNome(Utf8DeCaminho(it->path().filename()));
            if (data.empty() || data >= limite) continue;
            std::error_code erroArquivo;
            if (it->is_regular_file(erroArquivo) && std::filesystem::remove(it->path(), erroArquivo)) ++excluidos;
        }
    } catch (...) {
        // What was deleted stays deleted; the rest waits for the next pass.
    }
    return excluidos;
}
