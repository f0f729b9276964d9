#include "server/storebackup.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct TCloseDb
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using TDb = std::unique_ptr<sqlite3, TCloseDb>;

QString errorOf(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

TDb open(const QString &path, int flags, QString *error)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    TDb db(raw);
    if (rc != SQLITE_OK) {
        *error = u"%1: %2"_s.arg(path, raw ? errorOf(raw) : QString::fromUtf8(sqlite3_errstr(rc)));
        return nullptr;
    }
    sqlite3_busy_timeout(raw, 10000);
    return db;
}

// The first column of the statement's rows, joined by "; ".
QString firstColumn(sqlite3 *db, const char *sql, QString *error)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        *error = errorOf(db);
        return {};
    }
    QStringList rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        rows.append(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    if (rc != SQLITE_DONE)
        *error = errorOf(db);
    sqlite3_finalize(stmt);
    return rows.join(u"; "_s);
}

bool flushToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Runs the whole backup in one step: one read transaction, so concurrent writers (other
// connections) never make it start over.
QString backUp(sqlite3 *source, sqlite3 *target)
{
    sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup)
        return errorOf(target);
    int rc;
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED)
        sqlite3_sleep(50);
    sqlite3_backup_finish(backup);
    return rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errstr(rc));
}

} // namespace

TSqliteBackup::Result TSqliteBackup::copy(const QString &storePath, const QString &target)
{
    const QFileInfo store(storePath);
    const QFileInfo into(target);
    if (!store.exists())
        return {false, u"%1: no such store"_s.arg(storePath)};
    for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s}) {
        if (into.absoluteFilePath() == store.absoluteFilePath() + suffix ||
            (into.exists() && into.canonicalFilePath() == store.canonicalFilePath() + suffix))
            return {false, u"%1 is the store itself"_s.arg(target)};
    }
    if (into.isDir())
        return {false, u"%1 is a folder; name the file to write"_s.arg(target)};

    const QString partial = into.absoluteFilePath() + u".partial"_s;
    QFile::remove(partial);
    auto cleanUp = qScopeGuard([&] { QFile::remove(partial); });
    QString error;
    TDb source = open(storePath, SQLITE_OPEN_READWRITE, &error);
    if (!source)
        return {false, error};
    TDb copy = open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
    if (!copy)
        return {false, error};
    error = backUp(source.get(), copy.get());
    if (!error.isEmpty())
        return {false, u"%1: %2"_s.arg(partial, error)};
    source.reset();
    // a standalone file: no write-ahead log beside it
    const QString mode = firstColumn(copy.get(), "PRAGMA journal_mode=DELETE", &error);
    const QString integrity =
        error.isEmpty() ? firstColumn(copy.get(), "PRAGMA integrity_check", &error) : QString();
    if (!error.isEmpty())
        return {false, u"%1: %2"_s.arg(partial, error)};
    if (integrity != u"ok"_s)
        return {false, u"the copy fails its integrity check: %1"_s.arg(integrity)};
    const QString pages = firstColumn(copy.get(), "PRAGMA page_count", &error);
    if (sqlite3_close(copy.release()) != SQLITE_OK || !flushToDisk(partial))
        return {false, u"%1: cannot write the copy to disk"_s.arg(partial)};
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(into.absoluteFilePath()).constData()) != 0)
        return {false, u"%1: cannot rename the copy into place"_s.arg(target)};
    cleanUp.dismiss();
    flushToDisk(into.absolutePath()); // the rename itself
    return {true, u"store %1 copied to %2 (%3 pages, integrity ok, journal %4)"_s.arg(
                      storePath, into.absoluteFilePath(), pages, mode)};
}
