// The ini reader with any bytes as a file's contents, and the integer conversion of its values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/LeitorIni.h"
#include "base/Texto.h"
#include "fuzz/Exigir.h"

namespace {

// Section and key names that the file may hold, taken from the text itself so that the
// lookups hit: the name between the first "[" and "]", and the text before the first "=".
std::string Entre(std::string_view ATexto, char AAbre, char AFecha) {
    size_t a = AAbre ? ATexto.find(AAbre) : 0;
    if (a == std::string_view::npos) return std::string();
    if (AAbre) ++a;
    size_t f = ATexto.find(AFecha, a);
    if (f == std::string_view::npos) return std::string();
    size_t inicioLinha = ATexto.rfind('\n', f);
    inicioLinha = inicioLinha == std::string_view::npos || inicioLinha < a ? a : inicioLinha + 1;
    return Trim(ATexto.substr(inicioLinha, f - inicioLinha));
}

void ConferirValor(const TLeitorIni& AIni, std::string_view ASecao, std::string_view AChave) {
    std::optional<std::string> valor = AIni.Ler(ASecao, AChave);
    if (!valor) return;
    Exigir(Trim(*valor) == *valor, "valor lido com brancos nas pontas");
    Exigir(Utf8Valido(*valor), "valor lido nao e UTF-8");
    AIni.LerInteiro(ASecao, AChave, 0);
    AIni.LerBooleano(ASecao, AChave, false);
    // Case is ignored in names.
    Exigir(AIni.Ler(Maiusculas(ASecao), Minusculas(AChave)) == valor, "nome com outra caixa deu outro valor");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view texto(reinterpret_cast<const char*>(AData), ASize);

    if (std::optional<int> n = TLeitorIni::ConverterInteiro(texto)) {
        Exigir(TLeitorIni::ConverterInteiro(std::to_string(*n)) == n, "inteiro convertido nao volta do seu texto");
    }

    const TLeitorIni ini = TLeitorIni::DeTexto(texto);
    const std::string secao = Entre(texto, '[', ']');
    const std::string chave = Entre(texto.substr(std::min(texto.find(']'), texto.size())), '\0', '=');
    ConferirValor(ini, secao, chave);
    ConferirValor(ini, secao, "");
    ConferirValor(ini, "", chave);
    return 0;
}
