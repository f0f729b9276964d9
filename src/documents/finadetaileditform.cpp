/*
 * Edits one finance entry, income or expense, in a form bound to a one-row finadetail table. The
 * constructor binds the date, item, amount and note inputs to the row, while the account box
 * writes finaid by hand. New and loaded entries fill the account choices and the item list from
 * the local database. applyEntryState locks or unlocks the inputs from the entry's state. State
 * actions change that state on the service, after which stateStored takes over the new state and
 * stamp. Saving checks the amount and account, posts the row and then lets the local account
 * balances follow.
 */
#include "documents/finadetaileditform.h"

#include "common/conversions.h"
#include "common/fieldbinder.h"
#include "documents/billfields.h"
#include "documents/billstates.h"
#include "documents/pageservices.h"
#include "service/curuserinfo.h"
#include "shell/pubfunc.h"
#include "store/choicelistmodel.h"
#include "store/dataintf.h"
#include "store/statusintf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Any payType other than IncomeEntry is treated as ExpenseEntry before the lookup, so each pair of
// type and partner flag matches one row of the table; EntryKind(IncomeEntry, true) gives the 收款
// kind.
const TEntryKind &EntryKind(int payType, bool partner)
{
    static const TEntryKind kinds[] = {
        {IncomeEntry, false, u"财务收入"_s, {}, {}},
        {ExpenseEntry, false, u"财务支出"_s, {}, {}},
        {IncomeEntry, true, u"收款"_s, u"客户"_s, u"预收"_s},
        {ExpenseEntry, true, u"付款"_s, u"供应商"_s, u"预付"_s},
    };
    const int type = payType == IncomeEntry ? IncomeEntry : ExpenseEntry;
    for (const TEntryKind &kind : kinds)
        if (kind.payType == type && kind.partner == partner)
            return kind;
    return kinds[1];
}

TFinaDetailEditForm::TFinaDetailEditForm(QWidget *parent) : TBaseInfoEditForm(parent)
{
    m_entry.setObjectName(u"cdsFinaDetail"_s);
    m_entry.setFieldDefs(FinaDetailFields());
    pageDataSet = &m_entry;
    tableName = u"finadetail"_s;
    syncAfterChange = false;
    buildInputs();
    attachDataSet();
    // The account box is not bound: accountChosen writes finaid itself, and btnSaveClick copies
    // the account's name into finaname.
    binder()->bind(m_date, u"busidate");
    binder()->bind(m_item, u"finaitem");
    binder()->bind(m_amount, u"occuramt");
    binder()->bind(m_note, u"note");
    connect(btnSave(), &QPushButton::clicked, this, &TFinaDetailEditForm::btnSaveClick);

    // The state actions ask for the current row each time. There is none for an empty or not yet
    // stored entry, and the row is blocked while edits are unsaved, so a state change never
    // overtakes them. Its label is the account name and amount, and a missing stamp becomes 0.
    m_stateActions = new TBillStateActions(this, tableName, [this]() -> TStatedRow {
        if (m_entry.isEmpty() || !editExisting())
            return {};
        TStatedRow row{.id = m_entry.text(u"id"),
                       .state = m_entry.value(u"billstate").toInt(),
                       .updateTime = baseTime().value_or(0),
                       .label =
                           u"%1 %2"_s.arg(m_entry.text(u"finaname"), m_entry.text(u"occuramt"))};
        if (HasUnsavedWork())
            row.blocked = u"有未保存的修改，请先保存。"_s;
        return row;
    });
    connect(m_stateActions, &TBillStateActions::stateChanged, this,
            &TFinaDetailEditForm::stateStored);
    InsertActionButtons(qobject_cast<QBoxLayout *>(cbContinue()->parentWidget()->layout()),
                        cbContinue(), m_stateActions->actions());
    // Shows the entered state and unlocks the inputs before any data load.
    applyEntryState();
}

TFinaDetailEditForm::~TFinaDetailEditForm() = default;

// PageCaption(true, IncomeEntry) gives 修改财务收入; any other kind names the expense page, and only the
// non-partner names are used.
QString TFinaDetailEditForm::PageCaption(bool existing, int kind)
{
    return (existing ? u"修改"_s : u"增加"_s) + EntryKind(kind, false).name;
}

// The syscfg code under which LoadItems finds the item choices: get for income, pay for anything
// else.
QString TFinaDetailEditForm::ItemCode(int kind)
{
    return kind == IncomeEntry ? u"get"_s : u"pay"_s;
}

void TFinaDetailEditForm::buildInputs()
{
    auto *form = new QFormLayout;
    m_form = form;
    form->setObjectName(u"finaInputs"_s);

    auto *dateRow = new QHBoxLayout;
    m_date = new QDateEdit(this);
    m_date->setObjectName(u"dtBusiDate"_s);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(u"yyyy-MM-dd"_s);
    auto *today = new QToolButton(this);
    today->setObjectName(u"btnToday"_s);
    today->setText(u"今天"_s);
    connect(today, &QToolButton::clicked, this, [this] { m_date->setDate(QDate::currentDate()); });
    dateRow->addWidget(m_date, 1);
    dateRow->addWidget(today);
    form->addRow(u"日期"_s, dateRow);

    m_accounts = new TChoiceListModel(this);
    m_account = new QComboBox(this);
    m_account->setObjectName(u"cbAccount"_s);
    m_account->setModel(m_accounts);
    // activated fires only on a user's choice, not on setCurrentIndex, so filling and selecting in
    // code never write finaid.
    connect(m_account, &QComboBox::activated, this, &TFinaDetailEditForm::accountChosen);
    form->addRow(u"账户"_s, m_account);

    m_item = new QComboBox(this);
    m_item->setObjectName(u"cbFinaItem"_s);
    m_item->setEditable(true);
    // A typed item stays text in the box and reaches finaitem through the binder, without joining
    // the list.
    m_item->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(u"科目"_s, m_item);

    m_amount = new QLineEdit(this);
    m_amount->setObjectName(u"edtOccurAmt"_s);
    form->addRow(u"金额"_s, m_amount);

    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(u"edtNote"_s);
    m_note->setTabChangesFocus(true);
    form->addRow(u"备注"_s, m_note);

    m_stateLabel = new QLabel(this);
    m_stateLabel->setObjectName(u"lblBillState"_s);
    form->addRow(u"状态"_s, m_stateLabel);

    contentLayout()->addLayout(form);
    contentLayout()->addStretch(1);
}

void TFinaDetailEditForm::AfterPageOpened(const QVariantList &arguments)
{
    // The first argument is the pay type, and anything but IncomeEntry means expense. It is set
    // before the base form handles the rest, since LoadItems and NewRecord read m_kind.
    m_kind = arguments.value(0).toInt() == IncomeEntry ? IncomeEntry : ExpenseEntry;
    TBaseInfoEditForm::AfterPageOpened(arguments.mid(1));
}

// The entry's finaid is read before the refill and selected again afterwards, so reloading keeps
// the entry's account; with no open local database the list is emptied.
void TFinaDetailEditForm::FillAccounts()
{
    const TProgramServices services = DocumentServices();
    const QString chosen = m_entry.text(u"finaid");
    const QSignalBlocker quiet(m_account);
    if (services.dataIntf && services.dataIntf->IsOpen())
        services.dataIntf->FillComboItems(*m_accounts, u"finainfo"_s, u"finaname"_s, u"id"_s);
    else
        m_accounts->clear();
    selectAccount(chosen);
}

// The list is replaced by the distinct item texts of this kind from syscfg. Then no index is
// selected and the typed text is put back, so a reload never swaps the item for the first choice.
void TFinaDetailEditForm::LoadItems()
{
    const TProgramServices services = DocumentServices();
    const QString typed = m_item->currentText();
    const QSignalBlocker quiet(m_item);
    m_item->clear();
    if (services.dataIntf && services.dataIntf->IsOpen())
        m_item->addItems(services.dataIntf->DistinctValues(u"syscfg"_s, u"cfgtext"_s,
                                                           u"cfgkey=? and cfgcode=?"_s,
                                                           {u"finaitem"_s, ItemCode(m_kind)}));
    m_item->setCurrentIndex(-1);
    m_item->setEditText(typed);
}

void TFinaDetailEditForm::selectAccount(const QString &id)
{
    const QSignalBlocker quiet(m_account);
    // An empty id clears the selection.
    m_account->setCurrentIndex(id.isEmpty() ? -1 : m_accounts->rowOfValue(id));
}

void TFinaDetailEditForm::accountChosen(int index)
{
    // Ignored when the box was cleared or no entry row exists; the id is written only if the row
    // could enter editing.
    if (index < 0 || m_entry.isEmpty())
        return;
    if (m_entry.edit())
        m_entry.setValue(u"finaid", m_account->itemData(index).toString());
}

void TFinaDetailEditForm::PrepareInputs()
{
    FillAccounts();
    m_account->setFocus();
}

// After the base creates the row, the defaults are today's date, amount 0, the page's pay type and
// the logged-in user when there is one. The first account is preselected, loading the accounts
// once if the list is empty; without accounts the box stays empty and saving warns.
void TFinaDetailEditForm::NewRecord()
{
    TBaseInfoEditForm::NewRecord();
    applyEntryState();
    LoadItems();
    const TProgramServices services = DocumentServices();
    m_entry.setValue(u"busidate", QDate::currentDate());
    m_entry.setValue(u"occuramt", u"0"_s);
    m_entry.setValue(u"paytype", m_kind);
    if (services.curUser) {
        m_entry.setValue(u"userid", services.curUser->LoginInfo.userid);
        m_entry.setValue(u"username", services.curUser->LoginInfo.username);
    }
    if (m_accounts->rowCount() == 0)
        FillAccounts();
    if (m_accounts->rowCount() > 0) {
        m_entry.setValue(u"finaid", m_accounts->items().first().value);
        selectAccount(m_accounts->items().first().value);
    } else {
        selectAccount({});
    }
}

// Items are reloaded for each entry edited; its account is selected once its data arrive in
// AfterDataLoaded.
void TFinaDetailEditForm::EditRecord(const QString &id)
{
    TBaseInfoEditForm::EditRecord(id);
    LoadItems();
}

void TFinaDetailEditForm::AfterDataLoaded()
{
    TBaseInfoEditForm::AfterDataLoaded();
    if (m_accounts->rowCount() == 0)
        FillAccounts();
    selectAccount(m_entry.text(u"finaid"));
    applyEntryState();
}

// An entry is locked only when it is stored and not in the entered state; a new or empty entry
// always shows as entered, and a voided one is drawn in bold red. Every input and the save
// controls follow the lock, and the state actions then recheck their rights.
void TFinaDetailEditForm::applyEntryState()
{
    const int state = m_entry.isEmpty() ? int(BillEntered) : m_entry.value(u"billstate").toInt();
    const bool stored = editExisting() && !m_entry.isEmpty();
    m_locked = stored && state != BillEntered;
    m_stateLabel->setText(stored ? BillStateName(state) : BillStateName(BillEntered));
    m_stateLabel->setStyleSheet(state == BillVoided ? u"color: #C00000; font-weight: bold;"_s
                                                    : QString());
    for (QWidget *input :
         std::initializer_list<QWidget *>{m_date, m_account, m_item, m_amount, m_note, btnSave(),
                                          cbContinue(), findChild<QToolButton *>(u"btnToday"_s)})
        if (input)
            input->setEnabled(!m_locked);
    EntryLocked(m_locked);
    m_stateActions->refreshRights();
}

// Handles the service's reply to a state change. The new state and stamp go into the row, the
// stamp becomes the base for the next save, and the row is marked unchanged, so this write is not
// taken for user edits.
void TFinaDetailEditForm::stateStored(const QJsonObject &row)
{
    if (m_entry.isEditing() || m_entry.edit()) {
        m_entry.setValue(u"billstate", row.value(u"billstate").toInt());
        if (row.contains(u"updatetime"))
            m_entry.setValue(u"updatetime", row.value(u"updatetime").toVariant());
    }
    if (row.contains(u"updatetime"))
        AdoptStoredStamp(row.value(u"updatetime").toVariant().toLongLong());
    MarkUnchanged();
    applyEntryState();
    const TProgramServices services = DocumentServices();
    // Other parts learn that finadetail changed.
    if (services.statusIntf)
        services.statusIntf->MarkChanged(tableName);
    if (row.value(u"billstate").toInt() == BillVoided)
        FollowBalances(balanceTables()); // the entry's effects were reversed
}

// The amount box's text in ASCII form as a number; empty or unparsable text gives none.
std::optional<double> TFinaDetailEditForm::typedAmount() const
{
    bool isNumber = false;
    const double amount = AsciiNumberText(m_amount->text().trimmed()).toDouble(&isNumber);
    return isNumber ? std::optional<double>(amount) : std::nullopt;
}

// The local account balances follow the service's change before the base form's own after-save
// steps run.
void TFinaDetailEditForm::AfterSave(const TBaseResp *resp)
{
    FollowBalances(balanceTables());
    TBaseInfoEditForm::AfterSave(resp);
}

// The local tables whose balances a saved or voided entry moves: finainfo alone.
QStringList TFinaDetailEditForm::balanceTables() const
{
    return {u"finainfo"_s};
}

// Does nothing without a row or on a locked entry. The checks run in order: a text that is not a
// number, then a missing or non-positive amount, then no account, then the base's CheckEntry.
// Example: full-width digits for 12 are stored as 12, while abc is refused with its own text in
// the warning.
void TFinaDetailEditForm::btnSaveClick()
{
    if (m_entry.isEmpty() || m_locked)
        return;
    const QString amountText = m_entry.text(u"occuramt").trimmed();
    // digits typed in full width are stored in their ASCII form
    const QString asciiAmount = AsciiNumberText(amountText);
    bool isNumber = false;
    const double amount = asciiAmount.toDouble(&isNumber);
    if (!amountText.isEmpty() && !isNumber) {
        ShowWarning(u"[%1]不是有效的数字！"_s.arg(amountText));
        return;
    }
    if (asciiAmount != m_entry.text(u"occuramt") && (m_entry.isEditing() || m_entry.edit()))
        m_entry.setValue(u"occuramt", asciiAmount);
    // An empty text passes the number check but leaves the amount at 0, so it gets this warning,
    // as does a negative amount.
    if (!(amount > 0)) {
        ShowWarning(u"请输入金额！"_s);
        return;
    }
    if (m_account->currentText().isEmpty()) {
        ShowWarning(u"请选择账户！"_s);
        return;
    }
    if (!CheckEntry())
        return;
    // The account's name is copied into finaname just before posting; if the row is not being
    // edited it is not written.
    if (m_entry.isEditing()) {
        m_entry.setValue(u"finaname", m_account->currentText());
        m_entry.post();
    }
    SaveRecord();
}
