#pragma once

#include "grid/listfilter.h"

#include <QDialog>

class QGridLayout;
class QLabel;

// "过滤": rows of 且/或, column, operator and value(s) for one list. The operators offered
// follow the column's kind; 介于 shows a second value. 确定 checks every row (a number must
// be a number, a day a day) and names the first problem below the rows instead of closing;
// "清除全部" removes every row.
class TFilterDialog : public QDialog
{
    Q_OBJECT

public:
    TFilterDialog(QList<TFilterColumn> columns, const TListFilter &current,
                  QWidget *parent = nullptr);

    // The rows as the dialog shows them (after 确定: the filter to apply).
    TListFilter filter() const;
    int rowCount() const { return int(m_rows.size()); }
    void addRow(const TFilterRow &row = {});
    QLabel *problem() const { return m_problem; }

    void accept() override;

private:
    struct TRowWidgets;
    void removeRow(int index);
    void fillOps(TRowWidgets &row, TFilterOp selected);
    void showValues(TRowWidgets &row);
    void relabelJoins();

    QList<TFilterColumn> m_columns;
    QList<std::shared_ptr<TRowWidgets>> m_rows;
    QGridLayout *m_grid = nullptr;
    QLabel *m_problem = nullptr;
};
