#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// Items of a choice box, each with the value it stands for (for an account box: the
// account name shown and the account's id). A QComboBox takes it with setModel(); the
// value of an item is its Qt::UserRole data, so currentData() yields it.
class TChoiceListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    struct TItem
    {
        QString text;
        QString value;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setItems(QList<TItem> items);
    void clear() { setItems({}); }
    const QList<TItem> &items() const { return m_items; }
    // The row holding the value, or -1.
    int rowOfValue(const QString &value) const;

private:
    QList<TItem> m_items;
};
