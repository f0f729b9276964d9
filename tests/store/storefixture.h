#pragma once

#include "store/dataintf.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

// A unit database in a temporary folder, opened with the schema script applied.
struct TStoreFixture
{
    QTemporaryDir dir;
    TDataIntf data;

    QString dbPath() const { return dir.filePath(QStringLiteral("100/goods.db")); }

    void open()
    {
        data.OpenDatabase(dbPath());
        data.RunSchemaScript();
    }

    // The first column of the first row of a select, or an invalid variant.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery query = data.Select(sql, values);
        return query.next() ? query.value(0) : QVariant();
    }

    bool hasTable(const QString &table) const
    {
        return scalar(QStringLiteral(
                          "select count(*) from sqlite_master where type='table' and name=?"),
                      {table})
                   .toInt() == 1;
    }
};
