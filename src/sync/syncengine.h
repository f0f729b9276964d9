#pragma once

#include "common/memtable.h"
#include "service/requestrunner.h"
#include "store/dataintf.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QJsonArray;
class TBaseResp;
class TMessageSink;
class TRegCheck;

// Called with the unit record of "getunitInfo"; the receiver owns the table from then on.
// With a receiver it is dropped when the receiver has gone.
class TUnitInfoHandler
{
public:
    using Function = std::function<void(std::unique_ptr<TMemTable> unit)>;
    TUnitInfoHandler() = default;
    TUnitInfoHandler(QObject *receiver, Function function)
        : m_receiver(receiver), m_hasReceiver(receiver != nullptr), m_function(std::move(function))
    {
    }
    bool canDeliver() const { return m_function && (!m_hasReceiver || m_receiver); }
    void operator()(std::unique_ptr<TMemTable> unit) const
    {
        if (canDeliver())
            m_function(std::move(unit));
    }

private:
    QPointer<QObject> m_receiver;
    bool m_hasReceiver = false;
    Function m_function;
};

// One request of the engine waiting for its reply.
struct TDownloadInfo
{
    QString name; // table name, "goodsnum", or "getunitInfo"
    TReplyHandler downloadEvent;
    TUnitInfoHandler unitInfoEvent;
    // Events of callers that asked while this download was in flight: they are served by a
    // download of their own that starts when this one has ended, so that it brings what
    // they stored meanwhile.
    QList<TReplyHandler> followers;
};

// Keeps the local copies of the synchronised tables in step with the service, on the unit's
// local database. A download asks for the rows the service stored after the newest row this
// installation downloaded (the cursor kept in "synccursor"), part by part; each part is
// written in one transaction together with its cursor, so a part is wholly written or not
// at all. An upload sends the rows waiting for upload and marks the accepted ones, unless
// they changed again while the upload was in flight. Window thread only; the pending list
// has its own lock all the same, held only while the list is searched or changed.
class TSyncEngine : public QObject
{
    Q_OBJECT

public:
    using TSyncStatus = std::function<void(const QString &text, bool visible)>;

    // unitId gives the configured unit number (cfg.ini "unitid").
    TSyncEngine(TDataIntf &data, TRegCheck &regCheck, TMessageSink &sink,
                std::function<QString()> unitId, QObject *parent = nullptr);
    ~TSyncEngine() override;

    // Shown in the main window's status pane: the text and whether the pane is visible.
    TSyncStatus OnSyncStatus;

    // Starts a download of a table or of "goodsnum" (stock quantities into goodsinfo). The
    // event is called after every written part, and with the reply that ends the download
    // when that reply brings no rows, so a caller always learns that the download is
    // complete (unless it failed: the failure is shown and no event is called). A call while
    // a download of that name is in flight sends nothing; with an event, a download of its
    // own follows once the one in flight has ended.
    void DownloadTable(const QString &name, TReplyHandler event = {});
    // The reply handler of "download".
    void ApplyDownload(const QString &busi, const QString &key, const QString &text, int code);
    // Sends the rows of the table that wait for upload and also meet `condition` (our own
    // SQL, never user text), in parts the service takes; returns how many there were (0:
    // nothing sent).
    int UploadTable(const QString &table, const QString &condition = QStringLiteral("1=1"));
    // The synchronisation's upload: the waiting rows of a master data table (goods,
    // customers, accounts: what an import leaves waiting); 0 for other tables, whose pages
    // send their own rows. The status pane shows the upload, and afterwards how many rows of
    // the table still wait when some do.
    int UploadWaiting(const QString &table);
    static bool IsUploadable(const QString &table);
    // Rows of the table waiting for upload; throws TStoreError.
    int WaitingCount(const QString &table) const;
    // Requests the unit record unless a request is pending.
    void FetchUnitInfo(TUnitInfoHandler event);
    void ApplyUnitInfoReply(const QString &busi, const QString &key, const QString &text, int code);
    // Sends the unit record with "setunitInfo"; no reply is read.
    void SaveUnitInfo(const QString &table, TMemTable &unit);
    // The acceptance rule of the reply envelope, for replies the local database waits for.
    bool CheckServiceReply(TBaseResp &resp, const QString &text, int code);

    bool IsPending(const QString &name) const;
    int PendingCount() const;

    // The in-memory fields of a local table, from its declared column types.
    QList<TFieldDef> TableFields(const QString &table) const;

signals:
    // After each written part of a download: the name and the rows written so far.
    void downloadProgress(const QString &name, qint64 rows);
    // After an upload reply: rows marked stored, and rows kept waiting because they changed
    // again while the upload was in flight.
    void uploadApplied(const QString &table, int stored, int keptWaiting);

private:
    struct TSentRows; // what one upload sent, by row id

    bool addPending(TDownloadInfo info);
    // A caller's event for the download in flight; false when none is in flight.
    bool addFollower(const QString &name, const TReplyHandler &event);
    // A download has ended: the callers that asked meanwhile get one of their own.
    void startFollowers(const QString &name, const QList<TReplyHandler> &followers);
    std::optional<TDownloadInfo> takePending(const QString &name);
    void setStatus(const QString &text, bool visible);
    void sendDownload(const QString &name, const TDataIntf::TDownloadCursor &cursor);
    // Where the download stands once this part is written: its newest (stamp, id).
    TDataIntf::TDownloadCursor partEnd(const QString &name, const QJsonArray &rows) const;
    // Writes the part and its end cursor in one transaction.
    void writePart(const QString &name, const QString &target, const QJsonArray &rows,
                   const TDataIntf::TDownloadCursor &end);
    void applyUploadReply(const std::shared_ptr<TSentRows> &sent, const QString &key,
                          const QString &text);
    void showWaiting(const QString &table);
    int sendWaiting(const QString &table, const QString &condition, bool report);

    TDataIntf &m_data;
    TRegCheck &m_regCheck;
    TMessageSink &m_sink;
    std::function<QString()> m_unitId;
    mutable QMutex m_pendingLock;
    QList<TDownloadInfo> m_pending;
    QHash<QString, qint64> m_downloaded;  // rows written per name since the download began
    QHash<QString, quint64> m_generation; // raised when a part fails: later parts are dropped
};
