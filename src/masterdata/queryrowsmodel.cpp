/*
 * Holds the rows of a forward-only select for a table view, read in blocks of BlockRows so the
 * view pulls more through canFetchMore and fetchMore as it scrolls. setQuery records the select's
 * field names, maps each configured grid column to a select column and reads the first block.
 * readBlock marks the end and finishes the query once next() fails, which stops all further
 * fetching. Cells show only the mapped columns, while value() and rowValues() reach every select
 * column of the rows read so far.
 */
#include "masterdata/queryrowsmodel.h"

#include <QSqlRecord>

TQueryRowsModel::TQueryRowsModel(QList<TColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

void TQueryRowsModel::setQuery(QSqlQuery query)
{
    beginResetModel();
    m_query = std::move(query);
    m_rows.clear();
    m_names.clear();
    m_sourceColumns.clear();
    const QSqlRecord record = m_query.record();
    for (int column = 0; column < record.count(); ++column)
        m_names << record.fieldName(column);
    for (const TColumn &column : std::as_const(m_columns))
        m_sourceColumns << int(m_names.indexOf(column.field, 0));
    // A query that is not active counts as already at its end, so the model stays empty and offers
    // nothing to fetch.
    m_atEnd = !m_query.isActive();
    m_rows = readBlock();
    endResetModel();
}

// The field names and column mapping of the last query are kept; only the query and its rows are
// dropped.
void TQueryRowsModel::clear()
{
    beginResetModel();
    m_query = QSqlQuery();
    m_rows.clear();
    m_atEnd = true;
    endResetModel();
}

QList<QVariantList> TQueryRowsModel::readBlock()
{
    QList<QVariantList> block;
    if (m_atEnd)
        return block;
    const int width = int(m_names.size());
    // With 150 rows left, successive calls return 64, 64 and 22 rows, and the last call ends the
    // query.
    while (block.size() < BlockRows) {
        if (!m_query.next()) {
            m_atEnd = true;
            m_query.finish();
            break;
        }
        QVariantList values;
        values.reserve(width);
        for (int column = 0; column < width; ++column)
            values << m_query.value(column);
        block << values;
    }
    return block;
}

QVariant TQueryRowsModel::value(int row, const QString &field) const
{
    // A row beyond those read, or an unknown field, gives an invalid value.
    for (qsizetype column = 0; column < m_names.size(); ++column)
        if (m_names[column].compare(field, Qt::CaseInsensitive) == 0)
            return m_rows.value(row).value(column);
    return QVariant();
}

void TQueryRowsModel::fetchAll()
{
    while (canFetchMore())
        fetchMore();
}

int TQueryRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TQueryRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TQueryRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return QVariant();
    const int source = m_sourceColumns.value(index.column(), -1);
    const QVariant value = source >= 0 ? m_rows[index.row()].value(source) : QVariant();
    if (role == Qt::DisplayRole) {
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3, not
        // 0.30000000000000004.
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    }
    if (role == Qt::TextAlignmentRole && value.typeId() == QMetaType::Double)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant TQueryRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < m_columns.size() ? QVariant(m_columns[section].title) : QVariant();
}

bool TQueryRowsModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void TQueryRowsModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    QList<QVariantList> block = readBlock();
    if (block.isEmpty())
        return;
    // With 64 rows held and a block of 22, rows 64 to 85 are announced and then appended.
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(block.size()) - 1);
    m_rows.append(std::move(block));
    endInsertRows();
}
