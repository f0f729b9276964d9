#pragma once

#include <QDateTime>
#include <QString>

// Names next to the program file P with extension E (E with its dot, possibly empty).
// The file a downloaded update is written to: P_yyyy-MM-dd HH-mm-ssE.
QString UpdateTargetName(const QString &programFile, const QDateTime &now);
// The previous program kept after an update: P.oldE.
QString PreviousProgramName(const QString &programFile);
// Deletes the previous program left by an update, if there is one.
void DeletePreviousProgram(const QString &programFile);
