/*
 * Records the history of a unit's rows, through the given database handle, as one rowhistory row
 * per creation, deletion, bill state change or changed client column of a tracked table. A
 * TRowHistory is built with the unit and stamp, and setWriter then names the user; until it is
 * called, every recording call does nothing. saved compares the row before and after a store to
 * choose between creation, deletion and per-column changes, while deleted and stateChanged record
 * directly. add writes each entry with TRows::insert, and all entries from one object share the
 * time of its first entry.
 */
#include "server/rowhistory.h"

#include "common/rowkinds.h"
#include "server/numbering.h"
#include "server/rowjson.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// Longer texts are cut to 999 characters plus an ellipsis, so a shown value never exceeds 1000
// characters.
constexpr int MaxValueChars = 1000;

bool isTombstone(const TRowValues &row)
{
    // A row counts as deleted when its changeflag equals ChangeFlag::Deleted.
    return row.value(u"changeflag"_s).toInt() == ChangeFlag::Deleted;
}

// A stored value as the history shows it.
QString plainText(TColumnKind kind, const QVariant &value)
{
    if (value.isNull())
        return {};
    QString text;
    switch (kind) {
    case TColumnKind::Double:
        // Fifteen significant digits show a stored 0.1 as "0.1" rather than with binary noise, so
        // values that are equal in practice compare as equal text.
        text = QString::number(value.toDouble(), 'g', 15);
        break;
    case TColumnKind::Integer:
        text = QString::number(value.toLongLong());
        break;
    case TColumnKind::Memo:
        // Memo columns hold bytes, which are shown as UTF-8 text.
        text = QString::fromUtf8(value.toByteArray());
        break;
    default:
        text = value.toString();
    }
    // For example, a 1500-character text becomes its first 999 characters followed by '…', 1000
    // characters in all.
    return text.size() > MaxValueChars ? text.left(MaxValueChars - 1) + u'…' : text;
}

// What names a row in a day's list of changes.
QString rowName(const QString &table, const TRowValues &row)
{
    const auto v = [&](const char16_t *column) {
        return row.value(QString::fromUtf16(column)).toString();
    };
    QString name;
    if (table == u"goodsinfo"_s)
        name = (v(u"goodsno") + u' ' + v(u"goodsname")).trimmed();
    else if (table == u"custinfo"_s)
        name = v(u"custname");
    else if (table == u"finainfo"_s)
        name = v(u"finaname");
    else if (table == u"goodsbatch"_s)
        name = (v(u"batchno") + u' ' + v(u"custname")).trimmed();
    else if (table == u"goodsdetail"_s)
        name = v(u"goodsname");
    else if (table == u"finadetail"_s)
        name = (v(u"finaname") + u' ' + v(u"finaitem")).trimmed();
    else if (table == u"userinfo"_s)
        name = v(u"username");
    // A table without a branch here gives an empty name; every name is capped at 100 characters.
    return name.left(100);
}

} // namespace

QString TRowHistory::passwordChanged()
{
    return u"已修改"_s;
}

TRowHistory::TRowHistory(QSqlDatabase db, const QString &unitid, qint64 stamp)
    : m_db(db), m_unitid(unitid), m_stamp(stamp)
{
}

void TRowHistory::setWriter(const QString &userid, const QString &username, const QString &computer)
{
    m_userid = userid;
    // The name and computer are cut to 36 and 40 characters before they are stored with every
    // entry.
    m_username = username.left(36);
    m_computer = computer.left(40);
}

bool TRowHistory::tracks(const QString &table)
{
    static const QStringList tracked{u"goodsbatch"_s, u"goodsdetail"_s, u"finadetail"_s,
                                     u"goodsinfo"_s,  u"custinfo"_s,    u"finainfo"_s,
                                     u"userinfo"_s};
    return tracked.contains(table);
}

bool TRowHistory::tracksColumn(const TTableDef &table, const TColumnDef &column)
{
    // ids travel with the names beside them, which are shown; the line order, the pinyin
    // codes, the total in capitals and a line's stock direction follow from other columns
    static const QStringList derived{
        u"id"_s,      u"unitid"_s,       u"changeflag"_s, u"createdate"_s, u"custid"_s,
        u"finaid"_s,  u"goodsid"_s,      u"batchid"_s,    u"sourceid"_s,   u"sourcelineid"_s,
        u"userid"_s,  u"recno"_s,        u"goodspy"_s,    u"custpy"_s,     u"finapy"_s,
        u"reptype"_s, u"occuramttext"_s, u"goodsnumdir"_s};
    // A column qualifies only when all four tests hold: its table is tracked, the client owns it,
    // it is not a blob, and it is not one of the derived columns listed above.
    return tracks(table.name) && column.owner == TColumnOwner::Client &&
           column.kind != TColumnKind::Blob && !derived.contains(column.name);
}

void TRowHistory::saved(const TTableDef &table, const std::optional<TRowValues> &before,
                        const TRowValues &after)
{
    // Without a writer or for an untracked table, nothing is recorded.
    if (m_userid.isEmpty() || !tracks(table.name))
        return;
    // A tombstoned before row counts the same as no row at all.
    const bool wasLive = before && !isTombstone(*before);
    // Storing a tombstone records a deletion, using the before values, only when the row was live,
    // so sending a tombstone again records nothing.
    if (isTombstone(after)) {
        if (wasLive)
            add(table, *before, HistoryDeleted);
        return;
    }
    // With no live row before, the store is a creation, which covers a row stored again after its
    // tombstone.
    if (!wasLive) {
        add(table, after, HistoryCreated);
        return;
    }
    // Columns are compared by their shown text. A change hidden by the 15-digit form or by the
    // 1000-character cut counts as no change.
    for (const TColumnDef &c : table.columns) {
        if (!tracksColumn(table, c))
            continue;
        const QString from = plainText(c.kind, before->value(c.name));
        const QString to = plainText(c.kind, after.value(c.name));
        if (from == to)
            continue;
        // The password entry keeps its old value empty and shows passwordChanged() as the new
        // value, so neither password is stored.
        if (c.name == u"userpwd"_s)
            add(table, after, HistoryChanged, c.name, {}, passwordChanged());
        else
            add(table, after, HistoryChanged, c.name, from, to);
    }
}

void TRowHistory::deleted(const TTableDef &table, const TRowValues &before)
{
    if (!m_userid.isEmpty() && tracks(table.name))
        add(table, before, HistoryDeleted);
}

void TRowHistory::stateChanged(const TTableDef &table, const TRowValues &row, int from, int to)
{
    if (!m_userid.isEmpty() && tracks(table.name))
        add(table, row, HistoryStateChanged, u"billstate"_s, BillStateName(from),
            BillStateName(to));
}

void TRowHistory::add(const TTableDef &table, const TRowValues &row, int action,
                      const QString &column, const QString &from, const QString &to)
{
    // The time is taken on the first entry only, so every entry from this object carries the same
    // creation time.
    if (m_time.isEmpty())
        m_time = TRowJson::formatDateTime(QDateTime::currentDateTime());
    // The entry gets its own new id, changeflag Synced and the object's stamp. billid is filled
    // only for goodsdetail rows, from their batchid; other tables leave it empty.
    const TRowValues values{{u"id"_s, TCounters::newRowId()},
                            {u"unitid"_s, m_unitid},
                            {u"changeflag"_s, qlonglong(ChangeFlag::Synced)},
                            {u"updatetime"_s, m_stamp},
                            {u"createdate"_s, m_time},
                            {u"tablename"_s, table.name},
                            {u"rowid"_s, row.value(u"id"_s).toString()},
                            {u"billid"_s, table.name == u"goodsdetail"_s
                                              ? row.value(u"batchid"_s).toString()
                                              : QString()},
                            {u"rowname"_s, rowName(table.name, row)},
                            {u"action"_s, qlonglong(action)},
                            {u"colname"_s, column},
                            {u"oldvalue"_s, from},
                            {u"newvalue"_s, to},
                            {u"userid"_s, m_userid},
                            {u"username"_s, m_username},
                            {u"computer"_s, m_computer}};
    TRows::insert(m_db, *TCatalogue::table(QString::fromUtf16(TableName)), values);
}
