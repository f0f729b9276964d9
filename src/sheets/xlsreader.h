#pragma once

#include "sheets/sheetresult.h"

// The first sheet of an Excel 97-2003 workbook (.xls): BIFF8 records in the "Workbook"
// stream of a compound file. Texts from the shared string table and from label cells,
// numbers (NUMBER, RK, MULRK), booleans, formula results as the spreadsheet program stored
// them, dates recognised by their cell's number format, the 1904 date system. A workbook
// with a password, and the older Excel 5/95 format, are refused with a message.
//
// Every length and index in the file is checked against what is really there, so damaged
// or hostile files end in an error, never in a read past the data.
TSheetReadResult ReadXlsWorkbook(const QByteArray &file, const TSheetReadOptions &options = {});
