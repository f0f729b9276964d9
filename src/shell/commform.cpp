/*
 * Lets a form end the QDialog that directly hosts it with a stored result, or close itself when no
 * dialog hosts it, and passes information and warning texts to the shared message box.
 */
#include "shell/commform.h"

#include "shell/pubfunc.h"

#include <QDialog>

TCommForm::TCommForm(QWidget *parent) : QWidget(parent) {}

QDialog *TCommForm::hostDialog() const
{
    return qobject_cast<QDialog *>(parentWidget());
}

void TCommForm::setModalResult(int result)
{
    m_modalResult = result;
    if (QDialog *dialog = hostDialog())
        dialog->done(result);
}

void TCommForm::closeForm()
{
    if (QDialog *dialog = hostDialog())
        dialog->done(m_modalResult);
    else
        close();
}

void TCommForm::copyDataMessage(int kind, const QString &text)
{
    if (kind == InfoMessage || kind == WarningMessage)
        TPubFunc::ShowMessageBox(text, kind);
}
