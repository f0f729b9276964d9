#pragma once

#include "sheets/sheetresult.h"

// Reading workbooks for import: the first sheet of an .xls, .xlsx or .csv file as rows of
// cell texts. The first row holds the column titles. Every cell arrives as text: whole
// numbers without a decimal point, other numbers with up to 15 significant digits, dates
// as "yyyy-MM-dd" (with " HH:mm:ss" when they carry a time), booleans "TRUE"/"FALSE",
// formulas as the value the spreadsheet program stored with them. Empty cells at the end
// of a row and empty rows at the end of the sheet are left out; a merged area holds its
// value in its first cell only.
//
// Nothing here throws; a file that cannot be read gives an error and no rows.

// Reads the file, choosing the format by its content (an .xls is a compound document, an
// .xlsx a zip package); a file that is neither is read as comma- or tab-separated values
// when its name ends in ".csv" or ".txt", and refused otherwise.
TSheetReadResult ReadWorkbook(const QString &path, const TSheetReadOptions &options = {});
