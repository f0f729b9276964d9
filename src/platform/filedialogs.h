#pragma once

#include "platform/ospure.h"

#include <QString>

class QWidget;

// Shows the toolkit's file dialog set up for the kind; see TOsServices::OpenDialog.
// An existing fileName is preselected and the dialog starts in its folder; otherwise it
// starts in initialFolder, a save dialog with fileName's own name proposed.
bool RunFileDialog(TDialogMode mode, const QString &kind, QString &fileName, QWidget *owner,
                   const QString &title, bool windows7, const QString &initialFolder);
