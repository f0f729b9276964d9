#pragma once

#include <QAbstractTableModel>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

// The rows of a select for a grid, read from the query as the grid scrolls: the first block
// at once, the next when the view reaches the end of what was read. Only the named columns
// are shown; every column of the select stays readable through value().
class TQueryRowsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct TColumn
    {
        QString field;
        QString title;
    };

    static constexpr int BlockRows = 64;

    explicit TQueryRowsModel(QList<TColumn> columns, QObject *parent = nullptr);

    // Replaces the rows by those of the query (run, forward-only, before its first row).
    void setQuery(QSqlQuery query);
    void clear();
    // A value of a row read so far, by column name (without regard to case).
    QVariant value(int row, const QString &field) const;
    // The select's column names.
    const QStringList &fieldNames() const { return m_names; }
    QVariantList rowValues(int row) const { return m_rows.value(row); }
    // Reads every remaining row (for tests and for callers that need the count).
    void fetchAll();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

private:
    QList<QVariantList> readBlock();

    QList<TColumn> m_columns;
    QList<int> m_sourceColumns; // column of the select shown in each grid column
    QStringList m_names;
    QSqlQuery m_query;
    QList<QVariantList> m_rows;
    bool m_atEnd = true;
};
