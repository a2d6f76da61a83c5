// TDateTime: local date and time as days since 1899-12-30 plus the fraction of the day;
// 0 means "no date". Conversions work at millisecond precision. Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

using TDateTime = double;

struct TPartesDataHora {
    int Ano = 1899, Mes = 12, Dia = 30;
    int Hora = 0, Minuto = 0, Segundo = 0, Milissegundo = 0;
};

TDateTime CodificarDataHora(const TPartesDataHora& APartes);
TDateTime CodificarDataHora(int AAno, int AMes, int ADia, int AHora = 0, int AMinuto = 0, int ASegundo = 0,
                            int AMilissegundo = 0);
TPartesDataHora DecodificarDataHora(TDateTime AValor);

// Whole milliseconds since 1899-12-30 00:00 and back: the exact form for arithmetic.
int64_t ParaMilissegundos(TDateTime AValor);
TDateTime DeMilissegundos(int64_t AMilissegundos);

TDateTime IncMilissegundos(TDateTime AValor, int64_t AQuantidade);
TDateTime IncSegundos(TDateTime AValor, int64_t AQuantidade);
TDateTime IncMinutos(TDateTime AValor, int64_t AQuantidade);
// Whole seconds from AInicio to AFim (negative when AFim is earlier), truncated.
int64_t SegundosEntre(TDateTime AInicio, TDateTime AFim);

// Local wall clock <-> TDateTime, through the C library's time zone.
TDateTime DeTimePoint(std::chrono::system_clock::time_point AInstante);
std::chrono::system_clock::time_point ParaTimePoint(TDateTime AValor);
TDateTime Agora();
// Seconds since the epoch on the UTC clock: for waits that must not jump with the local time
// (a change of daylight saving time) and that a later run may read back.
int64_t SegundosUtcAgora();

// "yyyy-mm-dd hh:nn:ss.zzz" and "yyyy-mm-dd".
std::string FormatarDataHora(TDateTime AValor);
std::string FormatarData(TDateTime AValor);
