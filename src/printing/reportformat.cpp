/*
 * Converts report values between QVariant, numbers, dates and display text, and formats them with
 * printf-style codes, digit patterns built from 0 and #, or date patterns. FormatReportValue picks
 * a formatter from the value's type and the pattern's form. ReportNumber and ReportDateTime are
 * the conversions the expression evaluator also uses, and ReportValueText gives the default text
 * whenever no pattern applies.
 */
#include "printing/reportformat.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>
#include <optional>

bool IsReportNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Bools count as 1 or 0. Texts are trimmed and must parse to a finite number. Every other type,
// and null, gives nullopt.
std::optional<double> ReportNumber(const QVariant &value)
{
    if (IsReportNumber(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    return std::nullopt;
}

QDateTime ReportDateTime(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // The string forms are tried from most to least precise; a text matching none of them
        // gives an invalid QDateTime.
        for (const char *form : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime parsed = QDateTime::fromString(text, QLatin1String(form));
            if (parsed.isValid())
                return parsed;
        }
    }
    return {};
}

namespace {

QString generalNumber(double value)
{
    if (value == 0)
        return QStringLiteral("0"); // never "-0"
    // Fifteen significant digits, upper-cased so that any exponent prints as "E".
    return QString::number(value, 'g', 15).toUpper();
}

// Digits of the integer part with "," every three digits.
QString withThousands(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes before every position whose remaining digit count is a multiple of three:
        // "1234567" gives "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

QString fixedNumber(double value, int decimals, bool thousands)
{
    QString text = QString::number(std::fabs(value), 'f', decimals);
    if (thousands) {
        const qsizetype point = text.indexOf(u'.');
        text = withThousands(text.left(point < 0 ? text.size() : point)) +
               (point < 0 ? QString() : text.mid(point));
    }
    // The minus sign is kept only when a non-zero digit remains, so -0.001 with two decimals gives
    // "0.00".
    const bool negative = value < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? u'-' + text : text;
}

struct TPrintfFormat
{
    int precision = -1;
    QChar kind;
};

// The pattern must be a whole printf-like code such as "%.3f" or "%-8n". The width is matched but
// ignored, and precision is capped at 18.
std::optional<TPrintfFormat> printfFormat(const QString &format)
{
    static const QRegularExpression pattern(
        QStringLiteral("^%-?(\\d*)(?:\\.(\\d+))?([gGfFmMnNdDeE])$"));
    const auto match = pattern.match(format);
    if (!match.hasMatch())
        return std::nullopt;
    TPrintfFormat result;
    if (match.capturedLength(2) > 0)
        result.precision = qMin(match.captured(2).toInt(), 18);
    result.kind = match.captured(3).at(0).toLower();
    return result;
}

QString applyPrintf(const TPrintfFormat &format, double value)
{
    // f, n and m default to two decimals; n and m add thousands separators.
    switch (format.kind.unicode()) {
    case u'g':
        return generalNumber(value);
    case u'f':
        return fixedNumber(value, format.precision < 0 ? 2 : format.precision, false);
    case u'n':
        return fixedNumber(value, format.precision < 0 ? 2 : format.precision, true);
    case u'm': {
        const QString text = fixedNumber(value, format.precision < 0 ? 2 : format.precision, true);
        // The currency sign goes after the minus sign: -1234.5 with "%m" gives "-¥1,234.50".
        return text.startsWith(u'-') ? QStringLiteral("-¥") + text.mid(1)
                                     : QStringLiteral("¥") + text;
    }
    case u'd':
        // Rounds with the current rounding mode and prints no decimals.
        return fixedNumber(std::nearbyint(value), 0, false);
    case u'e':
        return QString::number(value, 'E', format.precision < 0 ? 15 : format.precision);
    }
    return generalNumber(value);
}

// Any y or d, in either case, marks a pattern as a date pattern.
bool looksLikeDatePattern(const QString &format)
{
    return format.contains(QRegularExpression(QStringLiteral("[yYdD]")));
}

} // namespace

QString ReportValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (IsReportNumber(value))
        return generalNumber(value.toDouble());
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A date-time at exactly midnight shows only its date.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

// The checks run in order: null; hidden zeros; empty pattern; printf code; date; number pattern.
// The first that applies decides, and anything left over shows as plain text.
QString FormatReportValue(const QVariant &value, const QString &format, bool hideZeros)
{
    if (!value.isValid() || value.isNull())
        return {};
    const bool numeric = IsReportNumber(value);
    if (hideZeros && numeric && value.toDouble() == 0)
        return {};
    if (format.isEmpty())
        return ReportValueText(value);
    if (const auto printf = printfFormat(format)) {
        const auto number = numeric ? std::optional<double>(value.toDouble()) : std::nullopt;
        // Non-numeric values, numeric texts such as '12.5' included, ignore a printf code and show
        // as plain text.
        return number ? applyPrintf(*printf, *number) : ReportValueText(value);
    }
    // Numeric values are never date-formatted, but texts that parse as dates are.
    if (const QDateTime dt = ReportDateTime(value); dt.isValid() && !numeric)
        return FormatReportDateTime(format, dt);
    // A number given a date-like pattern falls through to plain text: 5 with "yyyy" gives "5".
    if (numeric && !looksLikeDatePattern(format))
        return FormatReportFloat(format, value.toDouble());
    return ReportValueText(value);
}

QString FormatReportFloat(const QString &pattern, double value)
{
    if (!std::isfinite(value))
        return ReportValueText(value);
    QString section = pattern;
    const qsizetype semicolon = pattern.indexOf(u';');
    bool negativeSection = false;
    // Only the first ";" splits the pattern. Negative values use the second section and no minus
    // sign is added, so "0.00;(0.00)" gives "(3.00)" for -3. Zero uses the first section.
    if (semicolon >= 0) {
        if (value < 0) {
            section = pattern.mid(semicolon + 1);
            negativeSection = true;
        } else {
            section = pattern.left(semicolon);
        }
    }
    const qsizetype first = section.indexOf(QRegularExpression(QStringLiteral("[0#]")));
    // A section with no 0 or # is printed as it stands, whatever the value.
    if (first < 0)
        return section;
    const qsizetype last = section.lastIndexOf(QRegularExpression(QStringLiteral("[0#]")));
    const QString prefix = section.left(first);
    const QString suffix = section.mid(last + 1);
    // For example, "#,##0.00" with 1234.5: the body is the whole pattern, giving two minimum and
    // two maximum decimals, one minimum integer digit and grouping on. The digits "1234.50" then
    // become "1,234.50".
    const QString body = section.mid(first, last - first + 1);
    const qsizetype point = body.indexOf(u'.');
    const QString integerPart = point < 0 ? body : body.left(point);
    const QString fractionPart = point < 0 ? QString() : body.mid(point + 1);
    // beyond 20 decimals a double has nothing left to show
    const int minDecimals = int(qMin<qsizetype>(fractionPart.count(u'0'), 20));
    const int maxDecimals = int(qMin<qsizetype>(minDecimals + fractionPart.count(u'#'), 20));
    const int minIntegerDigits = int(integerPart.count(u'0'));
    const bool thousands = integerPart.contains(u',');

    // halves away from zero, as printed forms expect
    const double scale = std::pow(10.0, maxDecimals);
    const double magnitude = std::round(std::fabs(value) * scale) / scale;
    QString digits = QString::number(magnitude, 'f', maxDecimals);
    QString integerDigits = digits.section(u'.', 0, 0);
    QString decimals = digits.section(u'.', 1, 1);
    // Trailing zeros are trimmed down to the minimum: "0.0#" gives "2.5" for 2.5 and "2.46" for
    // 2.456.
    while (decimals.size() > minDecimals && decimals.endsWith(u'0'))
        decimals.chop(1);
    // With no 0 before the point, a zero integer part disappears: "#.##" gives ".5" for 0.5.
    if (integerDigits == u"0" && minIntegerDigits == 0)
        integerDigits.clear();
    while (integerDigits.size() < minIntegerDigits)
        integerDigits.prepend(u'0');
    if (thousands)
        integerDigits = withThousands(integerDigits);
    QString text = integerDigits;
    if (!decimals.isEmpty())
        text += u'.' + decimals;
    // A negative value that rounds to zero loses its sign: -0.004 with "0.00" gives "0.00".
    const bool negative = value < 0 && magnitude != 0 && !negativeSection;
    return prefix + (negative ? QStringLiteral("-") : QString()) + text + suffix;
}

QString FormatReportDateTime(const QString &pattern, const QDateTime &value)
{
    if (!value.isValid())
        return {};
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    bool afterHour = false;
    // Returns the length of the run of the same letter starting at at, ignoring case, so "Mm"
    // counts as two.
    const auto run = [&pattern](qsizetype at) {
        qsizetype n = 1;
        while (at + n < pattern.size() && pattern[at + n].toLower() == pattern[at].toLower())
            ++n;
        return n;
    };
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        const QChar lower = c.toLower();
        // Quoted text is copied without its quotes. A quote that never closes takes the rest of
        // the pattern.
        if (c == u'"' || c == u'\'') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const qsizetype n = run(i);
        if (lower == u'y') {
            // Three or more y letters print the full year; fewer print the year modulo 100 as two
            // digits.
            out += n >= 3 ? QString::number(date.year()) : two(date.year() % 100);
            afterHour = false;
        } else if (lower == u'm') {
            // An m run after an h run means minutes, so "hh:mm" prints minutes, since characters
            // such as ":" do not reset afterHour; only y, m and d do. n always means minutes.
            if (afterHour) {
                out += n >= 2 ? two(time.minute()) : QString::number(time.minute());
            } else if (n >= 2) {
                out += two(date.month());
            } else {
                out += QString::number(date.month());
            }
            afterHour = false;
        } else if (lower == u'd') {
            out += n >= 2 ? two(date.day()) : QString::number(date.day());
            afterHour = false;
        } else if (lower == u'h') {
            out += n >= 2 ? two(time.hour()) : QString::number(time.hour());
            afterHour = true;
        } else if (lower == u'n') {
            out += n >= 2 ? two(time.minute()) : QString::number(time.minute());
        } else if (lower == u's') {
            out += n >= 2 ? two(time.second()) : QString::number(time.second());
        } else if (lower == u'z') {
            // A z run of any length prints three-digit milliseconds.
            out += QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
        } else {
            // Any other run of characters, letters included, is copied as it stands.
            out += pattern.mid(i, n);
        }
        i += n;
    }
    return out;
}
