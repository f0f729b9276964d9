#pragma once

#include "printing/reportengine.h"

#include <QString>

// The pages' texts as a word-processor document (.rtf): one table, one row per line of text
// on the pages (as the workbook export reads them), the first line in bold. Written whole or
// not at all; false with the reason in the user's words.
bool ExportReportRtf(const TPreparedReport &report, const QString &path, QString *error);
