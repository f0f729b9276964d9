/*
 * Builds a message box from the given icon, caption, text and buttons and runs it through
 * RunModal, returning the button it ended with.
 */
#include "printing/reportbox.h"

#include "platform/modal.h"

QMessageBox::StandardButton RunReportBox(QWidget *parent, QMessageBox::Icon icon,
                                         const QString &caption, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(RunModal(box));
}
