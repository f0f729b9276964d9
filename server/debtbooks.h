#pragma once

#include "server/rows.h"

#include <QJsonValue>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// What partners owe and what accounts hold, kept in the write that causes each change.
//
// The partner ledger (partnerledger) holds one row per effect on what a partner owes, signed
// so that a positive balance means the partner owes the shop: a bill's unpaid part, a
// payment, an opening balance, a void's reversal. Like the stock journal, a source's rows are
// brought to what the source now says by writing only the difference, keyed by partner and
// day, so a resend writes nothing, an edit writes its difference and a deleted source goes
// back to zero on the days it counted. A void keeps the source's days and adds one reversal
// dated at the void.
//
// Settlements (settlement) say which bills a payment paid. A payment settles the open bills
// of its partner oldest first, or those the user picked; what it leaves is credit (预收/预付),
// which a bill of that partner takes as it posts, oldest payment first. A bill whose unpaid
// part shrinks gives back its newest settlements first.
//
// custinfo.custbal and finainfo.finabal are brought to their sums when the write finishes, and
// their rows stamped so that synchronisation takes the balance to every computer.
class TDebtBooks
{
public:
    TDebtBooks(QSqlDatabase db, const QString &unitid, qint64 stamp)
        : m_db(db), m_unitid(unitid), m_stamp(stamp)
    {
    }

    // A bill as now stored (a tombstone or a voided bill included); `before` as it was.
    void postBill(const TRowValues &bill, const std::optional<TRowValues> &before);
    // A finance entry as now stored; a payment when it names a partner. `settle` is the
    // member the client sent with the row: "auto", a list of {batchid, amount}, or undefined
    // (a new payment then settles oldest first, a changed one keeps what still fits).
    void postEntry(const TRowValues &entry, const std::optional<TRowValues> &before,
                   const QJsonValue &settle);
    // A partner row as now stored: its opening balance.
    void postOpening(const TRowValues &partner);
    // An account whose opening balance may have changed.
    void touchAccount(const QString &finaid);
    // Refuses taking back a bill that payments settle.
    void refuseIfSettled(const QString &batchid, const QString &action);
    // Writes the balances of every partner and account the write touched.
    void finish();

    // The balance of a partner (sum of its ledger) and of an account (opening balance plus
    // income less expense of its live entries that are not voided).
    static double partnerBalance(QSqlDatabase db, const QString &unitid, const QString &custid);
    static double accountBalance(QSqlDatabase db, const QString &unitid, const QString &finaid);
    // Money as the balance columns carry it: two decimals, never "-0.00".
    static QString balanceText(double amount);
    static double cents(double amount);
    // The ledger's day of a stored business date ("yyyy-MM-dd"); today when it has none.
    static QString dayOf(const QVariant &businessDate);

private:
    struct TEffect
    {
        QString custid;
        QString day;
        double amount = 0;
    };
    struct TOpenBill
    {
        QString id;
        QString batchno;
        QString custid;
        int direction = 0; // what the bill does to the partner's balance
        double open = 0;
        bool live = false; // stored, not deleted and not voided
    };

    void bringLedgerTo(const QString &sourceid, int kind, bool voided,
                       const std::optional<TEffect> &wanted);
    void writeLedger(const QString &custid, const QString &sourceid, int kind, const QString &day,
                     double amount);
    TOpenBill openBill(const QString &batchid);
    double unallocated(const QString &payid);
    void dropSettlements(const QString &column, const QString &id);
    void trimSettlements(const QString &batchid, double excess);
    void settle(const QString &payid, const QString &batchid, double amount);
    // Oldest first: the payment's credit over the partner's open bills it can pay.
    void settleOldestBills(const TRowValues &payment);
    // Oldest first: the partner's unallocated payments over an open bill.
    void takeCredit(const TOpenBill &bill);
    void settlePicks(const TRowValues &payment, const QJsonArray &picks);

    QSqlDatabase m_db;
    QString m_unitid;
    qint64 m_stamp;
    QSet<QString> m_partners;
    QSet<QString> m_accounts;
};
