#pragma once

#include <QDialog>
#include <QJsonArray>
#include <QString>

class QLabel;
class TBaseInfoForm;
class TDataGrid;
class TMemTable;
class TRegCheck;

// The change history of records as the service keeps it ("gethistory"): time, user,
// computer, the record (in a day's list), what was done, the column's caption and the old
// and new value, one line per changed column.
namespace RowHistory {

// True for the tables whose records have a history on the service.
bool HasHistory(const QString &table);

// The caption of a column in the history: the vocabulary's label, for the bill and entry
// columns without one the caption their editors show, else the column's name.
QString ColumnCaption(const QString &table, const QString &column);

// What a history line shows of a record's table: "商品", "客户", "单据" ...
QString TableCaption(const QString &table);

// The history's rows (the reply's "data") as the grid's table: the caption and the action's
// name made here.
void FillRows(TMemTable &table, const QJsonArray &rows);

// A grid over such a table: with withRecord, the table and record columns too.
void DesignColumns(TDataGrid &grid, bool withRecord);

// The table the rows go into (its fields), a child of parent.
TMemTable *NewHistoryTable(QObject *parent);

} // namespace RowHistory

// A small window listing a record's history.
class THistoryDialog : public QDialog
{
    Q_OBJECT

public:
    THistoryDialog(const QString &title, const QJsonArray &rows, bool more,
                   QWidget *parent = nullptr);

    TDataGrid *grid() const { return m_grid; }
    TMemTable *table() const { return m_table; }

private:
    TMemTable *m_table = nullptr;
    TDataGrid *m_grid = nullptr;
};

// "修改记录" of a record: asks the service (the page waits) and shows its history; a refusal
// is shown as the service words it. Nothing happens for a record without an id.
void ShowRecordHistory(TBaseInfoForm &page, TRegCheck &operations, const QString &table,
                       const QString &id, const QString &title);
