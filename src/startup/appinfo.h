#pragma once

#include <QString>

// The title the program runs under and sends to the service, and its version.
inline QString ApplicationTitle()
{
    return QStringLiteral("BrenvikQuelmor软件");
}

inline QString ProgramVersion()
{
    return QStringLiteral("1.0.3");
}
