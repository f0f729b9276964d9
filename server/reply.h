#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <stdexcept>

// A refusal with the Chinese text the client shows; negative status.
class TRefusal : public std::runtime_error
{
public:
    explicit TRefusal(const QString &message, int status = -1)
        : std::runtime_error(message.toStdString()), m_message(message), m_status(status)
    {
    }
    QString message() const { return m_message; }
    int status() const { return m_status; }

private:
    QString m_message;
    int m_status;
};

// The reply of one operation. The envelope style carries status, msg, updatetime, data
// and page; the direct style carries status, errmsg and the operation's own members.
class TReply
{
public:
    enum class Style
    {
        Envelope,
        Direct
    };

    explicit TReply(Style style = Style::Envelope) : m_style(style) {}

    static TReply refusal(Style style, int status, const QString &message);
    // A successful reply written before (a kept list page), sent as it is.
    static TReply written(const QByteArray &json);

    TReply &setStatus(int status);
    TReply &setMessage(const QString &message);
    TReply &set(const QString &member, const QJsonValue &value);
    // A member whose value is JSON text written elsewhere (row arrays).
    TReply &setRaw(const QString &member, const QByteArray &json);
    int status() const { return m_root.value(QLatin1String("status")).toInt(); }

    QByteArray toJson() const;

private:
    Style m_style;
    QJsonObject m_root;
    QList<QPair<QString, QByteArray>> m_raw;
    QByteArray m_written;
};
