/*
 * Waits on the event loop in short pauses and grabs widget pictures for the picture mode.
 */
#include "platform/pictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QEventLoop pause;
        // The time-out is checked only between 20 ms pauses, so it can be overrun by up to one
        // pause.
        QTimer::singleShot(20, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return true;
}

bool SaveWidgetPicture(QWidget *widget, const QDir &folder, const QString &fileName)
{
    // The condition never holds, so this just lets events run for about 150 ms.
    WaitUntil([] { return false; }, 150);
    return widget && widget->grab().save(folder.filePath(fileName));
}
