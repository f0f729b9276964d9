/*
 * A list page of stored documents or entries, filtered by a date range, an optional state and an
 * optional name. The constructor builds the row table from the columns, then the tool bar, the
 * date bar, the grid widths, footers and the total line. AfterPageOpened takes the kind and a
 * starting range and runs Query, which builds the where text and reloads. AfterDataLoaded marks
 * signs and states from the raw codes, then turns dates and codes into readable text and shows the
 * totals. A state change stored by TBillStateActions is written into the matching row in place,
 * with no reload.
 */
#include "documents/documentlistform.h"

#include "charts/chartwindow.h"
#include "documents/billstates.h"
#include "documents/daterange.h"
#include "documents/pageservices.h"
#include "grid/datagrid.h"
#include "grid/gridexport.h"
#include "grid/gridmodel.h"
#include "grid/gridprint.h"
#include "masterdata/pageopen.h"
#include "printing/fileasker.h"
#include "store/statusintf.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The table's fields: a hidden id first, one field per column in column order, then the hidden
// sign, state and load-stamp fields.
QList<TFieldDef> fieldsOf(const QList<TListColumn> &columns)
{
    QList<TFieldDef> fields{
        {.name = u"id"_s, .kind = TFieldKind::Text, .size = 36, .visible = false}};
    for (const TListColumn &column : columns) {
        // Only name, kind and caption come from the column; widths, footers and alignment are
        // applied later in the constructor.
        TFieldDef def{.name = column.field, .kind = column.kind, .label = column.caption};
        fields.append(def);
    }
    fields.append({.name = TListTotals::SignField, .kind = TFieldKind::Integer, .visible = false});
    fields.append(
        {.name = TDocumentListForm::StateField, .kind = TFieldKind::Integer, .visible = false});
    // the stamp a row was loaded at, sent as the base of a state change
    fields.append({.name = u"updatetime"_s, .kind = TFieldKind::LargeInt, .visible = false});
    return fields;
}

// Shows voided rows struck through in grey on a pale ground: kept and listed, counted nowhere.
class TVoidedRowTint : public QStyledItemDelegate
{
public:
    TVoidedRowTint(const TDocumentListForm &list, QObject *parent)
        : QStyledItemDelegate(parent), m_list(list)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Reads the hidden state field, not billstate, whose code has been replaced by its caption
        // by the time rows are drawn.
        if (m_list.rowState(index.row()) != BillVoided)
            return;
        option->font.setStrikeOut(true);
        option->backgroundBrush = QColor(0xEE, 0xEE, 0xEE);
        option->palette.setColor(QPalette::Text, QColor(0x80, 0x80, 0x80));
    }

private:
    const TDocumentListForm &m_list;
};

} // namespace

TDocumentListForm::TDocumentListForm(Style style, const TDocumentQuery &query,
                                     const QList<TListColumn> &columns, const QString &nameLabel,
                                     QWidget *parent)
    : TBaseListForm(parent), m_style(style), m_query(query), m_columns(columns)
{
    m_rows.setObjectName(u"cdsList"_s);
    m_rows.setFieldDefs(fieldsOf(columns));
    pageDataSet = &m_rows;
    tableName = query.table;
    buildToolBar();
    buildDateBar(nameLabel);
    attachDataSet();
    // Designed widths first; fitColumns then only widens a column when the font needs more room.
    for (int at = 0; at < m_columns.size(); ++at)
        grid()->setColumnWidth(at, m_columns[at].width);
    fitColumns();
    if (TDataGrid *rows = dataGrid()) {
        for (const TListColumn &column : std::as_const(m_columns)) {
            // A footer sum is given the sign field, the same field markStates and showStoredState
            // set to 0 for voided rows.
            if (column.footer == TListColumn::FooterSum)
                rows->setFooterSum(column.field, TListTotals::SignField);
            else if (column.footer == TListColumn::FooterTotalText)
                rows->setFooterText(column.field, u"合计"_s);
            if (column.centred)
                rows->gridModel()->setFieldAlignment(column.field, Qt::AlignCenter);
        }
    }

    // The delegate keeps a reference to this page and asks rowState for each cell it paints.
    grid()->setItemDelegate(new TVoidedRowTint(*this, grid()));
    connect(&m_rows, &TMemTable::currentRowChanged, this, &TDocumentListForm::updateRowActions);

    m_total = new QLabel(this);
    m_total->setObjectName(u"lblTotal"_s);
    layout()->addWidget(m_total);
    // the total line follows every change of the rows, as the footer does (a deleted row
    // leaves both at once)
    connect(&m_rows, &TMemTable::rowInserted, this, &TDocumentListForm::showTotal);
    connect(&m_rows, &TMemTable::rowRemoved, this, &TDocumentListForm::showTotal);
    connect(&m_rows, &TMemTable::valueChanged, this, &TDocumentListForm::showTotal);
    connect(&m_rows, &TMemTable::tableReset, this, &TDocumentListForm::showTotal);
    showTotal();
    action(ExportAction)->setText(u"导出(O)"_s);
}

TDocumentListForm::~TDocumentListForm() = default;

void TDocumentListForm::fitColumns()
{
    // A column with no sample keeps its width; a date-only column with no sample is measured with
    // "0000-00-00". With a width of 80 shown and 95 needed, the column becomes 95; with 60 needed
    // it stays 80, so it never shrinks.
    const QFontMetrics metrics(grid()->font());
    // the cell's text margins on both sides and a little air
    const int margins = 2 * (grid()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 8;
    for (int at = 0; at < m_columns.size(); ++at) {
        const TListColumn &column = m_columns[at];
        QString sample = column.sample;
        if (sample.isEmpty() && column.dateOnly)
            sample = u"0000-00-00"_s;
        const int needed = sample.isEmpty() ? 0 : metrics.horizontalAdvance(sample) + margins;
        const int shown = grid()->columnWidth(at);
        // the designed width at first; later only as much wider as the font needs
        grid()->setColumnWidth(at, std::max(shown > 0 ? shown : column.width, needed));
    }
}

// the page's font is set after the page is made (the appearance settings): the columns follow
void TDocumentListForm::changeEvent(QEvent *event)
{
    TBaseListForm::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitColumns();
}

void TDocumentListForm::buildToolBar()
{
    // Pages other than ListPage offer only query, filter, print and export; editing and deleting
    // are list-page actions.
    QList<ActionId> shown{QueryAction, FiltrateAction, PrintAction, ExportAction};
    if (m_style == ListPage)
        shown = {AddNewAction, EditAction,    DeleteAction,   PrintAction,
                 ExportAction, RefreshAction, FiltrateAction, QueryAction};
    if (!m_query.chartSource.isEmpty()) {
        // Export is in both lists, so the chart button always lands right after it.
        shown.insert(shown.indexOf(ExportAction) + 1, ShowChartAction);
        action(ShowChartAction)->setVisible(true);
        action(ShowChartAction)->setEnabled(true);
        connect(action(ShowChartAction), &QAction::triggered, this, &TDocumentListForm::ShowChart);
    }
    for (const ActionId id : shown)
        toolBar()->addAction(action(id));
    connect(action(QueryAction), &QAction::triggered, this, [this] { QueryActionExecute(); });
    connect(action(AddNewAction), &QAction::triggered, this, &TDocumentListForm::AddNew);
    connect(action(EditAction), &QAction::triggered, this, &TDocumentListForm::EditCurrent);
    connect(action(DeleteAction), &QAction::triggered, this, &TBaseListForm::DeleteCurrent);
    // Only the list page opens the editor on a double click.
    if (m_style == ListPage)
        connect(grid(), &QAbstractItemView::doubleClicked, this, &TDocumentListForm::EditCurrent);
    connect(action(ExportAction), &QAction::triggered, this, &TDocumentListForm::ExportList);
    connect(action(PrintAction), &QAction::triggered, this, &TDocumentListForm::PrintList);
    // export and print work on the data grid
    action(ExportAction)->setEnabled(dataGrid() != nullptr);
    action(PrintAction)->setEnabled(dataGrid() != nullptr);
}

TDataGrid *TDocumentListForm::dataGrid() const
{
    return qobject_cast<TDataGrid *>(grid());
}

QString TDocumentListForm::outputTitle() const
{
    return u"列表"_s;
}

void TDocumentListForm::ExportList()
{
    if (TDataGrid *rows = dataGrid())
        ExportGrid(*rows, outputTitle());
}

void TDocumentListForm::PrintList()
{
    if (TDataGrid *rows = dataGrid())
        ShowGridPrintPreview(*rows, outputTitle());
}

void TDocumentListForm::ShowChart()
{
    if (m_query.chartSource.isEmpty())
        return;
    // Made once on first use and reused, so later calls bring the same window to the front with
    // the new request.
    if (!m_chartWindow)
        m_chartWindow = new TChartWindow(DocumentServices().regCheck, SystemFileAsker(), this);
    // Uses the same dates, name text and state choice as Query; AnyState stands in when the page
    // has no state box.
    TChartAsk ask{.source = m_query.chartSource,
                  .from = m_from->date(),
                  .to = m_to->date(),
                  .condition = m_query.filterCondition(m_name ? m_name->text() : QString(),
                                                       m_state ? m_state->currentData().toInt()
                                                               : TDocumentQuery::AnyState)};
    ask.filter = filter().toWire();
    // finance entries: income against expense, whichever kind the page lists
    if (!ask.finance())
        ask.kind = m_kind;
    m_chartWindow->ShowFor(ask);
    m_chartWindow->show();
    m_chartWindow->raise();
    m_chartWindow->activateWindow();
}

QHBoxLayout *TDocumentListForm::choiceBar()
{
    // Made on the first call and appended to the content layout below whatever is in it at that
    // moment.
    if (!m_choiceBar) {
        m_choiceBar = new QHBoxLayout;
        contentLayout()->addLayout(m_choiceBar);
    }
    return m_choiceBar;
}

void TDocumentListForm::setEditor(const QString &formClass,
                                  std::function<QString(bool, int)> caption)
{
    m_editorClass = formClass;
    m_editorCaption = std::move(caption);
}

void TDocumentListForm::AddNew()
{
    // Without an editor class this does nothing; a new record's page gets only the kind.
    if (!m_editorClass.isEmpty())
        OpenPageWith(m_editorClass, m_editorCaption(false, m_kind), {m_kind});
}

void TDocumentListForm::EditCurrent()
{
    // An empty id (empty list) or no editor class leaves the page as it is.
    const QString id = currentId();
    if (m_editorClass.isEmpty() || id.isEmpty())
        return;
    QString caption = m_editorCaption(true, m_kind);
    if (const QString label = recordLabel(); !label.isEmpty())
        caption += u' ' + label;
    // every stored row its own page; the row already open comes to the front as it was left
    OpenRecordPageWith(m_editorClass, caption, id, {m_kind, id});
}

void TDocumentListForm::buildDateBar(const QString &nameLabel)
{
    auto *bar = new QHBoxLayout;
    // Both date boxes share one calendar popup and one display format.
    const auto dateBox = [this](const QString &name) {
        auto *box = new QDateEdit(this);
        box->setObjectName(name);
        box->setCalendarPopup(true);
        box->setDisplayFormat(u"yyyy-MM-dd"_s);
        return box;
    };
    m_from = dateBox(u"dt1"_s);
    m_to = dateBox(u"dt2"_s);
    // On a day page SetDateRange and AfterPageOpened still set the hidden from-date, and Query
    // reads it as usual.
    if (m_style == DayPage) {
        m_from->hide(); // kept in step with the to-date, never shown
        bar->addWidget(new QLabel(u"截止"_s, this));
    } else {
        bar->addWidget(m_from);
        bar->addWidget(new QLabel(u"到"_s, this));
    }
    bar->addWidget(m_to);

    m_dateMenu = new QMenu(this);
    m_dateMenu->setObjectName(u"pmDate"_s);
    for (const TDateRangeEntry &entry : DateRangeEntries()) {
        QAction *item = m_dateMenu->addAction(entry.caption);
        // Each entry carries its tag, which the lambda passes on to SetDateRange.
        item->setData(entry.tag);
        connect(item, &QAction::triggered, this, [this, tag = entry.tag] { SetDateRange(tag); });
        if (entry.separatorAfter)
            m_dateMenu->addSeparator();
    }
    m_dateButton = new QToolButton(this);
    m_dateButton->setObjectName(u"btnDate"_s);
    m_dateButton->setText(u"日期"_s);
    m_dateButton->setMenu(m_dateMenu);
    // the arrow gets a part of its own beside the text (an instant pop-up's arrow is drawn
    // over the text's corner); a click on either part opens the menu
    m_dateButton->setPopupMode(QToolButton::MenuButtonPopup);
    // With MenuButtonPopup a click on the text part would otherwise only emit clicked, so that
    // part is routed to showMenu too.
    connect(m_dateButton, &QToolButton::clicked, m_dateButton, &QToolButton::showMenu);
    bar->addWidget(m_dateButton);

    if (!m_query.stateColumn.isEmpty()) {
        bar->addSpacing(12);
        bar->addWidget(new QLabel(u"状态"_s, this));
        m_state = new QComboBox(this);
        m_state->setObjectName(u"cbState"_s);
        m_state->addItem(u"全部"_s, TDocumentQuery::AnyState);
        // Each entry's data is its state code; "全部" carries AnyState, which Query passes through
        // unchanged.
        for (const int state : {BillEntered, BillApproved, BillVoided})
            m_state->addItem(BillStateName(state), state);
        // a chosen state lists its rows at once
        connect(m_state, &QComboBox::activated, this, &TDocumentListForm::Query);
        bar->addWidget(m_state);
    }
    if (!nameLabel.isEmpty()) {
        bar->addSpacing(12);
        bar->addWidget(new QLabel(nameLabel, this));
        m_name = new QLineEdit(this);
        m_name->setObjectName(u"edtName"_s);
        connect(m_name, &QLineEdit::returnPressed, this, &TDocumentListForm::Query);
        bar->addWidget(m_name);
    }
    bar->addStretch(1);
    contentLayout()->addLayout(bar);
}

void TDocumentListForm::AfterPageOpened(const QVariantList &arguments)
{
    // A missing first argument gives kind 0.
    m_kind = arguments.value(0).toInt();
    // Tag 4 gives the last three days (today minus two through today) on a list page; other pages
    // start with tag 1, today only.
    const TDateRange start = DateRangeOf(m_style == ListPage ? 4 : 1, QDate::currentDate());
    m_from->setDate(start.from);
    m_to->setDate(start.to);
    Query();
}

void TDocumentListForm::SetDateRange(int tag)
{
    const TDateRange range = DateRangeOf(tag, QDate::currentDate());
    m_from->setDate(range.from);
    m_to->setDate(range.to);
    // On a list page a chosen range only fills the date boxes, and the rows wait for an explicit
    // query; other pages list at once.
    if (m_style != ListPage)
        Query();
}

void TDocumentListForm::Query()
{
    m_whereText =
        m_query.condition(m_kind, m_from->date(), m_to->date(), m_name ? m_name->text() : QString(),
                          m_state ? m_state->currentData().toInt() : TDocumentQuery::AnyState);
    queryParam.wherestr = m_whereText;
    queryParam.orderby = m_query.order;
    Reload();
}

void TDocumentListForm::AfterDataLoaded()
{
    TBaseListForm::AfterDataLoaded();
    m_query.totals.markSigns(m_rows); // from the codes, before they become captions
    // Must run before showReadableValues, because it reads billstate as an integer and that field
    // is turned into a caption afterwards.
    markStates();
    showReadableValues();
    showTotal();
    if (m_stateActions)
        m_stateActions->refreshRights(); // the rule may have changed since the page opened
    updateRowActions();
}

void TDocumentListForm::markStates()
{
    // Without a billstate field every row counts as entered.
    const int code = m_rows.fieldIndex(u"billstate");
    const int state = m_rows.fieldIndex(StateField);
    const int sign = m_rows.fieldIndex(TListTotals::SignField);
    THookGuard quiet(m_rows, DataHooks);
    TControlsGuard still(m_rows);
    for (int row = 0; row < m_rows.rowCount(); ++row) {
        // The code is read before the cursor moves and the row is edited, and each row is posted
        // before the next one is visited.
        const int value = code < 0 ? int(BillEntered) : m_rows.value(row, code).toInt();
        m_rows.setCurrentRow(row);
        m_rows.edit();
        m_rows.setValue(state, value);
        if (value == BillVoided)
            m_rows.setValue(sign, 0); // its effects were reversed: no total counts it
        m_rows.post();
    }
    // The loop leaves the cursor on the last row, so it is put back on the first.
    m_rows.first();
}

int TDocumentListForm::rowState(int row) const
{
    const int state = m_rows.fieldIndex(StateField);
    // Out-of-range rows, such as -1 on an empty table, count as entered.
    return row < 0 || row >= m_rows.rowCount() ? int(BillEntered)
                                               : m_rows.value(row, state).toInt();
}

void TDocumentListForm::addStateActions()
{
    // The page's own CheckAction serves as the approve action; all three go on the tool bar just
    // before print.
    m_stateActions = new TBillStateActions(
        this, tableName, [this] { return currentStatedRow(); }, action(CheckAction));
    QAction *before = action(PrintAction);
    for (QAction *stateAction : m_stateActions->actions())
        toolBar()->insertAction(before, stateAction);
    connect(m_stateActions, &TBillStateActions::stateChanged, this,
            &TDocumentListForm::showStoredState);
    // a refusal may come from a state changed elsewhere: the list shows the service's rows
    connect(m_stateActions, &TBillStateActions::changeFailed, this, &TBaseListForm::Reload);
    updateRowActions();
}

QString TDocumentListForm::DeleteQuestion(const TUsageCount &uses) const
{
    const QString label = questionLabel();
    return label.isEmpty() ? TBaseListForm::DeleteQuestion(uses)
                           : u"您确实要删除单据[%1]吗？"_s.arg(label);
}

TStatedRow TDocumentListForm::currentStatedRow() const
{
    // An empty list gives a row with an empty id, which keeps every state action disabled.
    if (m_rows.isEmpty())
        return {};
    return {.id = m_rows.text(u"id"),
            .state = rowState(m_rows.currentRow()),
            .updateTime = m_rows.value(u"updatetime").toLongLong(),
            .label = questionLabel()};
}

void TDocumentListForm::showStoredState(const QJsonObject &stored)
{
    const QString id = stored.value(u"id").toString();
    const int state = stored.value(u"billstate").toInt();
    // locate moves the cursor to the row; when no row has that id, only the totals and the actions
    // are refreshed.
    if (m_rows.locate(u"id", id)) {
        THookGuard quiet(m_rows, DataHooks);
        m_rows.edit();
        m_rows.setValue(StateField, state);
        // The billstate column gets the caption, as showReadableValues leaves it, while the state
        // field keeps the code.
        if (m_rows.fieldIndex(u"billstate") >= 0)
            m_rows.setValue(u"billstate", BillStateName(state));
        if (stored.contains(u"updatetime"))
            m_rows.setValue(u"updatetime", stored.value(u"updatetime").toVariant().toLongLong());
        // As in markStates, a voided row's sign goes to 0 so the total line and footers stop
        // counting it.
        if (state == BillVoided)
            m_rows.setValue(TListTotals::SignField, 0);
        m_rows.post();
        grid()->viewport()->update();
    }
    showTotal();
    updateRowActions();
    markChangedHere();
    // Runs last, after the row, totals and actions already show the new state.
    AfterStateChanged(id, state);
}

void TDocumentListForm::AfterStateChanged(const QString &, int) {}

void TDocumentListForm::updateRowActions()
{
    if (m_style != ListPage)
        return;
    // an approved or voided row is locked (its editor opens it to be read)
    const bool entered = m_rows.isEmpty() || rowState(m_rows.currentRow()) == BillEntered;
    action(EditAction)->setEnabled(entered);
    action(DeleteAction)->setEnabled(entered);
    if (m_stateActions)
        m_stateActions->refresh();
}

// what the service sends in a form a person reads: business dates without their time, codes
// as their captions ("收入", "销售")
void TDocumentListForm::showReadableValues()
{
    THookGuard quiet(m_rows, DataHooks);
    TControlsGuard still(m_rows);
    for (const TListColumn &column : std::as_const(m_columns)) {
        if (!column.dateOnly && !column.codeCaption)
            continue;
        // A date-only column keeps the first ten characters, so a "yyyy-MM-dd hh:mm:ss" value
        // becomes "yyyy-MM-dd". A code column's text is parsed as an integer, and text that is not
        // one becomes empty.
        const int field = m_rows.fieldIndex(column.field);
        for (int row = 0; row < m_rows.rowCount(); ++row) {
            m_rows.setCurrentRow(row);
            const QString text = m_rows.text(field);
            bool isCode = false;
            const int code = text.toInt(&isCode);
            m_rows.edit();
            // When a column is both date-only and a code caption, the caption wins.
            if (!column.codeCaption)
                m_rows.setValue(field, text.left(10));
            else
                m_rows.setValue(field, isCode ? column.codeCaption(code) : QString());
            m_rows.post();
        }
    }
    m_rows.first();
}

QList<TFilterColumn> TDocumentListForm::filterColumns() const
{
    QList<TFilterColumn> offered;
    // Only fields shown as columns are offered, and caption columns are left out because they no
    // longer hold the codes the filter would compare.
    for (TFilterColumn column : TBaseListForm::filterColumns()) {
        const auto listed =
            std::find_if(m_columns.cbegin(), m_columns.cend(),
                         [&](const TListColumn &c) { return c.field == column.field; });
        if (listed == m_columns.cend() || listed->codeCaption)
            continue;
        // Date-only columns still hold a full date-time value at the service, so they are filtered
        // as date-times.
        if (listed->dateOnly)
            column.kind = TFieldKind::DateTime;
        offered.append(column);
    }
    return offered;
}

TListSums TDocumentListForm::totalSums() const
{
    // Computed from the rows' sign field, so voided rows, whose sign is 0, add nothing.
    return m_query.totals.sums(m_rows);
}

QString TDocumentListForm::totalText() const
{
    return m_query.totals.text(totalSums());
}

void TDocumentListForm::showTotal()
{
    m_total->setText(totalText());
}

QString TDocumentListForm::currentId() const
{
    // An empty list gives an empty id, which EditCurrent treats as nothing to open.
    return m_rows.isEmpty() ? QString() : m_rows.text(u"id");
}
