#pragma once

#include "server/catalogue.h"
#include "server/rows.h"

#include <QSqlDatabase>
#include <QString>

// The change history of a unit's rows (table rowhistory), written in the transaction of the
// write it records: who changed which column of a row, from what to what, when and from
// which computer. Only what a client can change counts; the stamps, stock, balances and
// costs the service keeps do not. One row per changed column keeps a row small, lets the
// reader drop the columns a user may not see and needs no parsing to show it.
class TRowHistory
{
public:
    static constexpr const char16_t *TableName = u"rowhistory";
    // What a password change shows instead of the password.
    static QString passwordChanged();

    TRowHistory(QSqlDatabase db, const QString &unitid, qint64 stamp);

    // A write without a writer (the service's own upkeep) records nothing.
    void setWriter(const QString &userid, const QString &username, const QString &computer);

    // True for the tables whose rows have a history.
    static bool tracks(const QString &table);
    // True for a column of such a table that a client changes and the history shows.
    static bool tracksColumn(const TTableDef &table, const TColumnDef &column);

    // A row stored by a client: its creation, its deletion (a tombstone) or its changes.
    void saved(const TTableDef &table, const std::optional<TRowValues> &before,
               const TRowValues &after);
    void deleted(const TTableDef &table, const TRowValues &before);
    void stateChanged(const TTableDef &table, const TRowValues &row, int from, int to);

private:
    void add(const TTableDef &table, const TRowValues &row, int action, const QString &column = {},
             const QString &from = {}, const QString &to = {});

    QSqlDatabase m_db;
    QString m_unitid;
    qint64 m_stamp;
    QString m_userid;
    QString m_username;
    QString m_computer;
    QString m_time;
};
