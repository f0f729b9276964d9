/*
 * Maps a report's font family to an ordered list of installed families to try, always ending with
 * a fixed list of CJK faces. It also reports which requested families have no usable face
 * installed.
 */
#include "printing/reportfonts.h"

#include <QFontDatabase>

namespace {

QStringList songFaces()
{
    return {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")};
}

} // namespace

QStringList ReportFontFamilies(const QString &family)
{
    if (family == u"宋体" || family.compare(u"SimSun", Qt::CaseInsensitive) == 0)
        return songFaces();
    if (family == u"楷体" || family.compare(u"KaiTi", Qt::CaseInsensitive) == 0)
        return QStringList{QStringLiteral("AR PL UKai CN")} + songFaces();
    if (family.compare(u"Arial", Qt::CaseInsensitive) == 0)
        return QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")} +
               songFaces();
    return QStringList{family} + songFaces();
}

QStringList MissingReportFonts(const QStringList &families)
{
    QStringList missing;
    for (const QString &family : families) {
        const QStringList faces = ReportFontFamilies(family);
        // other names count as present only when installed themselves
        const QStringList wanted = faces.first() == family ? QStringList{family} : faces;
        bool found = false;
        for (const QString &face : wanted)
            found = found || QFontDatabase::hasFamily(face);
        if (!found)
            missing.append(family);
    }
    return missing;
}
