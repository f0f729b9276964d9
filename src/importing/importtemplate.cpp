/*
 * Writes a one-sheet template workbook whose single header row holds the given titles, using the
 * .xls writer when the file name's suffix is "xls" in any case and the .xlsx writer otherwise. A
 * file that already exists is first read for its sheet names, and a sheet named like
 * TemplateSheetName (ignoring case) makes it return unsaved with a message. A failed write returns
 * the writer's error text in the message.
 */
#include "importing/importtemplate.h"

#include "sheets/sheetreader.h"
#include "sheets/xlswriter.h"
#include "sheets/xlsxwriter.h"

#include <QFileInfo>

TTemplateOutcome SaveImportTemplate(const QStringList &titles, const QString &fileName)
{
    TTemplateOutcome outcome;
    const QFileInfo target(fileName);
    if (target.exists()) {
        TSheetReadOptions namesOnly;
        namesOnly.namesOnly = true;
        // Only the sheet names are needed to decide whether the file already holds a template
        // sheet.
        const TSheetReadResult existing = ReadWorkbook(fileName, namesOnly);
        for (const QString &name : existing.sheetNames) {
            if (name.compare(QLatin1StringView(TemplateSheetName), Qt::CaseInsensitive) == 0) {
                outcome.message = QStringLiteral("“%1”已经存在。请检查确认！").arg(name);
                return outcome;
            }
        }
    }

    TSheetData sheet;
    sheet.name = QLatin1StringView(TemplateSheetName);
    // The titles become the only row, and headerRows marks that row as the header.
    sheet.rows << QVariantList(titles.cbegin(), titles.cend());
    sheet.headerRows = 1;
    for (qsizetype i = 0; i < titles.size(); ++i)
        sheet.columnWidths << 14;
    QString error;
    const bool written = target.suffix().compare(u"xls", Qt::CaseInsensitive) == 0
                             ? WriteXlsFile(fileName, {sheet}, &error)
                             : WriteXlsxFile(fileName, {sheet}, &error);
    if (!written) {
        outcome.message = QStringLiteral("生成EXCEL文件失败：%1").arg(error);
        return outcome;
    }
    outcome.saved = true;
    return outcome;
}
