#pragma once

#include "server/catalogue.h"
#include "server/debtbooks.h"
#include "server/rowhistory.h"
#include "server/rows.h"
#include "server/stock.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class TTransaction;

// One write request of a unit: draws the unit's next stamp (which holds the unit's lock
// until the commit), stores rows with it, issues bill numbers and moves stock.
class TUnitWrite
{
public:
    TUnitWrite(TTransaction &tx, const QString &unitid);

    qint64 stamp() const { return m_stamp; }
    // Who makes the request, and from which computer: kept with its stamp and in the rows'
    // history, and a conflict names the writer. Without a writer no history is kept.
    void setWriter(const QString &userid, const QString &username, const QString &computer = {});
    // The writer sees no costs: his saves of goods keep their stored purchase price, and
    // purchases and purchase returns are refused to him.
    void setHidesCost(bool hides) { m_hidesCost = hides; }
    // Refuses the bill to such a writer when it is a purchase or purchase return.
    void refuseHiddenPurchase(const QString &batchid);
    // Reads the stored versions of the rows a request is about to save in one statement.
    void preload(const TTableDef &table, const QStringList &ids);
    // Stores one client row (a tombstone when its changeflag is 3) and returns it as stored.
    TRowValues save(const TTableDef &table, const QJsonObject &row);
    // Tombstones the row; a bill header takes its lines with it. False when there is none.
    bool remove(const TTableDef &table, const QString &id);
    // Approves (BillApproved), takes back (BillEntered) or voids (BillVoided) a bill or a
    // finance entry and returns it as stored; a bill is posted again (a void reverses its
    // stock). The same state again changes nothing. A `base` older than the row's last
    // write is refused like a stale save.
    TRowValues changeState(const TTableDef &table, const QString &id, int state,
                           std::optional<qint64> base);
    // Removes lines stored without a live header and moves back what they moved.
    void removeHeaderless(const QString &batchid, const QStringList &lineIds);
    // Applies the stock movements; call once before the commit.
    void finish();

private:
    // Refuses a bill line whose goods, or a bill whose counterpart, is no live row of the unit.
    void checkReferences(const TTableDef &table, const TRowValues &values,
                         const std::optional<TRowValues> &before);
    bool liveRow(const QString &table, const QString &id);
    // Refuses a change of an approved or voided bill (its header or lines) or entry.
    void refuseIfLocked(const TTableDef &table, const TRowValues &values,
                        const std::optional<TRowValues> &before);
    int billState(const QString &batchid);
    // Refuses a purchase or purchase return (its header or lines) to a user who sees no costs.
    void refuseHiddenPurchase(const TTableDef &table, const TRowValues &values,
                              const std::optional<TRowValues> &before);
    int billKind(const QString &batchid); // 0 for a bill not stored
    bool autoApproves();
    // A deleted bill takes its lines along and moves its stock back.
    void removeBill(const QString &batchid);
    void post(const QString &batchid);
    // What the stored row does to what partners owe and accounts hold.
    void postDebts(const TTableDef &table, const TRowValues &after,
                   const std::optional<TRowValues> &before, const QJsonValue &settle = {});
    std::optional<TRowValues> stored(const TTableDef &table, const QString &id);
    void removeBillLines(const QString &batchid);
    // Refuses a row whose edit started before the stored row (a bill line: its bill) was
    // last written, unless it changes nothing.
    void refuseIfChangedSince(const TTableDef &table, const QJsonObject &row,
                              const std::optional<TRowValues> &before, const TRowValues &values);
    // Refuses a new parameter row (syscfg) whose key and code another row already has.
    void refuseSecondParameter(const TRowValues &values);

    TTransaction &m_tx;
    QString m_unitid;
    QString m_userid;
    QString m_username;
    qint64 m_stamp;
    TStockLedger m_stock;
    TDebtBooks m_debts;
    TRowHistory m_history;
    QString m_preloadedTable;
    QHash<QString, TRowValues> m_preloaded; // by id; a missing id has no stored row
    QSet<QString> m_liveRows;               // "table id" of rows found live in this request
    QHash<QString, int> m_billStates;       // of bills whose lines this request saves
    QHash<QString, int> m_billKinds;        // the same, for a user who sees no costs
    std::optional<bool> m_autoApprove;
    bool m_hidesCost = false;
};
