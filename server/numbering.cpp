/*
 * Draws the store's counters with single statements that change and return a value at once, so
 * each draw belongs to the caller's transaction. Also builds time-ordered row ids. unitStamp
 * serves both stamp reads and refuses a missing unit.
 */
#include "server/numbering.h"

#include "common/rowkinds.h"
#include "server/reply.h"
#include "server/store.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <array>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The stamp the statement gives back for the unit; throws TRefusal when there is no unit.
qint64 unitStamp(QSqlDatabase db, const QString &sql, const QString &unitid)
{
    TSql q(db, sql);
    q.bind(unitid).exec();
    if (!q.next())
        throw TRefusal(u"单位不存在！"_s);
    const qint64 stamp = q.value(0).toLongLong();
    // The result set is released before returning.
    q.query().finish();
    return stamp;
}

} // namespace

qint64 TCounters::nextStamp(QSqlDatabase db, const QString &unitid)
{
    return unitStamp(
        db, u"UPDATE unitinfo SET stamp = stamp + 1 WHERE unitid = ? RETURNING stamp"_s, unitid);
}

qint64 TCounters::currentStamp(QSqlDatabase db, const QString &unitid)
{
    return unitStamp(db, u"SELECT stamp FROM unitinfo WHERE unitid = ?"_s, unitid);
}

QString TCounters::nextBillNo(QSqlDatabase db, const QString &unitid, int reptype, const QDate &day)
{
    const QString dayText = day.toString(u"yyyyMMdd"_s);
    // The first bill of a unit, kind and day inserts seq 1; later ones add one to the stored row
    // and return the new value.
    TSql q(
        db,
        u"INSERT INTO billcounter (unitid, reptype, day, seq) VALUES (?, ?, ?, 1) "
        "ON CONFLICT (unitid, reptype, day) DO UPDATE SET seq = billcounter.seq + 1 RETURNING seq"_s);
    q.bind(unitid).bind(qlonglong(reptype)).bind(dayText).exec();
    if (!q.next())
        throw TDatabaseError("no bill number drawn");
    const qint64 seq = q.value(0).toLongLong();
    q.query().finish();
    const TBillKindInfo *kind = BillKindInfo(reptype);
    const QString prefix = kind ? kind->numberPrefix : u"DJ"_s;
    // The sequence is padded to four digits, e.g. 7 gives -0007; from 10000 on it simply grows
    // longer. A kind without info gets the prefix DJ.
    return u"%1%2-%3"_s.arg(prefix, dayText).arg(seq, 4, 10, QLatin1Char('0'));
}

QString TCounters::nextUnitNo(QSqlDatabase db)
{
    // Needs a counters row named unitno; without it no row comes back and TDatabaseError is
    // thrown.
    TSql q(db, u"UPDATE counters SET value = value + 1 WHERE name = 'unitno' RETURNING value"_s);
    q.exec();
    if (!q.next())
        throw TDatabaseError("no unit number drawn");
    const qint64 value = q.value(0).toLongLong();
    q.query().finish();
    return QString::number(value);
}

QString TCounters::newRowId()
{
    // one draw for all 16 bytes from the seeded generator: a row id need not be secret, and
    // the system generator asks the kernel for each value
    std::array<quint32, 4> words;
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    std::array<quint8, 16> bytes;
    std::memcpy(bytes.data(), words.data(), bytes.size());
    const auto millis = quint64(QDateTime::currentMSecsSinceEpoch());
    // The first six bytes take the low 48 bits of the millisecond time, most significant first;
    // after the version and variant bits, 74 random bits remain.
    for (int i = 0; i < 6; ++i)
        bytes[size_t(i)] = quint8(millis >> (40 - 8 * i));
    bytes[6] = quint8(0x70 | (bytes[6] & 0x0F)); // version 7
    bytes[8] = quint8(0x80 | (bytes[8] & 0x3F)); // RFC 4122 variant
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), 16).toHex().toUpper());
}
