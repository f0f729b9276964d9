#pragma once

#include "documents/documentlistform.h"
#include "documents/owedqueries.h"
#include "documents/servicequeryform.h"
#include "printing/billprinting.h"
#include "shell/shellobjects.h"

#include <memory>

class TPageRegistry;
class TTemplateStore;

// Base of the pages of money owed ("对账单", "欠款"): a query page whose rows come from one
// operation of the service (TServiceQueryForm), on the side the person chose (应收 or 应付:
// figures turned so that what the shop owes reads positive, captions saying which). The page
// asks again when its side changes.
class TOwedQueryForm : public TServiceQueryForm
{
    Q_OBJECT

public:
    TOwedQueryForm(Style style, const TDocumentQuery &query, const QList<TListColumn> &columns,
                   TProgramServices services, QWidget *parent = nullptr);

    TDebtSide side() const;
    void setSide(TDebtSide side);
    // "方向": 应收 or 应付.
    QComboBox *sideBox() const { return m_side; }

protected:
    // The side changed: the captions that name it follow.
    virtual void showSide() = 0;

private:
    QComboBox *m_side = nullptr;
};

// "对账单": one partner over a date range: the balance at the start, every bill, return,
// payment and void in date order with the running balance, and the balance at the end.
// Printed through the report engine on the template "dzd" (打印设计 changes it), exported
// as the grid.
class TStatementForm : public TOwedQueryForm
{
    Q_OBJECT

public:
    static QString PageCaption() { return QStringLiteral("对账单"); }

    explicit TStatementForm(TProgramServices services, QWidget *parent = nullptr);
    ~TStatementForm() override;

    // {custid, custname, from, to, side (TDebtSide as int), custno}: that partner's statement;
    // without arguments the page waits for a partner over this month.
    void AfterPageOpened(const QVariantList &arguments) override;
    // Shows the partner's statement over the range on the side.
    void ShowPartner(const QString &custId, const QString &custName, const QDate &from,
                     const QDate &to, TDebtSide side, const QString &custNo = {});
    // The partner picked from the customer pick-list (its row current): the side follows its
    // balance (a partner the shop owes reads 应付).
    void OnPartnerPicked(const TMemTable &partner);
    void ShowPartnerPick();
    // "查询(&Q)": asks for a partner first.
    void QueryActionExecute() override;

    // "打印(&P)": the statement through its template (preview); a PDF file for a path.
    void PrintList() override;
    void PrintStatement(TBillOutput output, const QString &pdfPath = {});
    QMenu *templateMenu();

    QLineEdit *partnerBox() const { return m_partner; }
    QString partnerId() const { return m_custId; }
    double opening() const { return m_opening; }
    double closing() const { return m_closing; }

protected:
    bool sendQuery(TRegCheck &operations, TReplyHandler handler) override;
    QJsonArray rowsOfReply(const TBaseResp &reply) override;
    void showSide() override;
    void clearFigures() override;
    QString totalText() const override;
    QString outputTitle() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TBillPrinting &printing();
    void fillHeader(TMemTable &header) const;

    QLineEdit *m_partner = nullptr;
    QString m_custId;
    QString m_custNo;
    double m_opening = 0;
    double m_closing = 0;
    bool m_answered = false; // the figures shown are the service's answer
    std::unique_ptr<TTemplateStore> m_templates;
    TBillPrinting *m_printing = nullptr;
};

// "欠款": the partners who owe the shop (应收) or whom the shop owes (应付) on a day, with
// what they owe by age (0–30, 31–60, 61–90 and over 90 days) and the totals. A double-click
// opens the partner's statement for the 90 days up to that day.
class TDebtsForm : public TOwedQueryForm
{
    Q_OBJECT

public:
    explicit TDebtsForm(TProgramServices services, QWidget *parent = nullptr);

    // {side (TDebtSide as int)}: the side to show; 应收 without one.
    void AfterPageOpened(const QVariantList &arguments) override;
    void OpenStatement();
    // The service's totals of the list, as shown (the footer sums the rows shown).
    const QJsonObject &totals() const { return m_totals; }

protected:
    bool sendQuery(TRegCheck &operations, TReplyHandler handler) override;
    QJsonArray rowsOfReply(const TBaseResp &reply) override;
    void showSide() override;
    void clearFigures() override;
    QString totalText() const override;
    QString outputTitle() const override;

private:
    QJsonObject m_totals;
};

// Adds the pages of money owed to the page registry, each made with the program's services.
void RegisterOwedPages(TPageRegistry &registry);
