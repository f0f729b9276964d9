#pragma once

#include "common/memtable.h"
#include "masterdata/baseinfoeditform.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TBillStateActions;
class TChoiceListModel;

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
    QDateEdit *m_date = nullptr;
    QComboBox *m_account = nullptr;
    QComboBox *m_item = nullptr;
    QLineEdit *m_amount = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QLabel *m_stateLabel = nullptr;
    TBillStateActions *m_stateActions = nullptr;
    bool m_locked = false;
};
