#pragma once

#include "service/messagesink.h"

#include <memory>

class TCurUserInfo;
class TDataIntf;
class TDelayProcManager;
class TLocalConfig;
class TRegCheck;
class TPasswordVault;
class TSafeFunc;
class TStatusIntf;
class TSyncEngine;
class TFormManager;
class TPubFunc;
class TWaitDlgForm;
class TWebFunc;
class TWebPages;

// The program-wide objects of the lower layers the shell's windows use; any may be absent in
// a test that does not need it.
struct TProgramServices
{
    TLocalConfig *config = nullptr;
    TRegCheck *regCheck = nullptr;
    TCurUserInfo *curUser = nullptr;
    TDataIntf *dataIntf = nullptr;
    TStatusIntf *statusIntf = nullptr;
    TSafeFunc *safeFunc = nullptr;           // the client identity sent with a login
    TPasswordVault *passwordVault = nullptr; // remembered passwords; none: nothing remembered
    TSyncEngine *syncEngine = nullptr;       // keeps the local tables in step after login
};

// Shows the protocol's messages to the user as warning boxes; a login the service no longer
// knows is offered "重新登录" by the main window.
class TShellMessageSink : public TMessageSink
{
public:
    void showWarning(const QString &text) override;
    void loginExpired(const QString &text) override;
};

// The program-wide objects of the shell: the common message object with its toast, the page
// manager, the shared wait dialog, the self-update and the web pages, next to the delayed-call
// manager they use. The start-up sequence creates one in its place and frees it in reverse order;
// its windows reach the objects through instance().
class TShellObjects
{
public:
    explicit TShellObjects(TDelayProcManager &delayProcs, TProgramServices services = {});
    ~TShellObjects();
    TShellObjects(const TShellObjects &) = delete;
    TShellObjects &operator=(const TShellObjects &) = delete;

    static TShellObjects *instance();

    TDelayProcManager &delayProcs() const { return m_delayProcs; }
    TPubFunc &pubFunc() const { return *m_pubFunc; }
    TFormManager &formManager() const { return *m_formManager; }
    TWaitDlgForm &waitDlg() const { return *m_waitDlg; }
    TWebFunc &webFunc() const { return *m_webFunc; }
    TWebPages &webPages() const { return *m_webPages; }
    const TProgramServices &services() const { return m_services; }
    TMessageSink &messageSink() { return m_messageSink; }

private:
    TDelayProcManager &m_delayProcs;
    TProgramServices m_services;
    TShellMessageSink m_messageSink;
    std::unique_ptr<TPubFunc> m_pubFunc;
    std::unique_ptr<TFormManager> m_formManager;
    std::unique_ptr<TWaitDlgForm> m_waitDlg;
    std::unique_ptr<TWebFunc> m_webFunc;
    std::unique_ptr<TWebPages> m_webPages;
};
