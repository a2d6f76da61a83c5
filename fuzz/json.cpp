// The JSON reader with any bytes; what it accepts must survive the writer unchanged.
#include "base/Json.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Texto.h"
#include "fuzz/Exigir.h"

namespace {

void Contar(const TJsonValor& AValor, size_t& AValores, size_t& ABytes) {
    ++AValores;
    if (AValor.EhTexto()) ABytes += AValor.TextoBruto().size();
    for (const TJsonValor& e : AValor.Elementos()) Contar(e, AValores, ABytes);
    for (const TJsonMembro& m : AValor.Membros()) {
        ABytes += m.Nome.size();
        Contar(m.Valor, AValores, ABytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view texto(reinterpret_cast<const char*>(AData), ASize);

    // Any bytes make a string the writer escapes and the reader gives back; bad UTF-8 comes back
    // as U+FFFD, so only valid text is compared.
    const std::string escrito = EscreverTextoJson(texto);
    std::optional<TJsonValor> lidoTexto = LerJson(escrito);
    Exigir(lidoTexto && lidoTexto->EhTexto(), "EscreverTextoJson gerou um texto que LerJson recusa");
    if (Utf8Valido(texto)) Exigir(lidoTexto->TextoBruto() == texto, "texto UTF-8 mudou ao escrever e ler");

    LiteralNumeroJsonValido(texto);
    std::optional<TJsonValor> valor = LerJson(texto);
    if (!valor) return 0;

    // The reader's limits: what it holds fits at exactly its own counts, and one less of either
    // is refused as a limit, never as malformed text.
    size_t valores = 0, bytes = 0;
    Contar(*valor, valores, bytes);
    std::optional<TJsonValor> justo = LerJson(texto, nullptr, {.Valores = valores, .BytesTexto = bytes});
    Exigir(justo && *justo == *valor, "LerJson recusou um texto que cabe exatamente nos limites");
    TFalhaJson falha;
    Exigir(!LerJson(texto, &falha, {.Valores = valores - 1, .BytesTexto = bytes}) && falha.LimiteExcedido,
           "LerJson passou do limite de valores");
    if (bytes > 0)
        Exigir(!LerJson(texto, &falha, {.Valores = valores, .BytesTexto = bytes - 1}) && falha.LimiteExcedido,
               "LerJson passou do limite de bytes de texto");
    const std::string json = EscreverJson(*valor);
    for (char c : json) Exigir(static_cast<unsigned char>(c) < 0x80, "EscreverJson deixou um byte acima de 0x7F");
    std::optional<TJsonValor> relido = LerJson(json);
    Exigir(relido.has_value(), "LerJson recusou o que EscreverJson escreveu");
    Exigir(*relido == *valor, "ler o que foi escrito deu outro valor");
    Exigir(EscreverJson(*relido) == json, "escrever de novo deu outro texto");
    return 0;
}
