/*
 * Keeps the partner ledger, the settlements and the stored balances in step with each bill,
 * finance entry and partner row that a write posts. Each post method first brings its source's
 * ledger rows to the row's current effect through bringLedgerTo, which appends only differences
 * per partner and day. It then adjusts settlements: bills trim or take credit, and payments settle
 * picked or oldest bills. The partners and accounts touched are gathered in m_partners and
 * m_accounts. finish, run after the posts, rewrites those balances and clears both sets; every row
 * written carries the instance's unit id and stamp.
 */
#include "server/debtbooks.h"

#include "common/rowkinds.h"
#include "server/numbering.h"
#include "server/reply.h"
#include "server/rowjson.h"
#include "server/store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Half a cent: after cents() any nonzero amount is at least 0.01, so it always clears this
// threshold.
constexpr double Cent = 0.005; // amounts closer than this are equal

bool isTombstone(const TRowValues &row)
{
    return row.value(u"changeflag"_s).toInt() == ChangeFlag::Deleted;
}

bool isVoided(const TRowValues &row)
{
    return row.value(u"billstate"_s).toInt() == BillVoided;
}

// How a payment moves its partner's balance: money received lowers what the partner owes.
int paymentSign(const TRowValues &entry)
{
    // Any paytype other than IncomeEntry counts as +1 and raises what the partner owes.
    return entry.value(u"paytype"_s).toInt() == IncomeEntry ? -1 : +1;
}

QString money(double amount)
{
    // Fixed two decimals, so 3 gives "3.00".
    return QString::number(amount, 'f', 2);
}

// What is still unpaid of a bill after the counter: its total less what was paid with it (a
// bill without payamt was paid in full).
double unpaidOf(const TRowValues &bill)
{
    // Total 100 with payamt 30 gives 70; a null payamt gives 0; payamt 120 gives -20, which is
    // kept negative here.
    const double total = bill.value(u"occuramt"_s).toDouble();
    const QVariant paid = bill.value(u"payamt"_s);
    return TDebtBooks::cents(total - (paid.isNull() ? total : paid.toDouble()));
}

} // namespace

double TDebtBooks::cents(double amount)
{
    // 12.344 becomes 12.34 and 12.346 becomes 12.35; std::round takes exact halves away from zero.
    return std::round(amount * 100.0) / 100.0;
}

QString TDebtBooks::balanceText(double amount)
{
    const double rounded = cents(amount);
    // -0.004 rounds to a negative zero; the Cent test turns it into 0.0, so the text is "0.00".
    return money(std::abs(rounded) < Cent ? 0.0 : rounded);
}

QString TDebtBooks::dayOf(const QVariant &businessDate)
{
    const QDateTime parsed = TRowJson::parseDateTime(businessDate.toString());
    // An empty or unparsable date falls back to the server's current local date.
    return (parsed.isValid() ? parsed.date() : QDate::currentDate()).toString(u"yyyy-MM-dd"_s);
}

void TDebtBooks::postBill(const TRowValues &bill, const std::optional<TRowValues> &before)
{
    const QString id = bill.value(u"id"_s).toString();
    const QString custid = bill.value(u"custid"_s).toString();
    // A gone bill loses its settlements. A tombstone also gets no effect, so its days go back to
    // zero, while a voided bill is reversed as a whole inside bringLedgerTo.
    const bool gone = isTombstone(bill) || isVoided(bill);
    std::optional<TEffect> effect;
    // The effect is the bill's direction times its unpaid part: with direction +1, total 100 and
    // 30 paid, the bill's day gets +70.
    if (!isTombstone(bill) && !custid.isEmpty())
        effect = TEffect{custid, dayOf(bill.value(u"busidate"_s)),
                         BillDebtDirection(bill.value(u"reptype"_s).toInt()) * unpaidOf(bill)};
    bringLedgerTo(id, LedgerBill, isVoided(bill), effect);

    // A new partner or kind leaves the old settlements with the wrong owner or direction, so all
    // of them are dropped and credit is taken afresh below.
    const bool otherPartner = before && before->value(u"custid"_s).toString() != custid;
    const bool otherKind =
        before && before->value(u"reptype"_s).toInt() != bill.value(u"reptype"_s).toInt();
    if (gone || otherPartner || otherKind) {
        dropSettlements(u"batchid"_s, id);
        if (gone)
            return;
    }
    // A negative open part means settlements exceed what is unpaid: unpaid cut to 50 with 70
    // settled gives -20, and 20 comes off the newest settlements. A positive open part takes the
    // partner's unallocated payments.
    const TOpenBill open = openBill(id);
    if (open.open < -Cent)
        trimSettlements(id, -open.open);
    else if (open.open > Cent)
        takeCredit(open);
}

void TDebtBooks::postEntry(const TRowValues &entry, const std::optional<TRowValues> &before,
                           const QJsonValue &settle)
{
    const QString id = entry.value(u"id"_s).toString();
    const QString custid = entry.value(u"custid"_s).toString();
    // Both the new and the former account are recorded, so moving an entry between accounts
    // rewrites both balances in finish.
    m_accounts.insert(entry.value(u"finaid"_s).toString());
    if (before)
        m_accounts.insert(before->value(u"finaid"_s).toString());

    const bool gone = isTombstone(entry) || isVoided(entry);
    std::optional<TEffect> effect;
    if (!isTombstone(entry) && !custid.isEmpty())
        effect = TEffect{custid, dayOf(entry.value(u"busidate"_s)),
                         paymentSign(entry) * cents(entry.value(u"occuramt"_s).toDouble())};
    bringLedgerTo(id, LedgerPayment, isVoided(entry), effect);

    // A settlement needs a partner, so any explicit settle value on an entry without custid is
    // refused.
    if (!settle.isUndefined() && !settle.isNull() && custid.isEmpty())
        throw TRefusal(u"没有往来单位的收支不能核销单据！"_s);
    if (gone || custid.isEmpty()) {
        dropSettlements(u"payid"_s, id);
        return;
    }
    // An explicit list replaces every earlier settlement of this payment, including ones the list
    // repeats.
    if (settle.isArray()) {
        dropSettlements(u"payid"_s, id);
        settlePicks(entry, settle.toArray());
        return;
    }
    if (!settle.isUndefined() && !settle.isNull() && settle.toString() != u"auto"_s)
        throw TRefusal(u"核销方式错误，应为 auto 或单据列表！"_s);
    // With no settle member, an edit keeps its settlements only when the partner and direction are
    // unchanged and its settlements do not exceed its amount. Every other case, and "auto",
    // rebuilds them oldest first.
    const bool keeps = settle.isUndefined() && before && !isTombstone(*before) &&
                       before->value(u"custid"_s).toString() == custid &&
                       paymentSign(*before) == paymentSign(entry) && unallocated(id) > -Cent;
    if (keeps)
        return;
    dropSettlements(u"payid"_s, id);
    settleOldestBills(entry);
}

void TDebtBooks::postOpening(const TRowValues &partner)
{
    const QString id = partner.value(u"id"_s).toString();
    // Recorded even when its effect does not change, so finish always recomputes this partner's
    // balance.
    m_partners.insert(id);
    std::optional<TEffect> effect;
    if (!isTombstone(partner))
        effect = TEffect{id, dayOf(partner.value(u"opendate"_s)),
                         cents(partner.value(u"openbal"_s).toDouble())};
    // The partner's own id is the source of its opening rows, so each partner has one opening
    // source; a tombstone brings it back to zero.
    bringLedgerTo(id, LedgerOpening, false, effect);
}

void TDebtBooks::touchAccount(const QString &finaid)
{
    m_accounts.insert(finaid);
}

void TDebtBooks::refuseIfSettled(const QString &batchid, const QString &action)
{
    // Any live settlement of the bill is enough to refuse; LIMIT 1 stops at the first one.
    TSql q(m_db, u"SELECT 1 FROM settlement WHERE unitid = ? AND batchid = ? AND "_s +
                     NotDeletedSql() + u" LIMIT 1"_s);
    q.bind(m_unitid).bind(batchid).exec();
    if (q.next())
        throw TRefusal(u"该单据已有收付款核销，不能%1"_s.arg(action));
}

void TDebtBooks::bringLedgerTo(const QString &sourceid, int kind, bool voided,
                               const std::optional<TEffect> &wanted)
{
    // what the source's rows say now, by partner and day; the reversal of a void apart
    QMap<QPair<QString, QString>, double> journaled;
    // Sums per partner over all days, used only for the void's reversal.
    QMap<QString, double> byPartner;
    // a source has a few rows: added up here, so that the store reads them by source (a
    // GROUP BY by partner and day would lead SQLite to the partner index and the whole ledger)
    TSql q(m_db, u"SELECT custid, busidate, amount FROM partnerledger WHERE unitid = ? "
                 "AND sourceid = ? AND "_s +
                     NotDeletedSql());
    q.bind(m_unitid).bind(sourceid).exec();
    while (q.next()) {
        const QString custid = q.value(0).toString();
        journaled[{custid, q.value(1).toString()}] += q.value(2).toDouble();
        byPartner[custid] += q.value(2).toDouble();
    }
    // Releases the read before writeLedger inserts into the same table.
    q.query().finish();

    if (voided) {
        // final: the days it counted stay, one reversal at the void brings it to nothing
        const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
        for (auto it = byPartner.cbegin(); it != byPartner.cend(); ++it)
            writeLedger(it.key(), sourceid, LedgerVoid, today, -cents(it.value()));
        return;
    }
    // Every journaled day is aimed at zero and the wanted day at its amount. Writing target less
    // journaled moves the old effect to the new one: +70 on one day replaced by +50 on another
    // writes -70 and +50, while a resend of +70 on the same day writes 0.
    QMap<QPair<QString, QString>, double> target;
    for (auto it = journaled.cbegin(); it != journaled.cend(); ++it)
        target[it.key()] = 0;
    if (wanted && std::abs(wanted->amount) >= Cent)
        target[{wanted->custid, wanted->day}] = wanted->amount;
    for (auto it = target.cbegin(); it != target.cend(); ++it)
        writeLedger(it.key().first, sourceid, kind, it.key().second,
                    cents(it.value() - journaled.value(it.key())));
}

void TDebtBooks::writeLedger(const QString &custid, const QString &sourceid, int kind,
                             const QString &day, double amount)
{
    // A zero difference is not written, which is how a resend writes nothing.
    if (std::abs(amount) < Cent)
        return;
    TSqlRows::execute(m_db,
                      u"INSERT INTO partnerledger (id, unitid, changeflag, updatetime, createdate, "
                      "custid, sourceid, kind, busidate, amount) "
                      "VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?)"_s,
                      {TCounters::newRowId(), m_unitid, m_stamp,
                       TRowJson::formatDateTime(QDateTime::currentDateTime()), custid, sourceid,
                       kind, day, amount});
    // Every partner the ledger moves gets its balance rewritten in finish.
    m_partners.insert(custid);
}

// The open part is the unpaid part floored at zero, less live settlements. Total 100, payamt 30
// and 50 settled gives 20; 90 settled gives -20.
TDebtBooks::TOpenBill TDebtBooks::openBill(const QString &batchid)
{
    TSql q(m_db, u"SELECT b.batchno, b.custid, b.reptype, b.occuramt, b.payamt, b.changeflag, "
                 "COALESCE(b.billstate, 0), (SELECT SUM(s.amount) FROM settlement s WHERE "
                 "s.unitid = b.unitid AND s.batchid = b.id AND "_s +
                     NotDeletedSql(u"s") +
                     u") FROM goodsbatch b WHERE b.unitid = ? AND b.id = ?"_s);
    q.bind(m_unitid).bind(batchid).exec();
    TOpenBill bill;
    bill.id = batchid;
    // A missing bill comes back with empty batchno and custid and live false.
    if (!q.next())
        return bill;
    // Only the two amounts are copied, so unpaidOf still reads a null payamt as paid in full.
    const TRowValues row{{u"occuramt"_s, q.value(3)}, {u"payamt"_s, q.value(4)}};
    bill.batchno = q.value(0).toString();
    bill.custid = q.value(1).toString();
    bill.direction = BillDebtDirection(q.value(2).toInt());
    bill.live = q.value(5).toInt() != ChangeFlag::Deleted && q.value(6).toInt() != BillVoided;
    bill.open = cents(std::max(unpaidOf(row), 0.0) - q.value(7).toDouble());
    return bill;
}

// The payment's amount less its live settlements; a missing payment counts as 0, so nothing gets
// settled.
double TDebtBooks::unallocated(const QString &payid)
{
    TSql q(m_db, u"SELECT f.occuramt - COALESCE((SELECT SUM(s.amount) FROM settlement s WHERE "
                 "s.unitid = f.unitid AND s.payid = f.id AND "_s +
                     NotDeletedSql(u"s") +
                     u"), 0) FROM finadetail f WHERE f.unitid = ? AND f.id = ?"_s);
    q.bind(m_unitid).bind(payid).exec();
    return q.next() ? cents(q.value(0).toDouble()) : 0.0;
}

// Soft-deletes every live settlement of one payment or one bill under this write's stamp.
void TDebtBooks::dropSettlements(const QString &column, const QString &id)
{
    // the column is one of two fixed names, never the client's text
    TSqlRows::execute(m_db,
                      u"UPDATE settlement SET changeflag = %1, updatetime = ? WHERE unitid = ? "
                      "AND %2 = ? AND "_s.arg(int(ChangeFlag::Deleted))
                              .arg(column == u"payid"_s ? u"payid"_s : u"batchid"_s) +
                          NotDeletedSql(),
                      {m_stamp, m_unitid, id});
}

// Gives back the excess from the newest settlements first. With excess 30 and settlements of 20
// and then 25, newest first, the 20 is deleted and the 25 is cut to 15.
void TDebtBooks::trimSettlements(const QString &batchid, double excess)
{
    struct TRow
    {
        QString id;
        double amount;
    };
    QList<TRow> rows;
    TSql q(m_db, u"SELECT id, amount FROM settlement WHERE unitid = ? AND batchid = ? AND "_s +
                     NotDeletedSql() + u" ORDER BY updatetime DESC, id DESC"_s);
    q.bind(m_unitid).bind(batchid).exec();
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toDouble()});
    q.query().finish();
    // Rows are gathered first and the query finished, so the updates do not run while the read is
    // open.
    for (const TRow &row : std::as_const(rows)) {
        if (excess < Cent)
            break;
        const double taken = std::min(excess, row.amount);
        // A settlement left below a cent is deleted rather than kept with a near-zero amount.
        if (row.amount - taken < Cent)
            TSqlRows::execute(m_db,
                              u"UPDATE settlement SET changeflag = %1, updatetime = ? WHERE "
                              "unitid = ? AND id = ?"_s.arg(int(ChangeFlag::Deleted)),
                              {m_stamp, m_unitid, row.id});
        else
            TSqlRows::execute(m_db,
                              u"UPDATE settlement SET amount = ?, updatetime = ? WHERE unitid = ? "
                              "AND id = ?"_s,
                              {cents(row.amount - taken), m_stamp, m_unitid, row.id});
        excess = cents(excess - taken);
    }
}

void TDebtBooks::settle(const QString &payid, const QString &batchid, double amount)
{
    // Amounts below a cent are skipped, and the stored amount is rounded to cents.
    if (amount < Cent)
        return;
    TSqlRows::execute(m_db,
                      u"INSERT INTO settlement (id, unitid, changeflag, updatetime, createdate, "
                      "payid, batchid, amount) VALUES (?, ?, 0, ?, ?, ?, ?, ?)"_s,
                      {TCounters::newRowId(), m_unitid, m_stamp,
                       TRowJson::formatDateTime(QDateTime::currentDateTime()), payid, batchid,
                       cents(amount)});
}

void TDebtBooks::settleOldestBills(const TRowValues &payment)
{
    const QString payid = payment.value(u"id"_s).toString();
    double left = unallocated(payid);
    if (left < Cent)
        return;
    // the partner's live bills that this payment's direction pays, oldest first
    const int wanted = -paymentSign(payment);
    QStringList kinds;
    for (int kind = PurchaseBill; kind <= SaleReturn; ++kind)
        if (BillDebtDirection(kind) == wanted)
            kinds.append(QString::number(kind));
    // The SQL repeats unpaidOf, reading a null payamt as paid. It leaves out bills paid in full at
    // entry, voided bills and deleted ones, and orders the rest by business date, bill number and
    // id.
    TSql q(m_db, u"SELECT b.id, COALESCE(b.occuramt, 0) - COALESCE(b.payamt, b.occuramt, 0) - "
                 "COALESCE((SELECT SUM(s.amount) FROM settlement s WHERE s.unitid = b.unitid AND "
                 "s.batchid = b.id AND "_s +
                     NotDeletedSql(u"s") +
                     u"), 0) AS open FROM goodsbatch b WHERE b.unitid = ? AND b.custid = ? AND "
                     "b.reptype IN (%1) AND COALESCE(b.billstate, 0) <> %2 AND "_s
                         .arg(kinds.join(u", "_s))
                         .arg(int(BillVoided)) +
                     NotDeletedSql(u"b") +
                     u" AND COALESCE(b.occuramt, 0) > COALESCE(b.payamt, b.occuramt, 0) "
                     "ORDER BY b.busidate, b.batchno, b.id"_s);
    q.bind(m_unitid).bind(payment.value(u"custid"_s).toString()).exec();
    QList<QPair<QString, double>> bills;
    while (q.next())
        if (q.value(1).toDouble() >= Cent)
            bills.append({q.value(0).toString(), cents(q.value(1).toDouble())});
    q.query().finish();
    // Each bill takes the lesser of what is left and its open part: 100 left over bills open 60
    // and 70 settles 60, then 40.
    for (const auto &[batchid, open] : std::as_const(bills)) {
        if (left < Cent)
            break;
        const double amount = std::min(left, open);
        settle(payid, batchid, amount);
        left = cents(left - amount);
    }
}

void TDebtBooks::takeCredit(const TOpenBill &bill)
{
    // A bill without a partner, or one no longer live, takes no credit.
    if (bill.custid.isEmpty() || !bill.live)
        return;
    // payments of the direction that pays this bill: 收款 for what the partner owes
    const int paytype = bill.direction > 0 ? IncomeEntry : ExpenseEntry;
    // Credit is each live, unvoided payment's amount less its settlements, taken oldest first by
    // business date, creation time and id.
    TSql q(m_db,
           u"SELECT f.id, f.occuramt - COALESCE((SELECT SUM(s.amount) FROM settlement s "
           "WHERE s.unitid = f.unitid AND s.payid = f.id AND "_s +
               NotDeletedSql(u"s") +
               u"), 0) FROM finadetail f WHERE f.unitid = ? AND f.custid = ? AND "
               "f.paytype = ? AND COALESCE(f.billstate, 0) <> %1 AND "_s.arg(int(BillVoided)) +
               NotDeletedSql(u"f") + u" ORDER BY f.busidate, f.createdate, f.id"_s);
    q.bind(m_unitid).bind(bill.custid).bind(paytype).exec();
    QList<QPair<QString, double>> credit;
    while (q.next())
        if (q.value(1).toDouble() >= Cent)
            credit.append({q.value(0).toString(), cents(q.value(1).toDouble())});
    q.query().finish();
    // Open 80 over two credits of 50 settles 50, then 30.
    double open = bill.open;
    for (const auto &[payid, left] : std::as_const(credit)) {
        if (open < Cent)
            break;
        const double amount = std::min(open, left);
        settle(payid, bill.id, amount);
        open = cents(open - amount);
    }
}

void TDebtBooks::settlePicks(const TRowValues &payment, const QJsonArray &picks)
{
    const QString payid = payment.value(u"id"_s).toString();
    const QString custid = payment.value(u"custid"_s).toString();
    // Starts from the payment's full amount, since postEntry dropped this payment's settlements
    // just before.
    double left = cents(payment.value(u"occuramt"_s).toDouble());
    for (const QJsonValue &pick : picks) {
        const QString batchid = pick[u"batchid"_s].toString();
        const QJsonValue amountValue = pick[u"amount"_s];
        // A non-object, an empty or over-36-character batch id, or a non-number amount is refused.
        if (!pick.isObject() || batchid.isEmpty() || batchid.size() > 36 || !amountValue.isDouble())
            throw TRefusal(u"核销数据格式错误！"_s);
        const double amount = cents(amountValue.toDouble());
        if (amount < Cent)
            throw TRefusal(u"核销金额必须大于0！"_s);
        const TOpenBill bill = openBill(batchid);
        // All three empty or false is how openBill reports a bill it did not find.
        if (bill.batchno.isEmpty() && bill.custid.isEmpty() && !bill.live)
            throw TRefusal(u"要核销的单据不存在！"_s);
        if (!bill.live)
            throw TRefusal(u"单据[%1]已作废或已删除，不能核销！"_s.arg(bill.batchno));
        if (bill.custid != custid)
            throw TRefusal(u"单据[%1]不是该往来单位的单据，不能核销！"_s.arg(bill.batchno));
        // The bill's direction must be the opposite of the payment's sign, as in
        // settleOldestBills.
        if (bill.direction != -paymentSign(payment))
            throw TRefusal(u"单据[%1]不能用这笔%2核销！"_s.arg(
                bill.batchno, paymentSign(payment) < 0 ? u"收款"_s : u"付款"_s));
        // A tolerance of a fifth of Cent absorbs rounding: with 20.00 open, 20.00 passes and 20.01
        // is refused.
        if (amount > bill.open + Cent / 5)
            throw TRefusal(
                u"单据[%1]未结金额只有 %2"_s.arg(bill.batchno, money(std::max(bill.open, 0.0))));
        if (amount > left + Cent / 5)
            throw TRefusal(u"核销金额合计超过了本次%1金额 %2！"_s.arg(
                paymentSign(payment) < 0 ? u"收款"_s : u"付款"_s,
                money(payment.value(u"occuramt"_s).toDouble())));
        settle(payid, batchid, amount);
        left = cents(left - amount);
    }
}

void TDebtBooks::finish()
{
    // a balance is stamped only when it moved, so that an unchanged row is not downloaded
    const auto store = [this](const QString &table, const QString &column, const QString &id,
                              double balance) {
        const QString text = balanceText(balance);
        TSqlRows::execute(m_db,
                          u"UPDATE %1 SET %2 = ?, updatetime = ? WHERE unitid = ? AND id = ? AND "
                          "COALESCE(%2, '') <> ?"_s.arg(table, column),
                          {text, m_stamp, m_unitid, id, text});
    };
    // Empty ids are skipped, and each balance is recomputed from its sources rather than adjusted.
    for (const QString &custid : std::as_const(m_partners))
        if (!custid.isEmpty())
            store(u"custinfo"_s, u"custbal"_s, custid, partnerBalance(m_db, m_unitid, custid));
    for (const QString &finaid : std::as_const(m_accounts))
        if (!finaid.isEmpty())
            store(u"finainfo"_s, u"finabal"_s, finaid, accountBalance(m_db, m_unitid, finaid));
    // Clearing both sets means a later finish on this object rewrites only what was touched after
    // this one.
    m_partners.clear();
    m_accounts.clear();
}

double TDebtBooks::partnerBalance(QSqlDatabase db, const QString &unitid, const QString &custid)
{
    // Sums every live ledger row of the partner; with no rows SUM is NULL, which reads as 0.
    TSql q(db, u"SELECT SUM(amount) FROM partnerledger WHERE unitid = ? AND custid = ? AND "_s +
                   NotDeletedSql());
    q.bind(unitid).bind(custid).exec();
    return q.next() ? cents(q.value(0).toDouble()) : 0.0;
}

double TDebtBooks::accountBalance(QSqlDatabase db, const QString &unitid, const QString &finaid)
{
    // Income adds and any other paytype subtracts. Voided and deleted entries are left out, and a
    // missing account gives 0.
    TSql q(db, u"SELECT COALESCE(a.openbal, 0) + COALESCE((SELECT SUM(CASE WHEN f.paytype = %1 "
               "THEN f.occuramt ELSE -f.occuramt END) FROM finadetail f WHERE f.unitid = a.unitid "
               "AND f.finaid = a.id AND COALESCE(f.billstate, 0) <> %2 AND "_s.arg(int(IncomeEntry))
                       .arg(int(BillVoided)) +
                   NotDeletedSql(u"f") +
                   u"), 0) FROM finainfo a WHERE a.unitid = ? AND a.id = ?"_s);
    q.bind(unitid).bind(finaid).exec();
    return q.next() ? cents(q.value(0).toDouble()) : 0.0;
}
