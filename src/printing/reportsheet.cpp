/*
 * Turns the text items of prepared pages into spreadsheet rows and writes them as a workbook, one
 * sheet per page. ReportPageRows keeps only text items, orders them by line and then by left edge,
 * and joins consecutive pieces of one named object into a single cell. ExportReportSheet calls it
 * for each page and picks the writer from the path's suffix.
 */
#include "printing/reportsheet.h"

#include "sheets/xlswriter.h"
#include "sheets/xlsxwriter.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Texts whose tops lie within this distance (mm) share a row.
constexpr double RowTolerance = 1.0;

} // namespace

QList<QVariantList> ReportPageRows(const TReportPage &page)
{
    QList<const TDrawItem *> texts;
    for (const TDrawItem &item : page.items) {
        if (item.kind == TDrawItem::Kind::Text)
            texts.append(&item);
    }
    std::stable_sort(texts.begin(), texts.end(), [](const TDrawItem *a, const TDrawItem *b) {
        if (qAbs(a->rect.top() - b->rect.top()) > RowTolerance)
            return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    QList<QVariantList> rows;
    QVariantList row;
    double rowTop = texts.isEmpty() ? 0 : texts.first()->rect.top();
    QString lastObject;
    for (const TDrawItem *item : std::as_const(texts)) {
        // Each item is compared with the top of the row's first item, not with the previous item:
        // tops 10.0, 10.8 and 11.5 give two rows, because 11.5 is 1.5 mm below 10.0.
        if (qAbs(item->rect.top() - rowTop) > RowTolerance) {
            rows.append(row);
            row.clear();
            lastObject.clear();
            rowTop = item->rect.top();
        }
        // Unnamed objects never merge, and merging stops at a row break because lastObject is
        // cleared there.
        if (!row.isEmpty() && !item->object.isEmpty() && item->object == lastObject)
            row.last() = row.last().toString() + item->text;
        else
            row.append(item->text);
        lastObject = item->object;
    }
    if (!row.isEmpty())
        rows.append(row);
    return rows;
}

bool ExportReportSheet(const TPreparedReport &report, const QString &path, QString *error)
{
    QList<TSheetData> sheets;
    for (int i = 0; i < report.pages.size(); ++i)
        sheets.append({QStringLiteral("第%1页").arg(i + 1), ReportPageRows(report.pages[i])});
    QString reason;
    // the file's name says which workbook: a ".xls" holding an .xlsx package makes
    // spreadsheet programs warn or refuse
    const bool xls = QFileInfo(path).suffix().compare(u"xls", Qt::CaseInsensitive) == 0;
    // Any other suffix, or none, writes .xlsx.
    if (xls ? WriteXlsFile(path, sheets, &reason) : WriteXlsxFile(path, sheets, &reason))
        return true;
    if (error)
        *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, reason);
    return false;
}
