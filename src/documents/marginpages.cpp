/*
 * Builds the margin query page on the shared service query form: a grouping combo, two read-only
 * pick boxes for goods and customer, and a cost-rule note above the grid. Changing the grouping,
 * or picking or clearing a choice, reruns Query(). sendQuery sends the dates, the grouping and the
 * goods/customer condition to getmargin; rowsOfReply keeps the reply's totals and gives each row
 * an id; AfterDataLoaded adds the rate footer. showGrouping shows only the current grouping's
 * naming columns and empties the rows.
 */
#include "documents/marginpages.h"

#include "common/rowkinds.h"
#include "documents/daterange.h"
#include "documents/pageservices.h"
#include "grid/datagrid.h"
#include "grid/gridmodel.h"
#include "masterdata/wndintf.h"
#include "service/baseresp.h"
#include "service/regcheck.h"
#include "shell/formmanager.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using F = TListColumn;
constexpr auto Text = TFieldKind::Text;
constexpr auto Money = TFieldKind::Currency;
constexpr auto Number = TFieldKind::Float;

QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// every naming column of every grouping (the grouping shows its own), then the figures
QList<TListColumn> marginColumns()
{
    // showGrouping later hides the naming columns that the current grouping does not list.
    return {
        {u"busidate"_s, u"日期"_s, 90, Text, F::NoFooter, false, true},
        {u"batchno"_s, u"单号"_s, 132, Text, F::NoFooter, false, false, u"XS00000000-00000"_s},
        {u"reptype"_s, u"类型"_s, 70, Text, F::NoFooter, true, false, u"销售退货"_s, &BillKindName},
        {u"goodsno"_s, u"商品编号"_s, 90},
        {u"goodsname"_s, u"商品名称"_s, 160},
        {u"custname"_s, u"客户"_s, 160},
        {u"day"_s, u"日期"_s, 90, Text, F::NoFooter, false, false, u"0000-00-00"_s},
        {u"month"_s, u"月份"_s, 80, Text, F::NoFooter, false, false, u"0000-00"_s},
        {u"quantity"_s, u"数量"_s, 80, Number, F::FooterSum},
        {u"sales"_s, u"销售额"_s, 100, Money, F::FooterSum},
        {u"cost"_s, u"成本"_s, 100, Money, F::FooterSum},
        {u"margin"_s, u"毛利"_s, 100, Money, F::FooterSum},
        {u"rate"_s, u"毛利率(%)"_s, 80, Number}};
}

} // namespace

TMarginForm::TMarginForm(TProgramServices services, QWidget *parent)
    : TServiceQueryForm(QueryPage, MarginQuery(), marginColumns(), services, parent)
{
    setObjectName(u"MarginForm"_s);
    auto *bar = choiceBar();
    bar->addWidget(new QLabel(u"分组"_s, this));
    m_grouping = new QComboBox(this);
    m_grouping->setObjectName(u"cbGrouping"_s);
    // Each item carries the service's grouping name as its data, which grouping() reads back.
    for (const TMarginGrouping &grouping : MarginGroupings())
        m_grouping->addItem(grouping.caption, grouping.by);
    // activated fires only on a user choice, so a programmatic index change in setGrouping does
    // not start a query by itself.
    connect(m_grouping, &QComboBox::activated, this, [this] {
        showGrouping();
        Query();
    });
    bar->addWidget(m_grouping);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(u"商品"_s, this));
    m_goods = pickBox(u"edtGoods"_s, u"全部商品"_s, &TMarginForm::clearGoods);
    bar->addWidget(m_goods);
    bar->addWidget(new QLabel(u"客户"_s, this));
    m_customer = pickBox(u"edtCustomer"_s, u"全部客户"_s, &TMarginForm::clearCustomer);
    bar->addWidget(m_customer);
    bar->addStretch(1);

    // how the costs are taken, under the choices
    m_rule = new QLabel(MarginCostRule(), this);
    m_rule->setObjectName(u"lbCostRule"_s);
    m_rule->setWordWrap(true);
    m_rule->setStyleSheet(u"color: #606060"_s);
    // The note goes just above the grid only when the form's layout is a vertical box; otherwise
    // it is placed in no layout.
    if (auto *column = qobject_cast<QVBoxLayout *>(layout()))
        column->insertWidget(column->indexOf(grid()), m_rule);
    if (TDataGrid *rows = dataGrid())
        rows->setMoneyFields({u"sales"_s, u"cost"_s, u"margin"_s});
    showGrouping();
}

QLineEdit *TMarginForm::pickBox(const QString &name, const QString &placeholder,
                                void (TMarginForm::*clear)())
{
    auto *box = new QLineEdit(this);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setCursor(Qt::PointingHandCursor);
    box->setPlaceholderText(placeholder);
    box->setMinimumWidth(140);
    box->installEventFilter(this);
    QAction *clearAction = box->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                          QLineEdit::TrailingPosition);
    clearAction->setToolTip(u"清除"_s);
    // The clear action calls the given member function and then reruns the query, so clearing
    // shows the widened rows at once.
    connect(clearAction, &QAction::triggered, this, [this, clear] {
        (this->*clear)();
        Query();
    });
    return box;
}

void TMarginForm::AfterPageOpened(const QVariantList &arguments)
{
    setGrouping(arguments.value(0).toString());
    // The dates are set after the grouping, so Query runs once, with both in place.
    const TDateRange month = DateRangeOf(8, QDate::currentDate());
    fromDate()->setDate(month.from);
    toDate()->setDate(month.to);
    Query();
}

QString TMarginForm::grouping() const
{
    return m_grouping->currentData().toString();
}

void TMarginForm::setGrouping(const QString &by)
{
    // An unknown name maps to the first grouping through MarginGrouping, and a -1 from findData is
    // clamped to index 0.
    m_grouping->setCurrentIndex(std::max(0, m_grouping->findData(MarginGrouping(by).by)));
    showGrouping();
}

void TMarginForm::showGrouping()
{
    TDataGrid *rows = dataGrid();
    if (!rows)
        return;
    const TMarginGrouping &shown = MarginGrouping(grouping());
    // The text footers of every naming column are blanked first, so a 合计 left by the previous
    // grouping does not stay on a hidden column.
    for (const QString &field : MarginKeyFields()) {
        rows->setFieldVisible(field, shown.keyFields.contains(field));
        if (rows->footerKind(field) == TFooterKind::Text)
            rows->setFooterText(field, {});
    }
    rows->setFooterText(shown.keyFields.constFirst(), u"合计"_s);
    // rows of another grouping name nothing here
    clearFigures();
    // The figures and rows are dropped here; the combo handler queries right after, while
    // setGrouping leaves reloading to its caller.
    this->rows().clear();
}

void TMarginForm::setGoods(const TMemTable &goods)
{
    // An empty table goes to clearGoods, so the id and the box text change together.
    if (goods.isEmpty())
        return clearGoods();
    m_goodsId = goods.text(u"id");
    m_goods->setText(goods.text(u"goodsname"));
}

void TMarginForm::setCustomer(const TMemTable &customer)
{
    if (customer.isEmpty())
        return clearCustomer();
    m_custId = customer.text(u"id");
    m_customer->setText(customer.text(u"custname"));
}

void TMarginForm::clearGoods()
{
    m_goodsId.clear();
    m_goods->clear();
}

void TMarginForm::clearCustomer()
{
    m_custId.clear();
    m_customer->clear();
}

bool TMarginForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == m_goods || watched == m_customer)) {
        auto *box = static_cast<QLineEdit *>(watched);
        // The pick-list opens under the box's lower-left corner, in this form's coordinates.
        const QPoint below = box->mapTo(this, QPoint(0, box->height()));
        TWndIntf &picks = TWndIntf::instance();
        if (box == m_goods)
            picks.ShowGoodsPick(this, below, this, [this](const TMemTable &row) {
                setGoods(row);
                Query();
            });
        else
            picks.ShowCustomerPick(this, below, this, [this](const TMemTable &row) {
                setCustomer(row);
                Query();
            });
    }
    return TServiceQueryForm::eventFilter(watched, event);
}

bool TMarginForm::sendQuery(TRegCheck &operations, TReplyHandler handler)
{
    operations.getmargin(fromDate()->date(), toDate()->date(), grouping(),
                         MarginCondition(m_goodsId, m_custId), std::move(handler));
    return true;
}

QJsonArray TMarginForm::rowsOfReply(const TBaseResp &reply)
{
    // Kept from the reply root for totalText; if the key is absent the object is empty and the
    // total line is empty too.
    m_totals = reply.root.value(u"totals").toObject();
    QJsonArray rows;
    for (const QJsonValue &value : reply.data.toArray()) {
        QJsonObject row = value.toObject();
        // a row is known by what it names: its bill, goods or customer, or its day or month
        for (const QString &key : {u"batchid"_s, u"goodsid"_s, u"custid"_s, u"day"_s, u"month"_s})
            if (row.contains(key) && !row.contains(u"id"_s))
                row.insert(u"id"_s, row.value(key));
        rows.append(row);
    }
    return rows;
}

void TMarginForm::AfterDataLoaded()
{
    // The base loads the rows and their footer sums first; the rate footer is computed from those
    // sums afterwards.
    TServiceQueryForm::AfterDataLoaded();
    showRateFooter();
}

void TMarginForm::showRateFooter()
{
    TDataGrid *rows = dataGrid();
    if (!rows)
        return;
    // the rate of the rows shown, from their sums (rates themselves do not add up)
    const double rate = MarginRate(rows->footerSum(u"margin"_s), rows->footerSum(u"sales"_s));
    // Without rows the rate footer is blank rather than 0.00.
    rows->setFooterText(u"rate"_s, this->rows().isEmpty() ? QString() : money(rate));
}

void TMarginForm::clearFigures()
{
    m_totals = {};
}

QString TMarginForm::totalText() const
{
    // Empty until a reply with totals arrives, and again after clearFigures.
    if (m_totals.isEmpty())
        return {};
    return u"销售额：%1元　成本：%2元　毛利：%3元　毛利率：%4%"_s.arg(
        money(m_totals.value(u"sales").toDouble()), money(m_totals.value(u"cost").toDouble()),
        money(m_totals.value(u"margin").toDouble()), money(m_totals.value(u"rate").toDouble()));
}

QString TMarginForm::outputTitle() const
{
    return PageCaption() + u"-"_s + m_grouping->currentText();
}

void RegisterMarginPages(TPageRegistry &registry)
{
    // Registered under the class name from the meta-object, "TMarginForm".
    registry.add(QString::fromLatin1(TMarginForm::staticMetaObject.className()),
                 [] { return new TMarginForm(DocumentServices()); });
}
