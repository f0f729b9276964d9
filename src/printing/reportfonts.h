#pragma once

#include <QString>
#include <QStringList>

// The Windows font names templates and forms use (宋体, 楷体, Arial) mapped to installed
// families, so that screen, printer and PDF share one set of metrics. TrueType families
// come first: their PDF text extracts as the characters printed. Safe to call again.
void InstallReportFontSubstitutions();

// The families of `families` that neither are installed nor have an installed substitute;
// the report draws them in the default font and the designer names them.
QStringList MissingReportFonts(const QStringList &families);
