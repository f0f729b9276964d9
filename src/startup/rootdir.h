#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Answers a question about a folder; for canCreate, creating it as a side effect.
using TFolderTest = std::function<bool(const QString &folder)>;

// True when the executable's folder looks like a temporary or archive location: it contains
// "Local\Temp", "zip\" or "rar\", or it is the desktop (compared in lower case, with either
// separator).
bool IsTemporaryOrArchiveFolder(const QString &exeDir, const QString &desktopDir);

// The data root on Windows. exeDir and desktopDir end with a separator; drives is the drive
// list ("D:1" ...). From a temporary or archive location the root is the first of
// D:\Quelmor\ (fixed D), E:\Quelmor\ (fixed E), C:\Quelmor\ that canCreate accepts, written
// with exeDir's separator; otherwise, and when none can be created, exeDir.
QString ChooseRootDir(const QString &exeDir, const QString &desktopDir, const QStringList &drives,
                      const TFolderTest &canCreate);

// True when exeDir is where installed programs live (/usr, /opt, /bin, /sbin and below).
bool IsSystemProgramFolder(const QString &exeDir);

// The data root on Linux: exeDir, unless it is a system program folder, below one of tempDirs
// (the system's temporary folders), a temporary or archive location, the desktop, or not
// writable; then dataLocation's "Quelmor" folder when it can be created (always, for a system
// program folder), otherwise still exeDir.
QString ChooseRootDirLinux(const QString &exeDir, const QString &desktopDir,
                           const QStringList &tempDirs, const QString &dataLocation,
                           const TFolderTest &canCreate, const TFolderTest &isWritable);

// Copies the executable into folder unless a file of its name is already there.
// True when a copy was made.
bool CopyExecutableInto(const QString &executablePath, const QString &folder);
