/*
 * Derives the names of files kept next to the program during a self-update. The path is split
 * before its last suffix, and a timestamp or .old is inserted there.
 */
#include "shell/selfupdate.h"

#include <QFile>
#include <QFileInfo>

namespace {

// P (folder and name up to the extension) and E (the extension with its dot, or empty).
std::pair<QString, QString> splitExtension(const QString &programFile)
{
    const QFileInfo info(programFile);
    const QString suffix = info.suffix();
    // A dotfile such as .profile has no extension: its whole name is the suffix, so the path is
    // returned unsplit.
    if (suffix.isEmpty() || info.fileName() == QLatin1Char('.') + suffix)
        return {programFile, QString()};
    // Example: /opt/app/shop.exe splits into /opt/app/shop and .exe, so PreviousProgramName yields
    // /opt/app/shop.old.exe.
    return {programFile.left(programFile.size() - suffix.size() - 1), QLatin1Char('.') + suffix};
}

} // namespace

QString UpdateTargetName(const QString &programFile, const QDateTime &now)
{
    const auto [stem, extension] = splitExtension(programFile);
    return stem + QLatin1Char('_') + now.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) +
           extension;
}

QString PreviousProgramName(const QString &programFile)
{
    const auto [stem, extension] = splitExtension(programFile);
    return stem + QStringLiteral(".old") + extension;
}

void DeletePreviousProgram(const QString &programFile)
{
    const QString previous = PreviousProgramName(programFile);
    if (QFileInfo::exists(previous))
        QFile::remove(previous);
}
