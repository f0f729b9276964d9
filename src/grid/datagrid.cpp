/*
 * A QTableView over a TMemTable, reached through a TGridModel, with several additions. A footer
 * widget is placed under the rows and shows a sum or a fixed text per field. Column order, width
 * and visibility are handled by field name, and they are restored after a model reset. The widths
 * of hidden columns are kept in m_hiddenWidths until the columns are shown again. The owner sets
 * the sort marker, and a change made by clicking a title is reported through sortMarkingChanged
 * only when title clicks are on. Spare width is shared out to chosen fields once layout is done.
 * Fields that IsWithheldField names stay hidden when CostsWithheld holds, and footer sums are
 * cached until the data changes.
 */
#include "grid/datagrid.h"

#include "common/memtable.h"
#include "common/wirefields.h"
#include "grid/gridfooter.h"
#include "grid/gridmodel.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>

TDataGrid::TDataGrid(QWidget *parent) : QTableView(parent)
{
    m_footer = new TGridFooter(this); // first: the header set-up below lays the grid out
    m_footer->hide();
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorClearable(true);
    // The grid starts with no sort marker shown.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Titles cannot be clicked until setSortOnTitleClick turns them on.
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSortingEnabled(false); // the owner sorts; the grid only shows the marker
    horizontalHeader()->setSortIndicatorShown(true); // after: the line above hides it

    // Marker changes made by setSortMarker or clearSortMarker run with m_settingMarker set and are
    // not reported. Column -1, meaning no marker, is reported as an empty field name.
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                if (m_settingMarker || !m_sortOnTitleClick)
                    return;
                emit sortMarkingChanged(column < 0 ? QString() : fieldAt(column), order);
            });
    // The footer's cells follow the column widths and order, so it is repainted when either
    // changes.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { m_footer->update(); });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { m_footer->update(); });
    applyEditMode();
}

TDataGrid::~TDataGrid() = default;

// The new model takes the settings of the old one. The old selection model is deleted by hand
// after setModel has replaced it, since QTableView::setModel does not delete it. The old model is
// deleted last, once nothing points at it.
void TDataGrid::setTable(TMemTable *table)
{
    TGridModel *old = m_model;
    QItemSelectionModel *oldSelection = selectionModel();
    m_model = new TGridModel(table, this);
    if (old)
        m_model->copySettingsFrom(*old);
    setupModel();
    delete oldSelection;
    delete old;
}

TMemTable *TDataGrid::table() const
{
    return m_model ? m_model->table() : nullptr;
}

void TDataGrid::setupModel()
{
    // The model is told the grid's read-only state before it is attached, so its cells report it
    // from the first paint.
    m_model->setReadOnly(m_readOnly);
    setModel(m_model);
    const auto invalidate = [this] {
        invalidateFooter();
        scheduleSpareWidth();
    };
    connect(m_model, &QAbstractItemModel::dataChanged, this, invalidate);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, invalidate);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, invalidate);
    // A reset rebuilds the header sections, which loses their order, widths and marker, so they
    // are saved just before the reset.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_statesBeforeReset = columnStates();
        m_markerBeforeReset = sortField();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_spareGiven.clear(); // the states saved before the reset leave it out
        // Only the marker's field was saved; its order is still read from the header.
        const Qt::SortOrder order = sortOrder();
        applyColumnStates(m_statesBeforeReset);
        hideWithheld();
        if (m_markerBeforeReset.isEmpty())
            clearSortMarker();
        else
            setSortMarker(m_markerBeforeReset, order);
        invalidateFooter();
        scheduleSpareWidth();
    });
    m_model->followCursor(selectionModel());
    hideWithheld();
    invalidateFooter();
}

void TDataGrid::hideWithheld()
{
    // Nothing is hidden unless CostsWithheld holds, and then only the fields that IsWithheldField
    // names.
    if (!m_model || !CostsWithheld())
        return;
    for (int column = 0; column < m_model->columnCount(); ++column)
        if (IsWithheldField(fieldAt(column)))
            setFieldVisible(fieldAt(column), false);
}

void TDataGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (m_model) {
        m_model->setReadOnly(readOnly);
        // The whole range is announced as changed, so the views ask again for each cell's flags.
        // This is skipped on an empty model, where index(-1, ...) would be invalid.
        if (m_model->rowCount() > 0)
            emit m_model->dataChanged(
                m_model->index(0, 0),
                m_model->index(m_model->rowCount() - 1, m_model->columnCount() - 1));
    }
    applyEditMode();
}

void TDataGrid::applyEditMode()
{
    // Read-only grids select whole rows; editable grids select single cells to edit.
    if (m_readOnly) {
        setEditTriggers(NoEditTriggers);
        setSelectionBehavior(SelectRows);
        setSelectionMode(ExtendedSelection);
    } else {
        setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked);
        setSelectionBehavior(SelectItems);
        setSelectionMode(ExtendedSelection);
    }
}

// --- columns ---

int TDataGrid::columnOf(QStringView field) const
{
    return m_model ? m_model->columnOfFieldName(field) : -1;
}

QString TDataGrid::fieldAt(int column) const
{
    return m_model ? m_model->fieldName(column) : QString();
}

// Fields in the order shown on screen, hidden ones included.
QStringList TDataGrid::fields() const
{
    QStringList result;
    const QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
        result << fieldAt(header->logicalIndex(visual));
    return result;
}

QStringList TDataGrid::visibleFields() const
{
    QStringList result;
    const QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            result << fieldAt(column);
    }
    return result;
}

// The list gives the order: each listed field is placed at its index in the list. A width of 0
// keeps the field's current width, and an empty title keeps the model's title. Fields the model
// lacks are skipped, and every model column not listed is hidden.
void TDataGrid::setColumns(const QList<TGridColumn> &columns)
{
    if (!m_model)
        return;
    QList<TGridColumnState> states;
    QSet<int> listed;
    for (const TGridColumn &column : columns) {
        const int logical = columnOf(column.field);
        if (logical < 0)
            continue;
        listed.insert(logical);
        if (!column.title.isEmpty())
            m_model->setTitle(column.field, column.title);
        m_model->setFieldReadOnly(column.field, column.readOnly);
        states.append({column.field, int(states.size()),
                       column.width > 0 ? column.width : fieldWidth(column.field), column.visible});
    }
    applyColumnStates(states);
    for (int logical = 0; logical < m_model->columnCount(); ++logical)
        if (!listed.contains(logical))
            setFieldVisible(fieldAt(logical), false);
}

void TDataGrid::setTitle(const QString &field, const QString &title)
{
    if (m_model)
        m_model->setTitle(field, title);
}

QString TDataGrid::title(const QString &field) const
{
    const int column = columnOf(field);
    return column < 0 ? QString() : m_model->title(column);
}

void TDataGrid::setFieldWidth(const QString &field, int pixels)
{
    const int column = columnOf(field);
    if (column < 0 || pixels <= 0)
        return;
    // A hidden column's width is stored and used when the column is shown again.
    if (isColumnHidden(column))
        m_hiddenWidths.insert(key(field), pixels);
    else
        setColumnWidth(column, pixels);
}

int TDataGrid::fieldWidth(const QString &field) const
{
    const int column = columnOf(field);
    if (column < 0)
        return 0;
    if (isColumnHidden(column))
        return m_hiddenWidths.value(key(field), horizontalHeader()->defaultSectionSize());
    return columnWidth(column);
}

void TDataGrid::setFieldVisible(const QString &field, bool visible)
{
    visible = visible && !IsWithheldField(field); // never shown to this user, whoever asks
    const int column = columnOf(field);
    // Returning when the column is already in the wanted state keeps a hidden column from storing
    // its own zero width over the remembered one.
    if (column < 0 || isColumnHidden(column) == !visible)
        return;
    if (visible) {
        // take() removes the stored width; when none was stored it gives 0, and the column keeps
        // the width the header gives it.
        const int width = m_hiddenWidths.take(key(field));
        setColumnHidden(column, false);
        if (width > 0)
            setColumnWidth(column, width);
    } else {
        m_hiddenWidths.insert(key(field), columnWidth(column));
        setColumnHidden(column, true);
    }
    m_footer->update();
}

bool TDataGrid::isFieldVisible(const QString &field) const
{
    const int column = columnOf(field);
    return column >= 0 && !isColumnHidden(column);
}

void TDataGrid::setFieldReadOnly(const QString &field, bool readOnly)
{
    if (m_model)
        m_model->setFieldReadOnly(field, readOnly);
}

bool TDataGrid::isFieldReadOnly(const QString &field) const
{
    const int column = columnOf(field);
    // A field the model lacks counts as read-only.
    return column < 0 || m_model->isColumnReadOnly(column);
}

void TDataGrid::moveField(const QString &field, int position)
{
    const int column = columnOf(field);
    QHeaderView *header = horizontalHeader();
    if (column < 0 || header->count() == 0)
        return;
    // Out-of-range positions are clamped: with 5 columns, position 99 becomes 4 and -3 becomes 0.
    header->moveSection(header->visualIndex(column), std::clamp(position, 0, header->count() - 1));
}

int TDataGrid::fieldPosition(const QString &field) const
{
    const int column = columnOf(field);
    return column < 0 ? -1 : horizontalHeader()->visualIndex(column);
}

int TDataGrid::widthForChars(int chars) const
{
    // a character of the designs is the average width of the font's digits, plus the
    // cell's margins
    return chars * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 8;
}

QList<TGridColumnState> TDataGrid::columnStates() const
{
    QList<TGridColumnState> states;
    if (!m_model)
        return states;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const QString field = fieldAt(column);
        // hidden by right, not by choice: the layout keeps what those who may see it chose
        if (IsWithheldField(field))
            continue;
        // the width as designed or chosen, without the spare width the grid gave it
        states.append({field, horizontalHeader()->visualIndex(column),
                       fieldWidth(field) - m_spareGiven.value(field), !isColumnHidden(column)});
    }
    return states;
}

// States for fields the model lacks are dropped. The stable sort keeps list order among equal
// positions. Each field is then moved into its place in turn, so the places already filled stay
// put. Visibility is set before width, so a hidden field's width is stored instead of applied.
void TDataGrid::applyColumnStates(const QList<TGridColumnState> &states)
{
    if (!m_model)
        return;
    QList<TGridColumnState> ordered;
    for (const TGridColumnState &state : states)
        if (columnOf(state.field) >= 0)
            ordered.append(state);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TGridColumnState &a, const TGridColumnState &b) {
                         return a.position < b.position;
                     });
    QHeaderView *header = horizontalHeader();
    for (int place = 0; place < ordered.size(); ++place)
        header->moveSection(header->visualIndex(columnOf(ordered[place].field)), place);
    for (const TGridColumnState &state : std::as_const(ordered)) {
        setFieldVisible(state.field, state.visible);
        setFieldWidth(state.field, state.width);
    }
}

// --- footer ---

void TDataGrid::setFooterSum(const QString &field, const QString &signField)
{
    // The sign field, when given, multiplies each row's value by that row's integer sign.
    m_footers.insert(key(field), {TFooterKind::Sum, {}, signField});
    invalidateFooter();
    // updateGeometries runs layoutFooter again, so the rows give room to the footer the first time
    // it gets a cell.
    updateGeometries();
}

void TDataGrid::setFooterText(const QString &field, const QString &text)
{
    m_footers.insert(key(field), {TFooterKind::Text, text});
    invalidateFooter();
    updateGeometries();
}

void TDataGrid::clearFooter()
{
    m_footers.clear();
    invalidateFooter();
    updateGeometries();
}

TFooterKind TDataGrid::footerKind(const QString &field) const
{
    // A field with no footer entry gives the kind of a default-built entry.
    return m_footers.value(key(field)).kind;
}

double TDataGrid::footerSum(const QString &field) const
{
    if (footerKind(field) != TFooterKind::Sum)
        return 0;
    computeSums();
    return m_sums.value(key(field));
}

QString TDataGrid::footerDisplay(int column) const
{
    const QString field = fieldAt(column);
    const auto cell = m_footers.constFind(key(field));
    if (cell == m_footers.cend())
        return {};
    if (cell->kind == TFooterKind::Text)
        return cell->text;
    const TMemTable *source = table();
    const TFieldDef &def = source->fieldDef(source->fieldIndex(field));
    const double sum = footerSum(field);
    // Money fields take the model's money text. Integer kinds drop the fraction through qlonglong,
    // so a sum of 12.0 shows as 12.
    if (m_model->isMoneyField(field))
        return TGridModel::MoneyText(sum);
    switch (def.kind) {
    case TFieldKind::SmallInt:
    case TFieldKind::Integer:
    case TFieldKind::LargeInt:
        return def.displayText(QVariant(qlonglong(sum)));
    default:
        return def.displayText(QVariant(sum));
    }
}

void TDataGrid::refreshFooter()
{
    invalidateFooter();
    computeSums();
}

void TDataGrid::invalidateFooter()
{
    m_sumsValid = false;
    m_footer->update();
}

// The cache lives on a const object, which is why it can be filled from footerDisplay. Null values
// add nothing, and a null sign counts as 1, so a row of 10 with sign -1 adds -10. A field missing
// from the table sums to 0.
void TDataGrid::computeSums() const
{
    if (m_sumsValid)
        return;
    m_sums.clear();
    const TMemTable *source = table();
    if (source) {
        for (auto cell = m_footers.cbegin(); cell != m_footers.cend(); ++cell) {
            if (cell->kind != TFooterKind::Sum)
                continue;
            const int field = source->fieldIndex(cell.key());
            // With no sign field, -1 marks that there is none; a sign field the table lacks also
            // gives a negative index, and every row then counts as 1.
            const int sign = cell->signField.isEmpty() ? -1 : source->fieldIndex(cell->signField);
            double sum = 0;
            for (int row = 0; field >= 0 && row < source->rowCount(); ++row) {
                const QVariant value = source->value(row, field);
                if (value.isNull())
                    continue;
                const QVariant rowSign = sign < 0 ? QVariant() : source->value(row, sign);
                sum += value.toDouble() * (rowSign.isNull() ? 1 : rowSign.toInt());
            }
            m_sums.insert(cell.key(), sum);
        }
    }
    m_sumsValid = true;
}

// --- sort markers ---

void TDataGrid::setSortOnTitleClick(bool on)
{
    m_sortOnTitleClick = on;
    // Clicking a title also needs clickable sections, which the constructor turned off.
    horizontalHeader()->setSectionsClickable(on);
}

void TDataGrid::setSortMarker(const QString &field, Qt::SortOrder order)
{
    const int column = columnOf(field);
    // A field the model lacks clears the marker rather than leave the marker on a column it does
    // not describe.
    if (column < 0) {
        clearSortMarker();
        return;
    }
    QScopedValueRollback quiet(m_settingMarker, true);
    horizontalHeader()->setSortIndicator(column, order);
}

void TDataGrid::clearSortMarker()
{
    QScopedValueRollback quiet(m_settingMarker, true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

QString TDataGrid::sortField() const
{
    const int column = horizontalHeader()->sortIndicatorSection();
    return column < 0 ? QString() : fieldAt(column);
}

Qt::SortOrder TDataGrid::sortOrder() const
{
    return horizontalHeader()->sortIndicatorOrder();
}

// --- money and spare width ---

void TDataGrid::setMoneyFields(const QStringList &fields)
{
    for (const QString &field : fields)
        m_model->setFieldMoney(field);
    m_footer->update();
}

void TDataGrid::setSpareWidthFields(const QStringList &fields)
{
    m_spareWidthFields = fields;
    scheduleSpareWidth();
}

void TDataGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    scheduleSpareWidth();
}

void TDataGrid::scheduleSpareWidth()
{
    // The pending flag folds several triggers before the event loop runs into one queued call,
    // made after layout has settled.
    if (m_spareWidthFields.isEmpty() || m_spareWidthPending)
        return;
    m_spareWidthPending = true;
    QMetaObject::invokeMethod(this, &TDataGrid::giveSpareWidth, Qt::QueuedConnection);
}

// Example: viewport 800 pixels wide, columns 700, so 100 are spare. A chosen column whose text
// needs 30 more pixels gets 30, and the 70 left go to the first chosen column. m_spareGiven
// remembers what was given, so columnStates can report the widths without it.
void TDataGrid::giveSpareWidth()
{
    m_spareWidthPending = false;
    const QHeaderView *header = horizontalHeader();
    // what was given before comes back first: the room is shared out anew
    for (auto given = m_spareGiven.cbegin(); given != m_spareGiven.cend(); ++given) {
        const int column = columnOf(given.key());
        if (column >= 0)
            setColumnWidth(column, std::max(header->minimumSectionSize(),
                                            columnWidth(column) - given.value()));
    }
    m_spareGiven.clear();
    QList<int> columns;
    for (const QString &field : std::as_const(m_spareWidthFields)) {
        const int column = columnOf(field);
        if (column >= 0 && !header->isSectionHidden(column))
            columns.append(column);
    }
    // When the columns are wider than the viewport, spare is 0 or negative and nothing is given.
    int spare = viewport()->width() - header->length();
    const auto give = [&](int column, int pixels) {
        setColumnWidth(column, columnWidth(column) + pixels);
        m_spareGiven[fieldAt(column)] += pixels;
        spare -= pixels;
    };
    // first to the columns that cut their text, as far as each needs; the rest to the first
    // of them (the name, as a rule)
    for (const int column : std::as_const(columns)) {
        const int needed = sizeHintForColumn(column) - columnWidth(column);
        if (spare > 0 && needed > 0)
            give(column, std::min(needed, spare));
    }
    if (spare > 0 && !columns.isEmpty())
        give(columns.constFirst(), spare);
}

// --- geometry: the footer sits between the rows and the horizontal scroll bar ---

void TDataGrid::updateGeometries()
{
    // layoutFooter changes the viewport margins, which can lead back here; the flag stops the
    // re-entry.
    if (m_inGeometry)
        return;
    QScopedValueRollback busy(m_inGeometry, true);
    QTableView::updateGeometries(); // sets the header margins, leaving no room at the bottom
    layoutFooter();
}

void TDataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Scrolling sideways shifts the columns, so the footer cells are repainted to match.
    if (dx != 0)
        m_footer->update();
}

void TDataGrid::layoutFooter()
{
    // The bottom viewport margin is set to the footer's height, which leaves a strip under the
    // rows; the footer is placed in that strip, left of the rows by the width of the vertical
    // header.
    const int footerHeight = hasFooter() ? m_footer->preferredHeight() : 0;
    QMargins margins = viewportMargins();
    if (margins.bottom() != footerHeight) {
        margins.setBottom(footerHeight);
        setViewportMargins(margins);
    }
    m_footer->setVisible(footerHeight > 0);
    if (footerHeight == 0)
        return;
    const QRect rows = viewport()->geometry();
    const int left = verticalHeader()->isVisible() ? margins.left() : 0;
    // The vertical header is laid out again to the shortened row area, since the base placed it
    // for the taller one.
    verticalHeader()->setGeometry(rows.left() - left, rows.top(), left, rows.height());
    m_footer->setGeometry(rows.left() - left, rows.bottom() + 1, left + rows.width(), footerHeight);
    m_footer->raise();

    // The base computed the vertical range for the taller viewport; count again for the
    // rows that really fit above the footer.
    QScrollBar *bar = verticalScrollBar();
    const QHeaderView *header = verticalHeader();
    // In pixel scrolling the range is the rows' total height less the visible height.
    if (verticalScrollMode() == ScrollPerPixel) {
        bar->setPageStep(rows.height());
        bar->setRange(0, std::max(0, header->length() - rows.height()));
        return;
    }
    int fitting = 0;
    // Counts, from the last row upward, how many visible rows fit in the area. With 20-pixel rows
    // and a 130-pixel area, 6 fit; with 50 rows shown, the range is 0 to 44 with a page of 6.
    for (int height = 0, visual = header->count() - 1; visual >= 0; --visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        height += header->sectionSize(logical);
        if (height > rows.height())
            break;
        ++fitting;
    }
    // At least one row counts as fitting, so the page step is never 0.
    fitting = std::max(fitting, 1);
    const int shown = header->count() - header->hiddenSectionCount();
    bar->setPageStep(fitting);
    bar->setRange(0, std::max(0, shown - fitting));
}
