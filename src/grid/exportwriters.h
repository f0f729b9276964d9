#pragma once

#include "grid/exportdata.h"

#include <QByteArray>
#include <optional>

// The export formats, numbered as the save dialog's filters (from 1).
enum class TExportFormat
{
    Xls = 1,
    Htm = 2,
    Rtf = 3,
    Txt = 4,
    Csv = 5,
    Xlsx = 6,
};

// The file's bytes in the format:
// - xls, xlsx: one sheet named after the title, titles in bold, numbers as number cells;
// - htm: an HTML page with the title and one table (with the footer row when there is one);
// - rtf: a document with the title and one table (footer likewise);
// - txt: tab-separated lines, titles first; csv: comma-separated, quoted where needed;
//   both UTF-8 with a byte-order mark (so that spreadsheet programs read Chinese right)
//   and CR LF line ends.
// std::nullopt with the reason when the rows do not fit the format.
std::optional<QByteArray> ExportBytes(const TGridExportData &data, TExportFormat format,
                                      QString *error = nullptr);
