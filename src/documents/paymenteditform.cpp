/*
 * Turns the finance entry page into a payment page with a partner and bill settlement. Picking a
 * partner, or loading a stored payment, asks the service for that partner's open bills. A reply
 * counts only if the entry still names that partner; it is then filtered to the bills this pay
 * type settles and shown in the settlement panel with the partner's balance. The typed amount
 * reaches the panel as it changes, and the save checks the partner and the panel before sending
 * the panel's settle member.
 */
#include "documents/paymenteditform.h"

#include "common/memtable.h"
#include "common/rowkinds.h"
#include "documents/pageservices.h"
#include "documents/settlementpanel.h"
#include "masterdata/wndintf.h"
#include "service/baseresp.h"
#include "service/regcheck.h"
#include "shell/pubfunc.h"

#include <QEvent>
#include <QFormLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TPaymentEditForm::TPaymentEditForm(QWidget *parent) : TFinaDetailEditForm(parent)
{
    m_partnerLabel = new QLabel(this);
    m_partner = new QLineEdit(this);
    m_partner->setObjectName(u"edtPartner"_s);
    m_partner->setReadOnly(true);
    m_partner->setCursor(Qt::PointingHandCursor);
    m_partner->installEventFilter(this);
    // The partner row goes first in the form, and the partner info line goes right under it.
    inputForm()->insertRow(0, m_partnerLabel, m_partner);
    m_partnerInfo = new QLabel(this);
    m_partnerInfo->setObjectName(u"lblPartnerInfo"_s);
    inputForm()->insertRow(1, QString(), m_partnerInfo);

    // the open bills take the room the entry's inputs leave
    QVBoxLayout *content = contentLayout();
    // takeAt removes the content layout's last item, which is then deleted, before the panel is
    // added with a stretch of 1.
    delete content->takeAt(content->count() - 1);
    m_panel = new TSettlementPanel(this);
    content->addWidget(m_panel, 1);
    connect(amountBox(), &QLineEdit::textChanged, this, &TPaymentEditForm::amountTyped);
}

TPaymentEditForm::~TPaymentEditForm() = default;

QString TPaymentEditForm::PageCaption(bool existing, int kind)
{
    return (existing ? u"修改"_s : u"增加"_s) + EntryKind(kind, true).name;
}

void TPaymentEditForm::AfterPageOpened(const QVariantList &arguments)
{
    const TEntryKind &named = EntryKind(arguments.value(0).toInt(), true);
    // The captions follow the kind given as argument 0 and are set before the base opens the page.
    m_partnerLabel->setText(named.partnerCaption);
    m_panel->setCreditCaption(named.creditCaption);
    TFinaDetailEditForm::AfterPageOpened(arguments);
}

void TPaymentEditForm::NewRecord()
{
    TFinaDetailEditForm::NewRecord();
    m_partnerInfo->clear();
    m_panel->clearBills();
    // A new payment settles automatically; the current amount is handed to the panel once the mode
    // is set.
    m_panel->setMode(TSettlementPanel::Auto);
    amountTyped();
}

void TPaymentEditForm::AfterDataLoaded()
{
    TFinaDetailEditForm::AfterDataLoaded();
    // a stored payment keeps its settlements unless the person settles again
    m_panel->setMode(TSettlementPanel::Keep);
    amountTyped();
    // The stored partner's bills are then asked for.
    LoadOpenBills();
}

QStringList TPaymentEditForm::balanceTables() const
{
    return {u"finainfo"_s, u"custinfo"_s};
}

bool TPaymentEditForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_partner && event->type() == QEvent::MouseButtonPress) {
        if (m_partner->isEnabled())
            ShowPartnerPick();
        // The press is consumed even when the box is disabled, so a locked entry neither opens the
        // pick-list nor passes the click on.
        return true;
    }
    return TFinaDetailEditForm::eventFilter(watched, event);
}

void TPaymentEditForm::ShowPartnerPick()
{
    TWndIntf::instance().ShowCustomerPick(
        this, m_partner->mapTo(this, QPoint(0, m_partner->height())), this,
        [this](const TMemTable &row) { OnPartnerPicked(row); });
}

void TPaymentEditForm::OnPartnerPicked(const TMemTable &partner)
{
    // Only an entry already in edit, or one that can be put in edit, takes the partner; otherwise
    // the pick changes nothing.
    if (partner.isEmpty() || entry().isEmpty() || !(entry().isEditing() || entry().edit()))
        return;
    entry().setValue(u"custid", partner.value(u"id"));
    entry().setValue(u"custname", partner.value(u"custname"));
    m_partner->setText(partner.text(u"custname"));
    // another partner's bills: settled afresh, oldest first
    m_panel->setMode(TSettlementPanel::Auto);
    LoadOpenBills();
}

void TPaymentEditForm::LoadOpenBills()
{
    // The box shows the entry's partner, while the panel and the info line stay empty until the
    // reply comes.
    const QString custId = entry().isEmpty() ? QString() : entry().text(u"custid");
    m_partner->setText(entry().isEmpty() ? QString() : entry().text(u"custname"));
    m_panel->clearBills();
    m_partnerInfo->clear();
    const TProgramServices services = DocumentServices();
    // Without a partner or a service the page stays with no bills.
    if (custId.isEmpty() || !services.regCheck)
        return;
    services.regCheck->getopenbills(
        custId,
        TReplyHandler(this, [this, custId](const QString &, const QString &, const QString &text,
                                           int code) { openBillsLoaded(custId, text, code); }));
}

void TPaymentEditForm::openBillsLoaded(const QString &custId, const QString &text, int code)
{
    // a reply for a partner no longer chosen is dropped
    if (isClosed() || entry().isEmpty() || entry().text(u"custid") != custId)
        return;
    TBaseResp resp;
    // A failed response or a negative status leaves the panel empty.
    if (!CheckResponse(resp, text, code) || resp.status < 0)
        return;
    // a 收款 pays the bills that leave the partner owing (sales, purchase returns), a 付款
    // those that leave the shop owing
    const int direction = payType() == IncomeEntry ? 1 : -1;
    QJsonArray bills;
    for (const QJsonValue bill : resp.data.toArray())
        if (BillDebtDirection(bill[u"reptype"].toInt()) == direction)
            bills.append(bill);
    m_panel->showBills(bills);
    const double balance = resp.root.value(u"balance").toDouble();
    const double credit = resp.root.value(u"credit").toDouble();
    // The balance is shown unturned: -80 and a credit of 20 read "往来余额 -80.00", then 未核销 with the
    // kind's credit caption and 20.00.
    m_partnerInfo->setText(u"往来余额 %1（正数为对方欠款）　未核销%2 %3"_s.arg(
        QString::number(balance, 'f', 2), kind().creditCaption, QString::number(credit, 'f', 2)));
}

void TPaymentEditForm::amountTyped()
{
    // An amount that does not parse counts as 0 for the panel.
    m_panel->setAmount(typedAmount().value_or(0));
}

bool TPaymentEditForm::CheckEntry()
{
    // A payment without a partner is refused first, before the panel is asked.
    if (entry().text(u"custid").isEmpty()) {
        ShowWarning(u"请选择%1！"_s.arg(kind().partnerCaption));
        return false;
    }
    // A refusal from the panel that is not empty blocks the save with that text.
    const QString refusal = m_panel->refusal(kind().name);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return false;
    }
    return true;
}

void TPaymentEditForm::EntryLocked(bool locked)
{
    m_partner->setEnabled(!locked);
    m_panel->setLocked(locked);
}

QJsonObject TPaymentEditForm::SaveMembers() const
{
    const QJsonValue settle = m_panel->settleMember();
    // An undefined settle member leaves the save without one.
    if (settle.isUndefined())
        return {};
    return {{u"settle"_s, settle}};
}

QList<QStringList> TPaymentEditForm::EditedContent() const
{
    QList<QStringList> content = TFinaDetailEditForm::EditedContent();
    // Only in Picks mode do the bills' typed amounts count as unsaved content.
    if (m_panel->mode() == TSettlementPanel::Picks)
        content += TableContent(m_panel->bills());
    return content;
}
