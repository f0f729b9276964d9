#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDataGrid;

// What an export or a printout of a grid holds: the shown columns in the order shown, with
// their titles, and the cells of the chosen rows, as the grid shows them (texts) and as
// spreadsheets take them (values: numbers in number columns, null for empty cells, the
// shown text elsewhere).
struct TGridExportData
{
    QString title;
    QStringList titles;
    QList<bool> numeric;        // per column
    QList<int> widths;          // per column, pixels on screen
    QList<QStringList> texts;   // per row, one text per column
    QList<QVariantList> values; // per row, one value per column
    QStringList footer;         // the footer cells, empty when the grid has no footer
};

// All rows, or only the selected ones when the selection covers more than one row but not
// the whole grid (a selection of one row is where the cursor stands, not a choice).
TGridExportData GridExportData(const TDataGrid &grid, const QString &title);
