/*
 * Dispatches each decoded request to its operation and turns every result into reply bytes. handle
 * looks up the routing busi in a fixed table and refuses a body holding a NUL character. For
 * operations that need a session, it finds the session by the visit token and checks both unit
 * numbers against it before running the operation. A refusal or store error thrown anywhere on
 * that path becomes a negative-status reply in the operation's style, and the outcome keeps the
 * status and unit for the log. TCall carries the request and session to the operation and holds
 * the permission checks.
 */
#include "server/service.h"

#include "server/operations.h"
#include "server/store.h"

#include <QDebug>
#include <QJsonArray>
#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct TOperation
{
    const char16_t *busi;
    TReply (*run)(TCall &);
    TReply::Style style;
    bool needsSession;
};

// style decides the shape of refusal replies for that operation; needsSession makes handle demand
// a valid visit token before running it. Names are matched case-sensitively.
const std::array<TOperation, 22> &operationTable()
{
    using S = TReply::Style;
    static const std::array<TOperation, 22> table{{
        {u"login", &opLogin, S::Envelope, false},
        {u"regunit", &opRegUnit, S::Direct, false},
        {u"heart", &opHeart, S::Envelope, true},
        {u"checkupdate", &opCheckUpdate, S::Envelope, false},
        {u"advicesave", &opAdviceSave, S::Envelope, false},
        {u"getunitInfo", &opGetUnitInfo, S::Direct, true},
        {u"setunitInfo", &opSetUnitInfo, S::Envelope, true},
        {u"download", &opDownload, S::Direct, true},
        {u"upload", &opUpload, S::Direct, true},
        {u"selecttable", &opSelectTable, S::Envelope, true},
        {u"selectpage", &opSelectPage, S::Envelope, true},
        {u"savetable", &opSaveTable, S::Envelope, true},
        {u"deletetable", &opDeleteTable, S::Envelope, true},
        {u"setbillstate", &opSetBillState, S::Envelope, true},
        {u"getreturnable", &opGetReturnable, S::Envelope, true},
        {u"getopenbills", &opGetOpenBills, S::Envelope, true},
        {u"getstatement", &opGetStatement, S::Envelope, true},
        {u"getdebts", &opGetDebts, S::Envelope, true},
        {u"getaccountbalances", &opGetAccountBalances, S::Envelope, true},
        {u"getchart", &opGetChart, S::Envelope, true},
        {u"getmargin", &opGetMargin, S::Envelope, true},
        {u"gethistory", &opGetHistory, S::Envelope, true},
    }};
    return table;
}

const TOperation *findOperation(const QString &busi)
{
    for (const TOperation &op : operationTable())
        if (busi == QString::fromUtf16(op.busi))
            return &op;
    return nullptr;
}

// The member whose name or text holds a NUL character, or nothing: such a text would end
// early in the store's C interfaces and mean something else than was sent.
std::optional<QString> memberWithNul(const QJsonValue &value, const QString &name, int depth = 0)
{
    if (value.isString())
        return value.toString().contains(QChar(0)) ? std::optional(name) : std::nullopt;
    // The search stops past depth 8, which bounds the work on deeply nested bodies.
    if (depth > 8)
        return std::nullopt;
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            if (auto found = memberWithNul(item, name, depth + 1))
                return found;
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // A key holding a NUL is reported with the NUL written as \0, so the refusal text can
            // show it.
            if (it.key().contains(QChar(0)))
                return QString(it.key()).replace(QChar(0), u"\\0"_s);
            // A text is reported under the key of its nearest object member; items of an array
            // take the array's name.
            if (auto found = memberWithNul(it.value(), it.key(), depth + 1))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

TServiceCore::TServiceCore(const TServiceOptions &options, TStore &store)
    : m_options(options), m_store(store), m_sessions(store), m_cipher(options.cipherKey.toUtf8()),
      m_pageCache(qint64(options.pageCacheMegabytes) << 20)
{
}

bool TServiceCore::known(const QString &busi) const
{
    return findOperation(busi) != nullptr;
}

QByteArray TServiceCore::handle(const TRequest &request, TOutcome *outcome)
{
    const TOperation *op = findOperation(request.routing.busi);
    if (!op) {
        outcome->status = -1;
        // An unknown busi has no style of its own, so it is refused in Envelope style with -1, and
        // the outcome's unitid stays empty.
        return TReply::refusal(TReply::Style::Envelope, -1, u"未知的业务"_s).toJson();
    }
    TCall call{*this, request, {}};
    try {
        // This check comes before the session lookup, so it applies to every operation.
        if (const auto member = memberWithNul(request.body, u"data"_s))
            throw TRefusal(u"字段[%1]含有无效字符！"_s.arg(member->left(40)));
        if (op->needsSession) {
            QString token = request.visitId;
            // For heart only, the token may come from the body's visitid when the header is empty.
            if (token.isEmpty() && op->run == &opHeart)
                token = request.body.value(u"visitid"_s).toString();
            const std::optional<TSession> session = m_sessions.find(token);
            if (!session)
                throw TRefusal(u"登录已过期，请重新登录！"_s, -9);
            call.session = *session;
            outcome->unitid = session->unitid;
            // Both the routing unitid and the body's unitid must match the session's; empty ones
            // pass.
            call.checkUnit(request.routing.unitid);
            call.checkUnit(request.body.value(u"unitid"_s).toString());
        }
        TReply reply = op->run(call);
        outcome->status = reply.status();
        // An operation without a session starts with an empty one. The unit it put into
        // call.session, if any, is logged.
        if (outcome->unitid.isEmpty())
            outcome->unitid = call.session.unitid;
        return reply.toJson();
    } catch (const TRefusal &refusal) {
        outcome->status = refusal.status();
        // Refusals keep their own status and message and use the operation's reply style.
        return TReply::refusal(op->style, refusal.status(), refusal.message()).toJson();
    } catch (const TDatabaseError &error) {
        // The store's error text goes only to the log; the client sees the generic -99 message.
        qWarning().noquote() << "store error:" << error.what();
        outcome->status = -99;
        return TReply::refusal(op->style, -99, u"服务器内部错误，请稍后再试！"_s).toJson();
    }
}

void TCall::checkUnit(const QString &unitid) const
{
    if (!unitid.isEmpty() && unitid != session.unitid)
        throw TRefusal(u"不能访问其他单位的数据！"_s, -3);
}

void TCall::requireWriter() const
{
    // A userright of 2 or more is refused with -4, while 0 and 1 may write.
    if (session.userright >= 2)
        throw TRefusal(u"您是阅读员，没有权限修改数据！"_s, -4);
}

void TCall::refuseIfHidesCost(const QString &what) const
{
    if (session.hidesCost)
        throw TRefusal(u"您的账号不能查看进价和成本，不能%1！"_s.arg(what), -4);
}

void TCall::requireAdministrator() const
{
    // Only userright 0 passes.
    if (session.userright != 0)
        throw TRefusal(u"您不是管理员，没有权限操作！"_s, -4);
}
