/*
 * Turns the bytes of an ini file into a list of sections with their keys, then answers lookups
 * from that list. DeArquivo checks size and content and hands the bytes to DeTexto, which splits
 * them into lines before converting each one to UTF-8. Lookups all go through Ler, which gives the
 * first match in file order; the typed readers add a conversion and fall back to the caller's
 * default.
 */
#include "base/LeitorIni.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>

#include "base/Caminho.h"
#include "base/Erros.h"
#include "base/Texto.h"

namespace {

// Lines end at CR LF, LF or a lone CR, as editors on either system may leave them.
std::vector<std::string_view> DividirLinhas(std::string_view ATexto) {
    // The views point into ATexto, which must outlive them.
    std::vector<std::string_view> linhas;
    size_t inicio = 0;
    for (size_t i = 0; i < ATexto.size(); ++i) {
        char c = ATexto[i];
        if (c != '\r' && c != '\n') continue;
        linhas.push_back(ATexto.substr(inicio, i - inicio));
        // Takes CR LF as one line end; otherwise each such pair would add an empty line and spoil
        // the line number DeArquivo reports.
        if (c == '\r' && i + 1 < ATexto.size() && ATexto[i + 1] == '\n') ++i;
        inicio = i + 1;
    }
    // Text that ends with a line break does not produce a further empty line.
    if (inicio < ATexto.size()) linhas.push_back(ATexto.substr(inicio));
    return linhas;
}

// Decided per line: a file edited by hand may mix a UTF-8 line into a Windows-1252 file.
std::string LinhaParaUtf8(std::string_view ALinha) {
    return Utf8Valido(ALinha) ? std::string(ALinha) : Windows1252ParaUtf8(ALinha);
}

// Accepts hexadecimal digits whatever the base, so the caller must still compare the result with
// its own base.
int ValorDigitoHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

TLeitorIni TLeitorIni::DeArquivo(const std::string& ACaminho) {
    std::filesystem::path caminho;
    try {
        caminho = CaminhoDeUtf8(ACaminho);
    } catch (const std::filesystem::filesystem_error&) {
        throw EOSError(EILSEQ, "abrir " + ACaminho);  // Windows only: a name that is not UTF-8
    }
    // Streams need not set errno on failure. Clearing it keeps an older error from being reported,
    // and EIO stands in when it is still zero.
    errno = 0;
    // Opened by path, not by narrow name: on Windows the name is UTF-8, not the ANSI code page.
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo.is_open()) throw EOSError(errno != 0 ? errno : EIO, "abrir " + ACaminho);
    std::string bytes;
    // The last block is usually short: read then fails, but gcount is above zero and those bytes
    // are still appended. The next round reads nothing and ends the loop.
    char bloco[4096];
    // One byte past the limit is enough to know the file is too large.
    while (bytes.size() <= MaxBytesArquivo && (arquivo.read(bloco, sizeof bloco) || arquivo.gcount() > 0))
        bytes.append(bloco, static_cast<size_t>(arquivo.gcount()));
    // Reaching the end of the file sets the eof and fail bits, not bad, so a normal end passes.
    if (arquivo.bad()) throw EOSError(errno != 0 ? errno : EIO, "ler " + ACaminho);
    if (bytes.size() > MaxBytesArquivo)
        throw Exception("Arquivo ini " + ACaminho + " tem mais de " + std::to_string(MaxBytesArquivo) +
                        " bytes: nao e um arquivo de configuracao.");
    if (size_t nulo = bytes.find('\0'); nulo != std::string::npos) {
        // Counted as the lines are split, so an editor finds the line.
        const size_t linha = DividirLinhas(bytes.substr(0, nulo) + "x").size();
        throw Exception("Arquivo ini " + ACaminho + " tem um byte nulo na linha " + std::to_string(linha) +
                        ": nao e texto ANSI ou UTF-8 (arquivo danificado, ou salvo como UTF-16).");
    }
    return DeTexto(bytes);
}

TLeitorIni TLeitorIni::DeTexto(std::string_view ABytes) {
    static constexpr std::string_view Bom = "\xEF\xBB\xBF";
    // Trim does not remove these bytes, so left in place they would keep a "[name]" on the first
    // line from being seen as a header.
    if (ABytes.substr(0, Bom.size()) == Bom) ABytes.remove_prefix(Bom.size());

    TLeitorIni ini;
    TSecao* atual = nullptr;  // null before the first section and under a repeated header
    for (std::string_view bruta : DividirLinhas(ABytes)) {
        std::string linha = Trim(LinhaParaUtf8(bruta));
        if (linha.empty() || linha[0] == ';') continue;
        // A line with "[" but no closing "]" is not a header and is stored as a key of the current
        // section.
        if (linha.size() >= 2 && linha.front() == '[' && linha.back() == ']') {
            std::string nome = Trim(std::string_view(linha).substr(1, linha.size() - 2));
            if (ini.AcharSecao(nome)) {
                atual = nullptr;
            } else {
                ini.FSecoes.push_back(TSecao{nome, {}});
                // Adding a section can move the vector's contents, so the pointer is taken again
                // after every push_back.
                atual = &ini.FSecoes.back();
            }
            continue;
        }
        if (!atual) continue;
        // "a=b=c" becomes key "a" with value "b=c".
        size_t igual = linha.find('=');
        if (igual == std::string::npos)
            atual->Chaves.emplace_back(linha, std::string());
        else
            atual->Chaves.emplace_back(Trim(std::string_view(linha).substr(0, igual)),
                                       Trim(std::string_view(linha).substr(igual + 1)));
    }
    return ini;
}

const TLeitorIni::TSecao* TLeitorIni::AcharSecao(std::string_view ANome) const {
    for (const TSecao& s : FSecoes)
        if (IgualSemCaixa(s.Nome, ANome)) return &s;
    return nullptr;
}

// A key written without "=" gives an empty string, which is not the same as a missing key.
std::optional<std::string> TLeitorIni::Ler(std::string_view ASecao, std::string_view AChave) const {
    const TSecao* secao = AcharSecao(ASecao);
    if (!secao) return std::nullopt;
    for (const auto& [chave, valor] : secao->Chaves)
        if (IgualSemCaixa(chave, AChave)) return valor;
    return std::nullopt;
}

// An empty value is returned as it is; the default is for a missing key or section.
std::string TLeitorIni::LerTexto(std::string_view ASecao, std::string_view AChave, const std::string& APadrao) const {
    auto valor = Ler(ASecao, AChave);
    return valor ? *valor : APadrao;
}

int TLeitorIni::LerInteiro(std::string_view ASecao, std::string_view AChave, int APadrao) const {
    auto valor = Ler(ASecao, AChave);
    if (!valor) return APadrao;
    return ConverterInteiro(*valor).value_or(APadrao);
}

bool TLeitorIni::LerBooleano(std::string_view ASecao, std::string_view AChave, bool APadrao) const {
    auto valor = Ler(ASecao, AChave);
    if (!valor) return APadrao;
    auto numero = ConverterInteiro(*valor);
    // "-1" is true, while a word such as "true" is not an integer and gives APadrao.
    return numero ? *numero != 0 : APadrao;
}

std::optional<int> TLeitorIni::ConverterInteiro(std::string_view ATexto) {
    bool negativo = false;
    // The sign is taken off before the base prefix, so "-$10" is read and "$-10" is not.
    if (!ATexto.empty() && (ATexto[0] == '+' || ATexto[0] == '-')) {
        negativo = ATexto[0] == '-';
        ATexto.remove_prefix(1);
    }
    int base = 10;
    if (!ATexto.empty() && ATexto[0] == '$') {
        base = 16;
        ATexto.remove_prefix(1);
    } else if (ATexto.size() >= 2 && ATexto[0] == '0' && (ATexto[1] == 'x' || ATexto[1] == 'X')) {
        base = 16;
        ATexto.remove_prefix(2);
    }
    // Catches a sign or prefix with no digits after it, such as "-", "$" or "0x".
    if (ATexto.empty()) return std::nullopt;
    // Accumulate as a negative number so INT_MIN itself is reachable.
    long long acumulado = 0;
    for (char c : ATexto) {
        int digito = ValorDigitoHex(c);
        if (digito < 0 || digito >= base) return std::nullopt;
        // "-$10" goes from 0 to -1 to -16. The range test after every digit keeps the next
        // multiplication far inside long long.
        acumulado = acumulado * base - digito;
        if (acumulado < INT_MIN) return std::nullopt;
    }
    if (!negativo) {
        // "2147483648" passes the test in the loop, since its negative is INT_MIN, and is refused
        // here because the positive value does not fit.
        if (-acumulado > INT_MAX) return std::nullopt;
        return static_cast<int>(-acumulado);
    }
    return static_cast<int>(acumulado);
}
