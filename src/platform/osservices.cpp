/*
 * Implements the parts of the services interface that both systems share, on top of the per-system
 * overrides and the pure rules, and picks at compile time which system's services CreateOsServices
 * builds.
 */
#include "platform/osservices.h"

#include "platform/filedialogs.h"
#include "platform/ospure.h"

#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "platform/windowsservices.h"
#else
#include "platform/linuxservices.h"
#endif

bool TOsServices::ArchiveRunCheck() const
{
    // A parent that cannot be read gives an empty path, which IsArchiveViewer rejects, so the
    // check passes.
    return IsArchiveViewer(ParentExecutable());
}

QString TOsServices::ShellFolder(const QString &name) const
{
    QString folder;
    if (name.compare(u"Desktop", Qt::CaseInsensitive) == 0)
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    else if (name.compare(u"Personal", Qt::CaseInsensitive) == 0)
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return WithTrailingSeparator(folder);
}

bool TOsServices::OpenDialog(const QString &kind, QString &fileName, QWidget *owner,
                             const QString &title)
{
    // Both dialogs ask the overrides afresh on each call, so on Windows the drive types are read
    // again whenever a dialog opens.
    return RunFileDialog(TDialogMode::Open, kind, fileName, owner, title, IsWindows7(),
                         InitialFolder());
}

bool TOsServices::SaveDialog(const QString &kind, QString &fileName, QWidget *owner,
                             const QString &title)
{
    return RunFileDialog(TDialogMode::Save, kind, fileName, owner, title, IsWindows7(),
                         InitialFolder());
}

std::unique_ptr<TOsServices> CreateOsServices()
{
#ifdef Q_OS_WIN
    return std::make_unique<TWindowsServices>();
#else
    return std::make_unique<TLinuxServices>();
#endif
}
