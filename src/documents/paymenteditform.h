#pragma once

#include "documents/finadetaileditform.h"

class QLabel;
class QLineEdit;
class TSettlementPanel;

// The page for one payment: a finance entry that names its partner, 收款 from a customer
// (income) or 付款 to a supplier (expense). Beside the entry's inputs it has the partner box
// (required) and the settlement panel with the partner's open bills; the save sends which
// bills it settles ("settle"). Opened like the finance entry page: {pay type} or
// {pay type, id}.
class TPaymentEditForm : public TFinaDetailEditForm
{
    Q_OBJECT

public:
    explicit TPaymentEditForm(QWidget *parent = nullptr);
    ~TPaymentEditForm() override;

    // "增加收款", "修改付款"
    static QString PageCaption(bool existing, int kind);

    void AfterPageOpened(const QVariantList &arguments) override;
    void NewRecord() override;
    void AfterDataLoaded() override;

    void ShowPartnerPick();
    void OnPartnerPicked(const TMemTable &partner);
    // Asks the service for the partner's open bills.
    void LoadOpenBills();

    const TEntryKind &kind() const { return EntryKind(payType(), true); }
    QLineEdit *partnerBox() const { return m_partner; }
    QLabel *partnerInfo() const { return m_partnerInfo; }
    TSettlementPanel *settlement() const { return m_panel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool CheckEntry() override;
    void EntryLocked(bool locked) override;
    QJsonObject SaveMembers() const override;
    QStringList balanceTables() const override;
    // Amounts typed per bill are part of what the page holds unsaved.
    QList<QStringList> EditedContent() const override;

private:
    void openBillsLoaded(const QString &custId, const QString &text, int code);
    void amountTyped();

    QLabel *m_partnerLabel = nullptr;
    QLineEdit *m_partner = nullptr;
    QLabel *m_partnerInfo = nullptr;
    TSettlementPanel *m_panel = nullptr;
};
