#pragma once

#include <QString>
#include <QStringList>

// Starts the program's own executable again, with the same arguments, and asks the running
// instance to end in order (the event loop returns, the program-wide objects are freed).
// False, and nothing ends, when the new process cannot be started.
bool RestartProgram();

// The same with a given program and arguments.
bool RestartProgram(const QString &program, const QStringList &arguments);
