/*
 * Looks up a template's bands and names each band kind. The first band of a kind is found by list
 * order, and font families are collected in order of first use. Each kind maps to its page order,
 * to the designer's caption and to the start of a band's name.
 */
#include "printing/reportmodel.h"

#include <QStringList>

// Searches in list order, so when two bands share a kind the earlier one in `bands` wins. The
// pointer refers into `bands` and lasts only while that list is not changed.
const TReportBand *TReportTemplate::band(TBandKind kind) const
{
    for (const TReportBand &b : bands) {
        if (b.kind == kind)
            return &b;
    }
    return nullptr;
}

TReportBand *TReportTemplate::band(TBandKind kind)
{
    // Reuses the const search; the cast only removes the const that std::as_const added.
    return const_cast<TReportBand *>(std::as_const(*this).band(kind));
}

QStringList TReportTemplate::fontFamilies() const
{
    QStringList families;
    for (const TReportBand &b : bands) {
        for (const TReportObject &object : b.objects) {
            // Keeps first-seen order and compares case-sensitively, so "Arial" and "arial" would
            // both be listed.
            if (!families.contains(object.font.family))
                families.append(object.font.family);
        }
    }
    return families;
}

int BandOrder(TBandKind kind)
{
    // The enum's declaration order is the page order, from ReportTitle as 0 to PageFooter as 5, so
    // reordering the enumerators reorders the bands.
    return int(kind);
}

QString BandKindCaption(TBandKind kind)
{
    switch (kind) {
    case TBandKind::ReportTitle:
        return QStringLiteral("报表标题");
    case TBandKind::PageHeader:
        return QStringLiteral("页眉");
    case TBandKind::ColumnHeader:
        return QStringLiteral("栏头");
    case TBandKind::MasterData:
        return QStringLiteral("主数据");
    case TBandKind::Footer:
        return QStringLiteral("合计");
    case TBandKind::PageFooter:
        return QStringLiteral("页脚");
    }
    // Reached only for a value outside the enumerators, such as an int cast to TBandKind.
    return {};
}

QString BandKindName(TBandKind kind)
{
    switch (kind) {
    case TBandKind::ReportTitle:
        return QStringLiteral("ReportTitle");
    case TBandKind::PageHeader:
        return QStringLiteral("PageHeader");
    case TBandKind::ColumnHeader:
        return QStringLiteral("ColumnHeader");
    case TBandKind::MasterData:
        return QStringLiteral("MasterData");
    case TBandKind::Footer:
        return QStringLiteral("Footer");
    case TBandKind::PageFooter:
        return QStringLiteral("PageFooter");
    }
    return {};
}
