#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Reading workbooks for import: the first sheet of an .xls, .xlsx or .csv file as rows of
// cell texts. The first row holds the column titles. Every cell arrives as text: whole
// numbers without a decimal point, other numbers with up to 15 significant digits, dates
// as "yyyy-MM-dd" (with " HH:mm:ss" when they carry a time), booleans "TRUE"/"FALSE",
// formulas as the value the spreadsheet program stored with them. Empty cells at the end
// of a row and empty rows at the end of the sheet are left out; a merged area holds its
// value in its first cell only.
//
// Nothing here throws; a file that cannot be read gives an error and no rows.

enum class TSheetError
{
    None,
    FileNotFound,
    NotAWorkbook, // neither an .xls, an .xlsx nor a text file of values
    Encrypted,    // the workbook is protected by a password
    Corrupt,      // the workbook's structure is broken
    TooManyRows,  // more rows than the caller accepts
    TooLarge,     // the file is larger than any shop's list could be
};

struct TSheetReadOptions
{
    // Rows (the title row included) beyond which reading stops with TooManyRows, so that
    // nothing is ever cut silently.
    qsizetype maxRows = 100001;
    // Only the sheet names are wanted (no cell is read).
    bool namesOnly = false;
};

struct TSheetReadResult
{
    QStringList sheetNames;  // every sheet of the workbook, in order (one for .csv)
    QList<QStringList> rows; // the first sheet; rows[0] holds the column titles
    TSheetError error = TSheetError::None;
    QString message; // for the user, in Chinese; empty on success
    // Cells of the first sheet ("C3") holding a formula whose value the spreadsheet program
    // did not store (a workbook written by a program that computes nothing); they read as
    // empty.
    QStringList uncomputedCells;

    bool ok() const { return error == TSheetError::None; }
};

// Reads the file, choosing the format by its content (an .xls is a compound document, an
// .xlsx a zip package); a file that is neither is read as comma- or tab-separated values
// when its name ends in ".csv" or ".txt", and refused otherwise.
TSheetReadResult ReadWorkbook(const QString &path, const TSheetReadOptions &options = {});

// The largest file ReadWorkbook opens.
inline constexpr qint64 MaxWorkbookBytes = 256LL * 1024 * 1024;

// --- shared by the readers ---

// A result carrying only the error and its message.
TSheetReadResult SheetFailure(TSheetError error, const QString &detail = {});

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
