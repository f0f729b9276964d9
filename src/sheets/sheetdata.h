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
