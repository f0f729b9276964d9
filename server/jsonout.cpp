#include "server/jsonout.h"

#include "server/rowjson.h"
#include "server/store.h"

#include <QLocale>
#include <charconv>
#include <cmath>

void TJsonRows::beginRow()
{
    if (m_rows++ > 0)
        m_out.append(',');
    m_out.append('{');
    m_firstMember = true;
}

void TJsonRows::startMember()
{
    if (!m_firstMember)
        m_out.append(',');
    m_firstMember = false;
}

void TJsonRows::appendInteger(qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    m_out.append(digits, end - digits);
}

void TJsonRows::appendDouble(double d)
{
    if (!std::isfinite(d))
        m_out.append("null");
    else if (d == std::floor(d) && std::abs(d) < 1e15)
        appendInteger(qint64(d));
    else
        m_out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
}

void TJsonRows::member(const QString &name, TColumnKind kind, const QVariant &value)
{
    if (value.isNull())
        return;
    startMember();
    m_out.append(key(name));
    switch (kind) {
    case TColumnKind::Integer:
        appendInteger(value.toLongLong());
        break;
    case TColumnKind::Double:
        appendDouble(value.toDouble());
        break;
    case TColumnKind::Memo:
    case TColumnKind::Blob:
        m_out.append('"');
        m_out.append(TRowJson::mimeBase64(value.toByteArray()).replace("\r\n", "\\r\\n"));
        m_out.append('"');
        break;
    default:
        appendString(m_out, value.toString());
    }
}

void TJsonRows::member(const QByteArray &key, TColumnKind kind, const TSqlRows &rows, int index)
{
    if (rows.isNull(index))
        return;
    startMember();
    m_out.append(key);
    switch (kind) {
    case TColumnKind::Integer:
        appendInteger(rows.integer(index));
        break;
    case TColumnKind::Double:
        appendDouble(rows.real(index));
        break;
    case TColumnKind::Memo:
    case TColumnKind::Blob:
        m_out.append('"');
        m_out.append(TRowJson::mimeBase64(rows.bytes(index)).replace("\r\n", "\\r\\n"));
        m_out.append('"');
        break;
    default:
        appendUtf8(m_out, rows.bytes(index));
    }
}

QByteArray TJsonRows::key(const QString &name)
{
    // column names are plain ASCII
    return '"' + name.toLatin1() + "\":";
}

QByteArray TJsonRows::finish()
{
    m_out.append(']');
    return m_out;
}

void TJsonRows::appendString(QByteArray &out, const QString &text)
{
    appendUtf8(out, text.toUtf8());
}

void TJsonRows::appendUtf8(QByteArray &out, const QByteArray &utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    out.append('"');
    while (p < end) {
        // copy the run of characters that need no escape in one go
        const char *run = p;
        while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\')
            ++p;
        if (p > run)
            out.append(run, p - run);
        if (p == end)
            break;
        const auto c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default: {
            const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(escaped, 6);
        }
        }
    }
    out.append('"');
}
