/*
 * Reads the members of a request's "data" object that several operations share, and turns any
 * value that does not fit into a TRefusal whose text the client shows. of() comes first to get the
 * object that day() and range() then read.
 */
#include "server/requestdata.h"

#include "server/reply.h"
#include "server/service.h"

using namespace Qt::StringLiterals;

namespace RequestData {

QJsonObject of(const TCall &call)
{
    const QJsonValue data = call.request.body.value(u"data"_s);
    if (!data.isObject())
        throw TRefusal(u"数据格式错误！"_s);
    return data.toObject();
}

QDate day(const QJsonObject &data, const QString &member)
{
    // The text is trimmed before parsing, so surrounding spaces pass. A missing or non-text member
    // reads as empty text, which gives an invalid date and is refused.
    const QDate found = QDate::fromString(data.value(member).toString().trimmed(), u"yyyy-MM-dd"_s);
    if (!found.isValid())
        throw TRefusal(u"日期[%1]格式错误，应为 yyyy-MM-dd"_s.arg(member));
    return found;
}

std::pair<QDate, QDate> range(const QJsonObject &data)
{
    const QDate from = day(data, u"from"_s);
    const QDate to = day(data, u"to"_s);
    // Equal days pass, so a one-day range has from equal to to.
    if (to < from)
        throw TRefusal(u"结束日期不能早于开始日期！"_s);
    return {from, to};
}

QString dayText(const QDate &day)
{
    return day.toString(u"yyyy-MM-dd"_s);
}

} // namespace RequestData
