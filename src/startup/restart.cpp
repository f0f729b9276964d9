#include "startup/restart.h"

#include <QCoreApplication>
#include <QProcess>

bool RestartProgram()
{
    return RestartProgram(QCoreApplication::applicationFilePath(),
                          QCoreApplication::arguments().mid(1));
}

bool RestartProgram(const QString &program, const QStringList &arguments)
{
    if (!QProcess::startDetached(program, arguments))
        return false;
    // queued, so that the caller finishes what it is doing before the loop ends
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
    return true;
}
