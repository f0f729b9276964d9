#include "platform/osservices.h"

#include "platform/ospure.h"

#ifdef Q_OS_WIN
#include "platform/windowsservices.h"
#else
#include "platform/linuxservices.h"
#endif

bool TOsServices::ArchiveRunCheck() const
{
    return IsArchiveViewer(ParentExecutable());
}

std::unique_ptr<TOsServices> CreateOsServices()
{
#ifdef Q_OS_WIN
    return std::make_unique<TWindowsServices>();
#else
    return std::make_unique<TLinuxServices>();
#endif
}
