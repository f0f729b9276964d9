#pragma once

#include "sheets/sheetresult.h"

// A text file of values as one sheet: UTF-8 (with or without byte-order mark), UTF-16 with
// its byte-order mark, or code page 936 (GBK) when the bytes are no valid UTF-8, as
// spreadsheet programs on Chinese systems save ".csv". Fields are separated by commas, or
// by tabs or semicolons when the first line has more of those; quoted fields may hold
// separators, doubled quotes and line breaks.
TSheetReadResult ReadCsvWorkbook(const QByteArray &bytes, const TSheetReadOptions &options = {});

// The file's text by the rules above.
QString DecodeCsvText(const QByteArray &bytes);

// Rows of delimited text (quoted fields as above), as a spreadsheet program puts a range on
// the clipboard with tabs. Stops with TooManyRows past maxRows rows.
TSheetReadResult ParseDelimitedText(QStringView text, QChar separator,
                                    const TSheetReadOptions &options = {});
