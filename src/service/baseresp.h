#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class TMessageSink;

// The refusal status of a call whose login the service no longer knows.
constexpr int LoginExpiredStatus = -9;

// The reply envelope most operations answer with: {"status":..,"msg":..,"updatetime":..,
// "data":..,"page":..}. A negative status is a refusal; 0 and above are successes.
class TBaseResp
{
public:
    int status = 0;
    QString msg;
    qint64 updatetime = 0;
    QJsonValue data = QJsonValue::Undefined; // undefined when the reply has none
    QJsonValue page = QJsonValue::Undefined;
    QJsonObject root;

    // False, silently, for a text that does not begin with "{"; false after showing the
    // whole text as a warning when it begins with "{" but is no JSON object.
    bool parse(const QString &text, TMessageSink &sink);

    bool hasData() const { return !data.isUndefined(); }
    bool hasPage() const { return !page.isUndefined(); }
};

// The transport's failure messages: "无法找到指定的服务！" for 404 and "无法连接服务器！" for
// 500 (which is also what a failed connection reports); every other code is silent.
void CheckHttpCode(int code, TMessageSink &sink);

// The acceptance rule: the HTTP message first, then a reply is accepted when the code is
// 200, the envelope parses and it is not a refusal with a text (which is shown; a login the
// service no longer knows goes to the sink's loginExpired). A refusal without a text is
// accepted.
bool AcceptReply(TBaseResp &resp, int code, const QString &text, TMessageSink &sink);

// The direct style of the synchronisation and sign-up replies: an empty text, a text that is
// no JSON object and an object without "status" give nothing; a negative status shows
// "errmsg" (when there is one) and gives nothing. Otherwise the whole reply object.
std::optional<QJsonObject> ReadDirectReply(const QString &text, TMessageSink &sink);

// The status of a save refused because the row was written by another save after the editor
// loaded it ("该记录已被…修改，请刷新后再改").
constexpr int ConflictStatus = -6;
// The refusal's message when the reply is such a conflict; std::nullopt for any other reply.
std::optional<QString> ConflictMessage(int code, const QString &text);

// A member read as an integer: a JSON number, or a text holding a decimal number; 0 otherwise.
qint64 JsonInteger(const QJsonValue &value);
// A member read as text: strings as they are, numbers in plain decimal, booleans
// "true"/"false", null and missing as "".
QString JsonText(const QJsonValue &value);
