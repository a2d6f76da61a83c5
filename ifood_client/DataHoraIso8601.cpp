/*
 * Parses a date-time from left to right with a cursor over the text and converts it to the
 * machine's local time. Date, time and zone are consumed in that order, each step starting where
 * the previous one stopped, and the first mismatch ends the reading with no value. Ranges are
 * checked before the arithmetic, which goes through Unix milliseconds so that localtime_r can
 * apply the local zone's rules.
 */
#include "ifood_client/DataHoraIso8601.h"

#include <cstdint>
#include <ctime>

namespace {

// Days of 1899-12-30 (TDateTime zero) counted from 1970-01-01.
constexpr int64_t DiaZeroDesdeEpocaUnix = -25569;
constexpr int64_t MsPorDia = 86400000;

class TLeitor {
public:
    explicit TLeitor(std::string_view ATexto) : FTexto(ATexto) {}

    bool Fim() const { return FPos == FTexto.size(); }
    // The end of the text reads as NUL, which is no digit and no separator, so the tests built on
    // this need no bounds check of their own.
    char Atual() const { return Fim() ? '\0' : FTexto[FPos]; }
    bool Consumir(char c) {
        if (Atual() != c) return false;
        ++FPos;
        return true;
    }
    bool EhDigito() const { return Atual() >= '0' && Atual() <= '9'; }
    // Exactly ADigitos decimal digits.
    bool Numero(int ADigitos, int& AValor) {
        AValor = 0;
        for (int i = 0; i < ADigitos; ++i) {
            // On failure the cursor stays after the digits already read; nothing rewinds it, since
            // the caller then gives up on the whole text.
            if (!EhDigito()) return false;
            AValor = AValor * 10 + (FTexto[FPos++] - '0');
        }
        return true;
    }
    // The digits of a fraction as milliseconds; further digits are read and dropped.
    bool Fracao(int& AMilissegundos) {
        if (!EhDigito()) return false;
        AMilissegundos = 0;
        int lidos = 0;
        while (EhDigito()) {
            if (lidos < 3) AMilissegundos = AMilissegundos * 10 + (FTexto[FPos] - '0');
            ++lidos;
            ++FPos;
        }
        // Pads a short fraction to milliseconds: ".5" reads 5 and becomes 500, while ".1239"
        // already stopped at 123.
        for (; lidos < 3; ++lidos) AMilissegundos *= 10;
        return true;
    }

private:
    std::string_view FTexto;
    size_t FPos = 0;
};

bool Bissexto(int AAno) { return (AAno % 4 == 0 && AAno % 100 != 0) || AAno % 400 == 0; }

int DiasDoMes(int AAno, int AMes) {
    static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // AMes must be 1 to 12 here; the caller tests the month first in the same condition.
    return AMes == 2 && Bissexto(AAno) ? 29 : dias[AMes - 1];
}

}  // namespace

std::optional<TDateTime> LerDataHoraIso8601Local(std::string_view ATexto) {
    TLeitor l(ATexto);
    int ano = 0, mes = 0, dia = 0;
    if (!l.Numero(4, ano)) return std::nullopt;
    // The first "-" fixes the form for the whole date: "2024-0131" is refused, "20240131" is read.
    bool estendido = l.Consumir('-');
    if (!l.Numero(2, mes)) return std::nullopt;
    if (estendido && !l.Consumir('-')) return std::nullopt;
    if (!l.Numero(2, dia)) return std::nullopt;
    if (mes < 1 || mes > 12 || dia < 1 || dia > DiasDoMes(ano, mes)) return std::nullopt;

    int hora = 0, minuto = 0, segundo = 0, ms = 0;
    int64_t deslocamentoMin = 0;
    if (!l.Fim()) {
        if (!l.Consumir('T') && !l.Consumir('t')) return std::nullopt;
        if (!l.Numero(2, hora)) return std::nullopt;
        bool comDoisPontos = l.Consumir(':');
        if (!l.Numero(2, minuto)) return std::nullopt;
        // Seconds must follow the style of the minutes. In "10:3045" this finds no second ":", so
        // "45" is left over and fails the end test below.
        if (comDoisPontos ? l.Consumir(':') : l.EhDigito()) {
            if (!l.Numero(2, segundo)) return std::nullopt;
            if ((l.Consumir('.') || l.Consumir(',')) && !l.Fracao(ms)) return std::nullopt;
        }
        // 24:00:00 is the end of the day, the same instant as the next midnight.
        bool fimDoDia = hora == 24 && minuto == 0 && segundo == 0 && ms == 0;
        if ((hora > 23 && !fimDoDia) || minuto > 59 || segundo > 59) return std::nullopt;

        if (l.Consumir('Z') || l.Consumir('z')) {
            // UTC
        } else if (l.Atual() == '+' || l.Atual() == '-') {
            int sinal = l.Atual() == '-' ? -1 : 1;
            l.Consumir(l.Atual());
            int dh = 0, dm = 0;
            if (!l.Numero(2, dh)) return std::nullopt;
            if (l.Consumir(':')) {
                if (!l.Numero(2, dm)) return std::nullopt;
            } else if (l.EhDigito() && !l.Numero(2, dm)) {
                return std::nullopt;
            }
            if (dh > 23 || dm > 59) return std::nullopt;
            // Minutes that the text's clock is ahead of UTC, so they are subtracted later: 10:00
            // at -03:00 gives -180 and becomes 13:00 UTC.
            deslocamentoMin = sinal * (dh * 60 + dm);
        }
        if (!l.Fim()) return std::nullopt;
    }

    // Wall-clock time at that offset -> UTC -> local. Through time_t rather than
    // system_clock, whose nanosecond count cannot reach years before 1678 or after 2261.
    int64_t msNoFusoDoTexto = ParaMilissegundos(CodificarDataHora(ano, mes, dia)) +
                              ((static_cast<int64_t>(hora) * 60 + minuto) * 60 + segundo) * 1000 + ms;
    int64_t msUtcUnix = msNoFusoDoTexto - deslocamentoMin * 60000 + DiaZeroDesdeEpocaUnix * MsPorDia;
    // Rounds down rather than toward zero, so that the milliseconds left over stay within 0 to 999
    // before 1970: -1 ms becomes second -1 plus 999 ms.
    int64_t segundos = msUtcUnix >= 0 ? msUtcUnix / 1000 : -((-msUtcUnix + 999) / 1000);
    std::time_t instante = static_cast<std::time_t>(segundos);
    std::tm local{};
    if (localtime_r(&instante, &local) == nullptr) return std::nullopt;
    return CodificarDataHora(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                             local.tm_sec, static_cast<int>(msUtcUnix - segundos * 1000));
}
