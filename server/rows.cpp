/*
 * Moves whole rows between the store and JSON using the catalogue's table definitions. load
 * selects one row by unit and id, with selectList giving the columns in catalogue order, and
 * fromQuery maps the results back by position, so the two must keep the same order. insert and
 * update bind only the columns a TRowValues holds. fromClient builds such a map from a client's
 * JSON and forces in the session's unit, and toJson builds the reply form.
 */
#include "server/rows.h"

#include "server/reply.h"
#include "server/rowjson.h"
#include "server/store.h"

#include <QSqlQuery>
#include <QStringList>

using namespace Qt::StringLiterals;

// With prefix "t." each column becomes "t.<name>", which qualifies the names for a join.
QString TRows::selectList(const TTableDef &table, const QString &prefix)
{
    QStringList names;
    for (const TColumnDef &c : table.columns)
        names.append(prefix + c.name);
    return names.join(u", "_s);
}

TRowValues TRows::fromQuery(const TTableDef &table, const QSqlQuery &query)
{
    TRowValues values;
    // Position i matches the i-th column in selectList's order, which is the order of
    // table.columns.
    for (int i = 0; i < table.columns.size(); ++i)
        values.insert(table.columns.at(i).name, query.value(i));
    return values;
}

std::optional<TRowValues> TRows::load(QSqlDatabase db, const TTableDef &table,
                                      const QString &unitid, const QString &id)
{
    TSql q(db,
           u"SELECT %1 FROM %2 WHERE unitid = ? AND id = ?"_s.arg(selectList(table), table.name));
    q.bind(unitid).bind(id).exec();
    if (!q.next())
        return std::nullopt;
    TRowValues values = fromQuery(table, q.query());
    // The result set is released only after the values have been copied out of it.
    q.query().finish();
    return values;
}

void TRows::insert(QSqlDatabase db, const TTableDef &table, const TRowValues &values)
{
    QStringList names;
    QStringList marks;
    QVariantList binds;
    for (const TColumnDef &c : table.columns) {
        const auto value = values.constFind(c.name);
        // Only columns that are both defined and present are written; keys the catalogue lacks are
        // ignored.
        if (value == values.cend())
            continue;
        names.append(c.name);
        marks.append(u"?"_s);
        binds.append(*value);
    }
    TSqlRows::execute(db,
                      u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(table.name, names.join(u", "_s),
                                                               marks.join(u", "_s)),
                      binds);
}

void TRows::update(QSqlDatabase db, const TTableDef &table, const QString &unitid,
                   const QString &id, const TRowValues &values)
{
    QStringList sets;
    QVariantList binds;
    for (const TColumnDef &c : table.columns) {
        const auto value = values.constFind(c.name);
        // id and unitid identify the row in the WHERE clause and are never changed.
        if (value == values.cend() || c.name == u"id"_s || c.name == u"unitid"_s)
            continue;
        sets.append(c.name + u" = ?"_s);
        binds.append(*value);
    }
    // With nothing to set, no statement is run.
    if (sets.isEmpty())
        return;
    // The bound values follow the order of the placeholders: the SET values first, then unitid and
    // id for the WHERE clause.
    binds << unitid << id;
    TSqlRows::execute(
        db, u"UPDATE %1 SET %2 WHERE unitid = ? AND id = ?"_s.arg(table.name, sets.join(u", "_s)),
        binds);
}

QJsonObject TRows::toJson(const TTableDef &table, const TRowValues &values)
{
    QJsonObject row;
    for (const TColumnDef &c : table.columns) {
        if (c.name == u"userpwd"_s)
            continue;
        const QJsonValue v = TRowJson::write(c.kind, values.value(c.name));
        if (!v.isUndefined())
            row.insert(c.name, v);
    }
    return row;
}

TRowValues TRows::fromClient(const TTableDef &table, const QJsonObject &row, const QString &unitid)
{
    TRowValues values;
    for (auto it = row.begin(); it != row.end(); ++it) {
        const TColumnDef *column = table.column(it.key());
        // Members the table has no column for are skipped. Values are kept under column->name, the
        // catalogue's spelling.
        if (!column)
            continue;
        QString error;
        const std::optional<QVariant> v = TRowJson::read(*column, it.value(), &error);
        // The first member that does not fit refuses the whole row.
        if (!v)
            throw TRefusal(error);
        values.insert(column->name, *v);
    }
    const QString id = values.value(u"id"_s).toString();
    if (id.isEmpty())
        throw TRefusal(u"数据缺少id！"_s);
    const QString rowUnit = values.value(u"unitid"_s).toString();
    // A row naming another unit is refused with status -3; an empty or absent unitid takes the
    // session's unit on the next line.
    if (!rowUnit.isEmpty() && rowUnit != unitid)
        throw TRefusal(u"不能访问其他单位的数据！"_s, -3);
    values.insert(u"unitid"_s, unitid);
    return values;
}
