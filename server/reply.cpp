#include "server/reply.h"

#include "server/jsonout.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

TReply TReply::refusal(Style style, int status, const QString &message)
{
    TReply r(style);
    r.setStatus(status).setMessage(message);
    return r;
}

TReply TReply::written(const QByteArray &json)
{
    TReply r;
    r.m_written = json;
    return r;
}

TReply &TReply::setStatus(int status)
{
    m_root.insert(u"status"_s, status);
    return *this;
}

TReply &TReply::setMessage(const QString &message)
{
    // Both members: the envelope readers show msg, the direct readers errmsg.
    m_root.insert(u"msg"_s, message);
    m_root.insert(u"errmsg"_s, message);
    return *this;
}

TReply &TReply::set(const QString &member, const QJsonValue &value)
{
    m_root.insert(member, value);
    return *this;
}

TReply &TReply::setRaw(const QString &member, const QByteArray &json)
{
    m_root.remove(member);
    m_raw.append({member, json});
    return *this;
}

QByteArray TReply::toJson() const
{
    if (!m_written.isEmpty())
        return m_written;
    QJsonObject root = m_root;
    if (!root.contains(u"status"_s))
        root.insert(u"status"_s, 0);
    if (m_style == Style::Envelope && !root.contains(u"msg"_s))
        root.insert(u"msg"_s, QString());
    if (m_style == Style::Direct && !root.contains(u"errmsg"_s))
        root.insert(u"errmsg"_s, QString());
    QByteArray out = QJsonDocument(root).toJson(QJsonDocument::Compact);
    qsizetype rawSize = 0;
    for (const auto &raw : m_raw)
        rawSize += raw.first.size() * 3 + raw.second.size() + 4;
    out.reserve(out.size() + rawSize); // a list page's rows are copied once
    for (const auto &raw : m_raw) {
        out.chop(1); // the closing brace; the object is never empty here
        out.append(',');
        TJsonRows::appendString(out, raw.first);
        out.append(':');
        out.append(raw.second);
        out.append('}');
    }
    return out;
}
