#pragma once

#include "common/memtablemodel.h"

#include <QColor>
#include <QHash>
#include <QSet>

// The data grid's model: a TMemTableModel whose column titles and read-only columns the grid
// may set per field without touching the table's own field definitions (a list table can be
// shared by several pages). Read-only cells of an editable grid carry the read-only tint in
// their BackgroundRole. Boolean fields are check boxes (CheckStateRole, no text).
class TGridModel : public TMemTableModel
{
    Q_OBJECT

public:
    explicit TGridModel(TMemTable *table, QObject *parent = nullptr);

    // Field names compare without regard to case, as the table's do.
    void setTitle(const QString &field, const QString &title);
    QString title(int column) const;
    void setFieldReadOnly(const QString &field, bool readOnly);
    // Read-only for input: the grid as a whole, the field's definition or the grid's setting.
    bool isColumnReadOnly(int column) const;
    QString fieldName(int column) const;
    int columnOfFieldName(QStringView field) const; // -1 when the field is no column
    bool isNumberColumn(int column) const;
    bool isCheckColumn(int column) const;
    // How the column's cells align (numbers right, unless the field was given its own
    // alignment), also where there are no rows.
    Qt::Alignment alignment(int column) const;
    void setFieldAlignment(const QString &field, Qt::Alignment alignment);

    // A money field shows at least two decimals (732.50; a price of 0.125 keeps its third),
    // whatever kind the table gives it; input still sees the stored value.
    void setFieldMoney(const QString &field, bool money = true);
    bool isMoneyField(const QString &field) const { return m_moneyFields.contains(key(field)); }
    static QString MoneyText(double value);

    // Takes the titles, read-only columns and tint of another grid model (a new table).
    void copySettingsFrom(const TGridModel &other);

    void setTint(const QColor &tint) { m_tint = tint; }
    QColor tint() const { return m_tint; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    static QString key(QStringView field) { return field.toString().toLower(); }
    void announceColumn(const QString &field, Qt::Orientation changed);

    QHash<QString, QString> m_titles;           // by lower-case field name
    QSet<QString> m_readOnlyFields;             // lower-case field names
    QHash<QString, Qt::Alignment> m_alignments; // by lower-case field name
    QSet<QString> m_moneyFields;                // lower-case field names
    QColor m_tint{0xF0, 0xF0, 0xE0};            // pale beige, as read-only cells look elsewhere
    bool m_checking = false;                    // a tick is being stored
};
