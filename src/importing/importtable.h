#pragma once

#include "sheets/sheetreader.h"

#include <QList>
#include <QString>
#include <QStringList>

class TMemTable;

// One column of the calling list's grid, in the grid's order.
struct TImportColumn
{
    QString fieldName;
    QString title;
    bool visible = true;
};

// The import grid's table: one text field per import column and the hidden "IsPost", true
// on rows that hold data to save. Pure table logic, no widgets.
namespace ImportTable {

inline constexpr int BlankRows = 1001;
inline constexpr int FieldSize = 200;
inline constexpr auto PostedField = u"IsPost";

// "goodsno, goodsname ,goodsspeci" → its names (split at commas and spaces).
QStringList SplitFieldList(const QString &fieldList);

// The import fields: every visible column with a field name other than "IsSel" and, when
// the field list is not empty, named in it (without regard to case); a name already taken
// is not added twice.
QList<TImportColumn> ImportColumns(const QList<TImportColumn> &gridColumns,
                                   const QString &fieldList);

// Gives the table the import fields and "IsPost" and exactly BlankRows empty rows; from then
// on every row stored sets its "IsPost".
void Prepare(TMemTable &table, const QList<TImportColumn> &importColumns);

// Rows whose "IsPost" is true.
int PostedRowCount(const TMemTable &table);

// Makes the first row whose "IsPost" is false current in edit state, or appends a row when
// there is none; `searchFrom` is where to start looking and moves on.
bool EditNextFreeRow(TMemTable &table, int &searchFrom);

struct TFillResult
{
    int rowsStored = 0;
    int columnsMatched = 0;
};

// Stores sheet rows into the free rows: rows[0] holds titles, matched to the fields' labels
// without regard to case (and to surrounding blanks); other columns are ignored. Rows with
// nothing in the matched columns are left out. Nothing is stored when no title matches.
TFillResult FillFromSheet(TMemTable &table, const QList<QStringList> &rows);

// Stores pasted rows: when the first row matches a label it is a title row and columns go by
// title (FillFromSheet), otherwise columns go in the grid's order.
TFillResult FillFromPaste(TMemTable &table, const QList<QStringList> &rows);

// The grid as a spreadsheet puts it on the clipboard: the titles, then each row that holds
// data; tabs between cells, CR LF after each row; a cell with a tab, line break or quote is
// quoted with its quotes doubled.
QString CopyText(const TMemTable &table);

} // namespace ImportTable
