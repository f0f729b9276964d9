/*
 * Adapts a TMemTable to Qt's item-model interface so views can show and edit it. Columns are the
 * visible fields only, kept in m_columns and rebuilt at every table reset, while model rows are
 * the table's filtered row numbers unchanged. The table's paired structural signals become
 * begin/end insert and remove calls, and its value changes become dataChanged. Edits go through
 * setCurrentRow, edit and then setText or setValue, with the model posting only edits it began
 * itself. followCursor ties a selection model's current row to the table cursor in both
 * directions.
 */
#include "common/memtablemodel.h"

#include <QItemSelectionModel>

TMemTableModel::TMemTableModel(TMemTable *table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table)
{
    rebuildColumns();
    if (!table)
        return;
    connect(table, &TMemTable::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(table, &TMemTable::rowInserted, this, [this] { endInsertRows(); });
    connect(table, &TMemTable::rowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    connect(table, &TMemTable::rowRemoved, this, [this] { endRemoveRows(); });
    connect(table, &TMemTable::valueChanged, this, [this](int row, int field) {
        if (m_columns.isEmpty() || row < 0 || row >= rowCount())
            return;
        if (field < 0) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        } else if (const int column = columnOfField(field); column >= 0) {
            emit dataChanged(index(row, column), index(row, column));
        }
    });
    // m_resetting records that beginResetModel already ran, because the table may send tableReset
    // without a preceding aboutToReset (one reset when the last enableControls comes); the handler
    // below then begins the reset itself, keeping begin and end paired.
    connect(table, &TMemTable::aboutToReset, this, [this] {
        if (!m_resetting) {
            m_resetting = true;
            beginResetModel();
        }
    });
    connect(table, &TMemTable::tableReset, this, [this] {
        if (!m_resetting)
            beginResetModel();
        rebuildColumns();
        m_resetting = false;
        endResetModel();
    });
    // Once the table is gone the model empties its columns, so views see no cells.
    connect(table, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_columns.clear();
        m_resetting = false;
        endResetModel();
    });
}

void TMemTableModel::rebuildColumns()
{
    m_columns.clear();
    if (!m_table)
        return;
    for (int field = 0; field < m_table->fieldCount(); ++field)
        if (m_table->fieldDef(field).visible)
            m_columns.append(field);
}

int TMemTableModel::fieldOfColumn(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : -1;
}

int TMemTableModel::columnOfField(int field) const
{
    // A hidden field has no column and gives -1.
    return int(m_columns.indexOf(field));
}

int TMemTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_table ? 0 : m_table->rowCount();
}

int TMemTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TMemTableModel::data(const QModelIndex &index, int role) const
{
    const int field = fieldOfColumn(index.column());
    // The row check also refuses an index left over from more rows than the table now shows.
    if (!m_table || !index.isValid() || field < 0 || index.row() >= m_table->rowCount())
        return {};
    const TFieldDef &def = m_table->fieldDef(field);
    switch (role) {
    case Qt::DisplayRole:
        return def.displayText(m_table->value(index.row(), field));
    case Qt::EditRole:
        // The edit role gives text(), so an editor starts from text that setText parses back.
        return m_table->text(index.row(), field);
    case ValueRole:
        return m_table->value(index.row(), field);
    case Qt::TextAlignmentRole:
        if (IsNumberKind(def.kind))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TMemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const int field = fieldOfColumn(section);
        if (field < 0)
            return {};
        if (role == Qt::DisplayRole)
            return m_table->fieldDef(field).caption();
        if (role == FieldNameRole)
            return m_table->fieldDef(field).name;
        return {};
    }
    // Rows are numbered from 1 for display, so model row 0 shows 1.
    if (role == Qt::DisplayRole && section >= 0 && section < rowCount())
        return section + 1;
    return {};
}

Qt::ItemFlags TMemTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const int field = fieldOfColumn(index.column());
    if (!index.isValid() || field < 0)
        return flags;
    flags |= Qt::ItemNeverHasChildren;
    // A cell is editable only when neither the model nor the field is read-only.
    if (!m_readOnly && !m_table->fieldDef(field).readOnly)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TMemTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if ((role != Qt::EditRole && role != ValueRole) || !index.isValid() || !m_table ||
        !(flags(index) & Qt::ItemIsEditable))
        return false;
    TMemTable &table = *m_table;
    const int field = fieldOfColumn(index.column());
    if (!table.setCurrentRow(index.row()))
        return false;
    // When the table was already editing, that edit belongs to the caller, so the model leaves
    // posting to them.
    const bool wasBrowsing = !table.isEditing();
    if (!table.edit())
        return false;
    // A string in the edit role is typed input and goes through setText, so the field's set-text
    // hook or parseText applies; other values go through setValue's conversion.
    const bool stored = role == Qt::EditRole && value.typeId() == QMetaType::QString
                            ? table.setText(field, value.toString())
                            : table.setValue(field, value);
    if (!wasBrowsing || !table.isEditing())
        return stored; // the row stays in the edit the caller began (or a hook ended it)
    // An edit the model began is posted at once; a refused value or post cancels it, restoring the
    // row and browse state.
    if (!stored || !table.post()) {
        table.cancel();
        return false;
    }
    return true;
}

void TMemTableModel::followCursor(QItemSelectionModel *selection)
{
    if (!selection || !m_table)
        return;
    const QPointer<QItemSelectionModel> guarded(selection);
    auto showCursor = [this, guarded] {
        if (!guarded || !m_table)
            return;
        const int row = m_table->currentRow();
        if (row < 0 || columnCount() == 0) {
            guarded->clearCurrentIndex();
            return;
        }
        // The view keeps its column while the row follows the cursor, clamped to the last column
        // (column 5 with 3 columns becomes 2); the row comparison stops a redundant reselect.
        const int column = std::max(0, guarded->currentIndex().column());
        if (guarded->currentIndex().row() != row)
            guarded->setCurrentIndex(index(row, std::min(column, columnCount() - 1)),
                                     QItemSelectionModel::ClearAndSelect |
                                         QItemSelectionModel::Rows);
    };
    connect(m_table, &TMemTable::currentRowChanged, selection, showCursor);
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this, showCursor](const QModelIndex &current) {
                // Skipping the table's own row stops the echo of the cursor-driven setCurrentIndex
                // from calling back into the table.
                if (!m_table || !current.isValid() || current.row() == m_table->currentRow())
                    return;
                if (!m_table->setCurrentRow(current.row()))
                    showCursor(); // the table refused to leave its row
            });
    showCursor();
}
