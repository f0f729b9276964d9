#include "shell/fonts.h"

#include <QFont>
#include <QStringList>

void InstallFontSubstitutions()
{
    const QStringList serifCjk{QStringLiteral("Noto Serif CJK SC"),
                               QStringLiteral("Noto Sans CJK SC"),
                               QStringLiteral("WenQuanYi Zen Hei")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), serifCjk);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), serifCjk);
    QFont::insertSubstitutions(QStringLiteral("楷体"),
                               QStringList{QStringLiteral("AR PL UKai CN")} + serifCjk);
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               QStringList{QStringLiteral("Liberation Sans"),
                                           QStringLiteral("DejaVu Sans"),
                                           QStringLiteral("Noto Sans CJK SC")});
}
