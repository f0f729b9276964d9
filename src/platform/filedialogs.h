#pragma once

#include "platform/ospure.h"

#include <QString>

class QFileDialog;
class QWidget;

// Shows the toolkit's file dialog set up for the kind; see TOsServices::OpenDialog.
// An existing fileName is preselected and the dialog starts in its folder; otherwise it
// starts in initialFolder, a save dialog with fileName's own name proposed.
bool RunFileDialog(TDialogMode mode, const QString &kind, QString &fileName, QWidget *owner,
                   const QString &title, bool windows7, const QString &initialFolder);

// The dialog's file list shows its dates in Chinese form ("2026/12/13 16:30"), whatever
// the machine's locale ("13 Dec 2026"). Call before the dialog is shown.
void UseChineseDates(QFileDialog &dialog);
