/*
 * Downloads the service's tables in parts into the local database and uploads the rows waiting
 * there, keeping one request per name in flight. A download reads the table's saved cursor, asks
 * the service for the rows after it, and writePart stores each part together with its new cursor
 * in one transaction. When the reply says more rows follow, the next part is asked for before the
 * current one is written, and a generation number per name drops that early reply if the write
 * fails. Pending entries, and the callers that join them, are kept in a list under a mutex. An
 * upload sends waiting rows in parts and marks as synced only the rows that are accepted and
 * unchanged since they were sent.
 */
#include "sync/syncengine.h"

#include "common/memtable.h"
#include "common/rowkinds.h"
#include "common/wirelimits.h"
#include "service/baseresp.h"
#include "service/messagesink.h"
#include "service/regcheck.h"
#include "service/tablejson.h"
#include "store/dataintf.h"
#include "store/storeerror.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// A download name of its own: its rows go into goodsinfo, are ordered by goodsnumtime, and only
// update goods rows that already exist.
const QString GoodsNum = u"goodsnum"_s;
// The pending name of the unit-info request, so a second fetch while one waits is ignored.
const QString UnitInfoName = u"getunitInfo"_s;
// The local storage form of date-times, with milliseconds.
constexpr auto StoredDateTime = u"yyyy-MM-dd HH:mm:ss.zzz";

// A downloaded value as the local database stores it.
QVariant storedValue(const TFieldDef &def, const QJsonValue &member)
{
    // A 19-character text of the form "yyyy-MM-dd HH:mm:ss" is stored with ".000" appended,
    // without parsing.
    if (def.kind == TFieldKind::DateTime && member.isString()) {
        // the service's own form only needs the milliseconds of the local storage form
        const QString text = member.toString();
        if (text.size() == 19 && text[4] == u'-' && text[10] == u' ' && text[13] == u':')
            return QString(text + u".000"_s);
    }
    // Other values go through the field's JSON conversion. A date-time that converts is formatted
    // as StoredDateTime; one that does not is stored as the conversion left it.
    QVariant value = TTableJSon::MemberValue(def, member);
    if (def.kind == TFieldKind::DateTime && !value.isNull()) {
        const std::optional<QVariant> parsed = def.convert(value);
        if (parsed && !parsed->isNull())
            return parsed->toDateTime().toString(StoredDateTime);
    }
    // Booleans are stored as 1 or 0.
    if (def.kind == TFieldKind::Boolean && !value.isNull())
        return value.toBool() ? 1 : 0;
    return value;
}

// (stamp, id) pairs compare by stamp, then by id as the service orders them (bytewise).
bool isAfter(qint64 stamp, const QString &id, const TDataIntf::TDownloadCursor &cursor)
{
    // Example with cursor (100, "b"): (100, "c") and (101, "") are after it, while (100, "a") and
    // (99, "z") are not.
    return stamp > cursor.updatetime || (stamp == cursor.updatetime && id > cursor.maxid);
}

// Prepares each distinct SQL text once for the cache's lifetime (one writePart) and hands out the
// same query for later uses of that text; a failed prepare throws TStoreError.
class TStatementCache
{
public:
    explicit TStatementCache(const QSqlDatabase &db) : m_db(db) {}
    QSqlQuery &prepared(const QString &sql)
    {
        auto found = m_queries.find(sql);
        if (found == m_queries.end()) {
            QSqlQuery query(m_db);
            if (!query.prepare(sql))
                throw TStoreError::FromSql(query.lastError());
            found = m_queries.emplace(sql, query).first;
        }
        return found->second;
    }
    // Binds the values by position from 0, then executes; a failed exec throws TStoreError.
    static void run(QSqlQuery &query, const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values[i]);
        if (!query.exec())
            throw TStoreError::FromSql(query.lastError());
    }

private:
    QSqlDatabase m_db;
    std::map<QString, QSqlQuery> m_queries; // node-based: references stay valid
};

} // namespace

// One upload part, shared with that part's reply handler. The reply is checked against these rows
// to decide which accepted rows may be marked synced.
struct TSyncEngine::TSentRows
{
    QString table;
    bool report = false; // the status pane shows how many rows still wait after the reply
    QHash<QString, QVariantList> rows; // the local rows as they were sent, by id
};

TSyncEngine::TSyncEngine(TDataIntf &data, TRegCheck &regCheck, TMessageSink &sink,
                         std::function<QString()> unitId, QObject *parent)
    : QObject(parent), m_data(data), m_regCheck(regCheck), m_sink(sink), m_unitId(std::move(unitId))
{
}

TSyncEngine::~TSyncEngine() = default;

// False when an entry of this name already waits, which keeps one request per name in flight; the
// list is guarded because callers and replies all reach it.
bool TSyncEngine::addPending(TDownloadInfo info)
{
    QMutexLocker lock(&m_pendingLock);
    for (const TDownloadInfo &pending : std::as_const(m_pending)) {
        if (pending.name == info.name)
            return false;
    }
    m_pending.append(std::move(info));
    return true;
}

// Returns true even when the event is unset, so the caller still starts no second request; a set
// event is called when the request in flight ends.
bool TSyncEngine::addFollower(const QString &name, const TReplyHandler &event)
{
    QMutexLocker lock(&m_pendingLock);
    for (TDownloadInfo &pending : m_pending) {
        if (pending.name == name) {
            if (event.isSet())
                pending.followers.append(event);
            return true;
        }
    }
    return false;
}

// Followers joined after the request was sent, so they get a download of their own from the saved
// cursor; its one handler calls each of them in order.
void TSyncEngine::startFollowers(const QString &name, const QList<TReplyHandler> &followers)
{
    if (followers.isEmpty())
        return;
    DownloadTable(name, TReplyHandler([followers](const QString &busi, const QString &key,
                                                  const QString &text, int code) {
                      for (const TReplyHandler &event : followers)
                          event(busi, key, text, code);
                  }));
}

// Removes the first entry of the name, so a later request of that name can start; nullopt when
// none waits.
std::optional<TDownloadInfo> TSyncEngine::takePending(const QString &name)
{
    QMutexLocker lock(&m_pendingLock);
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].name == name)
            return m_pending.takeAt(i);
    }
    return std::nullopt;
}

bool TSyncEngine::IsPending(const QString &name) const
{
    QMutexLocker lock(&m_pendingLock);
    return std::any_of(m_pending.cbegin(), m_pending.cend(),
                       [&](const TDownloadInfo &p) { return p.name == name; });
}

int TSyncEngine::PendingCount() const
{
    QMutexLocker lock(&m_pendingLock);
    return int(m_pending.size());
}

void TSyncEngine::setStatus(const QString &text, bool visible)
{
    if (OnSyncStatus)
        OnSyncStatus(text, visible);
}

// The columns come from an empty result (where 1=2) of the table, so the field list follows the
// local schema.
QList<TFieldDef> TSyncEngine::TableFields(const QString &table) const
{
    m_data.TableColumns(table); // checks the name and that the table exists
    TMemTable shape;
    m_data.OpenQuery(shape, u"select * from %1 where 1=2"_s.arg(table));
    QList<TFieldDef> fields = shape.fieldDefs();
    for (TFieldDef &def : fields) {
        // the business parameter value is declared "text" for its length, but it is plain
        // text on the wire, not a memo
        if (def.name.compare(u"cfgtext", Qt::CaseInsensitive) == 0)
            def.kind = TFieldKind::Text;
        def.visible = true;
    }
    return fields;
}

// Shows the status first, so a caller that only joins a running download also sees it.
// m_downloaded counts the rows received so far across the parts of one download.
void TSyncEngine::DownloadTable(const QString &name, TReplyHandler event)
{
    const qint64 soFar = m_downloaded.value(name);
    setStatus(soFar > 0 ? u"正在同步数据，请稍候...（已接收%1行）"_s.arg(soFar)
                        : u"正在同步数据，请稍候..."_s,
              true);
    if (addFollower(name, event))
        return; // the request in flight serves this caller too
    addPending({name, event, {}, {}});
    TDataIntf::TDownloadCursor cursor;
    try {
        // goodsnum rows are written into goodsinfo, so that is the table checked; the cursor is
        // still kept under the download's own name.
        m_data.TableColumns(name == GoodsNum ? u"goodsinfo"_s : name);
        cursor = m_data.ReadDownloadCursor(name);
    } catch (const TStoreError &error) {
        // The entry just added is removed again, so a later call can start a fresh request.
        takePending(name);
        m_downloaded.remove(name);
        setStatus(QString(), false);
        m_sink.showWarning(error.message());
        return;
    }
    sendDownload(name, cursor);
}

// The reply is applied only if the name's generation is still the one taken here; ApplyDownload
// raises it when a write fails. The cursor goes to the service as the stamp's text and the id.
void TSyncEngine::sendDownload(const QString &name, const TDataIntf::TDownloadCursor &cursor)
{
    const quint64 generation = m_generation.value(name);
    m_regCheck.download(name, m_unitId ? m_unitId() : QString(),
                        TReplyHandler(this,
                                      [this, generation](const QString &busi, const QString &key,
                                                         const QString &text, int code) {
                                          // a part asked for before the write of an earlier part
                                          // failed
                                          if (m_generation.value(key) == generation)
                                              ApplyDownload(busi, key, text, code);
                                      }),
                        QString::number(cursor.updatetime), cursor.maxid);
}

// The caller's event runs after a part is written. When the reply is unreadable, the event is not
// called and only the followers are served, by a new download. When a write fails, the event is
// not called either.
void TSyncEngine::ApplyDownload(const QString &busi, const QString &key, const QString &text,
                                int code)
{
    // The entry is taken first, so the name is free while the reply is handled; an entry that is
    // re-added below carries the same event for the next part.
    const std::optional<TDownloadInfo> entry = takePending(key);
    const TReplyHandler event = entry ? entry->downloadEvent : TReplyHandler();
    const QList<TReplyHandler> followers = entry ? entry->followers : QList<TReplyHandler>();
    setStatus(u"数据同步完成"_s, false);
    const std::optional<QJsonObject> reply = ReadDirectReply(text, m_sink);
    if (!reply) {
        m_downloaded.remove(key);
        startFollowers(key, followers);
        return;
    }
    const QJsonValue data = reply->value(u"data");
    // An empty part ends the download; it still reaches the event, so the caller learns that the
    // download is complete.
    if (!data.isArray() || data.toArray().isEmpty()) {
        // nothing (more) to write: the download is complete, and its caller learns so
        m_downloaded.remove(key);
        event(busi, key, text, code);
        startFollowers(key, followers);
        return;
    }
    const QJsonArray rows = data.toArray();
    const QString target = key == GoodsNum ? u"goodsinfo"_s : key;
    const bool more = reply->value(u"more").toBool();
    bool asked = false;
    try {
        const TDataIntf::TDownloadCursor end = partEnd(key, rows);
        // If another request of this name was registered meanwhile, addPending fails and nothing
        // more is asked for; asked stays false and the followers are started below.
        if (more && addPending({key, event, {}, followers})) {
            // the service prepares the next part while this one is written
            asked = true;
            // Example: 500 rows already written plus a part of 300 shows 800 while that part is
            // still being written.
            const qint64 coming = m_downloaded.value(key) + rows.size();
            setStatus(u"正在同步数据，请稍候...（已接收%1行）"_s.arg(coming), true);
            sendDownload(key, end);
        }
        // A TStoreError from partEnd or writePart leaves the cursor unchanged, because the
        // transaction is not committed.
        writePart(key, target, rows, end);
    } catch (const TStoreError &error) {
        ++m_generation[key]; // the part already asked for must not write past this one
        // The entry made for the next part holds any followers that joined after it was made, so
        // those are the ones started.
        const std::optional<TDownloadInfo> next = takePending(key);
        m_downloaded.remove(key);
        setStatus(u"数据同步完成"_s, false);
        // the cursor stayed where it was: the next synchronisation brings the rows again; a
        // damaged copy is rebuilt, and that tells the person
        if (!error.isDamage())
            m_sink.showWarning(
                u"数据已保存在服务器上，但本机副本未能写入：%1。下次同步时会补上。"_s.arg(
                    error.message()));
        startFollowers(key, next ? next->followers : followers);
        return;
    }
    // Counted only after a successful write. Example: parts of 500 (more) and 300 (no more) emit
    // 500, then 800, and the count is removed after the last one.
    const qint64 soFar = (m_downloaded[key] += rows.size());
    emit downloadProgress(key, soFar);
    event(busi, key, text, code);
    if (!more)
        m_downloaded.remove(key);
    // When a next part was asked for, the followers travel with its pending entry and are served
    // when the download ends.
    if (!asked)
        startFollowers(key, followers);
}

// Starts from the saved cursor and keeps the greatest (stamp, id) of the part; rows without an id
// are skipped. Example: cursor (100, "b") with rows (100, "c") and (99, "z") gives (100, "c").
TDataIntf::TDownloadCursor TSyncEngine::partEnd(const QString &name, const QJsonArray &rows) const
{
    const QString stampColumn = name == GoodsNum ? u"goodsnumtime"_s : u"updatetime"_s;
    TDataIntf::TDownloadCursor cursor = m_data.ReadDownloadCursor(name);
    for (const QJsonValue &element : rows) {
        const QJsonObject row = element.toObject();
        QJsonValue id = row.value(u"id");
        QJsonValue stamp = row.value(stampColumn);
        // When the exact spellings are missing, a case-insensitive scan of the row's members finds
        // the id and the stamp.
        if (id.isUndefined() || stamp.isUndefined()) {
            for (auto member = row.begin(); member != row.end(); ++member) {
                if (member.key().compare(u"id", Qt::CaseInsensitive) == 0)
                    id = member.value();
                else if (member.key().compare(stampColumn, Qt::CaseInsensitive) == 0)
                    stamp = member.value();
            }
        }
        const QString idText = JsonText(id);
        if (!idText.isEmpty() && isAfter(JsonInteger(stamp), idText, cursor))
            cursor = {JsonInteger(stamp), idText};
    }
    return cursor;
}

// Writes every row of the part and saves `end` as the name's cursor in one transaction, so the
// rows and the cursor are committed together.
void TSyncEngine::writePart(const QString &name, const QString &target, const QJsonArray &rows,
                            const TDataIntf::TDownloadCursor &end)
{
    const QList<TFieldDef> fields = TableFields(target);
    // The columns a row brings are kept as bits of a quint64, so at most 64 fields fit.
    if (fields.size() > 64)
        throw TStoreError(u"表[%1]的字段太多！"_s.arg(target));
    QHash<QString, int> fieldByName;
    std::vector<QByteArray> latinNames;
    for (int i = 0; i < fields.size(); ++i) {
        fieldByName.insert(fields[i].name.toLower(), i);
        latinNames.push_back(fields[i].name.toLatin1());
    }
    // fieldByName holds lower-case names, so the exact lookup only hits member names that are
    // already lower case; other names are lowered first.
    const auto fieldOf = [&](const QString &member) {
        const auto exact = fieldByName.constFind(member);
        return exact != fieldByName.cend() ? *exact : fieldByName.value(member.toLower(), -1);
    };
    const bool stockOnly = name == GoodsNum;
    const int idField = fieldByName.value(u"id"_s, -1);
    const int flagField = fieldByName.value(u"changeflag"_s, -1);
    const int updateField = fieldByName.value(u"updatetime"_s, -1);
    // A null in one of these columns is left out of the row's column set, so an insert gets the
    // table's default and an update keeps the stored value.
    quint64 bookkeeping = 0; // columns whose null leaves the table's default
    for (const QString &column : {u"changeflag"_s, u"updatetime"_s, u"goodsnumtime"_s}) {
        if (fieldByName.contains(column))
            bookkeeping |= quint64(1) << fieldByName.value(column);
    }

    TStoreTransaction transaction(m_data);
    TStatementCache statements(m_data.Connection());
    QHash<quint64, QSqlQuery *> writers; // by the set of columns a row brings

    std::vector<QJsonValue> byField(fields.size());
    QVariantList values;
    for (const QJsonValue &element : rows) {
        const QJsonObject row = element.toObject();
        // members spelled as the columns are found without making a text of every name
        qsizetype found = 0;
        for (int field = 0; field < int(fields.size()); ++field) {
            byField[field] = row.value(QLatin1StringView(latinNames[field]));
            found += byField[field].isUndefined() ? 0 : 1;
        }
        // Fewer exact matches than members means some members are spelled differently; a
        // case-insensitive pass over all members fills them in.
        if (found < row.size()) {
            for (auto member = row.begin(); member != row.end(); ++member) {
                const int field = fieldOf(member.key());
                if (field >= 0)
                    byField[field] = member.value();
            }
        }
        const QString id = idField >= 0 ? JsonText(byField[idField]) : QString();
        if (id.isEmpty())
            continue;

        // A row without changeflag counts as synced.
        const qint64 changeflag =
            flagField >= 0 ? JsonInteger(byField[flagField]) : qint64(ChangeFlag::Synced);
        // A deleted row is only flagged (with its stamp when one came), never removed; without a
        // local row of that id, the update changes nothing.
        if (changeflag == ChangeFlag::Deleted) {
            const QString deleted = QString::number(ChangeFlag::Deleted);
            const QJsonValue updatetime = updateField >= 0 ? byField[updateField] : QJsonValue();
            if (updatetime.isUndefined() || updatetime.isNull()) {
                TStatementCache::run(
                    statements.prepared(
                        u"update %1 set changeflag=%2 where id=?"_s.arg(target, deleted)),
                    {id});
            } else {
                TStatementCache::run(
                    statements.prepared(
                        u"update %1 set changeflag=%2, updatetime=? where id=?"_s.arg(target,
                                                                                      deleted)),
                    {JsonInteger(updatetime), id});
            }
            continue;
        }
        // Rows with any other flag are not written.
        if (changeflag != ChangeFlag::Synced)
            continue;

        // present records which columns this row brings, and values holds them in field order, the
        // same order the statement's columns are built in.
        quint64 present = 0;
        values.clear();
        for (int field = 0; field < int(fields.size()); ++field) {
            if (byField[field].isUndefined())
                continue;
            QVariant stored = storedValue(fields[field], byField[field]);
            if (stored.isNull() && (bookkeeping & (quint64(1) << field)))
                continue;
            present |= quint64(1) << field;
            values.append(std::move(stored));
        }
        // One statement per distinct column set: rows bringing id and name share one, and a row
        // that also brings a price gets another.
        QSqlQuery *&writer = writers[present];
        if (!writer) {
            QStringList columns, marks, assignments;
            for (int field = 0; field < int(fields.size()); ++field) {
                if (!(present & (quint64(1) << field)))
                    continue;
                columns.append(fields[field].name);
                marks.append(u"?"_s);
                // The upsert sets each column it brings to the incoming value; the stock form
                // binds the values directly and adds the id last for its where clause.
                assignments.append(fields[field].name +
                                   (stockOnly ? u"=?"_s : u"=excluded."_s + fields[field].name));
            }
            // stock rows only ever change goods this installation has: they carry no goods data
            writer = &statements.prepared(
                stockOnly
                    ? u"update %1 set %2 where id=?"_s.arg(target, assignments.join(u','))
                    : u"insert into %1 (%2) values (%3) on conflict(id) do update set %4"_s.arg(
                          target, columns.join(u','), marks.join(u','), assignments.join(u',')));
        }
        if (stockOnly)
            values.append(id);
        TStatementCache::run(*writer, values);
    }
    // The cursor is saved even when every row was skipped, so the part is not asked for again.
    m_data.SaveDownloadCursor(name, end);
    transaction.commit();
}

// Sends without status messages; returns the number of rows sent, not the number the service
// accepted.
int TSyncEngine::UploadTable(const QString &table, const QString &condition)
{
    return sendWaiting(table, condition, false);
}

// Sends this unit's rows that wait (changeflag not Synced, updatetime 0) and match `condition`,
// which is inserted into the SQL as text. Any store error is shown and returns 0.
int TSyncEngine::sendWaiting(const QString &table, const QString &condition, bool report)
{
    TMemTable rows;
    QList<std::shared_ptr<TSentRows>> parts;
    try {
        if (!rows.setFieldDefs(TableFields(table)))
            throw TStoreError(u"表[%1]的字段无效！"_s.arg(table));
        QSqlQuery query = m_data.Select(
            u"select * from %1 where unitid=? and changeflag<>%3 and updatetime=0 and (%2)"_s.arg(
                table, condition, QString::number(ChangeFlag::Synced)),
            {m_unitId ? m_unitId() : QString()});
        const int idColumn = query.record().indexOf(u"id"_s);
        while (query.next()) {
            QVariantList values;
            for (int i = 0; i < query.record().count(); ++i)
                values.append(query.value(i));
            rows.appendRecord(values);
            // Parts are cut at the same boundaries as the sending loop below, so parts[part] holds
            // exactly the rows of request part. If the limit were 100, 250 rows would become three
            // requests of 100, 100 and 50.
            if (parts.isEmpty() || parts.last()->rows.size() == WireLimits::MaxRowsPerSave) {
                parts.append(std::make_shared<TSentRows>());
                parts.last()->table = table;
                parts.last()->report = report;
            }
            parts.last()->rows.insert(values.value(idColumn).toString(), values);
        }
    } catch (const TStoreError &error) {
        m_sink.showWarning(error.message());
        return 0;
    }
    if (rows.rowCount() == 0)
        return 0;
    if (report)
        setStatus(u"正在上传等待上传的%1条数据..."_s.arg(rows.rowCount()), true);
    // the service takes a limited number of rows a request: larger amounts go in parts
    for (int first = 0, part = 0; first < rows.rowCount();
         first += WireLimits::MaxRowsPerSave, ++part) {
        TMemTable sent;
        sent.setFieldDefs(rows.fieldDefs());
        const int end = std::min(rows.rowCount(), first + WireLimits::MaxRowsPerSave);
        for (int row = first; row < end; ++row)
            sent.appendRecord(rows.rowValues(row));
        const QByteArray dataText = TTableJSon::QueryRowsToDataText(sent);
        const std::shared_ptr<TSentRows> rowsOfPart = parts[part];
        // Each request's handler keeps its own part's rows alive until its reply arrives.
        m_regCheck.upload(
            table, dataText.mid(1, dataText.size() - 2),
            TReplyHandler(
                this, [this, rowsOfPart](const QString &, const QString &key, const QString &text,
                                         int) { applyUploadReply(rowsOfPart, key, text); }));
    }
    return rows.rowCount();
}

// Counts with the same waiting condition as sendWaiting, without the extra condition.
int TSyncEngine::WaitingCount(const QString &table) const
{
    m_data.TableColumns(table); // checks the name
    QSqlQuery query = m_data.Select(
        u"select count(*) from %1 where unitid=? and changeflag<>%2 and updatetime=0"_s.arg(
            table, QString::number(ChangeFlag::Synced)),
        {m_unitId ? m_unitId() : QString()});
    const int count = query.next() ? query.value(0).toInt() : 0;
    CheckRowsEnded(query);
    return count;
}

// Only these three tables are uploaded by UploadWaiting; any other table returns 0 without a
// query.
bool TSyncEngine::IsUploadable(const QString &table)
{
    static const QStringList tables{u"goodsinfo"_s, u"custinfo"_s, u"finainfo"_s};
    return tables.contains(table);
}

int TSyncEngine::UploadWaiting(const QString &table)
{
    return IsUploadable(table) ? sendWaiting(table, u"1=1"_s, true) : 0;
}

// A store error counts as nothing waiting, and the status then reads as complete.
void TSyncEngine::showWaiting(const QString &table)
{
    int waiting = 0;
    try {
        waiting = WaitingCount(table);
    } catch (const TStoreError &) {
        waiting = 0; // the reply's own failure has been shown
    }
    if (waiting > 0)
        setStatus(u"%1条数据等待上传，下次同步时再上传"_s.arg(waiting), true);
    else
        setStatus(u"数据同步完成"_s, false);
}

// The conflict check comes first, so in that case nothing is marked synced and the rows keep
// waiting.
void TSyncEngine::applyUploadReply(const std::shared_ptr<TSentRows> &sent, const QString &key,
                                   const QString &text)
{
    // a row another computer saved after this one's edit began: nothing was stored, the
    // rows keep waiting, and the status pane says why (no box in the middle of other work)
    if (const std::optional<QString> conflict = ConflictMessage(200, text)) {
        setStatus(u"上传[%1]未完成：%2"_s.arg(key, *conflict), true);
        return;
    }
    const std::optional<QJsonObject> reply = ReadDirectReply(text, m_sink);
    if (!reply) {
        if (sent->report)
            showWaiting(key);
        return;
    }
    // The one stamp of the reply becomes each accepted row's updatetime, which takes the row out
    // of the waiting condition (updatetime=0).
    const qint64 stamp = JsonInteger(reply->value(u"updatetime"));
    int stored = 0, keptWaiting = 0;
    try {
        TStoreTransaction transaction(m_data);
        m_data.TableColumns(key);
        // The reply's data lists accepted ids; ids not sent in this part are skipped.
        for (const QJsonValue &accepted : reply->value(u"data").toArray()) {
            const QString id = JsonText(accepted);
            const auto sentRow = sent->rows.constFind(id);
            if (sentRow == sent->rows.cend())
                continue; // never sent by this upload
            QSqlQuery current = m_data.Select(u"select * from %1 where id=?"_s.arg(key), {id});
            if (!current.next())
                continue;
            QVariantList now;
            for (int i = 0; i < current.record().count(); ++i)
                now.append(current.value(i));
            // The whole current row is compared with the values that were sent.
            if (now != *sentRow) {
                ++keptWaiting; // changed again while the upload was in flight: goes next time
                continue;
            }
            // Flags below Deleted become Synced; Deleted and above stay as they are but get the
            // stamp, so they are not sent again.
            m_data.ExecSql(u"update %1 set changeflag=CASE WHEN changeflag<%2 THEN %3 ELSE %2 END, "
                           u"updatetime=? where id=?"_s.arg(key,
                                                            QString::number(ChangeFlag::Deleted),
                                                            QString::number(ChangeFlag::Synced)),
                           {stamp, id});
            ++stored;
        }
        // All accepted rows of the reply are marked in one transaction; an error shows a warning
        // and marks none.
        transaction.commit();
    } catch (const TStoreError &error) {
        m_sink.showWarning(error.message());
        if (sent->report)
            showWaiting(key);
        return;
    }
    if (sent->report)
        showWaiting(key);
    emit uploadApplied(key, stored, keptWaiting);
}

// The handler rides on a pending entry under UnitInfoName; a call while one waits is dropped, and
// its handler is never called.
void TSyncEngine::FetchUnitInfo(TUnitInfoHandler event)
{
    if (!addPending({UnitInfoName, {}, std::move(event), {}}))
        return;
    m_regCheck.getunitInfo(UnitInfoName, m_unitId ? m_unitId() : QString(),
                           TReplyHandler::of(this, &TSyncEngine::ApplyUnitInfoReply));
}

void TSyncEngine::ApplyUnitInfoReply(const QString &, const QString &key, const QString &text, int)
{
    // The entry is taken before the reply is read, so a failed reply also frees the name. In that
    // case, and for empty data, the handler is not called.
    const std::optional<TDownloadInfo> entry = takePending(key);
    const std::optional<QJsonObject> reply = ReadDirectReply(text, m_sink);
    if (!reply)
        return;
    const QJsonValue data = reply->value(u"data");
    if (!data.isArray() || data.toArray().isEmpty() || !entry)
        return;
    // The handler receives ownership of the filled table.
    auto unit = std::make_unique<TMemTable>();
    TJSONDB::TextArrayToRows(data, *unit);
    entry->unitInfoEvent(std::move(unit));
}

void TSyncEngine::SaveUnitInfo(const QString &table, TMemTable &unit)
{
    TControlsGuard quiet(unit);
    // Sent with an empty reply handler, so the reply is not applied here.
    m_regCheck.setunitInfo(table, TJSONDB::RowsToTextArray(unit), {});
}

bool TSyncEngine::CheckServiceReply(TBaseResp &resp, const QString &text, int code)
{
    return AcceptReply(resp, code, text, m_sink);
}
