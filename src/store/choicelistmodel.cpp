/*
 * Serves a flat list of text and value pairs to Qt views: the display and edit roles give the
 * text, Qt::UserRole gives the value. setItems swaps the whole list between reset notifications,
 * and rowOfValue scans it from the top.
 */
#include "store/choicelistmodel.h"

int TChoiceListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children: any valid parent gets zero rows.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant TChoiceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const TItem &item = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return item.text;
    case Qt::UserRole:
        return item.value;
    default:
        return {};
    }
}

void TChoiceListModel::setItems(QList<TItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

int TChoiceListModel::rowOfValue(const QString &value) const
{
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (m_items[row].value == value)
            return static_cast<int>(row);
    }
    return -1;
}
