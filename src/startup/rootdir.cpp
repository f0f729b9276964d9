/*
 * Decides where the program keeps its data: the executable's folder, or a Quelmor folder elsewhere
 * when the executable runs from a temporary, archive or desktop location, or on Linux from a
 * system or unwritable folder. Folder checks come in as TFolderTest callbacks, so the choice
 * itself touches the disk only through them. CopyExecutableInto places the executable beside a
 * moved root.
 */
#include "startup/rootdir.h"

#include "platform/ospure.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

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
    // The candidate keeps exeDir's separator, so exeDir "C:/Temp/x/" yields "D:/Quelmor/".
    const QChar separator = exeDir.endsWith(u'/') ? u'/' : u'\\';
    const auto candidate = [separator](char16_t letter) {
        return QString(QChar(letter)) + u':' + separator + QStringLiteral("Quelmor") + separator;
    };
    for (const char16_t letter : {u'D', u'E'}) {
        if (IsFixedDrive(drives, QChar(letter)) && canCreate(candidate(letter)))
            return candidate(letter);
    }
    // Drive C is tried without the fixed-drive test.
    if (canCreate(candidate(u'C')))
        return candidate(u'C');
    return exeDir;
}

bool IsSystemProgramFolder(const QString &exeDir)
{
    static const QStringList systemFolders{QStringLiteral("/usr/"), QStringLiteral("/opt/"),
                                           QStringLiteral("/bin/"), QStringLiteral("/sbin/")};
    const QString folder = WithTrailingSeparator(exeDir);
    return std::any_of(systemFolders.begin(), systemFolders.end(),
                       [&](const QString &system) { return folder.startsWith(system); });
}

QString ChooseRootDirLinux(const QString &exeDir, const QString &desktopDir,
                           const QStringList &tempDirs, const QString &dataLocation,
                           const TFolderTest &canCreate, const TFolderTest &isWritable)
{
    // Empty entries are skipped. A temp folder matches only up to a separator, so "/tmp" matches
    // "/tmp/x/" but not "/tmpdata/".
    const bool temporary = std::any_of(tempDirs.begin(), tempDirs.end(), [&](const QString &dir) {
        return !dir.isEmpty() && exeDir.startsWith(WithTrailingSeparator(dir));
    });
    // an installed program's folder is never a data root, even for root who may write there
    const bool installed = IsSystemProgramFolder(exeDir);
    const bool away = installed || temporary || IsTemporaryOrArchiveFolder(exeDir, desktopDir) ||
                      !isWritable(exeDir);
    if (!away || dataLocation.isEmpty())
        return exeDir;
    const QString candidate = WithTrailingSeparator(dataLocation) + QStringLiteral("Quelmor/");
    // canCreate is tried first in every case; for a system folder the candidate is returned even
    // when that fails, since exeDir is never used there.
    return canCreate(candidate) || installed ? candidate : exeDir;
}

bool CopyExecutableInto(const QString &executablePath, const QString &folder)
{
    const QString target = WithTrailingSeparator(folder) + QFileInfo(executablePath).fileName();
    // Returns false both when a file of that name exists and when the copy fails.
    if (QFileInfo::exists(target))
        return false;
    return QFile::copy(executablePath, target);
}
