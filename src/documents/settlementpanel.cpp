/*
 * Keeps a partner's open bills in a memory table with one settlement amount per bill, shows them
 * in a data grid whose footer sums those amounts, and shows in a label what the payment's amount
 * leaves over. The amounts come from SpreadOldestFirst in Auto mode, which is redone whenever the
 * payment amount or the bill list changes, or from the person's typing. Typing reaches billChanged
 * through the table's valueChanged signal and switches the mode to Picks. m_filling is set around
 * the panel's own writes so they are not taken for typing. The payment's save reads the result
 * through settleMember and refusal.
 */
#include "documents/settlementpanel.h"

#include "common/rowkinds.h"
#include "grid/datagrid.h"
#include "service/tablejson.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr auto Money = TFieldKind::Currency;
// The only column the person can edit; a change to it is what turns the panel to Picks.
const QString AmountField = u"amount"_s; // what this payment settles of the bill

// Rounds to whole cents by scaling: 3.14159 becomes 314.159, rounds to 314, and gives back 3.14.
// Each stored, spread and summed amount passes through here, so sums and comparisons stay on
// cents.
double cents(double value)
{
    return std::round(value * 100) / 100;
}

// The comparison with zero turns a negative zero, such as cents(-0.001), into 0.0, so the text
// never reads "-0.00".
QString money(double value)
{
    const double rounded = cents(value);
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 2);
}

} // namespace

// Each bill takes the lesser of its open amount and what is left, so the result always has one
// entry per open amount. For example, 150 over open amounts 100, 80 and 30 gives 100, 50 and 0. A
// zero or negative amount gives only zeros.
QList<double> SpreadOldestFirst(double amount, const QList<double> &open)
{
    QList<double> spread;
    double left = cents(amount);
    for (const double bill : open) {
        const double take = left > 0 ? std::min(cents(bill), left) : 0;
        // A bill whose open amount is zero or negative gets 0, never a negative share.
        spread << (take > 0 ? take : 0);
        // The remainder is rounded again after each subtraction, so the steps do not drift off
        // whole cents.
        left = cents(left - spread.last());
    }
    return spread;
}

TSettlementPanel::TSettlementPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"settlementPanel"_s);
    m_bills.setObjectName(u"cdsOpenBills"_s);
    // kindname and the amount column are not expected from the service; showBills fills them in
    // after loading the rows, and it trims busidate there too.
    m_bills.setFieldDefs(
        {{.name = u"batchid"_s, .kind = TFieldKind::Text, .size = 36, .visible = false},
         {.name = u"batchno"_s, .kind = TFieldKind::Text, .size = 50, .label = u"单号"_s},
         {.name = u"reptype"_s, .kind = TFieldKind::Integer, .visible = false},
         {.name = u"kindname"_s, .kind = TFieldKind::Text, .size = 20, .label = u"类型"_s},
         {.name = u"busidate"_s, .kind = TFieldKind::Text, .size = 10, .label = u"日期"_s},
         {.name = u"occuramt"_s, .kind = Money, .label = u"金额"_s},
         {.name = u"payamt"_s, .kind = Money, .label = u"已付"_s},
         {.name = u"settled"_s, .kind = Money, .label = u"已核销"_s},
         {.name = u"open"_s, .kind = Money, .label = u"未结"_s},
         {.name = AmountField, .kind = Money, .label = u"本次核销"_s}});
    // Every cell change, from the panel or from typing, arrives in billChanged, which tells the
    // two apart by m_filling.
    connect(&m_bills, &TMemTable::valueChanged, this, &TSettlementPanel::billChanged);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(u"未结单据"_s, this));
    bar->addStretch(1);
    m_credit = new QLabel(this);
    m_credit->setObjectName(u"lblCredit"_s);
    bar->addWidget(m_credit);
    m_auto = new QPushButton(u"自动核销"_s, this);
    m_auto->setObjectName(u"btnAutoSettle"_s);
    m_auto->setToolTip(u"按单据日期从早到晚核销"_s);
    connect(m_auto, &QPushButton::clicked, this, &TSettlementPanel::autoSettle);
    bar->addWidget(m_auto);
    layout->addLayout(bar);

    m_grid = new TDataGrid(this);
    m_grid->setObjectName(u"gridOpenBills"_s);
    m_grid->setTable(&m_bills);
    // The amount column differs from these only in its last flag; setLocked later turns that
    // column's read-only state on or off.
    const auto fixed = [](const QString &field, const QString &title, int width) {
        return TGridColumn{field, title, width, true, true};
    };
    // batchid and reptype are not listed, so setColumns hides them while keeping their values in
    // the table.
    m_grid->setColumns({fixed(u"batchno"_s, u"单号"_s, 150), fixed(u"kindname"_s, u"类型"_s, 64),
                        fixed(u"busidate"_s, u"日期"_s, 96), fixed(u"occuramt"_s, u"金额"_s, 76),
                        fixed(u"payamt"_s, u"已付"_s, 76), fixed(u"settled"_s, u"已核销"_s, 76),
                        fixed(u"open"_s, u"未结"_s, 76),
                        TGridColumn{AmountField, u"本次核销"_s, 90, true, false}});
    m_grid->setMoneyFields({u"occuramt"_s, u"payamt"_s, u"settled"_s, u"open"_s, AmountField});
    // The footer shows the total of the amounts under the grid, next to the credit label's figure.
    m_grid->setFooterSum(AmountField);
    m_grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked);
    // a vertical bar that comes and goes as the page's height changes would take the room a
    // horizontal bar needs, and back
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The grid is at least eight text lines high.
    m_grid->setMinimumHeight(m_grid->fontMetrics().height() * 8);
    layout->addWidget(m_grid, 1);
    // The label is set at once, so it shows the starting state (Auto, amount 0) before any bills
    // arrive.
    showCredit();
}

void TSettlementPanel::setCreditCaption(const QString &caption)
{
    m_creditCaption = caption;
    showCredit();
}

void TSettlementPanel::setAmount(double amount)
{
    // The amount is kept on cents, so picked() and showCredit compare like with like.
    m_amount = cents(amount);
    if (m_mode == Auto)
        autoSettle();
    else
        showCredit();
}

void TSettlementPanel::showBills(const QJsonArray &bills)
{
    // While this is set, the edits made during loading do not switch the mode to Picks.
    m_filling = true;
    {
        TControlsGuard quiet(m_bills);
        TTableJSon::ArrayToRows(bills, m_bills);
        for (int row = 0; row < m_bills.rowCount(); ++row) {
            m_bills.setCurrentRow(row);
            // A row that cannot be put into edit keeps the values the service gave it.
            if (!m_bills.edit())
                continue;
            // kindname is a text derived from the integer reptype, for showing only.
            m_bills.setValue(u"kindname", BillKindName(m_bills.value(u"reptype").toInt()));
            // Only the first ten characters of the date are kept.
            m_bills.setValue(u"busidate", m_bills.text(u"busidate").left(10));
            // Every loaded bill starts with no amount; in Auto the spread below fills them in.
            m_bills.setValue(AmountField, 0.0);
            m_bills.post();
        }
        // The cursor goes back to the first row after the loop left it on the last.
        m_bills.first();
    }
    m_filling = false;
    // This comes after m_filling is cleared: fill sets and clears it again itself, and showCredit
    // should see the loaded rows.
    if (m_mode == Auto)
        autoSettle();
    else
        showCredit();
}

void TSettlementPanel::clearBills()
{
    m_filling = true;
    m_bills.clear();
    m_filling = false;
    showCredit();
}

// Switching to Keep or Picks leaves the amounts as they are; only Auto recomputes them.
void TSettlementPanel::setMode(Mode mode)
{
    m_mode = mode;
    if (mode == Auto)
        autoSettle();
}

// The mode is set to Auto here too, so pressing the button after typing returns to the automatic
// spread. The open amounts are read in the table's row order, which is the order of oldest first.
void TSettlementPanel::autoSettle()
{
    m_mode = Auto;
    QList<double> open;
    for (int row = 0; row < m_bills.rowCount(); ++row)
        open << m_bills.value(row, m_bills.fieldIndex(u"open")).toDouble();
    fill(SpreadOldestFirst(m_amount, open));
}

void TSettlementPanel::fill(const QList<double> &amounts)
{
    m_filling = true;
    // The current edit, if any, is finished before the loop moves the cursor from row to row.
    m_bills.checkBrowseMode();
    const int current = m_bills.currentRow();
    // Rows beyond the list of amounts, or amounts beyond the rows, are left alone.
    for (int row = 0; row < m_bills.rowCount() && row < amounts.size(); ++row) {
        // Rows that already hold their amount are not edited, so no needless change is made on
        // them.
        if (m_bills.value(row, m_bills.fieldIndex(AmountField)).toDouble() == amounts[row])
            continue;
        m_bills.setCurrentRow(row);
        if (m_bills.edit()) {
            m_bills.setValue(AmountField, amounts[row]);
            m_bills.post();
        }
    }
    // The person's cursor row is restored after the loop moved it.
    if (current >= 0)
        m_bills.setCurrentRow(current);
    m_filling = false;
    showCredit();
}

void TSettlementPanel::billChanged(int, int field)
{
    if (m_filling)
        return;
    // Only the amount column is taken as a choice of the person; changes to other columns just
    // refresh the label.
    if (field == m_bills.fieldIndex(AmountField))
        m_mode = Picks; // typed by the person
    showCredit();
}

// Adds every row's amount, zeros and negatives included, and rounds the total to cents.
double TSettlementPanel::picked() const
{
    double sum = 0;
    const int amount = m_bills.fieldIndex(AmountField);
    for (int row = 0; row < m_bills.rowCount(); ++row)
        sum += m_bills.value(row, amount).toDouble();
    return cents(sum);
}

// What the payment leaves is its amount minus the amounts picked. With amount 500 and 300 picked,
// the label reads the caption and 200.00. With 520 picked, left is -20, the label shows the excess
// of 20.00, and its colour changes.
void TSettlementPanel::showCredit()
{
    const double left = cents(m_amount - picked());
    // In Keep the stored payment's settlements stand, so no figure is shown.
    if (m_mode == Keep) {
        m_credit->setText(QString());
        return;
    }
    m_credit->setText(left < 0 ? u"核销合计超出金额 %1"_s.arg(money(-left))
                               : u"%1 %2"_s.arg(m_creditCaption, money(left)));
    m_credit->setStyleSheet(left < 0 ? u"color: #C00000;"_s : QString());
}

// Only typed amounts are checked: Auto amounts come from SpreadOldestFirst and are never negative,
// and Keep sends nothing.
QString TSettlementPanel::refusal(const QString &paymentName) const
{
    if (m_mode != Picks)
        return {};
    const int amount = m_bills.fieldIndex(AmountField);
    // The first negative row found is the one named, by its bill number.
    for (int row = 0; row < m_bills.rowCount(); ++row)
        if (m_bills.value(row, amount).toDouble() < 0)
            return u"单据[%1]的本次核销不能小于0！"_s.arg(
                m_bills.text(row, m_bills.fieldIndex(u"batchno")));
    // The half-cent margin keeps the comparison from failing on binary leftovers. With an amount
    // of 100.00, a total of 100.01 is refused and a total of 100.00 passes.
    if (picked() > m_amount + 0.005)
        return u"本次核销合计%1大于%2金额%3！"_s.arg(money(picked()), paymentName, money(m_amount));
    return {};
}

QJsonValue TSettlementPanel::settleMember() const
{
    switch (m_mode) {
    case Keep:
        // An undefined value tells the save to leave the settle member out.
        return QJsonValue(QJsonValue::Undefined);
    case Auto:
        return u"auto"_s;
    case Picks:
        break;
    }
    QJsonArray picks;
    const int amount = m_bills.fieldIndex(AmountField);
    const int id = m_bills.fieldIndex(u"batchid");
    for (int row = 0; row < m_bills.rowCount(); ++row)
        if (const double value = cents(m_bills.value(row, amount).toDouble()); value > 0)
            picks.append(QJsonObject{{u"batchid"_s, m_bills.text(row, id)}, {u"amount"_s, value}});
    return picks;
}

// Locking disables the button and makes the amount column read-only; the mode and the amounts stay
// as they are.
void TSettlementPanel::setLocked(bool locked)
{
    m_auto->setEnabled(!locked);
    m_grid->setFieldReadOnly(AmountField, locked);
}
