#pragma once

#include "store/storeerror.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <optional>

class TChoiceListModel;
class TMemTable;
struct TFieldDef;

// The unit's local database "goods.db": the one connection, statements, the schema
// script, row write-back and the lookups editors use. Window thread only.
//
// Errors: every operation that fails throws TStoreError (store/storeerror.h) with a message
// in Chinese and its kind (damaged, disk full, read-only) and leaves nothing half-written;
// the object stays usable and the next OpenDatabase starts afresh.
//
// Values are always bound; table and column names are checked against the database's
// own tables before they reach a statement.
class TDataIntf : public QObject
{
    Q_OBJECT

public:
    // The scrambled schema script carried by the program.
    static QString SchemaResource() { return QStringLiteral(":/store/table.sql"); }

    explicit TDataIntf(QObject *parent = nullptr);
    ~TDataIntf() override;

    // Opens or creates the file (and its folder) with write-ahead logging, replacing the
    // connection in use. A file this call created is removed again when opening fails. A
    // file that existed gets a quick check of its pages: a damaged one fails with a
    // TStoreError of kind Damaged. After a failed open, every call names its reason.
    void OpenDatabase(const QString &path);
    void CloseDatabase();
    bool IsOpen() const;
    // Why the last OpenDatabase failed; empty after a successful one.
    QString OpenFailure() const { return m_openFailure ? m_openFailure->message() : QString(); }
    QString DatabasePath() const;
    // The connection, for list pages that bind their own query.
    QSqlDatabase Connection() const;

    // Runs every statement of the text (no values, no rows). For our own statements only:
    // anything typed or received goes through the overload with bound values. Statements
    // before a failing one stay done unless a TStoreTransaction encloses the call.
    void ExecSql(const QString &sql);
    // Runs one statement with its "?" placeholders bound in order; returns the number of
    // rows it changed.
    int ExecSql(const QString &sql, const QVariantList &values);
    // A new, closed query on the connection.
    QSqlQuery NewQuery() const;
    // Runs one select with bound values; the returned query is forward-only, before its
    // first row.
    QSqlQuery Select(const QString &sql, const QVariantList &values = {}) const;

    // Runs a select into the in-memory table: its fields follow the result's columns
    // (kind and size from the declared types), the bookkeeping columns "ID", "UnitID",
    // "ChangeFlag" and "UpdateTime" are hidden (without regard to case). The table's data
    // hooks do not run while it fills; it ends on its first row, in browse state. When the
    // columns are those the table already has, its fields (captions, field hooks) stay. On
    // failure the table is left without rows.
    void OpenQuery(TMemTable &table, const QString &sql, const QVariantList &values = {}) const;

    // Row write-back from the current row of an in-memory table: every column of the
    // table's own column list that the in-memory table has is written; UpdateCurrentRow
    // chooses the row by its "id".
    void InsertCurrentRow(const QString &table, const TMemTable &rows);
    void UpdateCurrentRow(const QString &table, const TMemTable &rows);
    // Inserts every row the in-memory table shows with one prepared statement (imports of
    // thousands of rows); the columns are those both tables have, and a null is stored as
    // null. Enclose it in a TStoreTransaction to make it all or nothing.
    void InsertAllRows(const QString &table, const TMemTable &rows);

    // Runs the schema script carried by the program. False when the script cannot be
    // loaded: the caller then stops quietly.
    bool RunSchemaScript();
    // Runs script lines: each line trimmed, empty lines skipped, lines joined with a
    // carriage return, the text run at each line ending in ";"; text after the last such
    // line never runs. A line "-- version N" starts a section that runs only while the
    // file's user_version is below N. All in one transaction: a failing statement
    // leaves the file as it was.
    void RunSchemaLines(const QStringList &lines);
    // The file's PRAGMA user_version: the last schema section applied.
    int SchemaVersion() const;

    // The columns of a table of the database, as declared. Throws for an unknown table
    // or a name that is not a plain identifier.
    QStringList TableColumns(const QString &table) const;
    // The declared spelling of a column of a table (matched without regard to case).
    QString CheckedColumn(const QString &table, const QString &column) const;

    // Row write-back: the values are keyed by column name (without regard to case); only
    // the table's own columns are accepted. InsertRow leaves nulls out, so the column's
    // default applies. UpdateRow chooses the row by its "id" value.
    void InsertRow(const QString &table, const QVariantMap &row);
    void UpdateRow(const QString &table, const QVariantMap &row);
    void DeleteRow(const QString &table, const QString &id);

    // Numbering and lookups.
    // Next free code of "goodsno", "custno" or "finano" (kind without regard to case):
    // one more than the greatest code made only of digits, at least six digits.
    QString NextNumber(const QString &kind) const;
    // Up to 30 different non-empty values of a column in sort order, tombstones left
    // out. The condition is our own SQL with "?" placeholders for the values.
    QStringList DistinctValues(const QString &table, const QString &column,
                               const QString &condition = {},
                               const QVariantList &values = {}) const;
    // Up to 30 (display text, value) pairs in display order, one per display text.
    void FillComboItems(TChoiceListModel &items, const QString &table, const QString &displayColumn,
                        const QString &valueColumn) const;
    // The select FindGoods runs: goods not deleted whose code or bar code equals the text or
    // whose pinyin code equals it in upper case.
    QSqlQuery FindGoodsQuery(const QString &text) const;
    // FindGoodsQuery into an in-memory table (OpenQuery).
    void FindGoods(TMemTable &table, const QString &text) const;
    // The pick-lists into an in-memory table (OpenQuery).
    void OpenGoodsPick(TMemTable &table, const QString &filter) const;
    void OpenCustPick(TMemTable &table, const QString &filter) const;
    // The goods pick-list: rows whose code, name or pinyin code begins with the filter
    // (Latin letters without regard to case), tombstones left out, in code order.
    QSqlQuery GoodsPickQuery(const QString &filter) const;
    // The customer pick-list: by the beginning of the name or pinyin code.
    QSqlQuery CustPickQuery(const QString &filter) const;

    // Where the next download of a table (or "goodsnum") starts.
    struct TDownloadCursor
    {
        qint64 updatetime = 0;
        QString maxid;
    };
    TDownloadCursor ReadDownloadCursor(const QString &name) const;
    void SaveDownloadCursor(const QString &name, const TDownloadCursor &cursor);

private:
    QSqlDatabase database() const;
    // Prepares one statement, binds the values in order and runs it; throws on failure.
    QSqlQuery runBound(const QString &sql, const QVariantList &values, bool forwardOnly) const;
    void fillTable(TMemTable &table, QSqlQuery &query) const;
    TFieldDef resultField(const QString &name, const QString &sourceTable,
                          const QVariant &firstValue) const;
    QVariantMap currentRowValues(const QString &table, const TMemTable &rows) const;
    void requireOpen() const;
    void discardConnection();
    std::optional<TStoreError> openConnection(const QString &filePath, bool existed);

    QString m_connectionName;
    QString m_path;
    std::optional<TStoreError> m_openFailure;      // why the last OpenDatabase failed
    mutable QHash<QString, QStringList> m_columns; // by lower-case table name
    mutable QHash<QString, QHash<QString, QString>> m_declaredTypes; // table -> column -> type
};

// Begins a transaction on the connection; rolls back unless commit() was called.
class TStoreTransaction
{
public:
    explicit TStoreTransaction(const TDataIntf &data);
    ~TStoreTransaction();
    TStoreTransaction(const TStoreTransaction &) = delete;
    TStoreTransaction &operator=(const TStoreTransaction &) = delete;

    void commit();

private:
    QSqlDatabase m_db;
    bool m_done = false;
};

// Throws when the query's rows ended by an engine error rather than at their end (next()
// returns false in both cases).
void CheckRowsEnded(const QSqlQuery &query);

// The value as the local database stores it: date-times as "yyyy-MM-dd HH:mm:ss.zzz",
// booleans as 0 or 1, everything else unchanged.
QVariant StorageValue(const QVariant &value);

// Escapes the LIKE wildcards of a text typed by the user so that "%", "_" and "\" match
// themselves (the statement uses ESCAPE '\').
QString EscapeLike(const QString &text);
