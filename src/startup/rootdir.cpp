#include "startup/rootdir.h"

#include "platform/ospure.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>

namespace {

QString ComparableFolder(const QString &folder)
{
    QString text = folder.toLower();
    text.replace(u'/', u'\\');
    return text;
}

} // namespace

bool IsTemporaryOrArchiveFolder(const QString &exeDir, const QString &desktopDir)
{
    const QString folder = ComparableFolder(exeDir);
    return folder.contains(u"local\\temp") || folder.contains(u"zip\\") ||
           folder.contains(u"rar\\") || folder == ComparableFolder(desktopDir);
}

QString ChooseRootDir(const QString &exeDir, const QString &desktopDir, const QStringList &drives,
                      const TFolderTest &canCreate)
{
    if (!IsTemporaryOrArchiveFolder(exeDir, desktopDir))
        return exeDir;
    const QChar separator = exeDir.endsWith(u'/') ? u'/' : u'\\';
    const auto candidate = [separator](char16_t letter) {
        return QString(QChar(letter)) + u':' + separator + QStringLiteral("Quelmor") + separator;
    };
    for (const char16_t letter : {u'D', u'E'}) {
        if (IsFixedDrive(drives, QChar(letter)) && canCreate(candidate(letter)))
            return candidate(letter);
    }
    if (canCreate(candidate(u'C')))
        return candidate(u'C');
    return exeDir;
}

QString ChooseRootDirLinux(const QString &exeDir, const QString &desktopDir,
                           const QStringList &tempDirs, const QString &dataLocation,
                           const TFolderTest &canCreate, const TFolderTest &isWritable)
{
    const bool temporary = std::any_of(tempDirs.begin(), tempDirs.end(), [&](const QString &dir) {
        return !dir.isEmpty() && exeDir.startsWith(WithTrailingSeparator(dir));
    });
    const bool away =
        temporary || IsTemporaryOrArchiveFolder(exeDir, desktopDir) || !isWritable(exeDir);
    if (!away || dataLocation.isEmpty())
        return exeDir;
    const QString candidate = WithTrailingSeparator(dataLocation) + QStringLiteral("Quelmor/");
    return canCreate(candidate) ? candidate : exeDir;
}

bool CopyExecutableInto(const QString &executablePath, const QString &folder)
{
    const QString target = WithTrailingSeparator(folder) + QFileInfo(executablePath).fileName();
    if (QFileInfo::exists(target))
        return false;
    return QFile::copy(executablePath, target);
}
