#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The tables of a unit as the program knows them: which live in the local database, and
// the caption each column is shown with. The local tables' columns themselves are those
// of the schema script; the tests hold the two together.

// Every row's bookkeeping columns, in table order.
QStringList BookkeepingColumns();

// The local tables, in the order the schema script creates them.
QStringList LocalTables();

struct TCatalogueColumn
{
    QString name;
    QString label; // empty: the column is not shown under a caption of its own
};

// The columns of a table after the bookkeeping columns, in order; empty for a table the
// catalogue does not describe (names without regard to case).
QList<TCatalogueColumn> CatalogueColumns(const QString &table);

// The caption of a column ("品名" for goodsinfo.goodsname); empty when it has none.
QString ColumnLabel(const QString &table, const QString &column);
