/*
 * Reads QVariant values as numbers or text with fallbacks, and formats numbers. The number readers
 * first turn the variant into text through VarToStrDef and then parse that text, so a double
 * variant is read back from its 15-digit text. Also gives a bounded random number as text, turns
 * full-width digits and signs into ASCII, and adds one to a string of decimal digits.
 */
#include "common/conversions.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTime>
#include <cmath>

namespace {

bool isNullValue(const QVariant &value)
{
    // A valid but null value takes the default; an invalid one gives empty text in VarToStrDef,
    // which then fails to parse and reaches the default as well.
    return value.isValid() && value.isNull();
}

} // namespace

int VarToIntDef(const QVariant &value, int defaultValue)
{
    if (isNullValue(value))
        return defaultValue;
    bool ok = false;
    // " 42 " gives 42, "4.5" fails and gives the default, and a double variant 3.0 is written "3"
    // and gives 3.
    const int number = VarToStrDef(value, QString()).trimmed().toInt(&ok, 10);
    return ok ? number : defaultValue;
}

double VarToFloatDef(const QVariant &value, double defaultValue)
{
    if (isNullValue(value))
        return defaultValue;
    bool ok = false;
    const double number = VarToStrDef(value, QString()).trimmed().toDouble(&ok);
    // Text such as "inf" or "nan" may parse, but a non-finite result still falls back to the
    // default.
    return ok && std::isfinite(number) ? number : defaultValue;
}

QString VarToStrDef(const QVariant &value, const QString &defaultValue)
{
    // An invalid variant gives empty text rather than the default; only a null one gives the
    // default.
    if (!value.isValid())
        return {};
    if (value.isNull())
        return defaultValue;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToText(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return value.toString();
    }
}

QString RandomNumberText()
{
    // A number from 0 to 56599 inclusive.
    return QString::number(QRandomGenerator::global()->bounded(56600));
}

QString FloatToText(double value)
{
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    // With 15 significant digits, 0.1 + 0.2 prints as 0.3, and 1e20 prints in exponent form as
    // "1e+20".
    return QString::number(value, 'g', 15);
}

QString AsciiNumberText(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The full-width digits are consecutive code points, so the offset from ０ is the digit's
        // value.
        if (u >= u'０' && u <= u'９')
            result.append(QChar(u'0' + (u - u'０')));
        else if (u == u'．')
            result.append(u'.');
        else if (u == u'－' || u == u'\u2212')
            result.append(u'-');
        else if (u == u'＋')
            result.append(u'+');
        else
            result.append(c);
    }
    return result;
}

QString IncrementDigits(QString digits)
{
    qsizetype i = digits.size() - 1;
    // Trailing 9s become 0 and carry left: "199" gives "200", "99" gives "100" through the
    // prepended 1, and an empty string gives "1".
    for (; i >= 0 && digits[i] == u'9'; --i)
        digits[i] = u'0';
    if (i < 0)
        digits.prepend(u'1');
    else
        digits[i] = QChar(digits[i].unicode() + 1);
    return digits;
}
