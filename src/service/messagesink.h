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
};
