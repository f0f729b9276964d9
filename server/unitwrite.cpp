/*
 * Applies one request's writes to a single unit inside the caller's transaction. The constructor
 * takes one new stamp for the unit, and every row written through this object carries it; the
 * stock, debt and history helpers share the same unit and stamp. save, remove and changeState each
 * load the stored row, refuse what the rules forbid, then write it and record history. When a
 * goods bill is touched they re-post it through TBillPosting, and they post the debts last. finish
 * must be called after all writes: it refuses negative stock, applies the stock collected in
 * m_stock, finishes the debts and records the writer.
 */
#include "server/unitwrite.h"

#include "common/rowkinds.h"
#include "server/billposting.h"
#include "server/busiparams.h"
#include "server/changedsince.h"
#include "server/costsight.h"
#include "server/numbering.h"
#include "server/reply.h"
#include "server/rowjson.h"
#include "server/store.h"

#include <QDateTime>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool isTombstone(const TRowValues &row)
{
    // A row is a tombstone when its changeflag equals Deleted.
    return row.value(u"changeflag"_s).toInt() == ChangeFlag::Deleted;
}

// What the service owns is never taken from a client: some columns not at all, others only
// as the row's opening value.
void dropServiceColumns(const TTableDef &table, TRowValues &values, bool existing)
{
    // ServiceAfter columns are taken from a client only when the row is new; Service columns never
    // are.
    for (const TColumnDef &c : table.columns)
        if (c.owner == TColumnOwner::Service || (c.owner == TColumnOwner::ServiceAfter && existing))
            values.remove(c.name);
}

// A payment's settlement: not a column, a member sent beside the row's columns.
QJsonValue settleMember(const QJsonObject &row)
{
    // The key is matched case-insensitively, so "Settle" also counts. Without the member the
    // result is Undefined.
    for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key().compare(u"settle"_s, Qt::CaseInsensitive) == 0)
            return it.value();
    return QJsonValue(QJsonValue::Undefined);
}

// An imported partner brings its balance in custbal, which the service owns: a new row
// without an opening balance takes it as one.
void takeImportedBalance(TRowValues &values)
{
    const QVariant opening = values.value(u"openbal"_s);
    // A nonzero openbal sent by the client wins over custbal.
    if (!opening.isNull() && opening.toDouble() != 0.0)
        return;
    bool ok = false;
    const double balance = values.value(u"custbal"_s).toString().trimmed().toDouble(&ok);
    // custbal must parse to a finite number under MaxMagnitude; otherwise openbal stays as sent.
    // For example, " 12.5 " becomes an openbal of 12.5 after TDebtBooks::cents.
    if (ok && std::isfinite(balance) && std::abs(balance) < TValueBounds::MaxMagnitude)
        values.insert(u"openbal"_s, TDebtBooks::cents(balance));
}

// A bill sent without what was paid with it was paid in full, as every bill was before credit
// existed; so is a bill paid in full whose total changes without a word about payment.
void paidInFullUnlessTold(TRowValues &values, const std::optional<TRowValues> &before)
{
    const QVariant total =
        values.value(u"occuramt"_s, before ? before->value(u"occuramt"_s) : QVariant());
    const QVariant paid = values.value(u"payamt"_s);
    if (paid.isNull()) {
        // A bill counts as paid in full if it is new, its stored payamt is null, or its stored
        // payamt matches its stored occuramt within half a cent. For example, stored 100/100 with
        // a new total of 120 gets payamt 120. Stored 100/40 keeps 40.
        const bool wasPaid = !before || before->value(u"payamt"_s).isNull() ||
                             std::abs(before->value(u"payamt"_s).toDouble() -
                                      before->value(u"occuramt"_s).toDouble()) < 0.005;
        if (wasPaid)
            values.insert(u"payamt"_s, total.isNull() ? QVariant(0.0) : total);
        else
            values.remove(u"payamt"_s); // what was paid stays as stored
        return;
    }
    const double amount = total.toDouble();
    // Both refusals apply only to a nonnegative total. For example, total 100 lets 100.004 pass
    // but refuses 100.01.
    if (paid.toDouble() < 0 && amount >= 0)
        throw TRefusal(u"本次收付款不能为负数！"_s);
    if (amount >= 0 && paid.toDouble() > amount + 0.005)
        throw TRefusal(u"本次收付款不能大于单据金额！"_s);
}

bool hasStates(const TTableDef &table)
{
    // Only these two tables carry billstate.
    return table.name == u"goodsbatch"_s || table.name == u"finadetail"_s;
}

[[noreturn]] void refuseState(int state, bool deleting)
{
    throw TRefusal(u"单据%1，不能%2"_s.arg(BillStateName(state), deleting ? u"删除"_s : u"修改"_s));
}

} // namespace

TUnitWrite::TUnitWrite(TTransaction &tx, const QString &unitid)
    : m_tx(tx), m_unitid(unitid), m_stamp(TCounters::nextStamp(tx.db(), unitid)),
      m_stock(tx.db(), unitid), m_debts(tx.db(), unitid, m_stamp),
      m_history(tx.db(), unitid, m_stamp)
{
}

TRowValues TUnitWrite::save(const TTableDef &table, const QJsonObject &row)
{
    QSqlDatabase db = m_tx.db();
    // Converts the client's JSON into this unit's column values.
    TRowValues values = TRows::fromClient(table, row, m_unitid);
    const QString id = values.value(u"id"_s).toString();
    // Ids over 36 characters are refused before any lookup.
    if (id.size() > 36)
        throw TRefusal(u"id太长！"_s);
    const bool tombstone = isTombstone(values);
    // This answers from the preload map when this table was preloaded.
    const std::optional<TRowValues> before = stored(table, id);
    // This must run before dropServiceColumns, which removes custbal, the value it reads.
    if (table.name == u"custinfo"_s && !before)
        takeImportedBalance(values);
    dropServiceColumns(table, values, before.has_value());
    // The client's changeflag is replaced: a deletion stays Deleted, anything else becomes Synced.
    values.insert(u"changeflag"_s, qlonglong(tombstone ? ChangeFlag::Deleted : ChangeFlag::Synced));
    values.insert(u"updatetime"_s, m_stamp);
    // createdate is filled only for a new row that did not send one.
    if (!before && !values.contains(u"createdate"_s))
        values.insert(u"createdate"_s, TRowJson::formatDateTime(QDateTime::currentDateTime()));

    checkReferences(table, values, before);
    refuseHiddenPurchase(table, values, before);
    refuseIfLocked(table, values, before);
    // A new or still-entered bill takes Approved or Entered from the auto-approve switch. Bills
    // past Entered keep their state; refuseIfLocked already let through only unchanged resends of
    // those.
    if (hasStates(table) && !tombstone && (!before || BillStateOf(*before) == BillEntered))
        values.insert(u"billstate"_s, qlonglong(autoApproves() ? BillApproved : BillEntered));
    if (table.name == u"goodsinfo"_s) {
        // The stock and its cost belong to the bills: a client's copy never overwrites them.
        // A new goods starts at its purchase price, at which its opening stock comes in.
        if (!before) {
            const double price = values.value(u"goodspricein"_s).toDouble();
            // The opening stock comes in at the purchase price, and goodsnumtime is stamped with
            // this write.
            values.insert(u"goodsnumtime"_s, m_stamp);
            values.insert(u"goodscost"_s, price);
            // A goods row created already deleted gets no opening stock.
            if (!tombstone)
                m_stock.addOpening(id, values.value(u"goodsnum"_s).toDouble(), price);
        } else if (m_hidesCost) {
            values.remove(u"goodspricein"_s); // not shown to the user, so not changed by him
        }
    } else if (table.name == u"goodsbatch"_s) {
        const QString issued = before ? before->value(u"batchno"_s).toString() : QString();
        // A bill number is issued only once, from reptype and today's date, when the stored row
        // has none.
        if (issued.isEmpty() && !tombstone) {
            const int reptype =
                values.value(u"reptype"_s, before ? before->value(u"reptype"_s) : QVariant())
                    .toInt();
            values.insert(u"batchno"_s,
                          TCounters::nextBillNo(db, m_unitid, reptype, QDate::currentDate()));
        }
    } else if (table.name == u"goodsdetail"_s) {
        const QVariant dir =
            values.value(u"goodsnumdir"_s, before ? before->value(u"goodsnumdir"_s) : QVariant());
        const QString goodsid =
            values.value(u"goodsid"_s, before ? before->value(u"goodsid"_s) : QVariant())
                .toString();
        // A live line with goods must move stock in (1) or out (-1); any other direction is
        // refused.
        if (!goodsid.isEmpty() && !tombstone && dir.toInt() != 1 && dir.toInt() != -1)
            throw TRefusal(u"明细的库存方向无效！"_s);
        // a new line, or one now of other goods, is stamped with its cost when it posts
        if (!before || before->value(u"goodsid"_s).toString() != goodsid)
            values.insert(u"goodscost"_s, QVariant()); // NULL: not stamped yet
    }

    if (table.name == u"goodsbatch"_s && !tombstone)
        paidInFullUnlessTold(values, before);
    // Only a new, live syscfg row can duplicate a parameter.
    if (table.name == u"syscfg"_s && !before && !tombstone)
        refuseSecondParameter(values);
    // This runs after all defaults are set, so the comparison sees the values that will actually
    // be stored.
    refuseIfChangedSince(table, row, before, values);
    // Tables with a savetime column get it on every save, which is what the change guard reads for
    // them.
    if (table.column(u"savetime"_s))
        values.insert(u"savetime"_s, m_stamp);
    if (before)
        TRows::update(db, table, m_unitid, id, values);
    else
        TRows::insert(db, table, values);
    // after is the stored row overlaid with the written values: the full row as it now stands.
    TRowValues after = before ? *before : TRowValues();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        after.insert(it.key(), it.value());

    m_history.saved(table, before, after);
    // This keeps the preload map current, so a second save of the same id in this request sees
    // this write.
    if (m_preloadedTable == table.name)
        m_preloaded.insert(id, after);
    if (table.name == u"goodsbatch"_s) {
        // Any bill write invalidates the cached states. Deleting a bill tombstones its lines
        // before re-posting it.
        m_billStates.clear();
        if (tombstone)
            removeBill(id);
        else
            post(id);
    }
    // Only finadetail uses the settle member; postDebts passes it to nothing else.
    postDebts(table, after, before, settleMember(row));
    return after;
}

void TUnitWrite::postDebts(const TTableDef &table, const TRowValues &after,
                           const std::optional<TRowValues> &before, const QJsonValue &settle)
{
    // The other tables have no debt effect.
    if (table.name == u"goodsbatch"_s)
        m_debts.postBill(after, before);
    else if (table.name == u"finadetail"_s)
        m_debts.postEntry(after, before, settle);
    else if (table.name == u"custinfo"_s)
        m_debts.postOpening(after);
    else if (table.name == u"finainfo"_s)
        m_debts.touchAccount(after.value(u"id"_s).toString());
}

void TUnitWrite::checkReferences(const TTableDef &table, const TRowValues &values,
                                 const std::optional<TRowValues> &before)
{
    if (isTombstone(values))
        return;
    // only a reference the request sets or changes is looked up: a stored bill keeps the
    // goods it was saved with, even when that goods was deleted later
    const auto changed = [&](const QString &column) {
        return values.contains(column) &&
               (!before || before->value(column).toString() != values.value(column).toString());
    };
    if (table.name == u"goodsdetail"_s && changed(u"goodsid"_s)) {
        const QString goodsid = values.value(u"goodsid"_s).toString();
        if (!goodsid.isEmpty() && !liveRow(u"goodsinfo"_s, goodsid)) {
            // The message names the goods by name with its number in brackets, by number alone, or
            // by its first 36 id characters.
            QString named = values.value(u"goodsname"_s).toString().trimmed();
            const QString number = values.value(u"goodsno"_s).toString().trimmed();
            if (named.isEmpty())
                named = number.isEmpty() ? goodsid.left(36) : number;
            else if (!number.isEmpty())
                named += u"（%1）"_s.arg(number);
            throw TRefusal(
                u"商品“%1”在本单位的商品资料中不存在（没有上传或已删除），不能保存单据！"_s.arg(
                    named));
        }
    } else if ((table.name == u"goodsbatch"_s || table.name == u"finadetail"_s) &&
               changed(u"custid"_s)) {
        const QString custid = values.value(u"custid"_s).toString();
        if (!custid.isEmpty() && !liveRow(u"custinfo"_s, custid)) {
            const QString named = values.value(u"custname"_s).toString().trimmed();
            throw TRefusal(
                u"往来单位“%1”在本单位的客户资料中不存在（没有上传或已删除），不能保存单据！"_s.arg(
                    named.isEmpty() ? custid.left(36) : named));
        }
    }
}

bool TUnitWrite::liveRow(const QString &table, const QString &id)
{
    // Only rows found are cached, so a missing row is queried again on each call.
    const QString key = table + u' ' + id;
    if (m_liveRows.contains(key))
        return true;
    TSql q(m_tx.db(),
           u"SELECT 1 FROM %1 WHERE unitid = ? AND id = ? AND "_s.arg(table) + NotDeletedSql());
    q.bind(m_unitid).bind(id).exec();
    if (!q.next())
        return false;
    m_liveRows.insert(key);
    return true;
}

void TUnitWrite::setWriter(const QString &userid, const QString &username, const QString &computer)
{
    m_userid = userid;
    m_username = username;
    // m_userid is also read by the conflict refusals and by finish.
    m_history.setWriter(userid, username, computer);
}

void TUnitWrite::refuseSecondParameter(const TRowValues &values)
{
    // One row per parameter: a page that found none when it opened, while another computer
    // made it since, would otherwise add a second one beside it
    TSql q(m_tx.db(), u"SELECT updatetime FROM syscfg WHERE unitid = ? AND cfgkey = ? AND "
                      u"cfgcode = ? AND "_s +
                          NotDeletedSql());
    q.bind(m_unitid)
        .bind(values.value(u"cfgkey"_s).toString())
        .bind(values.value(u"cfgcode"_s).toString())
        .exec();
    // An existing live parameter is reported as a change made since, using its updatetime.
    if (q.next())
        TChangedSince::refuse(m_tx.db(), m_unitid, q.value(0).toLongLong(), m_userid);
}

void TUnitWrite::refuseIfChangedSince(const TTableDef &table, const QJsonObject &row,
                                      const std::optional<TRowValues> &before,
                                      const TRowValues &values)
{
    const std::optional<qint64> base = TChangedSince::baseTime(row);
    // A request without a base time is not checked for conflicts.
    if (!base)
        return;
    // a row whose balance the service keeps is guarded by its last save, not its updatetime
    const QString guarded = table.column(u"savetime"_s) ? u"savetime"_s : u"updatetime"_s;
    // A new row reads 0 and so never conflicts.
    qint64 written = before ? before->value(guarded).toLongLong() : 0;
    // A bill line is guarded by its bill header's updatetime. For example, with base 50 and a
    // header updated at 55, the line is refused unless it is unchanged.
    if (table.name == u"goodsdetail"_s) {
        const QString batchid =
            values.value(u"batchid"_s, before ? before->value(u"batchid"_s) : QVariant())
                .toString();
        const std::optional<TRowValues> bill =
            TRows::load(m_tx.db(), *TCatalogue::table(u"goodsbatch"_s), m_unitid, batchid);
        written = bill ? bill->value(u"updatetime"_s).toLongLong() : 0;
    }
    // A stamp equal to m_stamp was written earlier in this same request, so it does not count as a
    // conflict.
    if (written <= *base || written == m_stamp)
        return;
    // A resend of the stored values passes even when the row is newer than the base.
    if (before && !TChangedSince::changes(table, *before, values))
        return;
    TChangedSince::refuse(m_tx.db(), m_unitid, written, m_userid);
}

// Replaces any earlier preload. Ids are fetched 200 at a time, so 450 ids take queries of 200, 200
// and 50. Afterwards, stored() treats an id of this table that was not found as a new row.
void TUnitWrite::preload(const TTableDef &table, const QStringList &ids)
{
    m_preloadedTable = table.name;
    m_preloaded.clear();
    constexpr int Chunk = 200;
    for (qsizetype start = 0; start < ids.size(); start += Chunk) {
        const QStringList part = ids.mid(start, Chunk);
        QStringList marks(part.size(), u"?"_s);
        TSql q(m_tx.db(), u"SELECT %1 FROM %2 WHERE unitid = ? AND id IN (%3)"_s.arg(
                              TRows::selectList(table), table.name, marks.join(u", "_s)));
        q.bind(m_unitid);
        for (const QString &id : part)
            q.bind(id);
        q.exec();
        while (q.next()) {
            TRowValues row = TRows::fromQuery(table, q.query());
            m_preloaded.insert(row.value(u"id"_s).toString(), row);
        }
    }
}

std::optional<TRowValues> TUnitWrite::stored(const TTableDef &table, const QString &id)
{
    if (m_preloadedTable != table.name)
        return TRows::load(m_tx.db(), table, m_unitid, id);
    const auto it = m_preloaded.constFind(id);
    if (it == m_preloaded.cend())
        return std::nullopt;
    return *it;
}

// Returns false when no row exists and true without writing when it is already deleted. Only
// changeflag and updatetime are written; after is the full row, used for the checks and the debts.
bool TUnitWrite::remove(const TTableDef &table, const QString &id)
{
    QSqlDatabase db = m_tx.db();
    const std::optional<TRowValues> before = TRows::load(db, table, m_unitid, id);
    if (!before)
        return false;
    if (isTombstone(*before))
        return true;
    TRowValues after = *before;
    const qlonglong deleted = ChangeFlag::Deleted;
    after.insert(u"changeflag"_s, deleted);
    // The checks see after marked as deleted, so they judge the request as a deletion.
    refuseHiddenPurchase(table, after, before);
    refuseIfLocked(table, after, before);
    after.insert(u"updatetime"_s, m_stamp);
    TRows::update(db, table, m_unitid, id,
                  {{u"changeflag"_s, deleted}, {u"updatetime"_s, m_stamp}});
    m_history.deleted(table, *before);
    if (table.name == u"goodsbatch"_s) {
        m_billStates.clear();
        removeBill(id);
    }
    postDebts(table, after, before);
    return true;
}

void TUnitWrite::removeBillLines(const QString &batchid)
{
    const TTableDef &lines = *TCatalogue::table(u"goodsdetail"_s);
    // Ids are collected and the query finished before the removals, which run their own statements
    // on the same connection.
    TSql q(m_tx.db(), u"SELECT id FROM goodsdetail WHERE unitid = ? AND batchid = ? AND "_s +
                          NotDeletedSql() + u" ORDER BY id"_s);
    q.bind(m_unitid).bind(batchid).exec();
    QStringList ids;
    while (q.next())
        ids.append(q.value(0).toString());
    q.query().finish();
    for (const QString &id : std::as_const(ids))
        remove(lines, id);
}

void TUnitWrite::removeBill(const QString &batchid)
{
    // A bill with returns cannot be deleted. Otherwise its live lines are tombstoned first, so
    // posting then sees the bill without them.
    if (TBillPosting::hasReturns(m_tx.db(), m_unitid, batchid))
        throw TRefusal(u"该单据已有退货单，不能删除"_s);
    removeBillLines(batchid);
    post(batchid);
}

void TUnitWrite::removeHeaderless(const QString &batchid, const QStringList &lineIds)
{
    const TTableDef &lines = *TCatalogue::table(u"goodsdetail"_s);
    // The given lines are tombstoned one by one and the bill is posted once afterwards.
    for (const QString &id : lineIds)
        remove(lines, id);
    post(batchid);
}

void TUnitWrite::post(const QString &batchid)
{
    // Each call builds a fresh TBillPosting that shares this write's stamp and stock collector.
    TBillPosting(m_tx.db(), m_unitid, m_stamp, m_stock).post(batchid);
}

void TUnitWrite::refuseIfLocked(const TTableDef &table, const TRowValues &values,
                                const std::optional<TRowValues> &before)
{
    const bool deleting = isTombstone(values);
    // A new row always counts as a change. A deletion counts only if the stored row was live. Any
    // other write counts when TChangedSince::changes finds a difference.
    const bool changes = !before || (deleting ? !isTombstone(*before)
                                              : TChangedSince::changes(table, *before, values));
    if (!changes)
        return; // a resend of what is stored
    if (hasStates(table)) {
        // Bills that are approved or voided cannot be changed or deleted.
        if (before && BillStateOf(*before) != BillEntered)
            refuseState(BillStateOf(*before), deleting);
    } else if (table.name == u"goodsdetail"_s) {
        // A line is checked against both its new and its old bill, so moving a line out of an
        // approved bill is refused too.
        QStringList bills{values.value(u"batchid"_s).toString()};
        if (before)
            bills.append(before->value(u"batchid"_s).toString());
        for (const QString &batchid : std::as_const(bills))
            if (const int state = billState(batchid); state != BillEntered)
                refuseState(state, deleting);
    }
}

void TUnitWrite::refuseHiddenPurchase(const TTableDef &table, const TRowValues &values,
                                      const std::optional<TRowValues> &before)
{
    // Purchase bills are refused only for writers who have the cost hidden from them.
    if (!m_hidesCost)
        return;
    QList<int> kinds;
    if (table.name == u"goodsbatch"_s) {
        // Both the new and the stored kind count, so a bill cannot be switched into or out of a
        // purchase kind.
        kinds << values.value(u"reptype"_s).toInt();
        if (before)
            kinds << before->value(u"reptype"_s).toInt();
    } else if (table.name == u"goodsdetail"_s) {
        kinds << billKind(values.value(u"batchid"_s).toString());
        if (before)
            kinds << billKind(before->value(u"batchid"_s).toString());
    }
    for (int kind : std::as_const(kinds))
        if (CostSight::isPurchaseKind(kind))
            throw TRefusal(CostSight::purchaseRefusal(), -4);
}

void TUnitWrite::refuseHiddenPurchase(const QString &batchid)
{
    if (m_hidesCost && CostSight::isPurchaseKind(billKind(batchid)))
        throw TRefusal(CostSight::purchaseRefusal(), -4);
}

int TUnitWrite::billKind(const QString &batchid)
{
    // An empty id yields kind 0. Unknown ids are cached as 0 too; the lookup ignores deletion.
    if (batchid.isEmpty())
        return 0;
    const auto known = m_billKinds.constFind(batchid);
    if (known != m_billKinds.cend())
        return *known;
    TSql q(m_tx.db(), u"SELECT reptype FROM goodsbatch WHERE unitid = ? AND id = ?"_s);
    q.bind(m_unitid).bind(batchid).exec();
    const int kind = q.next() ? q.value(0).toInt() : 0;
    q.query().finish();
    m_billKinds.insert(batchid, kind);
    return kind;
}

int TUnitWrite::billState(const QString &batchid)
{
    // An empty, missing or deleted bill reads as Entered. The cache is cleared on every bill
    // write.
    if (batchid.isEmpty())
        return BillEntered;
    const auto known = m_billStates.constFind(batchid);
    if (known != m_billStates.cend())
        return *known;
    TSql q(m_tx.db(), u"SELECT COALESCE(billstate, 0) FROM goodsbatch WHERE unitid = ? AND id = ? "
                      "AND "_s +
                          NotDeletedSql());
    q.bind(m_unitid).bind(batchid).exec();
    const int state = q.next() ? q.value(0).toInt() : int(BillEntered);
    q.query().finish();
    m_billStates.insert(batchid, state);
    return state;
}

bool TUnitWrite::autoApproves()
{
    // The switch is read once per object and kept in the optional.
    if (!m_autoApprove)
        m_autoApprove = BusiSwitch::IsOn(m_tx.db(), m_unitid, BusiSwitch::BillRuleKey,
                                         BusiSwitch::AutoApproveCode);
    return *m_autoApprove;
}

TRowValues TUnitWrite::changeState(const TTableDef &table, const QString &id, int state,
                                   std::optional<qint64> base)
{
    QSqlDatabase db = m_tx.db();
    const std::optional<TRowValues> before = TRows::load(db, table, m_unitid, id);
    // Missing or deleted rows cannot change state.
    if (!before || isTombstone(*before))
        throw TRefusal(u"单据不存在或已删除！"_s);
    refuseHiddenPurchase(table, *before, before);
    const int was = BillStateOf(*before);
    // Setting the state the row already has returns the stored row without writing.
    if (was == state)
        return *before; // a resend whose reply was lost
    // A voided row cannot change state again.
    if (was == BillVoided)
        refuseState(was, false);
    const qint64 written = before->value(u"updatetime"_s).toLongLong();
    if (base && written > *base)
        TChangedSince::refuse(db, m_unitid, written, m_userid);
    // Voiding or un-approving a bill that has returns is refused.
    if (table.name == u"goodsbatch"_s && state != BillApproved &&
        TBillPosting::hasReturns(db, m_unitid, id))
        throw TRefusal(state == BillVoided ? u"该单据已有退货单，不能作废"_s
                                           : u"该单据已有退货单，不能反审核"_s);
    // Un-approving a bill that holds settlements is refused by the debt books.
    if (table.name == u"goodsbatch"_s && state == BillEntered)
        m_debts.refuseIfSettled(id, u"反审核"_s);
    const TRowValues values{{u"billstate"_s, qlonglong(state)}, {u"updatetime"_s, m_stamp}};
    TRows::update(db, table, m_unitid, id, values);
    m_history.stateChanged(table, *before, was, state);
    TRowValues after = *before;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        after.insert(it.key(), it.value());
    if (table.name == u"goodsbatch"_s) {
        // The cached states are stale after this, and the bill is re-posted under its new state.
        m_billStates.clear();
        post(id);
    }
    postDebts(table, after, before);
    return after;
}

void TUnitWrite::finish()
{
    // Negative stock is refused before the collected stock is applied, so a refusal throws before
    // any stock is written.
    RefuseNegativeStock(m_tx.db(), m_unitid, m_stock);
    m_stock.apply(m_stamp);
    m_debts.finish();
    // The writer is recorded only when setWriter supplied a user id.
    if (!m_userid.isEmpty())
        TChangedSince::recordWriter(m_tx.db(), m_unitid, m_stamp, m_userid, m_username);
}
