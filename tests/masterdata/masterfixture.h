#pragma once

#include "serviceprocess.h"
#include "shell/mainform.h"
#include "shell/shellfixture.h"

#include <memory>

class QAction;
class TBaseInfoForm;
class TMemTable;

// One unit on the real service, and the program's objects with its main window and the
// master data pages registered, logged in as a user of that unit by typing into the login
// window.
class TMasterFixture
{
public:
    static constexpr int ReplyTimeoutMs = 20000;

    // Starts the service and creates a unit with its administrator; false on failure.
    bool startService();
    TServiceProcess &service() { return m_service; }
    QString unitId() const { return m_unitId; }
    static QString adminUser() { return QStringLiteral("boss"); }
    static QString adminPassword() { return QStringLiteral("pw-123"); }

    // Fresh program objects and main window, logged in; false when the login failed.
    bool open(const QString &user = adminUser(), const QString &password = adminPassword(),
              const QString &unit = QString());
    void close();

    TShellFixture &shell() { return *m_shell; }
    TMainForm &main() { return *m_main; }
    // The page with the caption, once the page manager has it.
    TBaseInfoForm *page(const QString &caption) const;
    // Waits until no request is outstanding and the synchronisation is idle.
    bool settle(int timeoutMs = ReplyTimeoutMs);

    // Saves rows straight to the service as the unit's administrator would (test data).
    bool saveRows(const QString &table, TMemTable &rows);

private:
    TServiceProcess m_service;
    QString m_unitId;
    std::unique_ptr<TShellFixture> m_shell;
    std::unique_ptr<TMainForm> m_main;
};

// Clicks the tool button of the action in the page's tool bar, as a user would.
void ClickAction(QWidget *page, QAction *action);
