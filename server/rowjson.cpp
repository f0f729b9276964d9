/*
 * Converts single column values between the JSON a client sends or receives and the QVariant the
 * store binds. read checks a member against its column's kind, size and range, and returns either
 * the value to store or a message naming the column. write turns a stored value back into JSON.
 * The date-time and Base64 helpers give both directions one text form, and nullOf supplies NULLs
 * that still carry their column's type.
 */
#include "server/rowjson.h"

#include <QRegularExpression>
#include <cmath>

using namespace Qt::StringLiterals;

QVariant TRowJson::nullOf(TColumnKind kind)
{
    switch (kind) {
    case TColumnKind::Integer:
        // The null variant keeps its metatype, so a NULL still binds with the column's type.
        return QVariant(QMetaType(QMetaType::LongLong));
    case TColumnKind::Double:
        return QVariant(QMetaType(QMetaType::Double));
    case TColumnKind::Memo:
    case TColumnKind::Blob:
        return QVariant(QMetaType(QMetaType::QByteArray));
    default:
        return QVariant(QMetaType(QMetaType::QString));
    }
}

QDateTime TRowJson::parseDateTime(const QString &text)
{
    // Groups 1–3 hold the date and groups 4–6 the time. The time, its seconds and a fraction of up
    // to three digits are each optional, and the fraction is matched but not captured.
    static const QRegularExpression form(
        uR"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d{1,3})?)?)?\s*$)"_s);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    // Groups that did not match capture empty text, which toInt reads as 0, so a date alone gets
    // the time 00:00:00. QDate rejects a month of 13 or a day past the month's end.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QString TRowJson::formatDateTime(const QDateTime &value)
{
    return value.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

QByteArray TRowJson::mimeBase64(const QByteArray &bytes)
{
    const QByteArray plain = bytes.toBase64();
    QByteArray out;
    // The output adds two bytes of CRLF for every 76 characters, about size/38, plus two bytes to
    // spare.
    out.reserve(plain.size() + plain.size() / 38 + 2);
    // For example, 100 Base64 characters become 76 characters, CRLF, then the remaining 24; no
    // break follows the last line.
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        if (i > 0)
            out.append("\r\n");
        out.append(plain.mid(i, 76));
    }
    return out;
}

namespace {

// A member's text: a JSON number written out, a boolean as 1 or 0.
QString textOf(const QJsonValue &value)
{
    // Seventeen significant digits are enough to write any double exactly.
    return value.isString()   ? value.toString()
           : value.isDouble() ? QString::number(value.toDouble(), 'g', 17)
           : value.isBool()   ? (value.toBool() ? u"1"_s : u"0"_s)
                              : QString();
}

// A member read as a number: a JSON number as it is (not through its text), a boolean as 1
// or 0, a text as what it says; std::nullopt for a text that is not a number.
std::optional<double> numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    bool ok = false;
    // A text is trimmed before conversion, and empty text fails. Members that are neither strings,
    // numbers nor booleans read as empty text and fail too.
    const double d = value.toString().trimmed().toDouble(&ok);
    return ok ? std::optional(d) : std::nullopt;
}

bool isBlankText(const QJsonValue &value)
{
    return value.isString() && value.toString().trimmed().isEmpty();
}

} // namespace

std::optional<QVariant> TRowJson::read(const TColumnDef &column, const QJsonValue &value,
                                       QString *error)
{
    const auto refuse = [&](const QString &why) -> std::optional<QVariant> {
        *error = u"字段[%1]%2"_s.arg(column.name, why);
        return std::nullopt;
    };
    // Null and undefined become a typed NULL for every kind, text columns included.
    if (value.isNull() || value.isUndefined())
        return nullOf(column.kind);
    if (value.isArray() || value.isObject())
        return refuse(u"的值无效"_s);
    switch (column.kind) {
    case TColumnKind::Text: {
        const QString text = textOf(value);
        // The length is checked on the member's text form; a size of 0 or less means no limit.
        if (column.size > 0 && text.size() > column.size)
            return refuse(u"的内容太长"_s);
        if (text.contains(QChar(0)))
            return refuse(u"含有无效字符"_s);
        if (value.isDouble()) {
            const double d = value.toDouble();
            // An integral number below 1e15 in magnitude is written through qint64, so it has no
            // fraction or exponent; any other number keeps its 17-digit text.
            return std::floor(d) == d && std::abs(d) < 1e15 ? QString::number(qint64(d)) : text;
        }
        return text;
    }
    case TColumnKind::Memo:
    case TColumnKind::Blob: {
        // A number or boolean member is decoded from its text form in the same way.
        const QByteArray bytes = QByteArray::fromBase64(textOf(value).toLatin1());
        // The limit applies to the decoded bytes, 8 MiB.
        if (bytes.size() > 8 * 1024 * 1024)
            return refuse(u"的内容太长"_s);
        return bytes;
    }
    case TColumnKind::Integer: {
        if (isBlankText(value))
            return nullOf(column.kind);
        const std::optional<double> d = numberOf(value);
        // For example, 3.5 is refused, the text "12" gives 12, and true gives 1.
        if (!d || !std::isfinite(*d) || std::floor(*d) != *d)
            return refuse(u"不是整数"_s);
        // Both bounds of the column are inclusive.
        if (*d < double(column.least) || *d > double(column.most))
            return refuse(u"超出范围"_s);
        return QVariant(qlonglong(*d));
    }
    case TColumnKind::Double: {
        if (isBlankText(value))
            return nullOf(column.kind);
        const std::optional<double> d = numberOf(value);
        if (!d || !std::isfinite(*d))
            return refuse(u"不是数字"_s);
        // A magnitude equal to MaxMagnitude is already refused.
        if (std::abs(*d) >= TValueBounds::MaxMagnitude)
            return refuse(u"超出范围"_s);
        return QVariant(*d);
    }
    case TColumnKind::DateTime: {
        const QString text = textOf(value);
        if (text.trimmed().isEmpty())
            return nullOf(column.kind);
        const QDateTime dt = parseDateTime(text);
        if (!dt.isValid())
            return refuse(u"不是日期"_s);
        // Input written with slashes or a 'T' is stored in the one form "yyyy-MM-dd HH:mm:ss", and
        // any fraction of a second is dropped.
        return formatDateTime(dt);
    }
    }
    // Reached only for a column kind that no case above handles.
    return refuse(u"的值无效"_s);
}

QJsonValue TRowJson::write(TColumnKind kind, const QVariant &stored)
{
    // Undefined tells the caller to leave the member out of the row entirely.
    if (stored.isNull())
        return QJsonValue(QJsonValue::Undefined);
    switch (kind) {
    case TColumnKind::Integer:
        return QJsonValue(stored.toLongLong());
    case TColumnKind::Double:
        return QJsonValue(stored.toDouble());
    case TColumnKind::Memo:
    case TColumnKind::Blob:
        // Bytes go out as MIME Base64 with CRLF every 76 characters; read skips these breaks on
        // the way back.
        return QJsonValue(QString::fromLatin1(mimeBase64(stored.toByteArray())));
    default:
        return QJsonValue(stored.toString());
    }
}
