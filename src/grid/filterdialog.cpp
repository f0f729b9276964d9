/*
 * Builds and reads the filter dialog. Each condition row is a TRowWidgets set, kept in m_rows and
 * laid out as one line of the grid layout. addRow makes the widgets, fillOps fills the operator
 * list for the chosen column's kind, and showValues shows the value boxes that operator needs.
 * filter() reads the rows back in order, and accept() checks each one against its column with
 * TListFilter::refusal before closing.
 */
#include "grid/filterdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFilterDialog::TRowWidgets
{
    QComboBox *join = nullptr;
    QComboBox *column = nullptr;
    QComboBox *op = nullptr;
    QLineEdit *value = nullptr;
    QLabel *to = nullptr;
    QLineEdit *value2 = nullptr;
    QToolButton *remove = nullptr;

    QList<QWidget *> widgets() const { return {join, column, op, value, to, value2, remove}; }
};

TFilterDialog::TFilterDialog(QList<TFilterColumn> columns, const TListFilter &current,
                             QWidget *parent)
    : QDialog(parent), m_columns(std::move(columns))
{
    setObjectName(u"FilterDialog"_s);
    setWindowTitle(u"过滤"_s);
    auto *layout = new QVBoxLayout(this);
    auto *rowsArea = new QWidget(this);
    m_grid = new QGridLayout(rowsArea);
    m_grid->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rowsArea);
    m_problem = new QLabel(this);
    m_problem->setObjectName(u"lbProblem"_s);
    m_problem->setStyleSheet(u"color: #c00000;"_s);
    m_problem->hide();
    layout->addWidget(m_problem);

    auto *buttons = new QDialogButtonBox(this);
    auto *add = buttons->addButton(u"增加条件"_s, QDialogButtonBox::ActionRole);
    add->setObjectName(u"btnAddRow"_s);
    auto *clear = buttons->addButton(u"清除全部"_s, QDialogButtonBox::ResetRole);
    clear->setObjectName(u"btnClearRows"_s);
    auto *ok = buttons->addButton(u"确定"_s, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"btnOk"_s);
    ok->setDefault(true);
    buttons->addButton(u"取消"_s, QDialogButtonBox::RejectRole)->setObjectName(u"btnCancel"_s);
    connect(add, &QPushButton::clicked, this, [this] { addRow(); });
    connect(clear, &QPushButton::clicked, this, [this] {
        while (!m_rows.isEmpty())
            removeRow(0);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &TFilterDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFilterDialog::reject);
    layout->addWidget(buttons);

    // addRow drops rows past the tenth. With no rows to restore, one empty row is offered, so
    // while columns exist the dialog never opens blank.
    for (const TFilterRow &row : current.rows)
        addRow(row);
    if (m_rows.isEmpty())
        addRow();
}

void TFilterDialog::addRow(const TFilterRow &values)
{
    // At most ten rows; with no columns to choose from, a row would have nothing to name.
    if (m_rows.size() >= 10 || m_columns.isEmpty())
        return;
    auto row = std::make_shared<TRowWidgets>();
    QWidget *host = m_grid->parentWidget();
    row->join = new QComboBox(host);
    row->join->addItem(u"且"_s, int(TFilterJoin::And));
    row->join->addItem(u"或"_s, int(TFilterJoin::Or));
    row->join->setCurrentIndex(values.join == TFilterJoin::Or ? 1 : 0);
    row->column = new QComboBox(host);
    int selected = 0;
    // A field not among the columns, or an empty one, leaves the first column chosen.
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        row->column->addItem(m_columns[i].caption, m_columns[i].field);
        if (m_columns[i].field.compare(values.field, Qt::CaseInsensitive) == 0)
            selected = int(i);
    }
    row->column->setCurrentIndex(selected);
    row->op = new QComboBox(host);
    row->value = new QLineEdit(values.value, host);
    row->to = new QLabel(u"至"_s, host);
    row->value2 = new QLineEdit(values.value2, host);
    row->remove = new QToolButton(host);
    row->remove->setText(u"删除"_s);
    // A grid layout's rowCount() does not shrink when a row's widgets are deleted, so a new row
    // goes on the line below all earlier ones.
    const int line = m_grid->rowCount();
    const QList<QWidget *> widgets = row->widgets();
    for (int column = 0; column < widgets.size(); ++column)
        m_grid->addWidget(widgets[column], line, column);
    static const QStringList roles{u"cbJoin"_s, u"cbColumn"_s, u"cbOp"_s,     u"edValue"_s,
                                   u"lbTo"_s,   u"edValue2"_s, u"btnRemove"_s};
    // Names carry the row's index at creation, so the second row's operator box is cbOp_1.
    for (qsizetype i = 0; i < widgets.size(); ++i)
        widgets[i]->setObjectName(u"%1_%2"_s.arg(roles[i]).arg(m_rows.size()));
    m_rows.append(row);
    // The lambdas keep the raw pointer. The shared_ptr in m_rows owns the row, and removeRow
    // deletes the widgets that send these signals.
    TRowWidgets *raw = row.get();
    // A new row starts on the first operator for its column's kind; a restored row asks for its
    // saved operator.
    fillOps(*raw, values.field.isEmpty() ? TListFilter::opsFor(m_columns[selected].kind).first()
                                         : values.op);
    connect(row->column, &QComboBox::currentIndexChanged, this, [this, raw] {
        fillOps(*raw, TListFilter::opsFor(m_columns[raw->column->currentIndex()].kind).first());
    });
    connect(row->op, &QComboBox::currentIndexChanged, this, [this, raw] { showValues(*raw); });
    connect(row->remove, &QToolButton::clicked, this, [this, raw] {
        // Finds the row by pointer, because its index changes as earlier rows are removed.
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].get() == raw)
                return removeRow(int(i));
    });
    relabelJoins();
}

void TFilterDialog::removeRow(int index)
{
    const std::shared_ptr<TRowWidgets> row = m_rows.takeAt(index);
    for (QWidget *widget : row->widgets())
        widget->deleteLater();
    relabelJoins();
}

void TFilterDialog::fillOps(TRowWidgets &row, TFilterOp selected)
{
    // Blocked so that clearing and refilling fires no showValues per item; it is called once at
    // the end.
    const QSignalBlocker quiet(row.op);
    row.op->clear();
    const TFieldKind kind = m_columns[row.column->currentIndex()].kind;
    // When selected is not offered for this kind, the first item stays chosen: it became current
    // when it was added to the empty box.
    for (TFilterOp op : TListFilter::opsFor(kind)) {
        row.op->addItem(TListFilter::caption(op), int(op));
        if (op == selected)
            row.op->setCurrentIndex(row.op->count() - 1);
    }
    const QString hint = kind == TFieldKind::DateTime ? u"2026-12-13"_s : QString();
    row.value->setPlaceholderText(hint);
    row.value2->setPlaceholderText(hint);
    showValues(row);
}

void TFilterDialog::showValues(TRowWidgets &row)
{
    const auto op = TFilterOp(row.op->currentData().toInt());
    // The value box shows only for operators that take a value; the second box and its 至 label
    // show only for Between.
    row.value->setVisible(TListFilter::takesValue(op));
    row.to->setVisible(op == TFilterOp::Between);
    row.value2->setVisible(op == TFilterOp::Between);
}

void TFilterDialog::relabelJoins()
{
    // the first row joins nothing
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->join->setVisible(i > 0);
}

TListFilter TFilterDialog::filter() const
{
    TListFilter out;
    for (const std::shared_ptr<TRowWidgets> &row : m_rows)
        out.rows.append(
            {TFilterJoin(row->join->currentData().toInt()), row->column->currentData().toString(),
             TFilterOp(row->op->currentData().toInt()), row->value->text(), row->value2->text()});
    return out;
}

void TFilterDialog::accept()
{
    const TListFilter typed = filter();
    // typed.rows[i] and m_rows[i] are the same row, because filter() reads m_rows in order. The
    // first refused row stops the check, shows its reason and puts the focus in its value box.
    for (qsizetype i = 0; i < typed.rows.size(); ++i) {
        const TFilterColumn &column = m_columns[m_rows[i]->column->currentIndex()];
        if (const std::optional<QString> refused = TListFilter::refusal(typed.rows[i], column)) {
            m_problem->setText(*refused);
            m_problem->show();
            m_rows[i]->value->setFocus();
            return;
        }
    }
    QDialog::accept();
}
