/*
 * Offers the bill state changes as actions and sends the one chosen to the service. StateChanges
 * is one fixed table, and TBillStateActions makes one action per entry in the same order, so an
 * action's index in m_actions is its change's index in the table; action() and refresh() rely on
 * that. refresh() reads the page's current row through the callback each time it runs. run()
 * checks that row, marks the object busy and calls setbillstate; replied() clears the flag, fills
 * in what the reply leaves out and announces either the stored row or the failure.
 */
#include "documents/billstates.h"

#include "documents/pageservices.h"
#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "service/regcheck.h"
#include "shell/baseinfoform.h"
#include "shell/pubfunc.h"
#include "store/busiparams.h"
#include "store/dataintf.h"
#include "store/storeerror.h"

#include <QAction>
#include <QBoxLayout>
#include <QJsonArray>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Built once, on the first call, and shared afterwards; its order is the order of the actions and
// of their buttons.
const QList<TStateChange> &StateChanges()
{
    static const QList<TStateChange> changes{
        {u"审核"_s, u"CheckAction"_s, BillApproved, {BillEntered}},
        {u"反审核"_s, u"UncheckAction"_s, BillEntered, {BillApproved}},
        {u"作废"_s, u"VoidAction"_s, BillVoided, {BillEntered, BillApproved}, true},
    };
    return changes;
}

bool MayChangeBillStates(const TProgramServices &services)
{
    if (!services.curUser)
        return false;
    const qint32 right = services.curUser->LoginInfo.userright;
    // Any right value at or below RightAdmin passes without the unit's rule being read.
    if (right <= RightAdmin)
        return true;
    // An operator needs an open data interface to read the rule; without one the actions stay
    // hidden.
    if (right != RightOperator || !services.dataIntf || !services.dataIntf->IsOpen())
        return false;
    try {
        return BusiParams::OperatorsMayApprove(*services.dataIntf);
    } catch (const TStoreError &) {
        return false; // the actions stay hidden; the service decides all the same
    }
}

void InsertActionButtons(QBoxLayout *row, QWidget *before, const QList<QAction *> &actions)
{
    if (!row)
        return;
    for (QAction *action : actions) {
        auto *button = new QToolButton(row->parentWidget());
        button->setDefaultAction(action);
        button->setObjectName(u"btn"_s + action->objectName());
        button->setFocusPolicy(Qt::NoFocus);
        // a tool button outside a tool bar does not follow its action's visibility by itself
        button->setVisible(action->isVisible());
        QObject::connect(action, &QAction::changed, button,
                         [button, action] { button->setVisible(action->isVisible()); });
        // Each button goes in at the current index of `before`, which moves on by one after each
        // insertion, so the buttons keep the actions' order. With [A, P] and `before` P, the first
        // button lands at 1 and the second at 2, giving [A, B1, B2, P]. A null `before`, or one
        // not in the row, appends at the end.
        const int at = before ? row->indexOf(before) : -1;
        row->insertWidget(at < 0 ? row->count() : at, button);
    }
}

QJsonObject StoredRowOfReply(const QJsonValue &data)
{
    if (data.isArray())
        return data.toArray().first().toObject();
    return data.toObject();
}

TBillStateActions::TBillStateActions(TBaseInfoForm *page, const QString &table,
                                     std::function<TStatedRow()> current, QAction *approve)
    : QObject(page), m_page(page), m_table(table), m_current(std::move(current))
{
    for (const TStateChange &change : StateChanges()) {
        // The approve action passed in is used only for the approve entry; every other action is
        // made here, with the page as its parent.
        QAction *action = change.target == BillApproved && approve ? approve : new QAction(page);
        action->setText(change.caption);
        action->setObjectName(change.actionName);
        action->setToolTip(change.caption);
        connect(action, &QAction::triggered, this, [this, change] { run(change); });
        m_actions << action;
    }
    refreshRights();
}

QAction *TBillStateActions::action(int target) const
{
    const QList<TStateChange> &changes = StateChanges();
    for (int at = 0; at < changes.size(); ++at)
        if (changes[at].target == target)
            return m_actions[at];
    return nullptr;
}

void TBillStateActions::refreshRights()
{
    m_allowed = MayChangeBillStates(DocumentServices());
    refresh();
}

void TBillStateActions::refresh()
{
    const TStatedRow row = m_current();
    const QList<TStateChange> &changes = StateChanges();
    for (int at = 0; at < changes.size(); ++at) {
        m_actions[at]->setVisible(m_allowed);
        // Enabled only with rights, no change pending, a stored row (non-empty id) and a state the
        // change starts from.
        m_actions[at]->setEnabled(m_allowed && !m_busy && !row.id.isEmpty() &&
                                  changes[at].startsFrom(row.state));
    }
}

void TBillStateActions::run(const TStateChange &change)
{
    const TStatedRow row = m_current();
    TRegCheck *operations = DocumentServices().regCheck;
    // The blocked reason is shown before any other check, so the user reads it even while a change
    // is pending.
    if (!row.blocked.isEmpty()) {
        ShowWarning(row.blocked);
        return;
    }
    if (!m_page || m_busy || row.id.isEmpty() || !operations || !change.startsFrom(row.state))
        return;
    if (change.asks &&
        !AskQuestion(u"确定要%1单据[%2]吗？%1后不能恢复"_s.arg(change.caption, row.label)))
        return;
    // Busy is set and shown before the request goes out, so every action stays disabled until
    // replied() runs.
    m_busy = true;
    refresh();
    m_page->BeginWait(u"正在%1"_s.arg(change.caption));
    operations->setbillstate(
        m_table, row.id, change.target, row.updateTime,
        TReplyHandler(this, [this, id = row.id, target = change.target](
                                const QString &, const QString &, const QString &text, int code) {
            replied(id, target, text, code);
        }));
}

void TBillStateActions::replied(const QString &id, int target, const QString &text, int code)
{
    // Cleared first, even when the page has gone, so the object never stays busy.
    m_busy = false;
    if (!m_page || m_page->isClosed())
        return;
    TBaseResp resp;
    if (!m_page->CheckResponse(resp, text, code) || resp.status < 0) {
        refresh();
        emit changeFailed();
        return;
    }
    QJsonObject row = StoredRowOfReply(resp.data);
    // what the reply leaves out is what was asked for, at the reply's stamp
    if (!row.contains(u"id"))
        row.insert(u"id", id);
    if (!row.contains(u"billstate"))
        row.insert(u"billstate", target);
    if (!row.contains(u"updatetime") && resp.updatetime > 0)
        row.insert(u"updatetime", resp.updatetime);
    emit stateChanged(row);
    refresh();
}
