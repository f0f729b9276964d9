#pragma once

#include "sheets/sheetreader.h"

// The first sheet of an Excel 97-2003 workbook (.xls, BIFF8 and older), read with FreeXL.
// FreeXL reads from a file, so this takes a path.
TSheetReadResult ReadXlsWorkbook(const QString &path, const TSheetReadOptions &options = {});
