#pragma once

#include "platform/ospure.h"

#include <QString>
#include <functional>

class QWidget;

// Asks the user for a file of a kind ("REPORT", "PDF", ...): fileName is preselected on
// entry and holds the choice on success; false when the user cancelled.
using TFileAsker = std::function<bool(TDialogMode mode, const QString &kind, QString &fileName,
                                      QWidget *owner, const QString &title)>;

// The system's file dialogs, starting in the user's documents folder (or home) unless the
// given name is an existing file; a save dialog proposes the given name.
TFileAsker SystemFileAsker();
