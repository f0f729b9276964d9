/*
 * Collects what a grid shows into a TGridExportData for the export writers and printing.
 * GridExportData takes the visible fields in their shown order, maps each to its model column, and
 * copies titles, number flags, on-screen widths and footer cells. It then reads each chosen row's
 * cells from the table through the model's field mapping. chosenRows picks those rows: the sorted,
 * de-duplicated selection, or else every row.
 */
#include "grid/exportdata.h"

#include "common/memtable.h"
#include "grid/datagrid.h"
#include "grid/gridmodel.h"

#include <QItemSelectionModel>
#include <algorithm>

namespace {

// Cells selected in one row count once: selected cells in rows 5, 3 and 5 give 3, 5. A one-row
// selection, or one that covers every row, falls back to all rows 0..total-1. With no model, total
// is 0 and the result is empty.
QList<int> chosenRows(const TDataGrid &grid)
{
    const int total = grid.model() ? grid.model()->rowCount() : 0;
    QList<int> rows;
    if (const QItemSelectionModel *selection = grid.selectionModel()) {
        for (const QModelIndex &index : selection->selectedIndexes())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    if (rows.size() > 1 && rows.size() < total)
        return rows;
    rows.clear();
    for (int row = 0; row < total; ++row)
        rows.append(row);
    return rows;
}

} // namespace

TGridExportData GridExportData(const TDataGrid &grid, const QString &title)
{
    TGridExportData data;
    data.title = title;
    const TGridModel *model = grid.gridModel();
    const TMemTable *table = grid.table();
    // Without a model or table only the title is filled, and every list stays empty.
    if (!model || !table)
        return data;

    QList<int> columns;
    for (const QString &field : grid.visibleFields())
        columns.append(grid.columnOf(field));
    for (const int column : columns) {
        data.titles.append(model->title(column));
        data.numeric.append(model->isNumberColumn(column));
        data.widths.append(grid.columnWidth(column));
        if (grid.hasFooter())
            data.footer.append(grid.footerDisplay(column));
    }
    const QList<int> rows = chosenRows(grid);
    data.texts.reserve(rows.size());
    data.values.reserve(rows.size());
    for (const int row : rows) {
        QStringList texts;
        QVariantList values;
        texts.reserve(columns.size());
        values.reserve(columns.size());
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const int field = model->fieldOfColumn(columns[i]);
            const QVariant value = table->value(row, field);
            const QString text = table->fieldDef(field).displayText(value);
            texts.append(text);
            // Number columns carry doubles so that spreadsheets get number cells; other columns
            // carry the shown text, not the raw value.
            if (value.isNull())
                values.append(QVariant());
            else if (data.numeric[i])
                values.append(value.toDouble());
            else
                values.append(text);
        }
        data.texts.append(std::move(texts));
        data.values.append(std::move(values));
    }
    return data;
}
