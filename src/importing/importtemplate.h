#pragma once

#include <QString>
#include <QStringList>

// The template workbook users fill in for an import: one sheet "Grid" whose first row holds
// the import grid's column titles.
struct TTemplateOutcome
{
    bool saved = false;
    QString message; // why not, for a plain message box
};

inline constexpr char TemplateSheetName[] = "Grid";

// Writes the template to the file, as .xls when its name ends so and as .xlsx otherwise. A
// workbook there that already has a "Grid" sheet is left unchanged and refused; any other
// file there is replaced (the save dialog has asked). The file appears whole or not at all.
TTemplateOutcome SaveImportTemplate(const QStringList &titles, const QString &fileName);
