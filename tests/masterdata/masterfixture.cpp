/*
 * Drives the program under test against a real service process. startService launches the service
 * and creates a unit through its command line, reading the new unit's id back from that command's
 * output. open builds fresh shell objects and a main window pointed at the service's local port.
 * It registers the master data pages, logs in by typing into the login form and clicking its
 * button, then waits for the login and for idleness. settle, page and saveRows all reach the
 * service through m_shell, so they need a successful open first.
 */
#include "masterfixture.h"

#include "common/memtable.h"
#include "masterdata/masterpages.h"
#include "service/baseresp.h"
#include "service/tablejson.h"
#include "shell/loginform.h"
#include "startup/inifile.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

bool TMasterFixture::startService()
{
    if (!m_service.start())
        return false;
    QByteArray output;
    if (m_service.command({QStringLiteral("create-unit"), QStringLiteral("青石五金商店"),
                           adminUser(), adminPassword()},
                          &output) != 0)
        return false;
    // The id is the first run of non-space characters after "unit ", e.g. output "unit 1001
    // created" gives 1001. With no match the capture is empty, and the method reports failure.
    const QRegularExpression created(QStringLiteral("unit (\\S+) created"));
    const QRegularExpressionMatch match = created.match(QString::fromUtf8(output));
    m_unitId = match.captured(1);
    return !m_unitId.isEmpty();
}

bool TMasterFixture::open(const QString &user, const QString &password, const QString &unit)
{
    // Closing first makes every open start from new objects, so nothing from an earlier login
    // carries over into this one.
    close();
    m_shell = std::make_unique<TShellFixture>(QStringLiteral("127.0.0.1:%1").arg(m_service.port()));
    // The pages go into the new shell's registry before the window exists, so its entry actions
    // can find them later.
    RegisterMasterDataPages(m_shell->shell->formManager().registry());
    m_main = std::make_unique<TMainForm>();
    m_main->resize(1100, 700);
    m_main->show();
    m_main->ShowLoginWindow();
    auto *login = m_main->findChild<TLoginForm *>();
    if (!login)
        return false;
    // An empty unit falls back to the one made by startService. The names are the object names of
    // the login form's line edits.
    const QList<std::pair<QString, QString>> entries{
        {QStringLiteral("unitid"), unit.isEmpty() ? m_unitId : unit},
        {QStringLiteral("username"), user},
        {QStringLiteral("userpwd"), password}};
    for (const auto &[name, text] : entries) {
        auto *edit = login->findChild<QLineEdit *>(name);
        // Clearing before typing stops any text already in the field from being joined to the new
        // value.
        edit->clear();
        TypeText(edit, text);
    }
    QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("btnLogin")), Qt::LeftButton);
    // The login completes asynchronously, so open polls IsLoggedIn and gives up after
    // ReplyTimeoutMs.
    if (!QTest::qWaitFor([this] { return m_shell->shell->formManager().IsLoggedIn(); },
                         ReplyTimeoutMs))
        return false;
    m_main->activateWindow();
    if (!QTest::qWaitForWindowActive(m_main.get()))
        return false;
    return settle();
}

void TMasterFixture::close()
{
    // The window is released before the shell objects, the reverse of the order open creates them
    // in.
    m_main.reset();
    m_shell.reset();
}

TBaseInfoForm *TMasterFixture::page(const QString &caption) const
{
    return qobject_cast<TBaseInfoForm *>(m_shell->shell->formManager().page(caption));
}

bool TMasterFixture::settle(int timeoutMs)
{
    // Idle needs both conditions at once: no request in flight on the runner and nothing pending
    // in the synchronisation.
    const bool idle = QTest::qWaitFor(
        [this] { return m_shell->runner->inFlight() == 0 && m_shell->sync->PendingCount() == 0; },
        timeoutMs);
    // the offscreen platform gives the activation back to nobody when the wait dialog hides
    if (m_main && !QApplication::activeWindow()) {
        // The outcome of this wait is ignored; the return value reflects only whether the fixture
        // went idle.
        m_main->activateWindow();
        (void)QTest::qWaitForWindowActive(m_main.get());
    }
    return idle;
}

bool TMasterFixture::saveRows(const QString &table, TMemTable &rows)
{
    bool done = false;
    bool accepted = false;
    m_shell->regCheck->savetable(
        table, TTableJSon::RowsToTableText(rows, table, true),
        TReplyHandler([&](const QString &, const QString &, const QString &text, int code) {
            TBaseResp resp;
            // A save counts as accepted only with HTTP 200, a reply that parses, and a
            // non-negative status; any other reply still sets done, so the wait ends early with
            // false.
            accepted = code == 200 && resp.parse(text, m_shell->sink) && resp.status >= 0;
            done = true;
        }));
    return QTest::qWaitFor([&] { return done; }, ReplyTimeoutMs) && accepted;
}

void ClickAction(QWidget *page, QAction *action)
{
    // Each tool bar of the page is searched for the widget it made for the action, and the first
    // tool button found gets a real mouse click.
    for (auto *bar : page->findChildren<QToolBar *>())
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action))) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    action->trigger(); // an action without a button of its own (menus)
}
