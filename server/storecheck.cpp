/*
 * Runs a consistency sweep over a whole store and returns one sentence per problem found.
 * problems() checks the file's integrity first and stops there if anything is reported. Otherwise
 * it appends each checker's findings in a fixed order. Every checker queries m_store's connection
 * directly and builds its own messages. counters() starts m_summary and stock() appends to it, so
 * that order matters for the summary text. Comparisons use small tolerances: 1e-6 for stock and
 * bill quantities, a relative 1e-6 for costs, and half a cent for money.
 */
#include "server/storecheck.h"

#include "common/rowkinds.h"
#include "server/catalogue.h"
#include "server/debtbooks.h"
#include "server/stock.h"
#include "server/store.h"
#include "server/upkeep.h"

#include <QHash>
#include <cmath>
#include <tuple>

using namespace Qt::StringLiterals;

QStringList TStoreCheck::problems()
{
    // The read transaction lives until problems() returns, so every checker's queries run inside
    // it.
    TTransaction tx(m_store, TTransaction::Mode::Read);
    QStringList found = integrity();
    if (!found.isEmpty())
        return found; // a damaged file makes the other answers meaningless
    // counters() must run before stock(): it assigns m_summary, which stock() then extends.
    found += counters();
    found += stock();
    found += costs();
    found += bills();
    found += headerlessLines();
    found += references();
    found += balances();
    found += settlements();
    return found;
}

QStringList TStoreCheck::integrity()
{
    // Only SQLite files are checked; any other dialect yields an empty list here.
    if (m_store.dialect().kind() != TSqlDialect::Kind::Sqlite)
        return {};
    TSql q(m_store.connection(), u"PRAGMA integrity_check"_s);
    q.exec();
    QStringList messages;
    while (q.next())
        messages.append(q.value(0).toString());
    // SQLite's integrity_check returns a single row reading "ok" for a sound file. Any other rows
    // are reported, each with a prefix.
    if (messages == QStringList{u"ok"_s})
        return {};
    for (QString &m : messages)
        m.prepend(u"integrity: "_s);
    return messages;
}

QStringList TStoreCheck::counters()
{
    QStringList found;
    QList<QPair<QString, QString>> stamps; // table, stamp column
    // Every catalogue table is checked on its updatetime column, and goodsinfo also on
    // goodsnumtime.
    for (const TTableDef &t : TCatalogue::tables())
        stamps.append({t.name, u"updatetime"_s});
    stamps.append({u"goodsinfo"_s, u"goodsnumtime"_s});
    for (const auto &[table, column] : std::as_const(stamps)) {
        // For each unit, the subquery takes the greatest stamp in the column. A unit whose
        // unitinfo.stamp is below it is reported. For example, stamp 40 against a greatest
        // goodsinfo.updatetime of 42 gives "counter 40 is behind goodsinfo.updatetime 42". Units
        // with no rows in the table drop out through the inner join.
        TSql q(m_store.connection(),
               u"SELECT u.unitid, u.stamp, m.top FROM unitinfo u JOIN (SELECT unitid, "
               "MAX(%2) AS top FROM %1 GROUP BY unitid) m ON m.unitid = u.unitid "
               "WHERE m.top > u.stamp ORDER BY u.unitid"_s.arg(table, column));
        q.exec();
        while (q.next())
            found.append(u"unit %1: counter %2 is behind %3.%4 %5"_s.arg(
                q.value(0).toString(), q.value(1).toString(), table, column,
                q.value(2).toString()));
    }
    TSql units(m_store.connection(), u"SELECT COUNT(*) FROM unitinfo"_s);
    units.exec();
    // This assigns rather than appends, so it starts the summary, e.g. "12 units".
    m_summary = u"%1 units"_s.arg(units.next() ? units.value(0).toLongLong() : 0);
    return found;
}

QStringList TStoreCheck::stock()
{
    QStringList found;
    // The left join makes goods with no movements total 0. Deleted goods rows are skipped. For
    // example, goodsnum 10 with movements 4 and 5 differs by 1 and is reported.
    TSql q(m_store.connection(),
           u"SELECT g.unitid, g.goodsno, g.goodsname, COALESCE(g.goodsnum, 0), "
           "COALESCE(j.total, 0) FROM goodsinfo g LEFT JOIN (SELECT unitid, goodsid, "
           "SUM(goodsnum) AS total FROM goodsnumlog GROUP BY unitid, goodsid) j "
           "ON j.unitid = g.unitid AND j.goodsid = g.id "
           "WHERE "_s +
               NotDeletedSql(u"g") +
               u" AND ABS(COALESCE(g.goodsnum, 0) - COALESCE(j.total, 0)) > 0.000001 "
               "ORDER BY g.unitid, g.goodsno"_s);
    q.exec();
    while (q.next())
        found.append(u"unit %1: goods %2 (%3) has stock %4, its movements add up to %5"_s.arg(
            q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
            QString::number(q.value(3).toDouble(), 'g', 15),
            QString::number(q.value(4).toDouble(), 'g', 15)));
    // Only goods rows that are not deleted are counted, the same rows stock() compared.
    TSql goods(m_store.connection(), u"SELECT COUNT(*) FROM goodsinfo WHERE "_s + NotDeletedSql());
    goods.exec();
    m_summary += u", %1 goods rows"_s.arg(goods.next() ? goods.value(0).toLongLong() : 0);
    return found;
}

// Every goods row's cost is the moving average its journal walks to, in the order it was
// written (by stamp, then within a write): see TBillPosting for the costs movements go at.
QStringList TStoreCheck::costs()
{
    struct TGoods
    {
        QString number, name;
        double cost;
    };
    // The key is "unitid id", the same form built from journal rows below, so both sides meet.
    QHash<QString, TGoods> goods; // by unit and id
    QSqlDatabase db = m_store.connection();
    TSqlRows g(db,
               u"SELECT unitid, id, goodsno, goodsname, COALESCE(goodscost, 0) FROM goodsinfo "
               "WHERE "_s +
                   NotDeletedSql(),
               {});
    while (g.next())
        goods.insert(QString::fromUtf8(g.bytes(0)) + u' ' + QString::fromUtf8(g.bytes(1)),
                     {QString::fromUtf8(g.bytes(2)), QString::fromUtf8(g.bytes(3)), g.real(4)});
    QStringList found;
    // Journal goods without a live goodsinfo row are skipped. The tolerance is 1e-6 of the walked
    // cost, but never under 1e-6. For example, a walked cost of 250 allows 0.00025, so a stored
    // 250.001 is reported.
    const auto compare = [&](const QString &key, const TMovingCost &walked) {
        const auto it = goods.constFind(key);
        if (it == goods.cend())
            return;
        if (std::abs(it->cost - walked.cost) > 1e-6 * std::max(1.0, std::abs(walked.cost)))
            found.append(u"unit %1: goods %2 (%3) has cost %4, its journal's moving average is "
                         "%5"_s.arg(key.section(u' ', 0, 0), it->number, it->name,
                                    QString::number(it->cost, 'g', 15),
                                    QString::number(walked.cost, 'g', 15)));
    };
    // Ordering by unit and goods keeps each goods' rows together. Updatetime and then seq replay
    // them in the order they were written, which the moving average depends on.
    TSqlRows j(db,
               u"SELECT unitid, goodsid, COALESCE(goodsnum, 0), COALESCE(goodscost, 0), "
               "COALESCE(batchid, '') FROM goodsnumlog ORDER BY unitid, goodsid, updatetime, "
               "COALESCE(seq, 0)"_s,
               {});
    // current is the key of the goods being walked; walked holds its running stock and cost.
    QString current;
    TMovingCost walked;
    while (j.next()) {
        const QString key = QString::fromUtf8(j.bytes(0)) + u' ' + QString::fromUtf8(j.bytes(1));
        // When the key changes, the goods just finished is compared and the walk restarts from
        // zero.
        if (key != current) {
            if (!current.isEmpty())
                compare(current, walked);
            current = key;
            walked = {};
        }
        if (j.bytes(4).isEmpty()) { // the opening: the goods' stock and cost start here
            // The opening adds its quantity but sets the cost outright rather than averaging it
            // in.
            walked.stock += j.real(2);
            walked.cost = j.real(3);
        } else {
            // Rows with a batchid are bill movements, fed to the moving cost in journal order.
            walked.move(j.real(2), j.real(3));
        }
    }
    // The last goods gets no key change after it, so it is compared here.
    if (!current.isEmpty())
        compare(current, walked);
    return found;
}

// The union adds journal quantities and the signed line quantities (goodsnum times goodsnumdir) of
// live lines with goods on live approved bills. Each result row is one unit, bill and goods. The
// left join to goodsbatch gives a null id when no header row exists.
QStringList TStoreCheck::bills()
{
    // every movement of a bill against the lines of the approved bills, by bill and goods
    const QString sql =
        u"SELECT x.unitid, x.batchid, x.goodsid, SUM(x.journal), SUM(x.lines), b.id, "
        "b.changeflag, COALESCE(b.billstate, 0) FROM ("
        "SELECT unitid, batchid, goodsid, goodsnum AS journal, 0 AS lines FROM goodsnumlog "
        "WHERE %1 AND COALESCE(batchid, '') <> '' "
        "UNION ALL SELECT d.unitid, d.batchid, d.goodsid, 0, d.goodsnum * d.goodsnumdir "
        "FROM goodsdetail d JOIN goodsbatch h ON h.unitid = d.unitid AND h.id = d.batchid "
        "WHERE %2 AND %3 AND h.billstate = %4 AND COALESCE(d.goodsid, '') <> '') x "
        "LEFT JOIN goodsbatch b ON b.unitid = x.unitid AND b.id = x.batchid "
        "GROUP BY x.unitid, x.batchid, x.goodsid, b.id, b.changeflag, b.billstate "
        "ORDER BY x.unitid, x.batchid, x.goodsid"_s
            .arg(NotDeletedSql(), NotDeletedSql(u"d"), NotDeletedSql(u"h"))
            .arg(int(BillApproved));
    TSql q(m_store.connection(), sql);
    q.exec();
    QStringList found;
    while (q.next()) {
        const double journal = q.value(3).toDouble();
        const double lines = q.value(4).toDouble();
        // A null header id means no goodsbatch row has this batchid, deleted or not.
        const bool headerless = q.value(5).isNull();
        const bool deleted = !headerless && q.value(6).toInt() == ChangeFlag::Deleted;
        const int state = q.value(7).toInt();
        const auto number = [](double v) { return QString::number(v, 'g', 15); };
        QString what;
        // Headerless, deleted and voided bills must leave no net movement. For example, a voided
        // bill whose journal still sums to -3 is reported.
        if (headerless || deleted || state == BillVoided) {
            if (std::abs(journal) > 0.000001)
                what = u"%1, but its movements add up to %2"_s.arg(
                    headerless ? u"has no header"_s : (deleted ? u"is deleted"_s : u"is voided"_s),
                    number(journal));
        } else if (state == BillApproved && std::abs(journal - lines) > 0.000001) {
            // An approved bill's journal must equal its signed lines: lines of 5 in with a journal
            // of 4 are reported. Entered bills are not compared.
            what = u"is approved and its lines say %1, but its movements add up to %2"_s.arg(
                number(lines), number(journal));
        }
        if (!what.isEmpty())
            found.append(u"unit %1: bill %2 for goods %3 %4"_s.arg(
                q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), what));
    }
    return found;
}

QStringList TStoreCheck::headerlessLines()
{
    QStringList found;
    // Lines whose bill has no header and that are older than HeaderlessDays are looked up through
    // TUpkeep, up to 100000 bills. Each bill is reported with its line count.
    const QList<THeaderlessBill> bills = TUpkeep::headerlessBills(
        m_store.connection(), QDateTime::currentDateTime().addDays(-TUpkeep::HeaderlessDays),
        100000);
    for (const THeaderlessBill &bill : bills)
        found.append(u"unit %1: %2 lines of bill %3 have no header for more than a day"_s.arg(
            bill.unitid, QString::number(bill.lineIds.size()), bill.batchid));
    return found;
}

// Every partner's balance is its ledger's sum and every account's its opening balance plus its
// live entries; a balance never moved reads as nothing.
QStringList TStoreCheck::balances()
{
    // Each partner is compared with the sum of its ledger rows that are not deleted; a partner
    // with no ledger rows sums to 0.
    const QString partners =
        u"SELECT c.unitid, c.custno, c.custname, c.custbal, COALESCE(l.total, 0) FROM custinfo c "
        "LEFT JOIN (SELECT unitid, custid, SUM(amount) AS total FROM partnerledger WHERE "_s +
        NotDeletedSql() +
        u" GROUP BY unitid, custid) l ON l.unitid = c.unitid AND l.custid = c.id "
        "ORDER BY c.unitid, c.custno"_s;
    // Income entries add and every other paytype subtracts, voided and deleted entries are left
    // out, and openbal is added. For example, opening 100, income 50 and expense 30 give 120.
    const QString accounts =
        u"SELECT a.unitid, a.finano, a.finaname, a.finabal, COALESCE(a.openbal, 0) + "
        "COALESCE(f.total, 0) FROM finainfo a LEFT JOIN (SELECT unitid, finaid, SUM(CASE WHEN "
        "paytype = %1 THEN occuramt ELSE -occuramt END) AS total FROM finadetail WHERE "
        "COALESCE(billstate, 0) <> %2 AND "_s.arg(int(IncomeEntry))
            .arg(int(BillVoided)) +
        NotDeletedSql() +
        u" GROUP BY unitid, finaid) f ON f.unitid = a.unitid AND f.finaid = a.id "
        "ORDER BY a.unitid, a.finano"_s;
    QStringList found;
    // Both queries return the same column layout, so one comparison loop serves partners and
    // accounts.
    for (const auto &[sql, what, journal] :
         {std::tuple{partners, u"partner"_s, u"its ledger adds up to"_s},
          std::tuple{accounts, u"account"_s, u"its opening balance and entries add up to"_s}}) {
        TSql q(m_store.connection(), sql);
        q.exec();
        while (q.next()) {
            // The stored balance is read as text. Empty text counts as 0, while text that does not
            // parse leaves ok false and is always reported.
            const QString stored = q.value(3).toString().trimmed();
            const double sum = TDebtBooks::cents(q.value(4).toDouble());
            bool ok = stored.isEmpty();
            const double balance = ok ? 0.0 : stored.toDouble(&ok);
            // A difference under half a cent passes. For example, a stored "120.00" against 120
            // passes, and an empty balance against a sum of 5 is reported.
            if (ok && std::abs(balance - sum) < 0.005)
                continue;
            found.append(u"unit %1: %2 %3 (%4) has balance \"%5\", %6 %7"_s.arg(
                q.value(0).toString(), what, q.value(1).toString(), q.value(2).toString(), stored,
                journal, TDebtBooks::balanceText(sum)));
        }
    }
    return found;
}

// No bill is settled beyond what is unpaid of it and no payment beyond its amount, and only
// live bills and payments that are not voided hold settlements.
QStringList TStoreCheck::settlements()
{
    // The fragment takes the alias, the voided state and the not-deleted condition, in that order.
    const QString live = u"COALESCE(%1.billstate, 0) <> %2 AND %3"_s;
    // Per bill, the settled amounts are summed. The limit is occuramt minus payamt; a null payamt
    // falls back to occuramt, so the unpaid amount is 0. The MIN of the CASE is 1 only when the
    // bill exists, is not voided and is not deleted.
    const QString bills =
        u"SELECT s.unitid, s.batchid, SUM(s.amount), MAX(COALESCE(b.occuramt, 0) - "
        "COALESCE(b.payamt, b.occuramt, 0)), MIN(CASE WHEN b.id IS NOT NULL AND "_s +
        live.arg(u"b"_s).arg(int(BillVoided)).arg(NotDeletedSql(u"b")) +
        u" THEN 1 ELSE 0 END) FROM settlement s LEFT JOIN goodsbatch b ON b.unitid = s.unitid "
        "AND b.id = s.batchid WHERE "_s +
        NotDeletedSql(u"s") + u" GROUP BY s.unitid, s.batchid ORDER BY s.unitid, s.batchid"_s;
    // For payments, the limit is the finance entry's occuramt itself.
    const QString payments =
        u"SELECT s.unitid, s.payid, SUM(s.amount), MAX(COALESCE(f.occuramt, 0)), MIN(CASE WHEN "
        "f.id IS NOT NULL AND "_s +
        live.arg(u"f"_s).arg(int(BillVoided)).arg(NotDeletedSql(u"f")) +
        u" THEN 1 ELSE 0 END) FROM settlement s LEFT JOIN finadetail f ON f.unitid = s.unitid "
        "AND f.id = s.payid WHERE "_s +
        NotDeletedSql(u"s") + u" GROUP BY s.unitid, s.payid ORDER BY s.unitid, s.payid"_s;
    QStringList found;
    for (const auto &[sql, what, limit] : {std::tuple{bills, u"bill"_s, u"is unpaid"_s},
                                           std::tuple{payments, u"payment"_s, u"was paid"_s}}) {
        TSql q(m_store.connection(), sql);
        q.exec();
        while (q.next()) {
            const double settled = q.value(2).toDouble();
            const double most = q.value(3).toDouble();
            // A settlement on a missing, deleted or voided bill or payment is reported whatever
            // the amounts.
            if (q.value(4).toInt() == 0)
                found.append(u"unit %1: %2 %3 is deleted or voided, but %4 is settled of it"_s.arg(
                    q.value(0).toString(), what, q.value(1).toString(),
                    TDebtBooks::balanceText(settled)));
            else if (settled > most + 0.005)
                found.append(u"unit %1: %2 %3 has %4 settled, but only %5 %6"_s.arg(
                    q.value(0).toString(), what, q.value(1).toString(),
                    TDebtBooks::balanceText(settled), TDebtBooks::balanceText(most), limit));
        }
    }
    return found;
}

QStringList TStoreCheck::references()
{
    struct TReference
    {
        QString table, column, target;
    };
    // an empty reference names nothing (a bill without counterpart, an opening stock's bill)
    static const QList<TReference> references{
        {u"goodsdetail"_s, u"goodsid"_s, u"goodsinfo"_s},
        {u"goodsbatch"_s, u"custid"_s, u"custinfo"_s},
        {u"finadetail"_s, u"finaid"_s, u"finainfo"_s},
        {u"finadetail"_s, u"custid"_s, u"custinfo"_s},
        {u"partnerledger"_s, u"custid"_s, u"custinfo"_s},
        {u"goodsnumlog"_s, u"goodsid"_s, u"goodsinfo"_s},
        {u"goodsnumlog"_s, u"lineid"_s, u"goodsdetail"_s},
    };
    // Only the first 20 missing targets per reference are named. For example, 25 missing give 20
    // sentences and then "5 more".
    constexpr int NamedPerReference = 20;
    QStringList found;
    for (const TReference &r : references) {
        // NOT EXISTS does not filter on deletion, so a deleted target still satisfies the
        // reference. Empty or null references are skipped by the COALESCE.
        TSql q(m_store.connection(),
               u"SELECT c.unitid, c.id, c.%2 FROM %1 c WHERE COALESCE(c.%2, '') <> '' "
               "AND NOT EXISTS (SELECT 1 FROM %3 t WHERE t.unitid = c.unitid AND t.id = c.%2) "
               "ORDER BY c.unitid, c.id"_s.arg(r.table, r.column, r.target));
        q.exec();
        int missing = 0;
        while (q.next()) {
            if (++missing <= NamedPerReference)
                found.append(u"unit %1: %2 %3 does not exist, but %4 %5 names it in %6"_s.arg(
                    q.value(0).toString(), r.target, q.value(2).toString(), r.table,
                    q.value(1).toString(), r.column));
        }
        if (missing > NamedPerReference)
            found.append(u"%1 more %2 rows refer by %3 to missing %4 rows"_s.arg(
                QString::number(missing - NamedPerReference), r.table, r.column, r.target));
    }
    return found;
}
