#pragma once

#include <QString>
#include <QStringList>

// The installed families a report font stands for, best first. The Windows names templates
// use map to TrueType faces first (宋体 → AR PL UMing, 楷体 → AR PL UKai, Arial → Liberation
// Sans), whose PDF text extracts as the characters printed, then to Noto CJK; any other name
// comes first itself, with the CJK faces behind it for the characters it lacks. Only the
// report's fonts use this mapping: it changes nothing program-wide.
QStringList ReportFontFamilies(const QString &family);

// The families of `families` for which none of ReportFontFamilies is installed; the report
// draws them in a fallback face and the designer names them.
QStringList MissingReportFonts(const QStringList &families);
