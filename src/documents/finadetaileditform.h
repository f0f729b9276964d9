#pragma once

#include "common/memtable.h"
#include "masterdata/baseinfoeditform.h"

#include <optional>

class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TBillStateActions;
class TChoiceListModel;

// What a finance entry page is: income or expense, plain or a payment that names a partner.
// The four pages differ by these values alone.
struct TEntryKind
{
    int payType = 0;        // TPayKind
    bool partner = false;   // a payment: 收款 from a customer, 付款 to a supplier
    QString name;           // "财务收入", "收款"
    QString partnerCaption; // a payment's partner: "客户", "供应商"
    QString creditCaption;  // what a payment leaves unsettled: "预收", "预付"
};

// The row of the pay type (IncomeEntry or ExpenseEntry; another number reads as an expense),
// plain or a payment.
const TEntryKind &EntryKind(int payType, bool partner);

// The page for one finance income or expense entry (finadetail): date, account, item,
// amount and remark, with the entry's state and the actions that change it (an approved
// or voided entry is shown to be read). Opened with the entry kind and, for an existing
// entry, its id.
class TFinaDetailEditForm : public TBaseInfoEditForm
{
    Q_OBJECT

public:
    explicit TFinaDetailEditForm(QWidget *parent = nullptr);
    ~TFinaDetailEditForm() override;

    // "增加财务收入", "修改财务支出", ...
    static QString PageCaption(bool existing, int kind);
    // The code of the kind's items in the business parameters: "get" or "pay".
    static QString ItemCode(int kind);

    // {kind} for a new entry, {kind, id} for an existing one.
    void AfterPageOpened(const QVariantList &arguments) override;
    void NewRecord() override;
    void EditRecord(const QString &id) override;
    void AfterDataLoaded() override;
    void PrepareInputs() override;

    void btnSaveClick();
    // The account's balance moved on the service: the local accounts follow.
    void AfterSave(const TBaseResp *resp) override;

    int payType() const { return m_kind; }
    TMemTable &entry() { return m_entry; }
    QDateEdit *dateBox() const { return m_date; }
    QComboBox *accountBox() const { return m_account; }
    QComboBox *itemBox() const { return m_item; }
    QLineEdit *amountBox() const { return m_amount; }
    QPlainTextEdit *noteBox() const { return m_note; }
    QLabel *stateLabel() const { return m_stateLabel; }
    TBillStateActions *stateActions() const { return m_stateActions; }
    bool isLocked() const { return m_locked; }

protected:
    QFormLayout *inputForm() const { return m_form; }
    // The amount as typed, read as a number (full-width digits too); none when it is none.
    std::optional<double> typedAmount() const;
    // Further checks before the entry is saved; false after a warning.
    virtual bool CheckEntry() { return true; }
    // The local tables whose balances the entry moves: the accounts (and a payment's partners).
    virtual QStringList balanceTables() const;
    // The entry was locked (approved, voided) or unlocked: inputs of a subclass follow.
    virtual void EntryLocked(bool locked) { Q_UNUSED(locked); }

private:
    void buildInputs();
    void FillAccounts();
    void LoadItems();
    void selectAccount(const QString &id);
    void accountChosen(int index);
    void applyEntryState();
    void stateStored(const QJsonObject &row);

    TMemTable m_entry;
    int m_kind = 1;
    TChoiceListModel *m_accounts = nullptr;
    QFormLayout *m_form = nullptr;
    QDateEdit *m_date = nullptr;
    QComboBox *m_account = nullptr;
    QComboBox *m_item = nullptr;
    QLineEdit *m_amount = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QLabel *m_stateLabel = nullptr;
    TBillStateActions *m_stateActions = nullptr;
    bool m_locked = false;
};
