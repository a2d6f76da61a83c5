// Base64: the decoder with any text, the encoder with any bytes.
#include "base/Base64.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/Exigir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string codificado = CodificarBase64(AData, ASize);
    Exigir(codificado.size() >= (ASize + 2) / 3 * 4, "codificado curto demais");
    // Lines of at most 76 characters, each ended by CR LF.
    size_t inicioLinha = 0;
    for (size_t i = 0; i < codificado.size(); ++i) {
        if (codificado[i] != '\r') continue;
        Exigir(i + 1 < codificado.size() && codificado[i + 1] == '\n', "CR sem LF");
        Exigir(i - inicioLinha == 76, "linha que nao tem 76 caracteres");
        inicioLinha = i + 2;
    }
    Exigir(codificado.size() - inicioLinha <= 76, "ultima linha longa demais");

    std::vector<unsigned char> volta;
    Exigir(DecodificarBase64(codificado, volta), "o decodificador recusou o que o codificador fez");
    Exigir(volta == std::vector<unsigned char>(AData, AData + ASize), "decodificar(codificar(x)) != x");

    // The input as text: what decodes encodes back to text that decodes to the same bytes.
    std::vector<unsigned char> bytes;
    const std::string_view texto(reinterpret_cast<const char*>(AData), ASize);
    if (!DecodificarBase64(texto, bytes)) return 0;
    std::vector<unsigned char> denovo;
    Exigir(DecodificarBase64(CodificarBase64(bytes.data(), bytes.size()), denovo) && denovo == bytes,
           "bytes decodificados mudaram ao codificar e decodificar de novo");
    return 0;
}
