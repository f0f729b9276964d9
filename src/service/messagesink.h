#pragma once

#include <QString>

// Where the protocol classes show what a user must read (warnings with the service's text,
// the transport's failure messages). The shell's message functions implement it; tests use
// a recorder to see exactly what a user would have seen.
class TMessageSink
{
public:
    virtual ~TMessageSink() = default;
    virtual void showWarning(const QString &text) = 0;
    // The service no longer knows this login (expired, or the user's rights changed): the
    // shell offers to log in again; elsewhere it is a warning like any other.
    virtual void loginExpired(const QString &text) { showWarning(text); }
};
