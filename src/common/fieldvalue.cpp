/*
 * Converts values given to a TMemTable field into the stored form of the field's kind, and stored
 * values back into text. sourceOf() sorts any QVariant into a few sources. convertValue() then
 * picks the rule for each pair of field kind and source, with helpers that read integers, numbers
 * and date-times from text. TFieldDef::convert() calls it leniently and parseText() strictly,
 * where text that is no number is refused instead of read as 0. valueText() gives the one text
 * form used for display and comparison.
 */
#include "common/fieldvalue.h"

#include "common/conversions.h"
#include "common/gbktext.h"

#include <QDateTime>
#include <QJsonValue>
#include <QLocale>
#include <bit>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------------------
// Values and their conversion
// ---------------------------------------------------------------------------------------

namespace {

constexpr auto DateTimeFormat = u"yyyy-MM-dd HH:mm:ss";

enum class Source
{
    Null,
    Text,
    Signed,
    Unsigned,
    Real,
    Bool,
    DateTime,
    Date,
    Bytes,
    Other
};

Source sourceOf(const QVariant &value)
{
    // An invalid QVariant and a typed null both count as Null, so unassigned values and database
    // NULLs are treated alike.
    if (!value.isValid() || value.isNull())
        return Source::Null;
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QChar:
        return Source::Text;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return Source::Signed;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Source::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float:
        return Source::Real;
    case QMetaType::Bool:
        return Source::Bool;
    case QMetaType::QDateTime:
        return Source::DateTime;
    case QMetaType::QDate:
        return Source::Date;
    case QMetaType::QByteArray:
        return Source::Bytes;
    default:
        return Source::Other;
    }
}

bool isNumeric(Source s)
{
    // Bool counts as a number, so true compares equal to 1 and converts to 1.0.
    return s == Source::Signed || s == Source::Unsigned || s == Source::Real || s == Source::Bool;
}

QString doubleText(double d)
{
    // 15 significant digits hide binary noise: 0.1 + 0.2 gives 0.3, and 1e20 gives 1e+20.
    return QString::number(d, 'g', 15);
}

// The text of a stored or given value, as the table shows it.
QString valueText(const QVariant &value)
{
    switch (sourceOf(value)) {
    case Source::Null:
        return {};
    case Source::Real:
        return doubleText(value.toDouble());
    case Source::Bool:
        return value.toBool() ? u"True"_s : u"False"_s;
    case Source::DateTime:
        return value.toDateTime().toString(DateTimeFormat);
    case Source::Date:
        return value.toDate().toString(u"yyyy-MM-dd");
    case Source::Bytes:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

// Digits at text[pos, pos + count) as a number, -1 when any is no digit.
int digitsAt(QStringView text, qsizetype pos, qsizetype count)
{
    if (pos + count > text.size())
        return -1;
    int n = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// "yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss[.zzz]]" (also with 'T'), read without the general
// parser because 100 000 rows of them arrive at a time; other forms go to Qt's readers.
QDateTime parseDateTime(QStringView text)
{
    // Positions 4 and 7 hold the dashes of yyyy-MM-dd; text of that shape with an impossible date
    // returns invalid at once and is not tried against the other forms.
    if (text.size() >= 10 && text[4] == u'-' && text[7] == u'-') {
        const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
        if (!date.isValid())
            return {};
        if (text.size() == 10)
            return date.startOfDay();
        if ((text[10] == u' ' || text[10] == u'T') && text.size() >= 16 && text[13] == u':') {
            const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2);
            int second = 0, msec = 0;
            qsizetype end = 16;
            // Seconds are optional; milliseconds are read only when exactly three digits after a
            // point end the text.
            if (text.size() >= 19 && text[16] == u':') {
                second = digitsAt(text, 17, 2);
                end = 19;
                if (text.size() == 23 && text[19] == u'.') {
                    msec = digitsAt(text, 20, 3);
                    end = 23;
                }
            }
            const QTime time(hour, minute, second, msec);
            // end must reach the text's size, so anything left over, such as a zone suffix, sends
            // the text on to the slower readers.
            if (end == text.size() && time.isValid())
                return QDateTime(date, time);
        }
    }
    const QString s = text.toString();
    // Slash forms with one-digit month, day and hour are tried from most to least complete, with
    // ISO with milliseconds as the last chance.
    for (const auto format : {u"yyyy/M/d H:mm:ss", u"yyyy/M/d H:mm", u"yyyy/M/d"}) {
        const QDateTime dt = QDateTime::fromString(s, format);
        if (dt.isValid())
            return dt;
    }
    return QDateTime::fromString(s, Qt::ISODateWithMs);
}

std::optional<double> parseDouble(QStringView text)
{
    bool ok = false;
    const double d = QLocale::c().toDouble(AsciiNumberText(text), &ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// A whole number within [low, high], std::nullopt when there is none.
std::optional<qlonglong> integerFrom(const QVariant &value, Source source, bool strict,
                                     qlonglong low, qlonglong high)
{
    auto inRange = [&](qlonglong n) -> std::optional<qlonglong> {
        if (n < low || n > high)
            return std::nullopt;
        return n;
    };
    auto fromDouble = [&](double d) -> std::optional<qlonglong> {
        // doubles are rounded half to even, as the platform's rounding mode does
        const double r = std::nearbyint(d);
        // ±9.2e18 lies just inside the qlonglong range, so the cast after it is defined; anything
        // larger is refused rather than wrapped.
        if (!std::isfinite(r) || r < -9.2e18 || r > 9.2e18)
            return std::nullopt;
        return inRange(qlonglong(r));
    };
    switch (source) {
    case Source::Signed:
        return inRange(value.toLongLong());
    case Source::Unsigned: {
        const qulonglong u = value.toULongLong();
        // Values above the largest qlonglong are refused before the signed cast could wrap them.
        if (u > qulonglong(std::numeric_limits<qlonglong>::max()))
            return std::nullopt;
        return inRange(qlonglong(u));
    }
    case Source::Real:
        return fromDouble(value.toDouble());
    case Source::Bool:
        return value.toBool() ? 1 : 0;
    case Source::Text: {
        // Text is tried as a whole integer first and only then as a decimal, so "12" gives 12
        // exactly, while "12.5" goes through the double and rounds to 12.
        const QString text = AsciiNumberText(value.toString().trimmed());
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        if (ok)
            return inRange(n);
        if (const auto d = parseDouble(text))
            return fromDouble(*d);
        if (strict)
            return std::nullopt;
        return 0; // a text that is no number reads as 0
    }
    default:
        return std::nullopt;
    }
}

std::optional<QVariant> convertValue(const TFieldDef &def, const QVariant &given, bool strict)
{
    QVariant value = given;
    // A QJsonValue is unwrapped first, so a JSON number, string, boolean or null takes the same
    // paths as a plain value.
    if (value.typeId() == QMetaType::QJsonValue)
        value = value.toJsonValue().toVariant();
    const Source source = sourceOf(value);
    if (source == Source::Null)
        return QVariant();
    if (source == Source::Other)
        return std::nullopt;
    // Blank text means null for every kind except Text and Memo, which keep the text as given.
    const bool emptyText = source == Source::Text && value.toString().trimmed().isEmpty();

    switch (def.kind) {
    case TFieldKind::Text:
    case TFieldKind::Memo: {
        if (source == Source::Real && !std::isfinite(value.toDouble()))
            return std::nullopt;
        // Other sources take the table's text form, so true becomes "True" and 0.5 becomes "0.5".
        QString text = source == Source::Text ? value.toString() : valueText(value);
        if (def.kind == TFieldKind::Text && def.size > 0)
            text = cutToGbkBytes(text, def.size);
        return QVariant(std::move(text));
    }
    case TFieldKind::SmallInt:
    case TFieldKind::Integer:
    case TFieldKind::LargeInt: {
        if (emptyText)
            return QVariant();
        // The range follows the kind: qint16 for SmallInt, qint32 for Integer and the full
        // qlonglong for LargeInt; 40000 into a SmallInt is refused even in lenient mode.
        qlonglong low = std::numeric_limits<qlonglong>::min();
        qlonglong high = std::numeric_limits<qlonglong>::max();
        if (def.kind == TFieldKind::SmallInt) {
            low = std::numeric_limits<qint16>::min();
            high = std::numeric_limits<qint16>::max();
        } else if (def.kind == TFieldKind::Integer) {
            low = std::numeric_limits<qint32>::min();
            high = std::numeric_limits<qint32>::max();
        }
        const auto n = integerFrom(value, source, strict, low, high);
        if (!n)
            return std::nullopt;
        // LargeInt keeps a qlonglong; the narrower kinds store an int, which their range already
        // fits.
        if (def.kind == TFieldKind::LargeInt)
            return QVariant(*n);
        return QVariant(int(*n));
    }
    case TFieldKind::Float:
    case TFieldKind::Currency: {
        if (emptyText)
            return QVariant();
        if (source == Source::Text) {
            if (const auto d = parseDouble(value.toString().trimmed()))
                return QVariant(*d);
            if (strict)
                return std::nullopt;
            // Lenient mode stores 0.0 for text that is no number; strict mode refuses it.
            return QVariant(0.0);
        }
        if (!isNumeric(source))
            return std::nullopt;
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return QVariant(d);
    }
    case TFieldKind::Boolean: {
        if (emptyText)
            return QVariant();
        if (source == Source::Text) {
            const QString t = value.toString().trimmed().toLower();
            // Only these words count, in any case and after trimming; other text such as "2" is
            // refused even in lenient mode, while the number 2 gives true.
            if (t == u"true" || t == u"t" || t == u"yes" || t == u"y" || t == u"1")
                return QVariant(true);
            if (t == u"false" || t == u"f" || t == u"no" || t == u"n" || t == u"0")
                return QVariant(false);
            return std::nullopt;
        }
        if (!isNumeric(source) || std::isnan(value.toDouble()))
            return std::nullopt;
        return QVariant(source == Source::Bool ? value.toBool() : value.toDouble() != 0.0);
    }
    case TFieldKind::DateTime: {
        if (emptyText)
            return QVariant();
        QDateTime dt;
        if (source == Source::DateTime)
            dt = value.toDateTime();
        else if (source == Source::Date)
            dt = value.toDate().startOfDay();
        else if (source == Source::Text)
            dt = parseDateTime(QStringView(value.toString()).trimmed());
        else
            return std::nullopt;
        // Unreadable text is an error, while an invalid QDateTime or QDate given as a value is
        // stored as null.
        if (!dt.isValid())
            return source == Source::Text ? std::nullopt : std::optional<QVariant>(QVariant());
        if (dt.timeSpec() != Qt::LocalTime) // one clock for every stored value
            dt = dt.toLocalTime();
        return QVariant(dt);
    }
    case TFieldKind::Blob:
        // Bytes are kept as given and text is stored as its UTF-8 bytes; numbers and dates are
        // refused.
        if (source == Source::Bytes)
            return value;
        if (source == Source::Text)
            return QVariant(value.toString().toUtf8());
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString StoredValueText(const QVariant &value)
{
    return valueText(value);
}

bool SameStoredValue(const QVariant &stored, const QVariant &wanted, bool caseInsensitive,
                     bool partialKey)
{
    const Source a = sourceOf(stored), b = sourceOf(wanted);
    // A null never matches anything, not even another null.
    if (a == Source::Null || b == Source::Null)
        return false;
    // Numbers compare by value unless partialKey is set: two integer-like values compare as
    // qlonglong and any real as double, so 1, 1.0 and true all match.
    if (isNumeric(a) && isNumeric(b) && !partialKey) {
        if (a != Source::Real && b != Source::Real)
            return stored.toLongLong() == wanted.toLongLong();
        return stored.toDouble() == wanted.toDouble();
    }
    const QString left = valueText(stored), right = valueText(wanted);
    const auto cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Everything else compares by text form; with partialKey the stored text need only begin with
    // the wanted one, so a stored 123 matches a wanted 12.
    if (partialKey)
        return left.startsWith(right, cs);
    return left.compare(right, cs) == 0;
}

std::optional<QVariant> TFieldDef::convert(const QVariant &value) const
{
    return convertValue(*this, value, false);
}

std::optional<QVariant> TFieldDef::parseText(const QString &text) const
{
    return convertValue(*this, QVariant(text), true);
}

QString TFieldDef::text(const QVariant &stored) const
{
    return valueText(stored);
}

QString TFieldDef::displayText(const QVariant &stored) const
{
    // Currency shows exactly two decimals (12.5 shows 12.50) where text() would give 12.5; a
    // non-empty Blob shows a marker instead of its bytes.
    if (kind == TFieldKind::Currency && sourceOf(stored) == Source::Real)
        return QString::number(stored.toDouble(), 'f', 2);
    if (kind == TFieldKind::Blob && !stored.toByteArray().isEmpty())
        return u"(BLOB)"_s;
    return text(stored);
}
