/*
 * Keeps one named SQLite connection per object, and every statement first passes requireOpen, so a
 * closed store, or one whose last open failed, throws TStoreError. OpenDatabase drops any earlier
 * connection, opens with write-ahead logging and full sync, checks an existing file, and undoes
 * what it created when that fails, remembering the failure for later calls. Statements go either
 * through ExecSql (split, unbound) or runBound (prepared, bound in order). Column lists are cached
 * per table in m_columns and cleared whenever the connection or schema changes; write-back methods
 * check every name against them before building SQL text.
 */
#include "store/dataintf.h"

#include "common/memtable.h"
#include "store/scramble.h"
#include "store/sqlsplit.h"
#include "store/storeerror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>

namespace {

bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

// Blanks and control characters at both ends go.
QString trimmedLine(const QString &line)
{
    // Anything at or below 0x20 counts as blank here, so tabs, CR and LF at either end go too.
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && line[end - 1].unicode() <= 0x20)
        --end;
    return line.mid(begin, end - begin);
}

void removeDatabaseFiles(const QString &path)
{
    // The empty suffix removes the database file itself; the others remove the log, shared-memory
    // and journal files SQLite may leave beside it.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

TDataIntf::TDataIntf(QObject *parent)
    : QObject(parent),
      m_connectionName(
          QStringLiteral("quelmor-store-%1").arg(reinterpret_cast<quintptr>(this), 0, 16))
{
}

TDataIntf::~TDataIntf()
{
    CloseDatabase();
}

QSqlDatabase TDataIntf::database() const
{
    // False: hands back the registered connection without trying to open it.
    return QSqlDatabase::database(m_connectionName, false);
}

void TDataIntf::requireOpen() const
{
    if (IsOpen())
        return;
    // the reason the last open failed says more than that the file is not open
    if (m_openFailure)
        throw *m_openFailure;
    throw TStoreError(QStringLiteral("本地数据库没有打开！"));
}

void TDataIntf::discardConnection()
{
    m_columns.clear();
    m_declaredTypes.clear();
    m_path.clear();
    // Nothing was ever registered under this name, so there is nothing to close.
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

// Opens the connection and switches on write-ahead logging; the failure, if any.
std::optional<TStoreError> TDataIntf::openConnection(const QString &filePath, bool existed)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(filePath);
    if (!db.open())
        return TStoreError::FromSql(db.lastError());
    // the first statement reads the file: a file that is no database fails here
    QSqlQuery wal(db);
    if (!wal.exec(QStringLiteral("PRAGMA journal_mode=WAL;")))
        return TStoreError::FromSql(wal.lastError());
    if (!wal.next() || wal.value(0).toString().compare(u"wal", Qt::CaseInsensitive) != 0)
        return TStoreError(QStringLiteral("无法启用预写日志"));
    wal.finish();
    // rows waiting for upload exist only here: each commit reaches the disk before it counts
    if (!wal.exec(QStringLiteral("PRAGMA synchronous=FULL;")))
        return TStoreError::FromSql(wal.lastError());
    if (existed) {
        // damaged pages are found now, not in the middle of a sale
        QSqlQuery check(db);
        if (!check.exec(QStringLiteral("PRAGMA quick_check")))
            return TStoreError::FromSql(check.lastError());
        // quick_check answers with a single "ok" row when it finds nothing; otherwise only the
        // first line of its first row goes into the message.
        const QString verdict = check.next() ? check.value(0).toString() : QString();
        if (verdict != u"ok")
            return TStoreError(
                QStringLiteral("本机数据库文件已损坏（database disk image is malformed: %1）")
                    .arg(verdict.section(u'\n', 0, 0)),
                TStoreError::TKind::Damaged);
    }
    return std::nullopt;
}

void TDataIntf::OpenDatabase(const QString &path)
{
    // Closing first means a failed open never leaves the previous file's connection behind.
    CloseDatabase();
    const QFileInfo info(path);
    const QString filePath = info.absoluteFilePath();
    const QString folder = info.absolutePath();
    // Remembered so that only a folder created by this call is removed on failure.
    const bool folderExisted = QFileInfo::exists(folder);
    if (!QDir().mkpath(folder))
        throw TStoreError(QStringLiteral("无法创建数据文件夹[%1]！").arg(folder));
    // Checked before opening, because opening creates the file.
    const bool existed = info.exists();
    std::optional<TStoreError> failure = openConnection(filePath, existed);
    // SQLite opens a file it may not write read-only without a word (its log files left by
    // a program that ended abruptly let it read on): the first save would fail instead
    if (!failure && existed &&
        (!QFileInfo(filePath).isWritable() || !QFileInfo(folder).isWritable()))
        failure = TStoreError(QStringLiteral("文件不可写"), TStoreError::TKind::ReadOnly);
    if (failure) {
        // The connection goes before its files are removed, so nothing holds them open.
        discardConnection();
        if (!existed)
            removeDatabaseFiles(filePath);
        if (!folderExisted)
            QDir().rmdir(folder);
        QString message =
            QStringLiteral("无法打开本机数据库[%1]：%2").arg(filePath, failure->message());
        // A new file in a read-only folder fails inside openConnection with a plain SQL error; the
        // folder check still picks the read-only wording for it.
        if (failure->kind() == TStoreError::TKind::ReadOnly || !QFileInfo(folder).isWritable())
            message = QStringLiteral("数据文件夹[%1]是只读的，无法打开本机数据库：%2")
                          .arg(folder, failure->message());
        // Kept so requireOpen rethrows this reason on every later call.
        m_openFailure = TStoreError(message, failure->kind());
        throw *m_openFailure;
    }
    m_openFailure.reset();
    m_path = filePath;
}

void TDataIntf::CloseDatabase()
{
    discardConnection();
}

bool TDataIntf::IsOpen() const
{
    // contains is checked first so no connection is looked up under a name never added.
    return QSqlDatabase::contains(m_connectionName) && database().isOpen();
}

QString TDataIntf::DatabasePath() const
{
    return m_path;
}

QSqlDatabase TDataIntf::Connection() const
{
    return database();
}

void TDataIntf::ExecSql(const QString &sql)
{
    requireOpen();
    // Each statement gets its own query; without an enclosing transaction the ones before a
    // failure stay done.
    for (const QString &statement : SplitSqlStatements(sql)) {
        QSqlQuery query(database());
        if (!query.exec(statement))
            throw TStoreError::FromSql(query.lastError());
    }
}

QSqlQuery TDataIntf::runBound(const QString &sql, const QVariantList &values,
                              bool forwardOnly) const
{
    requireOpen();
    QSqlQuery query(database());
    // Select asks for forward-only, as its header promises; the ExecSql path does not.
    query.setForwardOnly(forwardOnly);
    if (!query.prepare(sql))
        throw TStoreError::FromSql(query.lastError());
    // Bound by position in list order; a count that does not match the placeholders makes exec
    // fail and throw.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw TStoreError::FromSql(query.lastError());
    return query;
}

int TDataIntf::ExecSql(const QString &sql, const QVariantList &values)
{
    return runBound(sql, values, false).numRowsAffected();
}

QSqlQuery TDataIntf::NewQuery() const
{
    requireOpen();
    return QSqlQuery(database());
}

QSqlQuery TDataIntf::Select(const QString &sql, const QVariantList &values) const
{
    return runBound(sql, values, true);
}

bool TDataIntf::RunSchemaScript()
{
    QStringList lines;
    // Only a script that cannot be loaded returns false; a failing statement throws from
    // RunSchemaLines.
    if (!LoadScrambledLines(SchemaResource(), lines))
        return false;
    RunSchemaLines(lines);
    return true;
}

void TDataIntf::RunSchemaLines(const QStringList &lines)
{
    // Matches a line such as "-- version 3" in any case and captures 3.
    static const QRegularExpression sectionMarker(QStringLiteral("^--\\s*version\\s+(\\d+)$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    requireOpen();
    m_columns.clear();
    m_declaredTypes.clear();
    // The transaction starts before the version is read, so the check, the statements and the new
    // user_version commit together or, on a throw, the destructor rolls all of them back.
    TStoreTransaction transaction(*this);
    const int applied = SchemaVersion();
    // Example: user_version 2 and sections 1, 2, 3: lines before any marker (section 0) run on
    // every call, sections 1 and 2 are skipped, section 3 runs, and user_version becomes 3.
    int section = 0;
    int lastSection = applied;
    QString buffer;
    for (const QString &rawLine : lines) {
        const QString line = trimmedLine(rawLine);
        if (line.isEmpty())
            continue;
        if (const auto marker = sectionMarker.match(line); marker.hasMatch()) {
            section = marker.captured(1).toInt();
            lastSection = std::max(lastSection, section);
            continue;
        }
        buffer += line;
        // The trimmed lines are joined with a carriage return; a line ending in ";" closes the
        // statement.
        buffer += u'\r';
        if (!line.endsWith(u';'))
            continue;
        if (section == 0 || section > applied) {
            try {
                ExecSql(buffer);
            } catch (const TStoreError &error) {
                throw TStoreError(QStringLiteral("数据库结构更新失败：%1\n%2")
                                      .arg(error.message(), buffer.trimmed()));
            }
        }
        // Reached for skipped sections too, so their text never leaks into the next statement.
        buffer.clear();
    }
    // lastSection starts at the applied version, so a script without a higher marker leaves
    // user_version as it was.
    if (lastSection > applied)
        ExecSql(QStringLiteral("PRAGMA user_version=%1;").arg(lastSection));
    transaction.commit();
    // Cleared again after the commit so later lookups read the schema as the script left it.
    m_columns.clear();
    m_declaredTypes.clear();
}

int TDataIntf::SchemaVersion() const
{
    QSqlQuery query = Select(QStringLiteral("PRAGMA user_version"));
    // No row counts as version 0.
    const int version = query.next() ? query.value(0).toInt() : 0;
    // next() is false both at the end and on an engine error; this tells them apart.
    CheckRowsEnded(query);
    return version;
}

QStringList TDataIntf::TableColumns(const QString &table) const
{
    requireOpen();
    // The cache is keyed by lower-case name, so "GoodsInfo" and "goodsinfo" share an entry; only
    // names that passed the check below are ever cached.
    const QString key = table.toLower();
    if (const auto found = m_columns.constFind(key); found != m_columns.cend())
        return *found;
    if (!isPlainName(table))
        throw TStoreError(QStringLiteral("表名[%1]无效！").arg(table));
    QSqlQuery query = Select(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    QStringList columns;
    // Column 1 of each table_info row is the column's name.
    while (query.next())
        columns.append(query.value(1).toString());
    CheckRowsEnded(query);
    // table_info gives no rows, not an error, for a table that does not exist.
    if (columns.isEmpty())
        throw TStoreError(QStringLiteral("表[%1]不存在！").arg(table));
    m_columns.insert(key, columns);
    return columns;
}

QString TDataIntf::CheckedColumn(const QString &table, const QString &column) const
{
    // Returns the declared spelling, e.g. "ID" becomes "id", so statements use the table's own
    // names.
    for (const QString &declared : TableColumns(table)) {
        if (declared.compare(column, Qt::CaseInsensitive) == 0)
            return declared;
    }
    throw TStoreError(QStringLiteral("表[%1]没有字段[%2]！").arg(table, column));
}

namespace {

struct TBoundColumns
{
    QStringList names;
    QVariantList values;
};

// The row's values in the table's declared spelling; a name the table lacks is an error.
TBoundColumns boundColumns(const TDataIntf &data, const QString &table, const QVariantMap &row)
{
    TBoundColumns bound;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        // Throws at the first name the table lacks; dates and booleans become their stored form.
        bound.names.append(data.CheckedColumn(table, it.key()));
        bound.values.append(StorageValue(it.value()));
    }
    return bound;
}

} // namespace

void TDataIntf::InsertRow(const QString &table, const QVariantMap &row)
{
    // a null is left out, so that a column's default (changeflag and stamps 0) applies
    QVariantMap given;
    // Example: {goodsname: "x", changeflag: null} inserts only goodsname, so changeflag takes its
    // column default.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (!it.value().isNull())
            given.insert(it.key(), it.value());
    }
    // Every key is checked, nulls included, so a misspelt column throws even when its value is
    // null.
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        CheckedColumn(table, it.key());
    const TBoundColumns bound = boundColumns(*this, table, given);
    // A row whose values are all null leaves nothing to insert and throws.
    if (bound.names.isEmpty())
        throw TStoreError(QStringLiteral("没有要写入表[%1]的字段！").arg(table));
    QStringList marks;
    marks.fill(QStringLiteral("?"), bound.names.size());
    ExecSql(QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(table, bound.names.join(u','), marks.join(u',')),
            bound.values);
}

void TDataIntf::InsertAllRows(const QString &table, const TMemTable &rows)
{
    QStringList names;
    QList<int> fields;
    // Goes by the database table's columns: fields of the in-memory table that the database table
    // lacks are ignored.
    for (const QString &column : TableColumns(table)) {
        const int field = rows.fieldIndex(column);
        if (field >= 0) {
            names << column;
            fields << field;
        }
    }
    if (names.isEmpty())
        throw TStoreError(QStringLiteral("没有要写入表[%1]的字段！").arg(table));
    requireOpen();
    QSqlQuery insert(database());
    QStringList marks;
    marks.fill(QStringLiteral("?"), names.size());
    // Prepared once and run per row with fresh values, which keeps large imports cheap.
    if (!insert.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(table, names.join(u','), marks.join(u','))))
        throw TStoreError::FromSql(insert.lastError());
    for (int row = 0; row < rows.rowCount(); ++row) {
        for (int i = 0; i < fields.size(); ++i)
            insert.bindValue(i, StorageValue(rows.value(row, fields[i])));
        if (!insert.exec())
            throw TStoreError::FromSql(insert.lastError());
    }
}

void TDataIntf::UpdateRow(const QString &table, const QVariantMap &row)
{
    const TBoundColumns bound = boundColumns(*this, table, row);
    const QString idColumn = CheckedColumn(table, QStringLiteral("id"));
    QVariant id;
    QStringList assignments;
    QVariantList values;
    // The id column is also assigned (to its own value); its value is kept for the where clause.
    for (qsizetype i = 0; i < bound.names.size(); ++i) {
        if (bound.names[i] == idColumn)
            id = bound.values[i];
        assignments.append(bound.names[i] + QStringLiteral("=?"));
        values.append(bound.values[i]);
    }
    // Without a non-empty id no statement runs.
    if (id.isNull() || id.toString().isEmpty())
        throw TStoreError(QStringLiteral("更新表[%1]的行没有id！").arg(table));
    // The id binds last, to the "?" of the where clause.
    values.append(id);
    ExecSql(
        QStringLiteral("update %1 set %2 where %3=?").arg(table, assignments.join(u','), idColumn),
        values);
}

void TDataIntf::DeleteRow(const QString &table, const QString &id)
{
    // The check also throws for a table that does not exist or has no id column.
    const QString idColumn = CheckedColumn(table, QStringLiteral("id"));
    ExecSql(QStringLiteral("delete from %1 where %2=?").arg(table, idColumn), {id});
}

TDataIntf::TDownloadCursor TDataIntf::ReadDownloadCursor(const QString &name) const
{
    QSqlQuery query = Select(
        QStringLiteral("select updatetime, maxid from synccursor where tablename=?"), {name});
    TDownloadCursor cursor;
    // A name never saved keeps the defaults: updatetime 0 and an empty maxid.
    if (query.next()) {
        cursor.updatetime = query.value(0).toLongLong();
        cursor.maxid = query.value(1).toString();
    }
    CheckRowsEnded(query);
    return cursor;
}

void TDataIntf::SaveDownloadCursor(const QString &name, const TDownloadCursor &cursor)
{
    // One row per tablename: a second save overwrites the first, which needs tablename to be
    // unique in synccursor.
    ExecSql(QStringLiteral("insert into synccursor (tablename, updatetime, maxid) values (?,?,?) "
                           "on conflict(tablename) do update set updatetime=excluded.updatetime, "
                           "maxid=excluded.maxid"),
            {name, cursor.updatetime, cursor.maxid});
}

// Uses the object's named connection, so statements made through the TDataIntf fall inside this
// transaction.
TStoreTransaction::TStoreTransaction(const TDataIntf &data) : m_db(data.Connection())
{
    if (!m_db.isOpen())
        throw TStoreError(QStringLiteral("本地数据库没有打开！"));
    if (!m_db.transaction())
        throw TStoreError::FromSql(m_db.lastError());
}

TStoreTransaction::~TStoreTransaction()
{
    // Reached without commit when an exception unwinds the caller, so its writes are undone.
    if (!m_done)
        m_db.rollback();
}

void TStoreTransaction::commit()
{
    // Set before committing so a failed commit, rolled back here, is not rolled back a second time
    // by the destructor.
    m_done = true;
    if (!m_db.commit()) {
        TStoreError failure = TStoreError::FromSql(m_db.lastError());
        m_db.rollback();
        throw failure;
    }
}

void CheckRowsEnded(const QSqlQuery &query)
{
    if (query.lastError().type() != QSqlError::NoError)
        throw TStoreError::FromSql(query.lastError());
}

QVariant StorageValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        // Fixed-width text, so string order is time order; no time zone is stored.
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

QString EscapeLike(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // Example: "50%_off" becomes "50\%\_off"; a backslash is doubled, otherwise it would
        // escape the next character.
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}
