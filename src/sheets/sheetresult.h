#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What reading a workbook gives: the rows of its first sheet or an error with a message for
// the user. Shared by the readers of each format and by those who call them.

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

// The largest file ReadWorkbook opens.
inline constexpr qint64 MaxWorkbookBytes = 256LL * 1024 * 1024;

// A result carrying only the error and its message.
TSheetReadResult SheetFailure(TSheetError error, const QString &detail = {});
