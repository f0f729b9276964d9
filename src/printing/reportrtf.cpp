#include "printing/reportrtf.h"

#include "grid/exportwriters.h"
#include "printing/reportsheet.h"
#include "sheets/savefile.h"

#include <algorithm>

namespace {

constexpr int TableWidthPixels = 620; // the table fills an A4 page's text width (15 twips a pixel)

} // namespace

bool ExportReportRtf(const TPreparedReport &report, const QString &path, QString *error)
{
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, reason);
        return false;
    };
    QList<QStringList> lines;
    qsizetype columns = 1;
    for (const TReportPage &page : report.pages) {
        for (const QVariantList &row : ReportPageRows(page)) {
            QStringList texts;
            for (const QVariant &cell : row)
                texts.append(cell.toString());
            columns = std::max(columns, texts.size());
            lines.append(texts);
        }
    }
    if (lines.isEmpty())
        return fail(QStringLiteral("报表没有页面"));
    TGridExportData data;
    data.titles = lines.takeFirst(); // the report's first line (its title) heads the table
    data.texts = lines;
    while (data.titles.size() < columns) // the table is as wide as its longest line
        data.titles.append(QString());
    data.numeric = QList<bool>(columns, false);
    data.widths = QList<int>(columns, int(TableWidthPixels / columns));
    QString reason;
    const std::optional<QByteArray> bytes = ExportBytes(data, TExportFormat::Rtf, &reason);
    if (!bytes)
        return fail(reason);
    if (!SaveFileBytes(path, *bytes, &reason))
        return fail(reason);
    return true;
}
