#pragma once

#include "documents/marginqueries.h"
#include "documents/servicequeryform.h"

#include <QJsonObject>

class QComboBox;
class QLabel;
class QLineEdit;
class TMemTable;
class TPageRegistry;

// "毛利": the margin of the sales over a date range, grouped as chosen under "分组" (按单据,
// 按商品, 按客户, 按日, 按月: one page whose naming columns follow the grouping's values in
// MarginGroupings()), for all goods and customers or for the one goods and the one customer
// picked. Each row: quantity, sales, cost, margin and margin rate; the footer sums them and
// the total line shows the service's totals. Printed and exported as the grid.
class TMarginForm : public TServiceQueryForm
{
    Q_OBJECT

public:
    static QString PageCaption() { return QStringLiteral("毛利"); }

    explicit TMarginForm(TProgramServices services, QWidget *parent = nullptr);

    // {by}: the grouping to show ("bill" without one); the dates start at this month.
    void AfterPageOpened(const QVariantList &arguments) override;
    void AfterDataLoaded() override;
    // "毛利-按商品": the page and its grouping.
    QString outputTitle() const override;

    QString grouping() const;
    void setGrouping(const QString &by);
    // The goods (its row current in the goods pick-list) or the customer the rows are of;
    // an empty table clears the choice.
    void setGoods(const TMemTable &goods);
    void setCustomer(const TMemTable &customer);
    void clearGoods();
    void clearCustomer();

    // The service's totals of the range, as shown in the total line.
    const QJsonObject &totals() const { return m_totals; }
    QComboBox *groupingBox() const { return m_grouping; }
    QLineEdit *goodsBox() const { return m_goods; }
    QLineEdit *customerBox() const { return m_customer; }
    QLabel *ruleLabel() const { return m_rule; }

protected:
    bool sendQuery(TRegCheck &operations, TReplyHandler handler) override;
    QJsonArray rowsOfReply(const TBaseResp &reply) override;
    void clearFigures() override;
    QString totalText() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *pickBox(const QString &name, const QString &placeholder,
                       void (TMarginForm::*clear)());
    void showGrouping();
    void showRateFooter();

    QComboBox *m_grouping = nullptr;
    QLineEdit *m_goods = nullptr;
    QLineEdit *m_customer = nullptr;
    QLabel *m_rule = nullptr;
    QString m_goodsId;
    QString m_custId;
    QJsonObject m_totals;
};

// Adds the margin page to the page registry, made with the program's services.
void RegisterMarginPages(TPageRegistry &registry);
