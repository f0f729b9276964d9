#pragma once

#include <functional>

class QDir;
class QString;
class QWidget;

// Helpers of the run command's picture mode, which drives the pages itself.

// Lets the event loop run until the condition holds or the time is up; false on time-out.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs);

// Lets the last layout and paint happen, then writes the widget's picture (PNG) into the
// folder. False when there is no widget or the file cannot be written.
bool SaveWidgetPicture(QWidget *widget, const QDir &folder, const QString &fileName);
