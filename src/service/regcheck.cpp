/*
 * Builds the JSON body of each service operation and hands it to TRequestRunner with the
 * operation's name and a key, and the reply goes to the caller's TReplyHandler. Bodies are written
 * with TJsonWriter in a fixed member order: stringMembers for flat string objects, DataBody for
 * string members wrapped in a "data" object. Pieces that already hold JSON, such as a where text
 * or a page, are inserted raw. The key is usually the table the request concerns and is empty for
 * session operations. login is the one operation that also acts on the reply, passing the visit id
 * to the runner before the caller's handler runs.
 */
#include "service/regcheck.h"

#include "common/jsonwriter.h"
#include "service/baseresp.h"
#include "service/messagesink.h"
#include "service/tablejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <initializer_list>
#include <utility>

namespace {

using Member = std::pair<const char16_t *, QString>;

// A compact object of string members in the order given.
QByteArray stringMembers(std::initializer_list<Member> members,
                         TJsonWriter::Charset charset = TJsonWriter::Charset::Utf8)
{
    // The charset goes to TJsonWriter; RegunitBody asks for Ascii, and every other body keeps
    // Utf8.
    TJsonWriter out(charset);
    out.beginObject();
    for (const Member &member : members)
        out.key(member.first).string(member.second);
    out.endObject();
    return out.text();
}

void writeJsonValue(TJsonWriter &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object:
    case QJsonValue::Array:
        // Nested objects and arrays are copied in as compact JSON text.
        out.raw(value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        break;
    case QJsonValue::Double:
        out.number(value.toDouble());
        break;
    case QJsonValue::String:
        out.string(value.toString());
        break;
    case QJsonValue::Bool:
        out.boolean(value.toBool());
        break;
    // Null and undefined values are both written as null.
    default:
        out.null();
        break;
    }
}

} // namespace

QByteArray TSelectTableParam::whereText() const
{
    TJsonWriter out;
    out.beginObject();
    for (const Member &member : {Member{u"id", id}, Member{u"findstr", findstr},
                                 Member{u"orderby", orderby}, Member{u"wherestr", wherestr}}) {
        // Empty members are left out, so a parameter set with nothing filled in writes an object
        // with no members.
        if (!member.second.isEmpty())
            out.key(member.first).string(member.second);
    }
    // filter is inserted unchanged and must already be JSON text.
    if (!filter.isEmpty())
        out.key(u"filter").raw(filter);
    out.endObject();
    return out.text();
}

// Copies back every member of the page object the service sent and replaces only pageindex:
// {"pageindex":0,"pagenum":3} with pageIndex 1 becomes {"pageindex":1,"pagenum":3}, with keys in
// QJsonObject's sorted order.
QByteArray PageText(const QJsonObject &page, int pageIndex)
{
    TJsonWriter out;
    out.beginObject();
    bool indexWritten = false;
    for (auto member = page.begin(); member != page.end(); ++member) {
        out.key(member.key());
        if (member.key() == u"pageindex") {
            out.integer(pageIndex);
            indexWritten = true;
        } else {
            writeJsonValue(out, member.value());
        }
    }
    // A page object without pageindex still gets one, appended after the other members.
    if (!indexWritten)
        out.key(u"pageindex").integer(pageIndex);
    out.endObject();
    return out.text();
}

// The unit id is kept as a callable rather than a value.
TRegCheck::TRegCheck(TRequestRunner &runner, std::function<QString()> unitId)
    : m_runner(runner), m_unitId(std::move(unitId))
{
}

QByteArray TRegCheck::LoginBody(const TLoginInfo &info)
{
    TJsonWriter out;
    out.beginObject();
    for (const Member &member : {Member{u"unitid", info.unitid}, Member{u"username", info.username},
                                 Member{u"userpwd", info.userpwd}, Member{u"dbid", info.dbid},
                                 Member{u"cpuid", info.cpuid}, Member{u"softname", info.softname},
                                 Member{u"appmd5", info.appmd5}, Member{u"softver", info.softver},
                                 Member{u"dbver", info.dbver}, Member{u"custdate", info.custdate},
                                 Member{u"runtimes", info.runtimes}})
        out.key(member.first).string(member.second);
    // filesize is the only member written as a number; every other member is a string, even when
    // empty.
    out.key(u"filesize").integer(info.filesize);
    out.endObject();
    return out.text();
}

// Written with TJsonWriter's Ascii charset, unlike every other body here.
QByteArray TRegCheck::RegunitBody(const TLoginInfo &info)
{
    return stringMembers({{u"unitname", info.unitname},
                          {u"username", info.username},
                          {u"userpwd", info.userpwd},
                          {u"tel", info.tel},
                          {u"qq", info.qq},
                          {u"email", info.email}},
                         TJsonWriter::Charset::Ascii);
}

QByteArray TRegCheck::HeartBody(const THeartInfo &info)
{
    return stringMembers(
        {{u"unitid", info.unitid}, {u"username", info.username}, {u"visitid", info.visitid}});
}

QByteArray TRegCheck::CheckupdateBody(const QString &version)
{
    return stringMembers({{u"ver", version}});
}

// All four members are sent as strings, even when they are empty.
QByteArray TRegCheck::DownloadBody(const QString &table, const QString &unitId,
                                   const QString &updatetime, const QString &id)
{
    return stringMembers(
        {{u"table", table}, {u"unitid", unitId}, {u"updatetime", updatetime}, {u"id", id}});
}

QByteArray TRegCheck::UploadBody(const QString &table, const QByteArray &dataMember)
{
    // dataMember must be a complete member text such as "data":[…]; it is spliced in unchanged,
    // and only the table name is quoted by TJsonWriter.
    return "{\"table\":" + TJsonWriter::quoted(table) + ',' + dataMember + '}';
}

QByteArray TRegCheck::UnitIdBody(const QString &unitId)
{
    return stringMembers({{u"unitid", unitId}});
}

QByteArray TRegCheck::SetunitInfoBody(const QString &table, const QByteArray &rowArray)
{
    // The row array becomes the data member of an upload-shaped body.
    return UploadBody(table, "\"data\":" + rowArray);
}

QByteArray TRegCheck::TableWhereBody(const QString &unitId, const QString &table,
                                     const QByteArray &where)
{
    TJsonWriter out;
    out.beginObject();
    out.key(u"unitid").string(unitId);
    out.key(u"table").string(table);
    // where is spliced in raw, so it must be JSON text such as whereText or BillLinesWhere
    // produce.
    out.key(u"where").raw(where);
    out.endObject();
    return out.text();
}

QByteArray TRegCheck::SelectpageBody(const QString &unitId, const QByteArray &page)
{
    TJsonWriter out;
    out.beginObject();
    out.key(u"unitid").string(unitId);
    out.key(u"page").raw(page);
    out.endObject();
    return out.text();
}

QByteArray TRegCheck::DeleteWhere(const QString &id)
{
    return stringMembers({{u"id", id}});
}

QByteArray TRegCheck::SetBillStateBody(const QString &table, const QString &id, int state,
                                       qint64 baseTime)
{
    TJsonWriter out;
    out.beginObject();
    // All fields are nested in a data object, with state and baseTime written as numbers.
    out.key(u"data").beginObject();
    out.key(u"tablename").string(table);
    out.key(u"id").string(id);
    out.key(u"billstate").integer(state);
    out.key(u"basetime").integer(baseTime);
    out.endObject();
    out.endObject();
    return out.text();
}

QByteArray TRegCheck::ReturnableBody(const QString &batchId)
{
    TJsonWriter out;
    out.beginObject();
    out.key(u"data").beginObject();
    out.key(u"batchid").string(batchId);
    out.endObject();
    out.endObject();
    return out.text();
}

QByteArray TRegCheck::ChartBody(const QString &source, int kind, const QDate &from, const QDate &to,
                                const QString &condition, const QJsonArray &filter,
                                const QString &grouping)
{
    TJsonWriter out;
    out.beginObject();
    out.key(u"data").beginObject();
    out.key(u"source").string(source);
    // A kind of 0 is left out of the body instead of being sent.
    if (kind != 0)
        out.key(u"kind").integer(kind);
    out.key(u"from").string(DayText(from));
    out.key(u"to").string(DayText(to));
    out.key(u"wherestr").string(condition);
    // An empty filter array is left out as well.
    if (!filter.isEmpty())
        out.key(u"filter").raw(QJsonDocument(filter).toJson(QJsonDocument::Compact));
    out.key(u"group").string(grouping);
    out.endObject();
    out.endObject();
    return out.text();
}

// Every member is written as a string inside a data object; the report operations below build
// their bodies with it.
QByteArray TRegCheck::DataBody(std::initializer_list<Member> members)
{
    TJsonWriter out;
    out.beginObject();
    out.key(u"data").beginObject();
    for (const Member &member : members)
        out.key(member.first).string(member.second);
    out.endObject();
    out.endObject();
    return out.text();
}

QString TRegCheck::DayText(const QDate &day)
{
    // The same yyyy-MM-dd pattern that ConditionDate writes.
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QByteArray TRegCheck::OpenBillsBody(const QString &custId)
{
    return DataBody({{u"custid", custId}});
}

QByteArray TRegCheck::AdviceBody(const TAdviceInfo &info)
{
    return stringMembers({{u"unitid", info.unitid},
                          {u"username", info.username},
                          {u"advice", info.advice},
                          {u"tel", info.tel},
                          {u"pointgood", info.pointgood},
                          {u"pointeasy", info.pointeasy},
                          {u"pointbeauty", info.pointbeauty}});
}

void TRegCheck::login(const TLoginInfo &info, TReplyHandler handler)
{
    // Every later request names the session the login opened; the runner learns it here,
    // whoever handles the reply (and whether or not that handler is still there).
    TRequestRunner *runner = &m_runner;
    m_runner.request(
        QStringLiteral("login"), LoginBody(info), {},
        TReplyHandler([runner, handler = std::move(handler)](
                          const QString &busi, const QString &key, const QString &text, int code) {
            // The visit id reaches the runner before the handler runs, so a request sent from
            // inside the handler already carries it.
            const QString visitId = VisitIdOfLogin(text);
            if (!visitId.isEmpty())
                runner->setVisitId(visitId);
            handler(busi, key, text, code);
        }));
}

QString TRegCheck::VisitIdOfLogin(const QString &text)
{
    const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
    // A refused login yields no visit id, so the runner keeps whatever visit id it had before.
    if (JsonInteger(reply.value(u"status")) < 0)
        return {};
    // Only the first user row is read, and its visitid is matched without regard to case, as
    // ReadLoginReply does.
    const QJsonObject user = reply.value(u"data").toArray().first().toObject();
    for (auto member = user.begin(); member != user.end(); ++member) {
        if (member.key().compare(u"visitid", Qt::CaseInsensitive) == 0)
            return JsonText(member.value());
    }
    return {};
}

void TRegCheck::regunit(const TLoginInfo &info, TReplyHandler handler)
{
    m_runner.request(QStringLiteral("regunit"), RegunitBody(info), {}, std::move(handler));
}

void TRegCheck::heart(const THeartInfo &info, TReplyHandler handler)
{
    m_runner.request(QStringLiteral("heart"), HeartBody(info), {}, std::move(handler));
}

void TRegCheck::checkupdate(const QString &version, TReplyHandler handler)
{
    m_runner.request(QStringLiteral("checkupdate"), CheckupdateBody(version), {},
                     std::move(handler));
}

void TRegCheck::download(const QString &table, const QString &unitId, TReplyHandler handler,
                         const QString &updatetime, const QString &id)
{
    // The table name also serves as the request's key.
    m_runner.request(QStringLiteral("download"), DownloadBody(table, unitId, updatetime, id), table,
                     std::move(handler));
}

void TRegCheck::upload(const QString &table, const QByteArray &dataMember, TReplyHandler handler)
{
    m_runner.request(QStringLiteral("upload"), UploadBody(table, dataMember), table,
                     std::move(handler));
}

void TRegCheck::getunitInfo(const QString &key, const QString &unitId, TReplyHandler handler)
{
    // Here the caller's own key goes to the runner, not a table name.
    m_runner.request(QStringLiteral("getunitInfo"), UnitIdBody(unitId), key, std::move(handler));
}

void TRegCheck::setunitInfo(const QString &table, const QByteArray &rowArray, TReplyHandler handler)
{
    m_runner.request(QStringLiteral("setunitInfo"), SetunitInfoBody(table, rowArray), table,
                     std::move(handler));
}

void TRegCheck::selecttable(const QString &table, const QByteArray &where, TReplyHandler handler)
{
    // The unit id is looked up through configUnitId at every call instead of being passed in.
    m_runner.request(QStringLiteral("selecttable"), TableWhereBody(configUnitId(), table, where),
                     table, std::move(handler));
}

void TRegCheck::selectpage(const QByteArray &page, TReplyHandler handler)
{
    // selectpage sends an empty key, unlike selecttable, which sends its table.
    m_runner.request(QStringLiteral("selectpage"), SelectpageBody(configUnitId(), page), {},
                     std::move(handler));
}

void TRegCheck::savetable(const QString &table, const QByteArray &tableText, TReplyHandler handler)
{
    // The caller's table text is sent unchanged as the body; no unit id is added here.
    m_runner.request(QStringLiteral("savetable"), tableText, table, std::move(handler));
}

void TRegCheck::saveDatasetRows(const QString &table, TMemTable &rows, TMessageSink &sink)
{
    // Only the sink's address is captured, so the sink must outlive the reply.
    TMessageSink *target = &sink;
    savetable(
        table, TTableJSon::RowsToTableText(rows, table, true),
        TReplyHandler([target](const QString &, const QString &, const QString &text, int code) {
            TBaseResp resp;
            // The outcome reaches the user only through the sink; the caller is told nothing of
            // it.
            AcceptReply(resp, code, text, *target);
        }));
}

void TRegCheck::deletetable(const QString &table, const QByteArray &where, TReplyHandler handler)
{
    m_runner.request(QStringLiteral("deletetable"), TableWhereBody(configUnitId(), table, where),
                     table, std::move(handler));
}

void TRegCheck::setbillstate(const QString &table, const QString &id, int state, qint64 baseTime,
                             TReplyHandler handler)
{
    m_runner.request(QStringLiteral("setbillstate"), SetBillStateBody(table, id, state, baseTime),
                     table, std::move(handler));
}

void TRegCheck::getreturnable(const QString &batchId, TReplyHandler handler)
{
    // The key is always goodsdetail, whichever bill is asked about.
    m_runner.request(QStringLiteral("getreturnable"), ReturnableBody(batchId),
                     QStringLiteral("goodsdetail"), std::move(handler));
}

void TRegCheck::getstatement(const QString &custId, const QDate &from, const QDate &to,
                             TReplyHandler handler)
{
    // Both dates go as yyyy-MM-dd texts next to custid inside data.
    m_runner.request(
        QStringLiteral("getstatement"),
        DataBody({{u"custid", custId}, {u"from", DayText(from)}, {u"to", DayText(to)}}),
        QStringLiteral("custinfo"), std::move(handler));
}

void TRegCheck::getdebts(const QDate &asOf, const QString &side, TReplyHandler handler)
{
    m_runner.request(QStringLiteral("getdebts"),
                     DataBody({{u"asof", DayText(asOf)}, {u"side", side}}),
                     QStringLiteral("custinfo"), std::move(handler));
}

void TRegCheck::getaccountbalances(const QDate &from, const QDate &to, TReplyHandler handler)
{
    m_runner.request(QStringLiteral("getaccountbalances"),
                     DataBody({{u"from", DayText(from)}, {u"to", DayText(to)}}),
                     QStringLiteral("finainfo"), std::move(handler));
}

void TRegCheck::getchart(const QString &source, int kind, const QDate &from, const QDate &to,
                         const QString &condition, const QJsonArray &filter,
                         const QString &grouping, TReplyHandler handler)
{
    m_runner.request(QStringLiteral("getchart"),
                     ChartBody(source, kind, from, to, condition, filter, grouping), source,
                     std::move(handler));
}

void TRegCheck::gethistory(const QString &table, const QString &id, TReplyHandler handler)
{
    m_runner.request(QStringLiteral("gethistory"), DataBody({{u"table", table}, {u"id", id}}),
                     table, std::move(handler));
}

void TRegCheck::getdayhistory(const QDate &from, const QDate &to, TReplyHandler handler)
{
    // Sent under the same operation name as gethistory, but with a from/to body and the key
    // rowhistory.
    m_runner.request(QStringLiteral("gethistory"),
                     DataBody({{u"from", DayText(from)}, {u"to", DayText(to)}}),
                     QStringLiteral("rowhistory"), std::move(handler));
}

void TRegCheck::getmargin(const QDate &from, const QDate &to, const QString &by,
                          const QString &wherestr, TReplyHandler handler)
{
    m_runner.request(
        QStringLiteral("getmargin"),
        DataBody(
            {{u"from", DayText(from)}, {u"to", DayText(to)}, {u"by", by}, {u"wherestr", wherestr}}),
        QStringLiteral("goodsbatch"), std::move(handler));
}

void TRegCheck::getopenbills(const QString &custId, TReplyHandler handler)
{
    m_runner.request(QStringLiteral("getopenbills"), OpenBillsBody(custId),
                     QStringLiteral("goodsbatch"), std::move(handler));
}

void TRegCheck::advicesave(const TAdviceInfo &info)
{
    // Sent with no key and an empty handler, so nothing looks at the reply.
    m_runner.request(QStringLiteral("advicesave"), AdviceBody(info), {}, {});
}
