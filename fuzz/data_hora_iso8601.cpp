// The ISO 8601 reader with any text, as an event's createdAt may hold.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "fuzz/Exigir.h"
#include "ifood_client/DataHoraIso8601.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A zone with daylight saving in its history, the same on every machine.
    ::setenv("TZ", "America/Sao_Paulo", 1);
    ::tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string texto(reinterpret_cast<const char*>(AData), ASize);
    std::optional<TDateTime> valor = LerDataHoraIso8601Local(texto);
    if (!valor) return 0;
    Exigir(std::isfinite(*valor), "data e hora nao finita");
    // Blanks around the text are refused.
    Exigir(!LerDataHoraIso8601Local(" " + texto), "aceitou branco antes");
    Exigir(!LerDataHoraIso8601Local(texto + " "), "aceitou branco depois");
    const TPartesDataHora p = DecodificarDataHora(*valor);
    Exigir(p.Mes >= 1 && p.Mes <= 12 && p.Dia >= 1 && p.Dia <= 31 && p.Hora >= 0 && p.Hora <= 23 && p.Minuto >= 0 &&
               p.Minuto <= 59 && p.Segundo >= 0 && p.Segundo <= 59 && p.Milissegundo >= 0 && p.Milissegundo <= 999,
           "partes fora da faixa");
    return 0;
}
