#pragma once

#include <QByteArray>

// Tells the service manager the service's state ("READY=1", "STOPPING=1", "STATUS=…")
// through the datagram socket named by $NOTIFY_SOCKET, as systemd's Type=notify expects.
// Without the variable it does nothing and returns false; a failed send returns false too.
bool NotifyServiceManager(const QByteArray &state);
