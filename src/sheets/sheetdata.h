#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One sheet of a workbook as the writers take it: rows of cells, each a QString, a number
// (int, qlonglong, double), a bool or null (an empty cell). Anything else is written as its
// text.
struct TSheetData
{
    QString name;
    QList<QVariantList> rows;
    QList<double> columnWidths{}; // in characters; missing entries keep the default width
    int headerRows = 0;           // leading rows written in bold (column titles)
};

// Why the sheets cannot be written in a format with these limits ("a workbook needs at least
// one sheet", too many rows or columns), or an empty text when they fit. Both writers check
// the same way before they write anything.
inline QString SheetsDoNotFit(const QList<TSheetData> &sheets, qsizetype maxRows,
                              qsizetype maxColumns, const QString &format)
{
    if (sheets.isEmpty())
        return QStringLiteral("a workbook needs at least one sheet");
    for (const TSheetData &sheet : sheets) {
        if (sheet.rows.size() > maxRows)
            return QStringLiteral("%1 rows do not fit in an %2 sheet (at most %3)")
                .arg(sheet.rows.size())
                .arg(format)
                .arg(maxRows);
        for (const QVariantList &row : sheet.rows)
            if (row.size() > maxColumns)
                return QStringLiteral("%1 columns do not fit in an %2 sheet (at most %3)")
                    .arg(row.size())
                    .arg(format)
                    .arg(maxColumns);
    }
    return {};
}
