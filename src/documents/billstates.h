#pragma once

#include "common/rowkinds.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QBoxLayout;
class TBaseInfoForm;
struct TProgramServices;

// One change of a bill's or finance entry's state: "审核" approves an entered row, "反审核"
// takes an approved one back, "作废" voids either for good.
struct TStateChange
{
    QString caption;    // "审核"
    QString actionName; // the action's object name, "CheckAction"
    int target;         // TBillState
    QList<int> from;    // the states it starts from
    bool asks = false;  // asked before it is sent ("作废")

    bool startsFrom(int state) const { return from.contains(state); }
};
const QList<TStateChange> &StateChanges();

// Whether the logged-in user may change states: the administrator always, an operator when
// the unit's rule "操作员可审核" is on, a reader never (the service enforces the same).
bool MayChangeBillStates(const TProgramServices &services);

// A stored row whose state may change: the table's row as a list or an editor shows it.
struct TStatedRow
{
    QString id;
    int state = BillEntered;
    qint64 updateTime = 0; // the stamp it was loaded at, sent as the change's base
    QString label;         // what the question names: the bill number
    QString blocked{};     // why no state may change now (unsaved edits); shown when asked
};

// The actions "审核", "反审核" and "作废" of a page over one table ("goodsbatch" or
// "finadetail"). They show only to users who may use them and are enabled for the states
// they start from; a triggered change is asked for on the service ("setbillstate"), whose
// refusal is shown as it is, and the stored row it sends back is announced.
class TBillStateActions : public QObject
{
    Q_OBJECT

public:
    // approve: the page's own "审核" action when it has one (the lists'); otherwise made here.
    TBillStateActions(TBaseInfoForm *page, const QString &table,
                      std::function<TStatedRow()> current, QAction *approve = nullptr);

    // The actions in the order of StateChanges().
    const QList<QAction *> &actions() const { return m_actions; }
    QAction *action(int target) const;
    // Shows the actions to a user who may use them, each enabled when the current row's
    // state allows it.
    void refresh();
    // Reads the rights again (the rule may have changed meanwhile), then refreshes.
    void refreshRights();
    // Sends the change to the row the page shows now (after the question, if it asks).
    void run(const TStateChange &change);
    bool isBusy() const { return m_busy; }

signals:
    // The service stored the change: the row as it now stands.
    void stateChanged(const QJsonObject &row);
    // The change was refused or did not reach the service (the reason was shown).
    void changeFailed();

private:
    void replied(const QString &id, int target, const QString &text, int code);

    QPointer<TBaseInfoForm> m_page;
    QString m_table;
    std::function<TStatedRow()> m_current;
    QList<QAction *> m_actions;
    bool m_allowed = false;
    bool m_busy = false;
};

// Tool buttons for the actions (following their text, visibility and state), put into the
// row of buttons before `before`.
void InsertActionButtons(QBoxLayout *row, QWidget *before, const QList<QAction *> &actions);

// The stored row in the reply of "setbillstate" (its data: the row or an array holding it).
QJsonObject StoredRowOfReply(const QJsonValue &data);
