/*
 * Lays per-grid presentation over TMemTableModel. Titles, alignments, read-only fields and money
 * fields are kept in maps keyed by the lower-cased field name, and they are found from a column
 * through fieldName. The setters tell views through headerDataChanged or dataChanged. data,
 * headerData, flags and setData consult these maps before falling back to the base model. Boolean
 * columns become check boxes, and their ticks reach the base setData while m_checking is set,
 * which flags reads.
 */
#include "grid/gridmodel.h"

#include "common/conversions.h"

#include <QScopedValueRollback>

TGridModel::TGridModel(TMemTable *table, QObject *parent) : TMemTableModel(table, parent) {}

QString TGridModel::fieldName(int column) const
{
    const int field = fieldOfColumn(column);
    // A column without a field, or a model without a table, gives an empty name, and no key
    // matches it.
    return field < 0 || !table() ? QString() : table()->fieldDef(field).name;
}

int TGridModel::columnOfFieldName(QStringView field) const
{
    return table() ? columnOfField(table()->fieldIndex(field)) : -1;
}

void TGridModel::copySettingsFrom(const TGridModel &other)
{
    // Only the presentation settings are copied; m_checking stays as it is.
    m_titles = other.m_titles;
    m_readOnlyFields = other.m_readOnlyFields;
    m_alignments = other.m_alignments;
    m_moneyFields = other.m_moneyFields;
    m_tint = other.m_tint;
}

bool TGridModel::isNumberColumn(int column) const
{
    const int field = fieldOfColumn(column);
    if (field < 0)
        return false;
    return IsNumberKind(table()->fieldDef(field).kind);
}

bool TGridModel::isCheckColumn(int column) const
{
    const int field = fieldOfColumn(column);
    return field >= 0 && table()->fieldDef(field).kind == TFieldKind::Boolean;
}

Qt::Alignment TGridModel::alignment(int column) const
{
    // A field's own alignment wins. Otherwise numbers align right and other kinds left, both
    // centred vertically. No model index is needed, so the footer gets an answer even with no
    // rows.
    const auto own = m_alignments.constFind(key(fieldName(column)));
    if (own != m_alignments.cend())
        return *own;
    return (isNumberColumn(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

void TGridModel::setFieldAlignment(const QString &field, Qt::Alignment alignment)
{
    m_alignments.insert(key(field), alignment);
    announceColumn(field, Qt::Horizontal);
}

void TGridModel::setFieldMoney(const QString &field, bool money)
{
    if (money)
        m_moneyFields.insert(key(field));
    else
        m_moneyFields.remove(key(field));
    // The display text of every row changes, so the whole column is announced. Nothing is emitted
    // for an empty table or a field that is no column.
    const int column = columnOfFieldName(field);
    if (column >= 0 && rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
}

QString TGridModel::MoneyText(double value)
{
    // The shortest text is kept when it is in exponent form or already has two or more decimals.
    // Otherwise the value is formatted with exactly two: 732.5 gives "732.50", 5 gives "5.00", and
    // 0.125 stays "0.125".
    const QString shortest = FloatToText(value);
    const qsizetype point = shortest.indexOf(u'.');
    if (shortest.contains(u'e') || (point >= 0 && shortest.size() - point - 1 >= 2))
        return shortest;
    return QString::number(value, 'f', 2);
}

void TGridModel::setTitle(const QString &field, const QString &title)
{
    // An empty title removes the override, so the header falls back to the base model's title.
    if (title.isEmpty())
        m_titles.remove(key(field));
    else
        m_titles.insert(key(field), title);
    announceColumn(field, Qt::Horizontal);
}

QString TGridModel::title(int column) const
{
    // Going through headerData yields the own title when there is one, else the base title.
    return headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void TGridModel::setFieldReadOnly(const QString &field, bool readOnly)
{
    if (readOnly)
        m_readOnlyFields.insert(key(field));
    else
        m_readOnlyFields.remove(key(field));
    // Vertical stands for the cells' BackgroundRole, because the tint depends on whether the
    // column is read-only.
    announceColumn(field, Qt::Vertical);
}

bool TGridModel::isColumnReadOnly(int column) const
{
    const int field = fieldOfColumn(column);
    // A column without a field, or a model that is read-only as a whole, takes no input.
    if (field < 0 || isReadOnly())
        return true;
    const TFieldDef &def = table()->fieldDef(field);
    return def.readOnly || m_readOnlyFields.contains(key(def.name));
}

void TGridModel::announceColumn(const QString &field, Qt::Orientation changed)
{
    const int column = columnOfFieldName(field);
    if (column < 0)
        return;
    if (changed == Qt::Horizontal)
        emit headerDataChanged(Qt::Horizontal, column, column);
    else if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::BackgroundRole});
}

QVariant TGridModel::data(const QModelIndex &index, int role) const
{
    // The whole grid read-only (a list) is not tinted: the tint marks the cells of an
    // editable grid that take no input.
    if (role == Qt::BackgroundRole)
        return !isReadOnly() && isColumnReadOnly(index.column()) ? QVariant(m_tint) : QVariant();
    if (role == Qt::TextAlignmentRole) {
        const auto own = m_alignments.constFind(key(fieldName(index.column())));
        if (own != m_alignments.cend())
            return int(*own);
    }
    // The empty check skips the per-cell name lookup when no money field is set.
    if (role == Qt::DisplayRole && !m_moneyFields.isEmpty() &&
        m_moneyFields.contains(key(fieldName(index.column())))) {
        const QVariant stored = TMemTableModel::data(index, ValueRole);
        // Null or non-numeric values fall through to the base model's display.
        if (!stored.isNull() && stored.canConvert<double>())
            return MoneyText(stored.toDouble());
    }
    // A check column's state comes from the truth of the stored value. It has no display or edit
    // text, so no text is drawn beside the box and none is handed to an editor.
    if (isCheckColumn(index.column())) {
        if (role == Qt::CheckStateRole)
            return TMemTableModel::data(index, ValueRole).toBool() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return {};
    }
    return TMemTableModel::data(index, role);
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const auto title = m_titles.constFind(key(fieldName(section)));
        if (title != m_titles.cend())
            return *title;
    }
    return TMemTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = TMemTableModel::flags(index);
    if (isColumnReadOnly(index.column()))
        result &= ~Qt::ItemIsEditable;
    // While a tick is being stored, m_checking skips this block, so the cell keeps ItemIsEditable,
    // which the base setData needs.
    if (isCheckColumn(index.column()) && index.isValid() && !m_checking) {
        // Only editable check cells become checkable; a read-only check column shows its state but
        // cannot be toggled.
        if (result & Qt::ItemIsEditable)
            result |= Qt::ItemIsUserCheckable;
        result &= ~Qt::ItemIsEditable; // ticked, not typed
    }
    return result;
}

bool TGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole)
        return TMemTableModel::setData(index, value, role);
    // This flags() call runs before m_checking is set, so it requires a user-checkable cell.
    if (!isCheckColumn(index.column()) || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    // TMemTableModel takes input only from editable cells: ask it as such
    const QScopedValueRollback typing(m_checking, true);
    // Only Qt::Checked stores true; Unchecked and PartiallyChecked store false. The rollback
    // clears m_checking as the call returns.
    return TMemTableModel::setData(index, value.toInt() == Qt::Checked, ValueRole);
}
