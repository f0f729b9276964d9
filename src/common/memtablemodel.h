#pragma once

#include "common/memtable.h"

#include <QAbstractTableModel>
#include <QPointer>

class QItemSelectionModel;

// TMemTableModel: a TMemTable as a table model for grids. Columns are the table's visible
// fields in field order, headed by their labels; rows are the rows the table's filter shows,
// with row numbers (from 1) in the vertical header. The model follows every change of the
// table with the proper begin/end signals; a TMemTable with disabled controls gives one
// model reset when it is enabled again.
//
// Roles: DisplayRole the field's display text; EditRole its text (what a line editor
// edits); ValueRole the stored value; FieldNameRole (header) the field name;
// TextAlignmentRole right for numbers.
//
// setData() is input by the user: it moves the table's cursor to the row, puts the row into
// edit state, stores the value (a text through the table's setText() and its set-text
// hook, anything else through setValue()) and, when the table was in browse state before,
// posts the row at once (a refused post is cancelled). It returns false when any step was
// refused; read-only fields and a read-only model take no input.
class TMemTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role
    {
        ValueRole = Qt::UserRole + 1,
        FieldNameRole
    };

    explicit TMemTableModel(TMemTable *table, QObject *parent = nullptr);

    TMemTable *table() const { return m_table; }
    int fieldOfColumn(int column) const; // -1 for a bad column
    int columnOfField(int field) const;  // -1 for a hidden or unknown field
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // Keeps a view's current row and the table's cursor together, both ways.
    void followCursor(QItemSelectionModel *selection);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void rebuildColumns();

    QPointer<TMemTable> m_table;
    QList<int> m_columns; // field number of each column
    bool m_readOnly = false;
    bool m_resetting = false;
};
