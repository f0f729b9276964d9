#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The texts of cells as every reader gives them, and the names of cells.

// The text of a number cell: whole numbers below 10^15 without a decimal point, others with
// up to 15 significant digits ("12.5", "0.3").
QString SheetNumberText(double value);

// The text of a date cell given as the spreadsheet's day number (days since 1899-12-30, or
// since 1904-01-01 in workbooks of the 1904 system): "yyyy-MM-dd" for whole days,
// "HH:mm:ss" below one day, "yyyy-MM-dd HH:mm:ss" otherwise. Empty for a value no date
// can have.
QString SheetDateText(double serial, bool date1904);

// Number formats that show dates: the built-in ones (the East Asian among them) by their
// number, and format codes made of date and time letters.
bool IsBuiltInDateFormat(int id);
bool IsDateFormatCode(QStringView code);

// The name of a cell by its zero-based column and row: (2, 0) → "C1".
QString SheetCellName(int column, qint64 row);

// Cuts empty cells from the end of each row and empty rows from the end of the sheet.
void TrimSheetRows(QList<QStringList> &rows);
