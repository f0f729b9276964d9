/*
 * Builds JSON arrays of row objects in one growing byte buffer, and offers static helpers that
 * append a quoted JSON string to a caller's buffer. The buffer starts as "[", each beginRow,
 * member calls and endRow add one object, and finish closes the array. Text goes through
 * escapeUtf8, integers through to_chars, and memo and blob columns become Base64 strings.
 */
#include "server/jsonout.h"

#include "server/rowjson.h"
#include "server/store.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace {

// Writes `text` as the inside of a JSON string through `put(pointer, size)`.
template <class Put> void escapeUtf8(const char *p, const char *end, Put put)
{
    static const char hex[] = "0123456789ABCDEF";
    while (p < end) {
        // copy the run of characters that need no escape in one go
        const char *run = p;
        // Bytes from 0x80 up pass through unchanged, so multi-byte UTF-8 sequences are copied as
        // they are; only control bytes, the quote and the backslash end a run.
        while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\')
            ++p;
        if (p > run)
            put(run, p - run);
        if (p == end)
            break;
        const auto c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"':
            put("\\\"", 2);
            break;
        case '\\':
            put("\\\\", 2);
            break;
        case '\n':
            put("\\n", 2);
            break;
        case '\r':
            put("\\r", 2);
            break;
        case '\t':
            put("\\t", 2);
            break;
        default: {
            const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            put(escaped, 6);
        }
        }
    }
}

} // namespace

void TJsonRows::grow(qsizetype atLeast)
{
    // Takes double the size or the size needed, whichever is larger: with 65536 bytes, 65530 used
    // and 10 wanted, the buffer becomes 131072. m_data is read again because resize may move the
    // storage.
    m_out.resize(std::max(m_out.size() * 2, m_used + atLeast));
    m_data = m_out.data();
}

void TJsonRows::putUtf8(const char *text, qsizetype size)
{
    put('"');
    escapeUtf8(text, text + size, [this](const char *p, qsizetype n) { put(p, n); });
    put('"');
}

void TJsonRows::beginRow()
{
    // The row count also decides the separator: a comma goes before every row but the first.
    if (m_rows++ > 0)
        put(',');
    put('{');
    m_firstMember = true;
}

void TJsonRows::startMember()
{
    if (!m_firstMember)
        put(',');
    m_firstMember = false;
}

void TJsonRows::appendInteger(qint64 value)
{
    // 24 bytes hold any qint64, whose longest form is 20 characters with the sign.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(digits, end - digits);
}

void TJsonRows::appendDouble(double d)
{
    // JSON has no NaN or infinity, so they are written as null. Whole values below 1e15 in
    // magnitude fit qint64 exactly and are written as integers, e.g. 2.0 as 2, while 2.5 takes the
    // shortest form that reads back as the same double.
    if (!std::isfinite(d))
        put("null", 4);
    else if (d == std::floor(d) && std::abs(d) < 1e15)
        appendInteger(qint64(d));
    else
        put(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
}

void TJsonRows::member(const QString &name, TColumnKind kind, const QVariant &value)
{
    if (value.isNull())
        return;
    startMember();
    put(key(name));
    switch (kind) {
    case TColumnKind::Integer:
        appendInteger(value.toLongLong());
        break;
    case TColumnKind::Double:
        appendDouble(value.toDouble());
        break;
    case TColumnKind::Memo:
    case TColumnKind::Blob:
        put('"');
        // CRLF pairs in the Base64 text are written as their escapes, since raw control characters
        // may not stand inside a JSON string.
        put(TRowJson::mimeBase64(value.toByteArray()).replace("\r\n", "\\r\\n"));
        put('"');
        break;
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        putUtf8(utf8.constData(), utf8.size());
    }
    }
}

void TJsonRows::member(const QByteArray &key, TColumnKind kind, const TSqlRows &rows, int index)
{
    if (rows.isNull(index))
        return;
    startMember();
    put(key);
    switch (kind) {
    case TColumnKind::Integer:
        appendInteger(rows.integer(index));
        break;
    case TColumnKind::Double:
        appendDouble(rows.real(index));
        break;
    case TColumnKind::Memo:
    case TColumnKind::Blob:
        put('"');
        put(TRowJson::mimeBase64(rows.bytes(index)).replace("\r\n", "\\r\\n"));
        put('"');
        break;
    default: {
        // The column's bytes are treated as UTF-8 and escaped without a round trip through
        // QString.
        const QByteArray utf8 = rows.bytes(index);
        putUtf8(utf8.constData(), utf8.size());
    }
    }
}

QByteArray TJsonRows::key(const QString &name)
{
    // column names are plain ASCII
    return '"' + name.toLatin1() + "\":";
}

QByteArray TJsonRows::finish()
{
    put(']');
    // After doubling, the buffer is longer than the written part; truncate drops the unused tail.
    m_out.truncate(m_used);
    return m_out;
}

void TJsonRows::appendString(QByteArray &out, const QString &text)
{
    appendUtf8(out, text.toUtf8());
}

void TJsonRows::appendUtf8(QByteArray &out, const QByteArray &utf8)
{
    out.append('"');
    escapeUtf8(utf8.constData(), utf8.constData() + utf8.size(),
               [&out](const char *p, qsizetype n) { out.append(p, n); });
    out.append('"');
}
