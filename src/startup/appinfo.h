#pragma once

#include "common/version.h"

#include <QString>

// The title the program runs under and sends to the service, and its version.
inline QString ApplicationTitle()
{
    return QStringLiteral("BrenvikQuelmor软件");
}

inline QString ProgramVersion()
{
    return QStringLiteral(QUELMOR_VERSION);
}

// The name of the desktop entry (without ".desktop") and of the AppStream component, so
// that desktops match the program's windows to its menu entry and icon.
inline QString DesktopEntryId()
{
    return QStringLiteral("com.brenvikquelmor.Quelmor");
}
