/*
 * Creates the shell's program-wide objects and makes them reachable through instance(). The
 * message sink sends protocol messages to the user. The constructor routes failed delayed timers
 * to a warning box and registers the sign-up and about forms with the form manager.
 */
#include "shell/shellobjects.h"

#include "common/delayproc.h"
#include "shell/aboutadviceform.h"
#include "shell/formmanager.h"
#include "shell/modal.h"
#include "shell/pubfunc.h"
#include "shell/reguserform.h"
#include "shell/waitdlgform.h"
#include "shell/webfunc.h"
#include "shell/webpages.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {
// Cleared only by the destructor of the object it points to.
TShellObjects *theObjects = nullptr;
}

void TShellMessageSink::showWarning(const QString &text)
{
    ShowWarning(text);
}

void TShellMessageSink::loginExpired(const QString &text)
{
    // If a main window exists and accepts the queued offerRelogin call, the window asks the
    // person. Otherwise a plain warning is shown.
    QWidget *window = TPubFunc::instance() ? TPubFunc::instance()->mainWindow() : nullptr;
    // the main window asks once, after the action that met the refusal has ended
    if (!window || !QMetaObject::invokeMethod(window, "offerRelogin", Qt::QueuedConnection,
                                              Q_ARG(QString, text)))
        ShowWarning(text);
}

TShellObjects::TShellObjects(TDelayProcManager &delayProcs, TProgramServices services)
    : m_delayProcs(delayProcs), m_services(services), m_pubFunc(std::make_unique<TPubFunc>()),
      m_formManager(std::make_unique<TFormManager>()), m_waitDlg(std::make_unique<TWaitDlgForm>()),
      m_webFunc(std::make_unique<TWebFunc>(QCoreApplication::applicationFilePath())),
      m_webPages(std::make_unique<TWebPages>())
{
    // The message object is the connection's context, so the connection ends when that object is
    // destroyed.
    QObject::connect(&delayProcs, &TDelayProcManager::timerFailed, m_pubFunc.get(),
                     [](const QString &text, const QString &caption) {
                         // The box has no parent and runs through RunModal, so an installed modal
                         // hook intercepts it too.
                         QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
                         RunModal(box);
                     });
    m_formManager->registry().add<TRegUserForm>();
    m_formManager->registry().add<TAboutAdviceForm>();
    theObjects = this;
}

TShellObjects::~TShellObjects()
{
    if (theObjects == this)
        theObjects = nullptr;
}

TShellObjects *TShellObjects::instance()
{
    return theObjects;
}
