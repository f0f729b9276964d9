/*
 * Holds the system-free rules behind the operating-system services: coding drive types into
 * drive-list items and picking a dialog's start folder from them, recognising an archive viewer by
 * its executable's file name, and building file-dialog setups from a kind. Apart from the
 * folder-exists callback each function works only on its arguments, so the Windows and Linux
 * services and tests can feed it real or made-up readings.
 */
#include "platform/ospure.h"

QString DriveKindCode(TDriveType type)
{
    switch (type) {
    case TDriveType::NoRootDir:
        return {};
    case TDriveType::Fixed:
        return QStringLiteral("1");
    case TDriveType::CdRom:
        return QStringLiteral("2");
    case TDriveType::Remote:
        return QStringLiteral("3");
    case TDriveType::Removable:
    case TDriveType::RamDisk:
    case TDriveType::Unknown:
        break;
    }
    return QStringLiteral("4");
}

QStringList DriveListFrom(const QList<std::pair<QChar, TDriveType>> &drives)
{
    QStringList items;
    // Letters with an empty code are dropped; for example {('d', Fixed), ('e', NoRootDir), ('f',
    // CdRom)} gives {"D:1", "F:2"}.
    for (const auto &[letter, type] : drives) {
        const QString code = DriveKindCode(type);
        if (!code.isEmpty())
            items << QString(letter.toUpper()) + u':' + code;
    }
    return items;
}

bool IsFixedDrive(const QStringList &drives, QChar letter)
{
    // Only an exact "X:1" item counts, so "D:2" for a CD-ROM at D does not; case is ignored.
    const QString item = QString(letter.toUpper()) + QStringLiteral(":1");
    return drives.contains(item, Qt::CaseInsensitive);
}

QString InitialFolderFor(const QStringList &drives,
                         const std::function<bool(const QString &)> &folderExists)
{
    if (IsFixedDrive(drives, u'E'))
        return QStringLiteral("E:\\");
    if (IsFixedDrive(drives, u'D'))
        return QStringLiteral("D:\\");
    const QString diskD = QStringLiteral("C:\\DiskD\\");
    if (folderExists && folderExists(diskD))
        return diskD;
    return QStringLiteral("C:\\");
}

QString FileNamePart(const QString &path)
{
    // lastIndexOf gives -1 for a missing separator, so with neither the cut is -1 and the whole
    // path is returned; "C:\Tools/x\WinRAR.exe" gives "WinRAR.exe".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

bool IsArchiveViewer(const QString &executablePath)
{
    const QString path = executablePath.trimmed();
    if (path.isEmpty())
        return false;
    // The Windows viewers, and the Linux archive managers that run a file from their own
    // temporary folder.
    static constexpr const char16_t *viewers[] = {u"winrar.exe", u"winzip.exe", u"file-roller",
                                                  u"ark",        u"xarchiver",  u"engrampa"};
    // The whole lowered file name must equal a listed name, so "/usr/bin/ark" matches but "ark.sh"
    // does not.
    const QString name = FileNamePart(path).toLower();
    for (const char16_t *viewer : viewers) {
        if (name == QStringView(viewer))
            return true;
    }
    return false;
}

bool IsWindows7Version(const QOperatingSystemVersion &version)
{
    return version.type() == QOperatingSystemVersion::Windows && version.majorVersion() == 6 &&
           version.minorVersion() == 1;
}

QString WithTrailingSeparator(const QString &folder)
{
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder;
    return folder + u'/';
}

QStringList NameFiltersFrom(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(u'|');
    // Parts are taken two at a time as name and patterns; a trailing unpaired part is ignored, and
    // an empty filter splits into one part and gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        // The bracketed list in the name is dropped and rebuilt from the patterns part, so
        // "EXCEL(*.xls;*.xlsx)" with "*.xls;*.xlsx" becomes "EXCEL (*.xls *.xlsx)".
        const qsizetype bracket = name.indexOf(u'(');
        if (bracket >= 0)
            name.truncate(bracket);
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        result << name.trimmed() + QStringLiteral(" (") + patterns + u')';
    }
    return result;
}

TFileDialogSetup FileDialogSetupFor(const QString &kind, TDialogMode mode, bool windows7)
{
    TFileDialogSetup setup;
    const QString upper = kind.toUpper();
    // Any kind not matched here, or a save-only kind in open mode, leaves the filter and suffix
    // empty, and so the name filters too.
    if (upper == u"REPORT") {
        setup.defaultSuffix = QStringLiteral("fr3");
        setup.filter = QStringLiteral("报表文件(*.fr3)|*.fr3|所有文件(*.*)|*.*");
    } else if (upper == u"XLS" && mode == TDialogMode::Save) {
        setup.defaultSuffix = QStringLiteral("xls");
        setup.filter = QStringLiteral("EXCEL(*.xls;*.xlsx)|*.xls;*.xlsx");
    } else if (upper == u"PDF" && mode == TDialogMode::Save) { // the print preview's exports
        setup.defaultSuffix = QStringLiteral("pdf");
        setup.filter = QStringLiteral("PDF文件(*.pdf)|*.pdf");
    } else if (upper == u"RTF" && mode == TDialogMode::Save) {
        setup.defaultSuffix = QStringLiteral("rtf");
        setup.filter = QStringLiteral("RTF格式(*.rtf)|*.rtf");
    } else if (upper == u"PICTURE" && mode == TDialogMode::Save) {
        setup.defaultSuffix = QStringLiteral("png");
        setup.filter = QStringLiteral("PNG图片(*.png)|*.png|JPEG图片(*.jpg;*.jpeg)|*.jpg;*.jpeg");
    } else if (upper == u"CHART" && mode == TDialogMode::Save) { // a chart: picture or PDF
        setup.defaultSuffix = QStringLiteral("png");
        setup.filter = QStringLiteral("PNG图片(*.png)|*.png|PDF文件(*.pdf)|*.pdf");
    }
    setup.nameFilters = NameFiltersFrom(setup.filter);
    setup.confirmOverwrite = mode == TDialogMode::Save;
    setup.oldStyle = windows7;
    return setup;
}
