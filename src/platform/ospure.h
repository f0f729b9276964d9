#pragma once

#include <QOperatingSystemVersion>
#include <QString>
#include <QStringList>
#include <functional>

// The rules of the operating-system services that need no system: kept apart so that
// tests check them without drives, dialogs or processes.

// Drive types as the system reports them.
enum class TDriveType
{
    NoRootDir,
    Fixed,
    CdRom,
    Remote,
    Removable,
    RamDisk,
    Unknown
};

// "1" fixed, "2" CD-ROM, "3" network, "4" removable, RAM disk or unknown; empty for a
// letter that is not in use (not listed).
QString DriveKindCode(TDriveType type);

// "D:1" and so on, for the letters in use.
QStringList DriveListFrom(const QList<std::pair<QChar, TDriveType>> &drives);

// True when the drive list names the letter as a fixed disk.
bool IsFixedDrive(const QStringList &drives, QChar letter);

// "E:\" when E is a fixed disk, else "D:\" when D is, else "C:\DiskD\" when that folder
// exists, else "C:\".
QString InitialFolderFor(const QStringList &drives,
                         const std::function<bool(const QString &)> &folderExists);

// The file name part of a path written with either separator.
QString FileNamePart(const QString &path);

// True when the executable (trimmed, not empty) is an archive viewer: "winrar.exe",
// "winzip.exe", or one of the Linux archive managers, whatever the case.
bool IsArchiveViewer(const QString &executablePath);

// NT 6.1.
bool IsWindows7Version(const QOperatingSystemVersion &version);

// The folder with one trailing separator ('/' unless it already ends with '\').
QString WithTrailingSeparator(const QString &folder);

enum class TDialogMode
{
    Open,
    Save
};

// How a file dialog of a kind is set up.
struct TFileDialogSetup
{
    QString filter;          // the file-type filter in the "name|patterns|..." form
    QStringList nameFilters; // the same for QFileDialog ("name (pattern pattern)")
    QString defaultSuffix;   // without the dot; empty for none
    bool confirmOverwrite = false;
    bool oldStyle = false; // the pre-Explorer dialog, used on Windows 7
};

// The kind is compared in upper case: "REPORT" (open and save), "XLS" (save only), other.
TFileDialogSetup FileDialogSetupFor(const QString &kind, TDialogMode mode, bool windows7);

// "a(*.x)|*.x|b(*.y;*.z)|*.y;*.z" → {"a (*.x)", "b (*.y *.z)"}.
QStringList NameFiltersFrom(const QString &filter);
