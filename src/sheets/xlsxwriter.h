#pragma once

#include "sheets/sheetdata.h"

#include <QByteArray>
#include <QList>
#include <optional>

// Office Open XML workbooks (.xlsx) through libxlsxwriter. Sheet names longer than 31
// characters or with characters a spreadsheet refuses are cut and replaced; numbers are
// number cells, texts shared strings.
std::optional<QByteArray> XlsxWorkbookBytes(const QList<TSheetData> &sheets,
                                            QString *error = nullptr);

// The workbook written to the file in one piece (see SaveFileBytes).
bool WriteXlsxFile(const QString &fileName, const QList<TSheetData> &sheets,
                   QString *error = nullptr);
