/*
 * Reads the service's JSON replies and decides which ones are accepted, reporting to a
 * TMessageSink whatever a user must read. AcceptReply chains three checks: the HTTP message, the
 * envelope parse and the status check. ReadDirectReply and ConflictMessage read reply shapes that
 * bypass TBaseResp. JsonInteger and JsonText turn members of any JSON type into the integers and
 * texts the rest of the code compares.
 */
#include "service/baseresp.h"

#include "common/conversions.h"
#include "service/messagesink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

qint64 JsonInteger(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Values outside ±9e18, NaN and infinity give 0 instead of an out-of-range conversion;
        // fractions truncate toward zero, so 2.9 gives 2 and -2.9 gives -2.
        return std::isfinite(d) && std::fabs(d) < 9.0e18 ? qint64(d) : 0;
    }
    if (value.isString()) {
        bool ok = false;
        // Only whole decimal texts count: " 12 " gives 12 after trimming, while "12.5" fails and
        // gives 0.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

QString JsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return FloatToText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
    case QJsonValue::Array:
        // Objects and arrays come back as their compact JSON text.
        return QString::fromUtf8(
            value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

bool TBaseResp::parse(const QString &text, TMessageSink &sink)
{
    // A body that does not open with a brace, including an empty one, is refused without any
    // warning.
    if (!text.startsWith(u'{'))
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        sink.showWarning(text);
        return false;
    }
    // Every member is read even when missing: status and updatetime become 0, msg empty, and data
    // and page undefined, which is what hasData and hasPage test.
    root = doc.object();
    status = int(JsonInteger(root.value(u"status")));
    msg = JsonText(root.value(u"msg"));
    updatetime = JsonInteger(root.value(u"updatetime"));
    data = root.value(u"data");
    page = root.value(u"page");
    return true;
}

void CheckHttpCode(int code, TMessageSink &sink)
{
    if (code == 404)
        sink.showWarning(QStringLiteral("无法找到指定的服务！"));
    else if (code == 500)
        sink.showWarning(QStringLiteral("无法连接服务器！"));
}

namespace {

// A request the service refused before reading it (HTTP 400 with its envelope): for instance
// an operation a service older than this program does not have. Its own words are shown.
void showRequestRefusal(int code, const QString &text, TMessageSink &sink)
{
    // Only client errors other than 404 are examined; 404 already received CheckHttpCode's
    // message.
    if (code < 400 || code >= 500 || code == 404)
        return;
    const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString msg = JsonText(reply.value(u"msg"));
    if (JsonInteger(reply.value(u"status")) < 0 && !msg.isEmpty())
        sink.showWarning(msg);
}

} // namespace

bool AcceptReply(TBaseResp &resp, int code, const QString &text, TMessageSink &sink)
{
    // The transport message is shown first, so a 404 or 500 still shows its text before the reply
    // is refused.
    CheckHttpCode(code, sink);
    if (code != 200) {
        showRequestRefusal(code, text, sink);
        return false;
    }
    if (!resp.parse(text, sink))
        return false;
    // A refusal with an empty msg is accepted; a caller that must tell it apart has to read status
    // itself.
    if (resp.status < 0 && !resp.msg.isEmpty()) {
        if (resp.status == LoginExpiredStatus)
            sink.loginExpired(resp.msg);
        else
            sink.showWarning(resp.msg);
        return false;
    }
    return true;
}

std::optional<QString> ConflictMessage(int code, const QString &text)
{
    // A conflict arrives as HTTP 200 with status -6; no other code is read as one.
    if (code != 200)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject reply = doc.object();
    if (JsonInteger(reply.value(u"status")) != ConflictStatus)
        return std::nullopt;
    const QString msg = JsonText(reply.value(u"msg"));
    // Falls back to errmsg when msg is empty; if both are empty the result is an empty message,
    // not nullopt.
    return msg.isEmpty() ? JsonText(reply.value(u"errmsg")) : msg;
}

std::optional<QJsonObject> ReadDirectReply(const QString &text, TMessageSink &sink)
{
    if (text.isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    QJsonObject reply = doc.object();
    // An object without status is not taken as a reply of this style at all.
    if (!reply.contains(u"status"))
        return std::nullopt;
    if (JsonInteger(reply.value(u"status")) < 0) {
        const QString errmsg = JsonText(reply.value(u"errmsg"));
        // A refusal without errmsg is dropped silently, with nothing shown.
        if (errmsg.isEmpty())
            return std::nullopt;
        if (JsonInteger(reply.value(u"status")) == LoginExpiredStatus)
            sink.loginExpired(errmsg);
        else
            sink.showWarning(errmsg);
        return std::nullopt;
    }
    return reply;
}
