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
    appendString(m_out, name);
    m_out.append(':');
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
    out.append('"');
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 15]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}
