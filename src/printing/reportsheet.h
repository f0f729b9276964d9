#pragma once

#include "printing/reportengine.h"

#include <QString>

// The pages' texts as a workbook (.xls when the path ends so, .xlsx otherwise), one sheet a page:
// one row per line of text on the page, its texts left to right; the characters of spaced text (the
// digit cells) join again into one cell. Written whole or not at all. The texts of a page by lines,
// as the workbook's rows.
QList<QVariantList> ReportPageRows(const TReportPage &page);

bool ExportReportSheet(const TPreparedReport &report, const QString &path, QString *error);
