#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <utility>

struct TCall;

// The members of an operation's "data" object that several operations read the same way;
// what does not fit is refused (TRefusal) in words the client shows.
namespace RequestData {

// The request's "data" object ("数据格式错误！" when it is none).
QJsonObject of(const TCall &call);
// A day "yyyy-MM-dd" of the member.
QDate day(const QJsonObject &data, const QString &member);
// The range "from" .. "to", refused when it ends before it starts.
std::pair<QDate, QDate> range(const QJsonObject &data);
// A day as the stores keep business dates' day part and the replies name it.
QString dayText(const QDate &day);

} // namespace RequestData
