#pragma once

#include "documents/documentlistform.h"
#include "shell/shellobjects.h"

class QAction;
class TPageRegistry;

// The bill list ("商品采购", "商品销售", "采购退货", "销售退货"): bills of the kind by business
// date, in number order, with their states; a purchase or sale list adds "退货" on the
// selected bill.
class TBatchListForm : public TDocumentListForm
{
    Q_OBJECT
public:
    explicit TBatchListForm(QWidget *parent = nullptr);
    void AfterPageOpened(const QVariantList &arguments) override;
    // "退货": a new return of the selected bill.
    void ReturnCurrent();
    QAction *returnAction() const { return m_returnAction; }
    void QueryActionExecute() override;
    void RefreshActionExecute() override;
    // The bill's local lines are marked deleted before its header's deletion is sent.
    void BeforeDeleteRow(const QString &id) override;
    // The service moved the stock back: the local stock follows, as after a saved bill, and
    // the goods lists reload when shown.
    void AfterRowDeleted(const QString &id) override;

protected:
    // the bill number
    QString recordLabel() const override;
    // A voided bill's stock came back on the service: the local stock follows.
    void AfterStateChanged(const QString &id, int state) override;
    void updateRowActions() override;

private:
    QAction *m_returnAction = nullptr;
};

// The finance entry list ("财务收入", "财务支出"), with the entries' states and partners; a
// payment among them opens in the payment page.
class TFinaDetailForm : public TDocumentListForm
{
    Q_OBJECT
public:
    explicit TFinaDetailForm(QWidget *parent = nullptr);
    void EditCurrent() override;
    // The service moved the account's balance back (and a payment's partner's): the local
    // copies follow.
    void AfterRowDeleted(const QString &id) override;

protected:
    // The list of the entries of the query, whose new entries the editor class makes.
    TFinaDetailForm(const TDocumentQuery &query, const QString &nameLabel,
                    const QString &editorClass, QWidget *parent);
    // the account, date and amount
    QString questionLabel() const override;
    void AfterStateChanged(const QString &id, int state) override;
};

// The payment list ("收款", "付款"): the finance entries that name a partner, by partner name.
class TPaymentListForm : public TFinaDetailForm
{
    Q_OBJECT
public:
    explicit TPaymentListForm(QWidget *parent = nullptr);
};

// "采购查询", "销售查询" and the returns': bills of the kind, by counterpart name.
class TQueryBatchForm : public TDocumentListForm
{
    Q_OBJECT
public:
    explicit TQueryBatchForm(QWidget *parent = nullptr);
};

// "采购明细", "销售明细" and the returns': bill lines with their bills, by counterpart name.
class TQueryDetailForm : public TDocumentListForm
{
    Q_OBJECT
public:
    explicit TQueryDetailForm(QWidget *parent = nullptr);
};

// "账户查询": finance entries by creation time, by account name; above them a summary grid
// "账户余额" with every account's balance at the start of the range, its income and expense
// within it and its balance at the end (of the account named in the name box alone, when one
// is named), asked of the service once the entries have come.
class TQueryFinaDetailForm : public TDocumentListForm
{
    Q_OBJECT
public:
    explicit TQueryFinaDetailForm(TProgramServices services = {}, QWidget *parent = nullptr);
    void Query() override;
    void AfterDataLoaded() override;

    TMemTable &balances() { return m_balances; }
    TDataGrid *balanceGrid() const { return m_balanceGrid; }

private:
    void balancesReplied(const QString &text, int code);

    TProgramServices m_services;
    TMemTable m_balances;
    TDataGrid *m_balanceGrid = nullptr;
    bool m_balancesWanted = false; // a query asked for the entries; the balances follow them
};

// "库存变动": stock movements by time, by goods name.
class TGoodsNumChangeForm : public TDocumentListForm
{
    Q_OBJECT
public:
    explicit TGoodsNumChangeForm(QWidget *parent = nullptr);
};

// Adds the bill and finance entry editors, the two lists and the four query pages to the
// page registry, so that the main window offers their menu and home entries.
void RegisterDocumentPages(TPageRegistry &registry);
