#pragma once

#include <memory>

class TDelayProcManager;
class TFormManager;
class TPubFunc;
class TWaitDlgForm;

// The program-wide objects of the shell: the common message object with its toast, the page
// manager and the shared wait dialog, next to the delayed-call manager they use. The start-up
// sequence creates one in its place and frees it in reverse order; its windows reach the
// objects through instance().
class TShellObjects
{
public:
    explicit TShellObjects(TDelayProcManager &delayProcs);
    ~TShellObjects();
    TShellObjects(const TShellObjects &) = delete;
    TShellObjects &operator=(const TShellObjects &) = delete;

    static TShellObjects *instance();

    TDelayProcManager &delayProcs() const { return m_delayProcs; }
    TPubFunc &pubFunc() const { return *m_pubFunc; }
    TFormManager &formManager() const { return *m_formManager; }
    TWaitDlgForm &waitDlg() const { return *m_waitDlg; }

private:
    TDelayProcManager &m_delayProcs;
    std::unique_ptr<TPubFunc> m_pubFunc;
    std::unique_ptr<TFormManager> m_formManager;
    std::unique_ptr<TWaitDlgForm> m_waitDlg;
};
