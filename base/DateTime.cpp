/*
 * Converts between day-count doubles, calendar parts, system clock instants and text. Whole
 * milliseconds since 1899-12-30 are the common form: decoding, adding and taking differences first
 * round the double to them, so tiny binary errors are gone before anything is split. Calendar work
 * uses day numbers counted from 1970-01-01, shifted by DiaZeroDesdeEpoca. The time zone enters
 * only in DeTimePoint and ParaTimePoint.
 */
#include "base/DateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr int64_t MsPorDia = 86400000;

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil algorithms).
int64_t DiasDesdeEpoca(int64_t y, unsigned m, unsigned d) {
    // The year is made to start in March, so a leap day falls at its end and the month formula
    // needs no leap test; January and February count with the year before.
    y -= m <= 2;
    // Subtracting 399 turns truncation into floor, which keeps yoe within 0 to 399: year -1 gives
    // era -1 and yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DiasDesdeEpoca. Day 0 gives era 4, yoe 369, doy 306 and mp 10 (January, counted from
// March), hence 1970-01-01 once the year is raised by one for m <= 2.
void DataDeDias(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

// 1899-12-30 counted from 1970-01-01.
constexpr int64_t DiaZeroDesdeEpoca = -25569;

}  // namespace

// Rounds rather than truncates, because a stored time is a binary fraction that may lie just below
// its millisecond.
int64_t ParaMilissegundos(TDateTime AValor) { return static_cast<int64_t>(std::llround(AValor * MsPorDia)); }

TDateTime DeMilissegundos(int64_t AMilissegundos) {
    return static_cast<double>(AMilissegundos) / static_cast<double>(MsPorDia);
}

TDateTime CodificarDataHora(const TPartesDataHora& p) {
    int64_t dias =
        DiasDesdeEpoca(p.Ano, static_cast<unsigned>(p.Mes), static_cast<unsigned>(p.Dia)) - DiaZeroDesdeEpoca;
    // The time parts simply add up, so Hora 24 lands on midnight of the next day.
    int64_t ms = ((static_cast<int64_t>(p.Hora) * 60 + p.Minuto) * 60 + p.Segundo) * 1000 + p.Milissegundo;
    return DeMilissegundos(dias * MsPorDia + ms);
}

TDateTime CodificarDataHora(int AAno, int AMes, int ADia, int AHora, int AMinuto, int ASegundo, int AMilissegundo) {
    return CodificarDataHora(TPartesDataHora{AAno, AMes, ADia, AHora, AMinuto, ASegundo, AMilissegundo});
}

TPartesDataHora DecodificarDataHora(TDateTime AValor) {
    int64_t total = ParaMilissegundos(AValor);
    // Floors instead of truncating, so ms is never negative: -0.25 gives total -21600000, dias -1
    // and ms 64800000, which is 18:00 on 1899-12-29.
    int64_t dias = total >= 0 ? total / MsPorDia : -((-total + MsPorDia - 1) / MsPorDia);
    int64_t ms = total - dias * MsPorDia;
    TPartesDataHora p;
    DataDeDias(dias + DiaZeroDesdeEpoca, p.Ano, p.Mes, p.Dia);
    p.Milissegundo = static_cast<int>(ms % 1000);
    ms /= 1000;
    p.Segundo = static_cast<int>(ms % 60);
    ms /= 60;
    p.Minuto = static_cast<int>(ms % 60);
    p.Hora = static_cast<int>(ms / 60);
    return p;
}

TDateTime IncMilissegundos(TDateTime AValor, int64_t AQuantidade) {
    // Adding whole milliseconds keeps repeated steps from piling up floating-point error.
    return DeMilissegundos(ParaMilissegundos(AValor) + AQuantidade);
}
TDateTime IncSegundos(TDateTime AValor, int64_t AQuantidade) { return IncMilissegundos(AValor, AQuantidade * 1000); }
TDateTime IncMinutos(TDateTime AValor, int64_t AQuantidade) { return IncMilissegundos(AValor, AQuantidade * 60000); }

int64_t SegundosEntre(TDateTime AInicio, TDateTime AFim) {
    return (ParaMilissegundos(AFim) - ParaMilissegundos(AInicio)) / 1000;
}

TDateTime DeTimePoint(std::chrono::system_clock::time_point AInstante) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(AInstante.time_since_epoch()).count();
    // Floored for instants before 1970, so resto stays within 0 to 999: ms -1 gives segundos -1
    // and resto 999.
    std::time_t segundos = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
    int resto = static_cast<int>(ms - static_cast<int64_t>(segundos) * 1000);
    std::tm local{};
    // Fills the local struct; plain localtime would share a static one between threads.
    localtime_r(&segundos, &local);
    return CodificarDataHora(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                             local.tm_sec, resto);
}

std::chrono::system_clock::time_point ParaTimePoint(TDateTime AValor) {
    TPartesDataHora p = DecodificarDataHora(AValor);
    std::tm local{};
    local.tm_year = p.Ano - 1900;
    local.tm_mon = p.Mes - 1;
    local.tm_mday = p.Dia;
    local.tm_hour = p.Hora;
    local.tm_min = p.Minuto;
    local.tm_sec = p.Segundo;
    // Makes mktime decide whether daylight saving time applies on that date; 0 would declare it
    // not in force.
    local.tm_isdst = -1;
    std::time_t t = std::mktime(&local);
    // mktime handles whole seconds only, so the milliseconds are added back here.
    return std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(p.Milissegundo);
}

TDateTime Agora() { return DeTimePoint(std::chrono::system_clock::now()); }

int64_t SegundosUtcAgora() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string FormatarDataHora(TDateTime AValor) {
    TPartesDataHora p = DecodificarDataHora(AValor);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Ano, p.Mes, p.Dia, p.Hora, p.Minuto,
                  p.Segundo, p.Milissegundo);
    return buf;
}

// Ten characters cover yyyy-mm-dd for years of four digits.
std::string FormatarData(TDateTime AValor) { return FormatarDataHora(AValor).substr(0, 10); }
