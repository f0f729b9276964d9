#pragma once

#include <QWidget>

class QDialog;

// Base of every form of the program. A form is either a page inside the main window, the
// main window itself, or the content of a modal dialog run by the page manager; in the last
// case setModalResult ends the dialog.
class TCommForm : public QWidget
{
    Q_OBJECT

public:
    explicit TCommForm(QWidget *parent = nullptr);

    // The dialog this form runs in, or null.
    QDialog *hostDialog() const;

    // Ends the dialog the form runs in with the result (QDialog::Accepted is OK); a form
    // that is no dialog closes.
    void setModalResult(int result);
    int modalResult() const { return m_modalResult; }

    // Closes the form: the dialog it runs in ends with its modal result, any other form closes.
    void closeForm();

    // Asked before the page goes (its tab closed, 取消, the program closing): false keeps
    // it. A page holding unsaved work asks the person first.
    virtual bool CanDropPage() { return true; }

    // Shows text as a box of the kind (1 information, 2 warning); other kinds are ignored.
    // Message boxes of the whole program are handed to the main window through this call.
    Q_INVOKABLE void copyDataMessage(int kind, const QString &text);

private:
    int m_modalResult = 0;
};
