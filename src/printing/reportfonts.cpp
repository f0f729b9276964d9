#include "printing/reportfonts.h"

#include <QFont>
#include <QFontDatabase>

void InstallReportFontSubstitutions()
{
    // AR PL UMing is a Song (Ming) face like 宋体 and UKai a Kai face like 楷体; Noto CJK is
    // the fallback (its PDF text maps a few characters, such as 户, to radicals).
    const QStringList song{QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                           QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), song);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
    QFont::insertSubstitutions(QStringLiteral("楷体"),
                               QStringList{QStringLiteral("AR PL UKai CN")} + song);
    QFont::insertSubstitutions(QStringLiteral("KaiTi"),
                               QStringList{QStringLiteral("AR PL UKai CN")} + song);
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               QStringList{QStringLiteral("Liberation Sans"),
                                           QStringLiteral("DejaVu Sans"),
                                           QStringLiteral("Noto Sans CJK SC")});
}

QStringList MissingReportFonts(const QStringList &families)
{
    QStringList missing;
    for (const QString &family : families) {
        bool found = QFontDatabase::hasFamily(family);
        for (const QString &substitute : QFont::substitutes(family))
            found = found || QFontDatabase::hasFamily(substitute);
        if (!found)
            missing.append(family);
    }
    return missing;
}
