#include "server/jsonout.h"

#include "server/rowjson.h"

#include <QLocale>
#include <cmath>

void TJsonRows::beginRow()
{
    if (m_rows++ > 0)
        m_out.append(',');
    m_out.append('{');
    m_firstMember = true;
}

void TJsonRows::member(const QString &name, TColumnKind kind, const QVariant &value)
{
    if (value.isNull())
        return;
    if (!m_firstMember)
        m_out.append(',');
    m_firstMember = false;
    // column names are plain ASCII
    m_out.append('"');
    m_out.append(name.toLatin1());
    m_out.append("\":", 2);
    switch (kind) {
    case TColumnKind::Integer:
        m_out.append(QByteArray::number(value.toLongLong()));
        break;
    case TColumnKind::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            m_out.append("null");
        else if (d == std::floor(d) && std::abs(d) < 1e15)
            m_out.append(QByteArray::number(qint64(d)));
        else
            m_out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
        break;
    }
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

QByteArray TJsonRows::finish()
{
    m_out.append(']');
    return m_out;
}

void TJsonRows::appendString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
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
