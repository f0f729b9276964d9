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
    // "CG" (purchase) or "XS" (sale) + yyyyMMdd + "-" + sequence of that unit, kind and day.
    static QString nextBillNo(QSqlDatabase db, const QString &unitid, int reptype,
                              const QDate &day);
    static QString nextUnitNo(QSqlDatabase db);
    static QString newRowId();
};
