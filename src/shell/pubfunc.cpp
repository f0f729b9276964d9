/*
 * Keeps the common message object as a file-wide singleton, with free functions built on it. When
 * a main window is set, information and warning texts go to its copyDataMessage slot through the
 * window's queue. Otherwise they open directly as application-modal boxes. Questions always open
 * directly and block until answered. Toasts go to the instance's toast window.
 */
#include "shell/pubfunc.h"

#include "shell/delaymsgform.h"
#include "shell/fonts.h"
#include "shell/modal.h"

#include <QMessageBox>
#include <QMetaObject>

namespace {

// Set by the constructor and cleared only by the destructor of the same instance, so an earlier
// object going away never clears a later one.
TPubFunc *theInstance = nullptr;

QWidget *boxOwner()
{
    return theInstance ? theInstance->mainWindow() : nullptr;
}

// The boxes are application-modal, the nearest Qt has to system-modal.
QMessageBox::StandardButton runBox(QMessageBox::Icon icon, const QString &caption,
                                   const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, caption, text, buttons, boxOwner());
    box.setWindowModality(Qt::ApplicationModal);
    // The int from RunModal is cast back to the button enum, and AskQuestion compares it with Yes.
    return QMessageBox::StandardButton(RunModal(box));
}

void showKind(const QString &text, int kind)
{
    QWidget *window = boxOwner();
    if (window)
        TPubFunc::SendCopyData(window, text, kind);
    else
        TPubFunc::ShowMessageBox(text, kind);
}

} // namespace

TPubFunc::TPubFunc(QObject *parent) : QObject(parent)
{
    InstallFontSubstitutions();
    InstallDefaultFont();
    m_toast = std::make_unique<TDelayMsgForm>();
    theInstance = this;
}

TPubFunc::~TPubFunc()
{
    if (theInstance == this)
        theInstance = nullptr;
}

TPubFunc *TPubFunc::instance()
{
    return theInstance;
}

void TPubFunc::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
}

void TPubFunc::ShowMessageBox(const QString &text, int kind)
{
    // a box with only an icon and 确定 tells nothing
    if (text.trimmed().isEmpty())
        return;
    switch (kind) {
    case InfoMessage:
        runBox(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok);
        break;
    case WarningMessage:
        runBox(QMessageBox::Warning, QStringLiteral("警告"), text, QMessageBox::Ok);
        break;
    default:
        break;
    }
}

void TPubFunc::SendCopyData(QWidget *window, const QString &text, int kind)
{
    // The slot is invoked by name. If the window has no matching copyDataMessage(int, QString),
    // the call fails and nothing is shown.
    QMetaObject::invokeMethod(window, "copyDataMessage", Qt::QueuedConnection, Q_ARG(int, kind),
                              Q_ARG(QString, text));
}

void ShowInfo(const QString &text)
{
    showKind(text, InfoMessage);
}

void ShowWarning(const QString &text)
{
    showKind(text, WarningMessage);
}

bool AskQuestion(const QString &text, const QString &caption)
{
    const QString title = caption.isEmpty() ? QStringLiteral("询问") : caption;
    return runBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void ShowToast(const QString &text)
{
    ShowToastFor(text, 1.5);
}

void ShowToastFor(const QString &text, double seconds)
{
    // Without an instance or a toast window the text is dropped silently.
    if (theInstance && theInstance->toast())
        theInstance->toast()->ShowMessage(text, seconds, theInstance->mainWindow());
}
