// Money owed: a partner's open bills, a partner's statement, the debts list by age and the
// accounts' balances over a range. Every figure is summed by the store from the partner
// ledger, the settlements and the finance entries, never by reading all rows here.
#include "common/rowkinds.h"
#include "server/debtbooks.h"
#include "server/jsonout.h"
#include "server/operations.h"
#include "server/requestdata.h"
#include "server/rows.h"
#include "server/service.h"
#include "server/store.h"

#include <QDate>
#include <QJsonArray>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double Cent = 0.005;

double money(double amount)
{
    return TDebtBooks::cents(amount);
}

// The partner of the request's custid, as stored in the session's unit.
TRowValues partnerOf(QSqlDatabase db, const TCall &call, const QJsonObject &data)
{
    const QString custid = data.value(u"custid"_s).toString();
    if (custid.isEmpty() || custid.size() > 36)
        throw TRefusal(u"往来单位id错误！"_s);
    const std::optional<TRowValues> partner =
        TRows::load(db, *TCatalogue::table(u"custinfo"_s), call.session.unitid, custid);
    if (!partner)
        throw TRefusal(u"往来单位不存在！"_s);
    return *partner;
}

} // namespace

TReply opGetOpenBills(TCall &call)
{
    const QJsonObject data = RequestData::of(call);
    TTransaction tx(call.core.store(), TTransaction::Mode::Read);
    const TRowValues partner = partnerOf(tx.db(), call, data);
    const QString unitid = call.session.unitid;
    const QString custid = partner.value(u"id"_s).toString();

    // each bill's settlements by the bill's index: the partner's bills are few beside the
    // unit's settlements
    TSql q(tx.db(),
           u"SELECT id, batchno, reptype, busidate, occuramt, payamt, settled FROM (SELECT b.id, "
           "b.batchno, b.reptype, b.busidate, b.occuramt, b.payamt, COALESCE((SELECT "
           "SUM(s.amount) FROM settlement s WHERE s.unitid = b.unitid AND s.batchid = b.id AND "_s +
               NotDeletedSql(u"s") +
               u"), 0) AS settled FROM goodsbatch b WHERE b.unitid = ? AND b.custid = ? AND "_s +
               NotDeletedSql(u"b") +
               u" AND COALESCE(b.billstate, 0) <> %1 AND COALESCE(b.occuramt, 0) > "
               "COALESCE(b.payamt, b.occuramt, 0)) o WHERE COALESCE(occuramt, 0) - "
               "COALESCE(payamt, occuramt, 0) - settled >= %2 ORDER BY busidate, batchno, id"_s
                   .arg(int(BillVoided))
                   .arg(Cent));
    q.bind(unitid).bind(custid).exec();
    QJsonArray bills;
    while (q.next()) {
        const double total = q.value(4).toDouble();
        const double paid = q.value(5).isNull() ? total : q.value(5).toDouble();
        const double settled = q.value(6).toDouble();
        bills.append(QJsonObject{{u"batchid"_s, q.value(0).toString()},
                                 {u"batchno"_s, q.value(1).toString()},
                                 {u"reptype"_s, q.value(2).toInt()},
                                 {u"busidate"_s, q.value(3).toString()},
                                 {u"occuramt"_s, money(total)},
                                 {u"payamt"_s, money(paid)},
                                 {u"settled"_s, money(settled)},
                                 {u"open"_s, money(total - paid - settled)}});
    }
    q.query().finish();

    TSql credit(tx.db(),
                u"SELECT SUM(f.occuramt - COALESCE((SELECT SUM(s.amount) FROM settlement s WHERE "
                "s.unitid = f.unitid AND s.payid = f.id AND "_s +
                    NotDeletedSql(u"s") +
                    u"), 0)) FROM finadetail f WHERE f.unitid = ? AND f.custid = ? AND "
                    "COALESCE(f.billstate, 0) <> %1 AND "_s.arg(int(BillVoided)) +
                    NotDeletedSql(u"f"));
    credit.bind(unitid).bind(custid).exec();
    const double unallocated = credit.next() ? credit.value(0).toDouble() : 0.0;
    TReply reply;
    reply.set(u"data"_s, bills)
        .set(u"credit"_s, money(unallocated))
        .set(u"balance"_s, TDebtBooks::partnerBalance(tx.db(), unitid, custid));
    return reply;
}

TReply opGetStatement(TCall &call)
{
    const QJsonObject data = RequestData::of(call);
    const auto [from, to] = RequestData::range(data);
    TTransaction tx(call.core.store(), TTransaction::Mode::Read);
    const TRowValues partner = partnerOf(tx.db(), call, data);
    const QString unitid = call.session.unitid;
    const QString custid = partner.value(u"id"_s).toString();

    TSql before(tx.db(), u"SELECT SUM(amount) FROM partnerledger WHERE unitid = ? AND custid = ? "
                         "AND busidate < ? AND "_s +
                             NotDeletedSql());
    before.bind(unitid).bind(custid).bind(RequestData::dayText(from)).exec();
    const double opening = money(before.next() ? before.value(0).toDouble() : 0.0);
    before.query().finish();

    // one row per source, kind and day: an edit's differences and a deleted source's
    // reversal on the days it counted add up to what stands
    TSql q(tx.db(),
           u"SELECT g.busidate, g.kind, g.sourceid, g.amount, b.batchno, b.reptype, "
           "b.batchdesc, f.paytype, f.finaitem, f.note FROM (SELECT busidate, kind, sourceid, "
           "SUM(amount) AS amount, MIN(updatetime) AS first FROM partnerledger WHERE unitid = ? "
           "AND custid = ? AND busidate >= ? AND busidate <= ? AND "_s +
               NotDeletedSql() +
               u" GROUP BY busidate, kind, sourceid) g LEFT JOIN goodsbatch b ON b.unitid = ? "
               "AND b.id = g.sourceid LEFT JOIN finadetail f ON f.unitid = ? AND f.id = "
               "g.sourceid WHERE ABS(g.amount) >= %1 ORDER BY g.busidate, g.first, g.kind, "
               "g.sourceid"_s.arg(Cent));
    q.bind(unitid)
        .bind(custid)
        .bind(RequestData::dayText(from))
        .bind(RequestData::dayText(to))
        .bind(unitid)
        .bind(unitid)
        .exec();
    QJsonArray rows;
    double balance = opening;
    while (q.next()) {
        const int kind = q.value(1).toInt();
        const double amount = money(q.value(3).toDouble());
        balance = money(balance + amount);
        QString note = q.value(6).toString();
        if (!q.value(7).isNull()) // a payment: its item, else its note
            note = q.value(8).toString().isEmpty() ? q.value(9).toString() : q.value(8).toString();
        if (kind == LedgerOpening)
            note = u"期初欠款"_s;
        QJsonObject row{{u"busidate"_s, q.value(0).toString()},
                        {u"kind"_s, kind},
                        {u"sourceid"_s, q.value(2).toString()},
                        {u"batchno"_s, q.value(4).toString()},
                        {u"reptype"_s, q.value(5).toInt()},
                        {u"note"_s, note},
                        {u"amount"_s, amount},
                        {u"balance"_s, balance}};
        if (!q.value(7).isNull())
            row.insert(u"paytype"_s, q.value(7).toInt());
        rows.append(row);
    }
    TReply reply;
    reply.set(u"data"_s,
              QJsonObject{{u"opening"_s, opening}, {u"rows"_s, rows}, {u"closing"_s, balance}});
    return reply;
}

TReply opGetDebts(TCall &call)
{
    const QJsonObject data = RequestData::of(call);
    const QDate asof = RequestData::day(data, u"asof"_s);
    const QString side = data.value(u"side"_s).toString();
    if (side != u"receivable"_s && side != u"payable"_s)
        throw TRefusal(u"side 应为 receivable 或 payable"_s);
    // what the shop is owed counts positive; what it owes is the same sum turned over
    const int sign = side == u"receivable"_s ? 1 : -1;
    TTransaction tx(call.core.store(), TTransaction::Mode::Read);
    const QString unitid = call.session.unitid;

    // Per partner, from its sources' sums up to the day (a voided or deleted source sums to
    // nothing): the balance, and how much of what it is owed on is at most 30, 60 and 90
    // days old. Payments and returns settle the oldest first, so the balance is owed on the
    // newest: the part of it at most N days old is the lesser of the balance and what those
    // bills add up to. A source's day is its effects' days weighted by amount, which is its
    // own day also after an edit moved it (the old day's rows add up to nothing). One pass
    // over the ledger's covering index, grouped by partner and source as it is ordered.
    const TSqlDialect &d = tx.dialect();
    const QString sql =
        u"SELECT p.custid, c.custno, c.custname, p.total, p.p30, p.p60, p.p90 FROM ("
        "SELECT custid, SUM(net) AS total, "
        "SUM(CASE WHEN net > 0 AND day >= %1 - 30.5 THEN net ELSE 0 END) AS p30, "
        "SUM(CASE WHEN net > 0 AND day >= %1 - 60.5 THEN net ELSE 0 END) AS p60, "
        "SUM(CASE WHEN net > 0 AND day >= %1 - 90.5 THEN net ELSE 0 END) AS p90 FROM ("
        "SELECT custid, SUM(amount) * ? AS net, SUM(CASE WHEN kind <> %2 THEN amount * %3 END) / "
        "NULLIF(SUM(CASE WHEN kind <> %2 THEN amount END), 0) AS day FROM partnerledger "
        "WHERE unitid = ? AND busidate <= ? AND "_s.arg(d.dayNumber(u"?"_s))
            .arg(int(LedgerVoid))
            .arg(d.dayNumber(u"busidate"_s)) +
        NotDeletedSql() +
        u" GROUP BY custid, sourceid) s GROUP BY custid HAVING SUM(net) >= ?) p "
        "LEFT JOIN custinfo c ON c.unitid = ? AND c.id = p.custid ORDER BY c.custno, p.custid"_s;
    const QString day = RequestData::dayText(asof);
    // ten thousand partners: read without a QVariant a value and written straight as text
    TSqlRows q(tx.db(), sql, {day, day, day, sign, unitid, day, Cent, unitid});
    const QStringList figures{u"balance"_s, u"age0_30"_s, u"age31_60"_s, u"age61_90"_s, u"age90"_s};
    const QList<QByteArray> names{TJsonRows::key(u"custid"_s), TJsonRows::key(u"custno"_s),
                                  TJsonRows::key(u"custname"_s)};
    QList<double> totals(figures.size(), 0.0);
    TJsonRows rows;
    while (q.next()) {
        const double balance = q.real(3);
        const auto within = [&](int column) { return std::min(balance, q.real(column)); };
        const double values[] = {balance, within(4), within(5) - within(4), within(6) - within(5),
                                 balance - within(6)};
        rows.beginRow();
        for (int i = 0; i < names.size(); ++i)
            rows.member(names[i], TColumnKind::Text, q, i);
        for (int i = 0; i < figures.size(); ++i) {
            const double figure = money(sign * values[i]);
            rows.member(figures[i], TColumnKind::Double, figure);
            totals[i] += figure;
        }
        rows.endRow();
    }
    QJsonObject total;
    for (int i = 0; i < figures.size(); ++i)
        total.insert(figures[i], money(totals[i]));
    TReply reply;
    reply.setRaw(u"data"_s, rows.finish()).set(u"totals"_s, total);
    return reply;
}

TReply opGetAccountBalances(TCall &call)
{
    const QJsonObject data = RequestData::of(call);
    const auto [from, to] = RequestData::range(data);
    TTransaction tx(call.core.store(), TTransaction::Mode::Read);
    const QString unitid = call.session.unitid;
    // entries carry their date with a time: the range ends before the day after `to`
    TSql q(tx.db(),
           u"SELECT a.id, a.finaname, COALESCE(a.openbal, 0), "
           "SUM(CASE WHEN f.busidate < ? THEN (CASE WHEN f.paytype = %1 THEN f.occuramt ELSE "
           "-f.occuramt END) ELSE 0 END), "
           "SUM(CASE WHEN f.busidate >= ? AND f.paytype = %1 THEN f.occuramt ELSE 0 END), "
           "SUM(CASE WHEN f.busidate >= ? AND f.paytype <> %1 THEN f.occuramt ELSE 0 END) "
           "FROM finainfo a LEFT JOIN finadetail f ON f.unitid = a.unitid AND f.finaid = a.id "
           "AND COALESCE(f.billstate, 0) <> %2 AND f.busidate < ? AND "_s.arg(int(IncomeEntry))
                   .arg(int(BillVoided)) +
               NotDeletedSql(u"f") + u" WHERE a.unitid = ? AND "_s + NotDeletedSql(u"a") +
               u" GROUP BY a.id, a.finano, a.finaname, a.openbal ORDER BY a.finano, a.id"_s);
    q.bind(RequestData::dayText(from))
        .bind(RequestData::dayText(from))
        .bind(RequestData::dayText(from))
        .bind(RequestData::dayText(to.addDays(1)))
        .bind(unitid);
    q.exec();
    QJsonArray rows;
    while (q.next()) {
        const double opening = money(q.value(2).toDouble() + q.value(3).toDouble());
        const double income = money(q.value(4).toDouble());
        const double expense = money(q.value(5).toDouble());
        rows.append(QJsonObject{{u"finaid"_s, q.value(0).toString()},
                                {u"finaname"_s, q.value(1).toString()},
                                {u"opening"_s, opening},
                                {u"income"_s, income},
                                {u"expense"_s, expense},
                                {u"closing"_s, money(opening + income - expense)}});
    }
    TReply reply;
    reply.set(u"data"_s, rows);
    return reply;
}
