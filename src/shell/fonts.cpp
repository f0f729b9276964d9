/*
 * Installs font substitutions and a default application font, so that Windows font names and
 * Chinese text map to families present on the system.
 */
#include "shell/fonts.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>

void InstallFontSubstitutions()
{
    const QStringList serifCjk{QStringLiteral("Noto Serif CJK SC"),
                               QStringLiteral("Noto Sans CJK SC"),
                               QStringLiteral("WenQuanYi Zen Hei")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), serifCjk);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), serifCjk);
    // The kai family is tried first, then the same fallbacks as the serif names.
    QFont::insertSubstitutions(QStringLiteral("楷体"),
                               QStringList{QStringLiteral("AR PL UKai CN")} + serifCjk);
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               QStringList{QStringLiteral("Liberation Sans"),
                                           QStringLiteral("DejaVu Sans"),
                                           QStringLiteral("Noto Sans CJK SC")});
}

void InstallDefaultFont()
{
    // QFontInfo needs the GUI font database, so without a QGuiApplication nothing is changed.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // Latin text keeps the platform's face and metrics; Chinese text takes the matching sans
    // face instead of whatever the font fallback finds first (often a brush face)
    QFont font = QGuiApplication::font();
    // QFontInfo gives the family actually matched, not the one requested.
    const QString latin = QFontInfo(font).family();
    const QStringList families{latin, QStringLiteral("Noto Sans CJK SC"),
                               QStringLiteral("WenQuanYi Zen Hei")};
    // A repeated call finds the list already set and leaves the application font alone.
    if (font.families() == families)
        return;
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}
