#pragma once

#include "server/rows.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <optional>

class TStockLedger;

// A bill posts as a whole when its header is stored: its stock journal is brought to what
// its live lines and header now say (a deleted or voided bill, or lines without a header,
// say nothing), and only the difference is written. Every check of the bill is made here,
// in the write that posts it: line directions against the bill's kind, returns against
// their source bill, and a source bill's lines against what was returned of them.
//
// Cost: a line is stamped with its unit cost (goodsdetail.goodscost) the first time it posts
// and keeps it: a purchase line its price, a sale return line its source line's cost (without
// a source, the current cost), any other line the goods' current average. A bill entered
// later with an earlier date revalues nothing. What a bill moves in goes at: a purchase its
// price, a sale return its stamp, and the reversal of what went out (a sale or purchase
// return taken back, voided or deleted) the cost it went out at; what it moves out goes at
// the current average. So a voided or deleted purchase takes its stock out at the current
// average and leaves the average as it is: the average is never recomputed backwards.
class TBillPosting
{
public:
    TBillPosting(QSqlDatabase db, const QString &unitid, qint64 stamp, TStockLedger &stock)
        : m_db(db), m_unitid(unitid), m_stamp(stamp), m_stock(stock)
    {
    }

    // Throws TRefusal when the bill may not stand as it is stored.
    void post(const QString &batchid);

    // What the live returns of a bill that are not voided took back, by source line; the
    // return `exceptBill` left out.
    static QHash<QString, double> takenBack(QSqlDatabase db, const QString &unitid,
                                            const QString &sourceBill,
                                            const QString &exceptBill = QString());
    // True when a live return that is not voided names the bill as its source.
    static bool hasReturns(QSqlDatabase db, const QString &unitid, const QString &batchid);

private:
    struct TLine
    {
        QString id;
        QString goodsid;
        QString goodsname;
        double quantity = 0;
        int direction = 0;
        double price = 0;
        QString sourceLine;
        std::optional<double> cost; // stamped at the line's first posting
    };

    QList<TLine> liveLines(const QString &batchid) const;
    static void checkDirections(const TRowValues &bill, const QList<TLine> &lines);
    void checkReturn(const TRowValues &bill, const QList<TLine> &lines) const;
    void checkReturnedLines(const TRowValues &bill, const QList<TLine> &lines) const;
    void stampCosts(int reptype, QList<TLine> &lines);
    void bringJournalTo(const QString &batchid, int reptype, const QList<TLine> &lines);

    QSqlDatabase m_db;
    QString m_unitid;
    qint64 m_stamp;
    TStockLedger &m_stock;
};

// The stored state of a bill or entry (absent counts as entered).
int BillStateOf(const TRowValues &row);
