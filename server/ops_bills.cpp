// Bill states and returns: approving, taking back and voiding bills and finance entries, and
// what is still returnable of a bill's lines.
#include "common/rowkinds.h"
#include "server/billposting.h"
#include "server/busiparams.h"
#include "server/changedsince.h"
#include "server/costsight.h"
#include "server/operations.h"
#include "server/requestdata.h"
#include "server/rows.h"
#include "server/service.h"
#include "server/store.h"
#include "server/unitwrite.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// The administrator always; an operator when the unit lets operators approve; a reader never.
void requireStateRight(const TCall &call, QSqlDatabase db)
{
    call.requireWriter();
    // A userright of 0 returns here without reading the unit's switch; everyone else needs the
    // operator-approve switch on.
    if (call.session.userright == 0)
        return;
    if (!BusiSwitch::IsOn(db, call.session.unitid, BusiSwitch::BillRuleKey,
                          BusiSwitch::OperatorApproveCode))
        throw TRefusal(u"没有开启“操作员可审核”，只有管理员可以审核、反审核和作废单据！"_s, -4);
}

int requestedState(const QJsonObject &data)
{
    const QJsonValue v = data.value(u"billstate"_s);
    // A number counts only when it is whole: 2.0 passes, while 2.5 differs from its int conversion
    // and is refused.
    bool ok = v.isDouble() && v.toDouble() == double(v.toInt());
    int state = v.toInt();
    // A numeric string such as " 2 " is also accepted; its parse result replaces the number
    // check's result.
    if (v.isString())
        state = v.toString().trimmed().toInt(&ok);
    // A missing field is neither double nor string, so ok stays false and it is refused like an
    // out-of-range state.
    if (!ok || state < BillEntered || state > BillVoided)
        throw TRefusal(u"字段[billstate]超出范围"_s);
    return state;
}

QString doneMessage(int state)
{
    switch (state) {
    case BillApproved:
        return u"审核成功"_s;
    case BillVoided:
        return u"作废成功"_s;
    // Every state other than approved or voided is reported as taken back.
    default:
        return u"反审核成功"_s;
    }
}

} // namespace

TReply opSetBillState(TCall &call)
{
    const QJsonObject data = RequestData::of(call);
    const QString tableName = data.value(u"tablename"_s).toString();
    // Only bills and finance entries have states; the echoed name is cut to 40 characters.
    if (tableName != u"goodsbatch"_s && tableName != u"finadetail"_s)
        throw TRefusal(u"不能审核表[%1]！"_s.arg(tableName.left(40)));
    const TTableDef &table = *TCatalogue::table(tableName);
    const QString id = data.value(u"id"_s).toString();
    // Ids longer than 36 characters are refused before the store is touched.
    if (id.isEmpty() || id.size() > 36)
        throw TRefusal(u"单据id错误！"_s);
    const int state = requestedState(data);
    // Parsed before the write so that a malformed base refuses the call without writing; the value
    // goes on to changeState.
    const std::optional<qint64> base = TChangedSince::baseTime(data);
    call.requireWriter();

    TRowValues stored;
    qint64 stamp = 0;
    // stored and stamp are filled inside the write callback and read only after it returns.
    call.core.store().write([&] {
        TTransaction tx(call.core.store(), TTransaction::Mode::Write);
        TUnitWrite write(tx, call.session.unitid);
        write.setWriter(call.session.userid, call.session.username, call.session.computer);
        write.setHidesCost(call.session.hidesCost);
        if (table.name == u"goodsbatch"_s)
            write.refuseHiddenPurchase(id);
        // The right is checked inside the transaction because the unit's switch is read through
        // its connection.
        requireStateRight(call, tx.db());
        stored = write.changeState(table, id, state, base);
        // finish runs before commit; the stamp is read after both.
        write.finish();
        tx.commit();
        stamp = write.stamp();
    });
    TReply reply;
    reply.setMessage(doneMessage(state))
        .set(u"updatetime"_s, stamp)
        .set(u"data"_s, QJsonArray{TRows::toJson(table, stored)});
    return reply;
}

TReply opGetReturnable(TCall &call)
{
    const QString batchid = RequestData::of(call).value(u"batchid"_s).toString();
    if (batchid.isEmpty() || batchid.size() > 36)
        throw TRefusal(u"单据id错误！"_s);
    const TTableDef &bills = *TCatalogue::table(u"goodsbatch"_s);
    const TTableDef &lines = *TCatalogue::table(u"goodsdetail"_s);
    TTransaction tx(call.core.store(), TTransaction::Mode::Read);
    const QString unitid = call.session.unitid;
    const std::optional<TRowValues> bill = TRows::load(tx.db(), bills, unitid, batchid);
    // A bill missing from the unit and a deleted bill get the same refusal.
    if (!bill || bill->value(u"changeflag"_s).toInt() == ChangeFlag::Deleted)
        throw TRefusal(u"单据不存在或已删除！"_s);
    if (BillStateOf(*bill) == BillVoided)
        throw TRefusal(u"单据已作废，不能退货！"_s);
    const int reptype = bill->value(u"reptype"_s).toInt();
    // A user who hides costs cannot open purchase bills here, returnable or not.
    if (call.session.hidesCost && CostSight::isPurchaseKind(reptype))
        throw TRefusal(CostSight::purchaseRefusal(), -4);
    // A kind with no return kind (ReturnKindOf gives 0) cannot be returned.
    if (ReturnKindOf(reptype) == 0)
        throw TRefusal(u"%1单不能退货！"_s.arg(BillKindName(reptype)));

    // Quantities already returned, keyed by line id; a line never returned reads 0 from the hash.
    const QHash<QString, double> taken = TBillPosting::takenBack(tx.db(), unitid, batchid);
    TSql q(tx.db(), u"SELECT %1 FROM goodsdetail WHERE unitid = ? AND batchid = ? AND "_s.arg(
                        TRows::selectList(lines)) +
                        NotDeletedSql() + u" ORDER BY recno, id"_s);
    q.bind(unitid).bind(batchid).exec();
    QJsonArray rows;
    while (q.next()) {
        const TRowValues line = TRows::fromQuery(lines, q.query());
        QJsonObject row = TRows::toJson(lines, line);
        // The cost is dropped from the JSON after conversion, so the hidden figure never reaches
        // the reply.
        if (call.session.hidesCost)
            row.remove(u"goodscost"_s);
        const QString id = line.value(u"id"_s).toString();
        // Example: a line of 10 with 3 already taken back shows returnable 7.
        row.insert(u"returnable"_s, line.value(u"goodsnum"_s).toDouble() - taken.value(id));
        rows.append(row);
    }
    // The query is finished before the read transaction closes.
    q.query().finish();
    TReply reply;
    reply.set(u"bill"_s, TRows::toJson(bills, *bill)).set(u"data"_s, rows);
    return reply;
}
