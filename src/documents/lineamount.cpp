/*
 * Turns a bill line's factor texts into its area, volume and amount. Each text is parsed with its
 * own default, area and volume pass back through their 15-digit text before the next product, and
 * the product is rounded to the cent in three half-even steps.
 */
#include "documents/lineamount.h"

#include <cmath>

double LineFactor(const QString &text, double fallback)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

namespace {

// To the nearest whole number, a tie to the even one, whatever the rounding mode.
long double roundHalfEven(long double x)
{
    const long double down = std::floor(x);
    const long double fraction = x - down;
    if (fraction < 0.5L)
        return down;
    if (fraction > 0.5L)
        return down + 1;
    // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return std::fmod(down, 2.0L) == 0 ? down : down + 1;
}

} // namespace

double RoundLineAmount(long double raw)
{
    // Rounding to four decimals first means a product such as 0.12500001 is treated as 0.125, a
    // tie, when the cent step judges it.
    const long double a1 = roundHalfEven(raw * 10000.0L) / 10000.0L;
    const long double a2 = roundHalfEven(a1 / 0.01L) * 0.01L;
    return double(roundHalfEven(a2 * 10000.0L) / 10000.0L);
}

QString LineNumberText(double value)
{
    return QString::number(value, 'g', 15);
}

TLineAmount CalcLineAmount(const TLineFactors &factors)
{
    TLineAmount result;
    result.area = LineFactor(factors.len, 1) * LineFactor(factors.width, 1);
    // Reading the area back through LineNumberText drops digits past 15 significant ones, so the
    // volume is built from the area as the field would show it.
    const double area = LineFactor(LineNumberText(result.area), 1);
    result.volume = area * LineFactor(factors.height, 1);
    const double volume = LineFactor(LineNumberText(result.volume), 1);
    const long double raw = static_cast<long double>(LineFactor(factors.num, 0)) *
                            LineFactor(factors.price, 0) * volume * LineFactor(factors.weight, 1) *
                            LineFactor(factors.discount, 1);
    result.amount = RoundLineAmount(raw);
    return result;
}
