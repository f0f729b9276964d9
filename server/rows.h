#pragma once

#include "server/catalogue.h"

#include <QHash>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

class QSqlQuery;

// A row as column name (the catalogue's spelling) → stored value.
using TRowValues = QHash<QString, QVariant>;

class TRows
{
public:
    static std::optional<TRowValues> load(QSqlDatabase db, const TTableDef &table,
                                          const QString &unitid, const QString &id);
    static void insert(QSqlDatabase db, const TTableDef &table, const TRowValues &values);
    static void update(QSqlDatabase db, const TTableDef &table, const QString &unitid,
                       const QString &id, const TRowValues &values);
    // Reply form; passwords are never part of it.
    static QJsonObject toJson(const TTableDef &table, const TRowValues &values);
    static TRowValues fromQuery(const TTableDef &table, const QSqlQuery &query);
    static QString selectList(const TTableDef &table, const QString &prefix = QString());

    // Reads a client's row: members matched to columns without regard to case, unknown
    // members ignored, the row's unit checked. Throws TRefusal on a bad row.
    static TRowValues fromClient(const TTableDef &table, const QJsonObject &row,
                                 const QString &unitid);
};
