#include "sync/localrepair.h"

#include "common/rowkinds.h"
#include "store/dataintf.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

constexpr auto FileStamp = u"yyyyMMdd-HHmmss";
const char *const DatabaseSuffixes[] = {"", "-wal", "-shm", "-journal"};

struct TKeptRows
{
    QJsonObject byTable; // table -> array of row objects
    int count = 0;
    QStringList unread;
};

QJsonValue jsonOf(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue::Null;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
        return QJsonValue(value.toDouble());
    case QMetaType::QByteArray:
        return QJsonValue(QString::fromLatin1(value.toByteArray().toBase64()));
    default:
        return QJsonValue(value.toString());
    }
}

// Reads the rows waiting for upload of every table that can still be read, row by row, on
// a connection of its own that only reads: a damaged page ends a table's reading, and
// what came before it is kept.
TKeptRows readWaitingRowsOf(const QString &path)
{
    TKeptRows kept;
    const QString connection =
        u"quelmor-salvage-%1"_s.arg(reinterpret_cast<quintptr>(&kept), 0, 16);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(path);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (!db.open()) {
            kept.unread = TLocalCopyRepair::WaitingTables();
        } else {
            // a file shorter than its header says is read as far as it goes
            QSqlQuery(db).exec(u"PRAGMA writable_schema=ON"_s);
            for (const QString &table : TLocalCopyRepair::WaitingTables()) {
                QSqlQuery query(db);
                query.setForwardOnly(true);
                // a table scan: the indexes may be what is damaged
                if (!query.exec(u"select * from %1 not indexed where changeflag<>%2"_s.arg(
                        table, QString::number(ChangeFlag::Synced)))) {
                    kept.unread.append(table);
                    continue;
                }
                QJsonArray rows;
                while (query.next()) {
                    const QSqlRecord record = query.record();
                    QJsonObject row;
                    for (int i = 0; i < record.count(); ++i)
                        row.insert(record.fieldName(i), jsonOf(query.value(i)));
                    rows.append(row);
                }
                if (query.lastError().type() != QSqlError::NoError)
                    kept.unread.append(table);
                if (!rows.isEmpty()) {
                    kept.byTable.insert(table, rows);
                    kept.count += int(rows.size());
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return kept;
}

const QByteArray HeaderMagic("SQLite format 3\0", 16);
constexpr int HeaderSize = 100;

// A copy of a file whose first 100 bytes (the header) are damaged, with the header of a
// new database of the same page size put in their place, so that its pages can be read;
// empty when the header is whole or no page size fits the file.
QString withFreshHeader(const QString &path, const QTemporaryDir &work)
{
    QFile damaged(path);
    if (!damaged.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = damaged.readAll();
    if (bytes.size() < 2 * 512 || bytes.startsWith(HeaderMagic))
        return {};
    qint64 pageSize = 0;
    for (const qint64 size : {4096, 1024, 2048, 8192, 16384, 32768, 65536}) {
        if (bytes.size() % size == 0) {
            pageSize = size;
            break;
        }
    }
    if (pageSize == 0)
        return {};
    const QString fresh = work.filePath(u"header.db"_s);
    const QString connection = u"quelmor-header-%1"_s.arg(reinterpret_cast<quintptr>(&work), 0, 16);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(fresh);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(u"PRAGMA page_size=%1"_s.arg(pageSize));
            query.exec(u"create table t (x)"_s);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    QFile freshFile(fresh);
    if (!freshFile.open(QIODevice::ReadOnly))
        return {};
    QByteArray header = freshFile.read(HeaderSize);
    if (header.size() != HeaderSize)
        return {};
    // the whole file counts, nothing is free, and the size is valid for this change counter
    qToBigEndian<quint32>(quint32(bytes.size() / pageSize), header.data() + 28);
    qToBigEndian<quint32>(0, header.data() + 32);
    qToBigEndian<quint32>(0, header.data() + 36);
    std::copy(header.constData() + 24, header.constData() + 28, header.data() + 92);
    bytes.replace(0, HeaderSize, header);
    QFile copy(work.filePath(u"salvage.db"_s));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
        return {};
    return copy.fileName();
}

TKeptRows readWaitingRows(const QString &path)
{
    TKeptRows kept = readWaitingRowsOf(path);
    if (kept.unread.isEmpty())
        return kept;
    // a damaged header hides every page: read them again under a whole one
    const QTemporaryDir work;
    const QString copy = work.isValid() ? withFreshHeader(path, work) : QString();
    if (copy.isEmpty())
        return kept;
    TKeptRows again = readWaitingRowsOf(copy);
    return again.count >= kept.count ? again : kept;
}

bool writeKeptRows(const QString &file, const TKeptRows &kept)
{
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) &&
           out.write(QJsonDocument(kept.byTable).toJson(QJsonDocument::Indented)) >= 0 &&
           out.commit();
}

// Moves the file and its journals aside under a name with the date; false when the file
// itself could not be moved.
bool moveAside(const QString &path, const QString &target)
{
    QFile::remove(target);
    if (QFileInfo::exists(path) && !QFile::rename(path, target))
        return false;
    for (const char *suffix : DatabaseSuffixes) {
        if (*suffix == '\0')
            continue;
        const QString journal = path + QLatin1String(suffix);
        if (QFileInfo::exists(journal) && !QFile::rename(journal, target + QLatin1String(suffix)))
            QFile::remove(journal);
    }
    return true;
}

QVariant storedOf(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    if (value.isDouble()) {
        const double d = value.toDouble();
        return d == double(qint64(d)) ? QVariant(qint64(d)) : QVariant(d);
    }
    return value.toVariant();
}

// Puts the kept rows into the new copy, still waiting for upload; the tables written.
QStringList putBack(TDataIntf &data, const TKeptRows &kept)
{
    QStringList tables;
    TStoreTransaction transaction(data);
    for (const QString &table : TLocalCopyRepair::WaitingTables()) {
        const QJsonArray rows = kept.byTable.value(table).toArray();
        if (rows.isEmpty())
            continue;
        const QStringList columns = data.TableColumns(table);
        for (const QJsonValue &element : rows) {
            const QJsonObject row = element.toObject();
            QVariantMap values;
            for (auto member = row.begin(); member != row.end(); ++member) {
                for (const QString &column : columns) {
                    if (column.compare(member.key(), Qt::CaseInsensitive) == 0)
                        values.insert(column, storedOf(member.value()));
                }
            }
            // not yet uploaded: the upload sends rows without a service stamp only
            values.insert(u"updatetime"_s, 0);
            data.InsertRow(table, values);
        }
        tables.append(table);
    }
    transaction.commit();
    return tables;
}

} // namespace

QString TRepairReport::message() const
{
    QString text = reason.contains(u"损坏"_s) ? reason + u"。"_s
                                              : u"本机数据库文件已损坏（%1）。"_s.arg(reason);
    if (!rebuilt())
        return text + u"无法重建本机副本：%1。请检查数据文件夹后重新登录。"_s.arg(failure);
    text += movedTo.isEmpty() ? u"\n损坏的文件无法移走。"_s
                              : u"\n损坏的文件已移到：%1"_s.arg(QDir::toNativeSeparators(movedTo));
    if (keptRows > 0 && !keptFile.isEmpty())
        text +=
            u"\n尚未上传的%1条数据已保存到：%2，并已放回新的副本，正在重新上传。"_s.arg(keptRows)
                .arg(QDir::toNativeSeparators(keptFile));
    else if (keptRows > 0)
        text += u"\n尚未上传的%1条数据已放回新的副本，正在重新上传。"_s.arg(keptRows);
    if (!unread.isEmpty())
        text += u"\n表%1中尚未上传的数据无法全部读出。"_s.arg(unread.join(u'、'));
    text += u"\n本机副本已重建，正在从服务器重新下载全部数据。"_s;
    return text;
}

TLocalCopyRepair::TLocalCopyRepair(TDataIntf &data) : m_data(data) {}

QStringList TLocalCopyRepair::WaitingTables()
{
    return {u"goodsinfo"_s, u"custinfo"_s, u"finainfo"_s, u"syscfg"_s, u"imageinfo"_s};
}

TRepairReport TLocalCopyRepair::Rebuild(const QString &givenPath, const QString &reason,
                                        const QDateTime &now)
{
    TRepairReport report;
    report.reason = reason;
    const QString path = givenPath.isEmpty() ? m_data.DatabasePath() : givenPath;
    if (path.isEmpty()) {
        report.failure = u"本机数据库没有打开"_s;
        return report;
    }
    m_data.CloseDatabase();
    const QFileInfo info(path);
    const QString stamp = now.toString(FileStamp);
    const TKeptRows kept = readWaitingRows(path);
    report.unread = kept.unread;
    if (kept.count > 0) {
        const QString file = info.absoluteDir().filePath(
            u"%1-waiting-%2.json"_s.arg(info.completeBaseName(), stamp));
        if (writeKeptRows(file, kept))
            report.keptFile = file;
    }
    const QString target = info.absoluteDir().filePath(
        u"%1-damaged-%2.%3"_s.arg(info.completeBaseName(), stamp, info.suffix()));
    if (moveAside(path, target))
        report.movedTo = target;
    else
        report.failure = u"无法移走损坏的文件[%1]"_s.arg(QDir::toNativeSeparators(path));
    if (!report.rebuilt())
        return report;
    try {
        m_data.OpenDatabase(path);
        m_data.RunSchemaScript();
        report.tables = putBack(m_data, kept);
        report.keptRows = kept.count;
    } catch (const TStoreError &error) {
        report.failure = error.message();
    }
    return report;
}
