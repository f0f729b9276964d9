#pragma once

#include "sheets/sheetdata.h"

#include <QByteArray>
#include <QList>
#include <optional>

// Excel 97-2003 workbooks (.xls): BIFF8 records in the "Workbook" stream of a compound
// file, as spreadsheet programs of every age open them. Texts go to the shared string
// table, numbers are NUMBER cells, booleans BOOLERR cells. A sheet holds at most 65 536
// rows and 256 columns: more is refused with an error, never cut silently.
std::optional<QByteArray> XlsWorkbookBytes(const QList<TSheetData> &sheets,
                                           QString *error = nullptr);

// The workbook written to the file in one piece (see SaveFileBytes).
bool WriteXlsFile(const QString &fileName, const QList<TSheetData> &sheets,
                  QString *error = nullptr);
