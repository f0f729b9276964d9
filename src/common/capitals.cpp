#include "common/capitals.h"

#include <cmath>

namespace {

constexpr char16_t Digits[] = u"零壹贰叁肆伍陆柒捌玖";
// Unit of the k-th digit from the right of the amount written with two decimals (k from 0).
constexpr char16_t Units[] = u"分角元拾佰仟万拾佰仟亿拾佰仟";
constexpr qsizetype UnitCount = std::size(Units) - 1;
constexpr double Largest = 999999999999.99;

constexpr QChar Zero = u'零';
constexpr QChar Yuan = u'元';
constexpr QChar Jiao = u'角';
constexpr QChar Fen = u'分';
constexpr char16_t Minus[] = u"负";

bool unitDroppedAfterZero(QChar unit)
{
    return unit == u'仟' || unit == u'佰' || unit == u'拾' || unit == Jiao || unit == Fen;
}

// Leaves one 零 of every run of zeros.
void collapseZeros(QString &text)
{
    const QString twoZeros = QStringLiteral("零零");
    qsizetype at;
    while ((at = text.indexOf(twoZeros)) >= 0)
        text.remove(at + 1, 1);
}

// Deletes the 零 of the first "零<unit>".
void dropZeroBefore(QString &text, QChar unit)
{
    const QChar pair[] = {Zero, unit};
    const qsizetype at = text.indexOf(QStringView(pair, 2));
    if (at >= 0)
        text.remove(at, 1);
}

void dropTrailingZero(QString &text)
{
    if (text.endsWith(Zero))
        text.chop(1);
}

// Digit-unit pairs from the fixed-point text; a zero drops its unit unless the unit is
// 元, 万 or 亿 (the leftmost pair always keeps it).
QString digitsWithUnits(const QString &fixed)
{
    QString digits = fixed;
    digits.remove(u'.');
    QString text;
    text.reserve(digits.size() * 2);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const qsizetype k = digits.size() - 1 - i;
        const QChar unit = Units[k];
        text.append(QChar(Digits[digits.at(i).unicode() - u'0']));
        if (i == 0 || digits.at(i) != u'0' || !unitDroppedAfterZero(unit))
            text.append(unit);
    }
    return text;
}

} // namespace

QString AmountToCapitals(double amount)
{
    if (!std::isfinite(amount))
        return {};
    const QString sign = amount >= 0 ? QString() : QString::fromUtf16(Minus);
    const double magnitude = std::fabs(amount);
    if (magnitude > Largest || magnitude < 0.01)
        return sign;

    const QString fixed = QString::number(magnitude, 'f', 2);
    if (fixed.size() - 1 > UnitCount) // cannot happen below Largest; never index past the units
        return sign;

    QString text = digitsWithUnits(fixed);
    collapseZeros(text);
    dropZeroBefore(text, u'亿');
    dropZeroBefore(text, u'万');
    dropZeroBefore(text, Yuan);
    dropTrailingZero(text);

    // An empty 万 group under a 亿 digit has left "亿万": it reads as a zero.
    const qsizetype emptyWan = text.indexOf(QStringLiteral("亿万"));
    if (emptyWan >= 0) {
        text[emptyWan + 1] = Zero;
        collapseZeros(text);
        dropZeroBefore(text, Yuan);
        dropTrailingZero(text);
    }
    // No whole yuan: start with the first non-zero unit.
    if (fixed.startsWith(QStringLiteral("0."))) {
        while (!text.isEmpty() && (text.front() == Yuan || text.front() == Zero))
            text.remove(0, 1);
    }

    if (text.endsWith(Yuan))
        text.append(u'整');
    else if (!text.endsWith(Fen) && !text.endsWith(Jiao))
        text.append(QStringLiteral("元整"));
    return sign + text;
}

QString AmountToCapitalDigits(double amount)
{
    constexpr double CentsLimit = 1e18; // 10^16 yuan
    if (!std::isfinite(amount))
        return {};
    const double cents = std::nearbyint(std::fabs(amount) * 100); // default mode: ties to even
    if (cents >= CentsLimit)
        return {};

    const QString number = QString::number(static_cast<qint64>(cents));
    QString text = amount >= 0 ? QString() : QString::fromUtf16(Minus);
    text.reserve(text.size() + number.size());
    for (const QChar digit : number)
        text.append(QChar(Digits[digit.unicode() - u'0']));
    return text;
}
