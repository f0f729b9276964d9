#pragma once

#include "sheets/sheetresult.h"

// The first sheet of an Office Open XML workbook (.xlsx, .xlsm), read from the bytes of its
// zip package with libzip and QXmlStreamReader: shared and inline strings, numbers,
// booleans, formula results and dates recognised by their number format (the built-in date
// formats, the East Asian ones among them, and custom formats made of date and time
// letters).
TSheetReadResult ReadXlsxWorkbook(const QByteArray &package, const TSheetReadOptions &options = {});
