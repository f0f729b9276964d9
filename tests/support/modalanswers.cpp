/*
 * Answers modal dialogs in tests by installing a hook for as long as the object lives, then
 * putting back the hook it replaced, so instances nest. Message boxes are recorded, then answered
 * from the answer queue. Other dialogs are counted, shown and passed to the next driver, then
 * waited on until they finish or the time-out passes.
 */
#include "support/modalanswers.h"

#include "shell/modal.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

ModalAnswers::ModalAnswers()
{
    // The lambda captures this, which is why the header deletes copying; the returned hook is kept
    // only so the destructor can restore it.
    m_previous = SetModalHook([this](QDialog &dialog) { return answer(dialog); });
}

ModalAnswers::~ModalAnswers()
{
    SetModalHook(std::move(m_previous));
}

QStringList ModalAnswers::texts() const
{
    QStringList result;
    for (const ShownBox &box : m_boxes)
        result << box.text;
    return result;
}

void ModalAnswers::clear()
{
    m_answers.clear();
    m_drivers.clear();
    m_boxes.clear();
    m_dialogsRun = 0;
}

int ModalAnswers::answer(QDialog &dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
        m_boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                        box->windowModality(), box->parentWidget()});
        if (!m_answers.isEmpty())
            return m_answers.dequeue();
        // With no queued answer, a box offering a No button gets No and any other box gets Ok,
        // whether or not it shows an Ok button.
        return box->standardButtons().testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    }

    ++m_dialogsRun;
    if (m_drivers.isEmpty())
        return QDialog::Rejected;
    const auto driver = m_drivers.dequeue();
    // The result is set to Rejected before the driver runs, so a dialog closed without a result
    // being set reports Rejected.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    driver(dialog);
    // A driver that ends the dialog leaves it hidden. One that only starts something leaves it
    // visible, so a local loop waits for finished or DialogTimeoutMs, whichever comes first, and
    // anything still open is rejected.
    if (dialog.isVisible()) {
        QEventLoop loop;
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(DialogTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (dialog.isVisible())
            dialog.reject();
    }
    return dialog.result();
}

void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar character : text) {
        // ASCII characters are sent as key clicks. Any other character is sent as committed text
        // with Key_unknown, one event per QChar.
        if (character.unicode() < 128)
            QTest::keyClick(widget, char(character.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character),
                                Qt::NoModifier);
    }
}
