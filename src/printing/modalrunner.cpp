/*
 * Runs the report windows' dialogs either through the runner handed in or, when the runner is
 * empty, through the dialog's own exec loop.
 */
#include "printing/modalrunner.h"

#include <QDialog>

int RunReportModal(const TModalRunner &runner, QDialog &dialog)
{
    return runner ? runner(dialog) : dialog.exec();
}

QMessageBox::StandardButton RunReportBox(const TModalRunner &runner, QWidget *parent,
                                         QMessageBox::Icon icon, const QString &caption,
                                         const QString &text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // The runner's int is the button the box ended with, read back as a standard button.
    return QMessageBox::StandardButton(RunReportModal(runner, box));
}
