#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// Counters kept in the store, each drawn inside the caller's write transaction; the row
// lock (PostgreSQL) or the write lock (SQLite) is held until the commit, so numbers are
// issued in commit order and never twice.
class TCounters
{
public:
    // The unit's next change stamp; throws TRefusal when the unit does not exist.
    static qint64 nextStamp(QSqlDatabase db, const QString &unitid);
    // The stamp of the unit's last committed write; throws TRefusal when there is no unit.
    static qint64 currentStamp(QSqlDatabase db, const QString &unitid);
    // "CG" (purchase) or "XS" (sale) + yyyyMMdd + "-" + sequence of that unit, kind and day.
    static QString nextBillNo(QSqlDatabase db, const QString &unitid, int reptype,
                              const QDate &day);
    static QString nextUnitNo(QSqlDatabase db);
    // 32 hexadecimal digits, as the clients' ids; they begin with the time in milliseconds
    // (a version 7 UUID), so rows the service adds land at the end of the key's index
    // instead of on a random page of it.
    static QString newRowId();
};
