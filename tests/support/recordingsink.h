#pragma once

#include "service/messagesink.h"

#include <QStringList>

// Keeps every warning a user would have seen, in order.
class TRecordingSink : public TMessageSink
{
public:
    void showWarning(const QString &text) override { warnings.append(text); }
    QStringList warnings;
};
