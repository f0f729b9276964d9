#pragma once

#include "shell/baseinfoform.h"

#include <QList>
#include <QUrl>
#include <QVariantList>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;
class QTabBar;
class QToolButton;
class TLinkLabel;
class TWindowDragger;
struct THeartFunc;

// What a menu, tool menu or home entry opens.
struct TShellEntry
{
    enum Kind
    {
        Page,
        Dialog,
        WebPage
    };
    enum Guard
    {
        Anyone,
        AdminOnly,
        LoggedInAdmin,
        SeesCost, // purchase prices, costs or margins: hidden from a user who may not see them
    };

    QString label;     // the entry's text
    QString caption;   // the page's caption (its key in the page manager)
    QString formClass; // the page class, or the documentation path of a web page
    Kind kind = Page;
    QVariantList arguments; // handed to the page after opening (bill type and so on)
    QString icon;
    Guard guard = Anyone;
    QString actionName;
};

// The program's only top-level window: title panel with the user and unit labels and the
// three menu labels, left menu, tab bar and page host, status bar and tray icon. It opens
// the home page first, shows the login window inside itself and runs the after-login steps.
class TMainForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    static constexpr double HeartbeatSeconds = 180;
    static constexpr int HeartbeatCount = 10000;
    static constexpr int HeartbeatEndSeconds = 36000;
    static constexpr double UpdateCheckSeconds = 10;
    static constexpr double RestartSeconds = 10;

    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // The table of entries: left-menu groups, tool menu, title labels and the home page.
    static const QList<TShellEntry> &entries();
    static QStringList menuGroups();
    static QStringList menuGroupEntries(int group);

    QAction *entryAction(const QString &label) const;
    // Runs what the entry opens, with its guards; null when nothing opened.
    void RunEntry(const QString &label);
    // Opens the page through the page manager and hands a page just made the arguments (an
    // open page is only re-activated).
    TCommForm *OpenPageWith(const QString &formClass, const QString &caption,
                            const QVariantList &arguments = {});
    // Enables the entries whose pages exist; the others say they are not available yet. The
    // entries of purchase prices, costs and margins show only to a user who may see them.
    void refreshEntries();

    void selectMenuGroup(int group);
    int selectedMenuGroup() const;

    // Shows a page of the service in a web page window; without a handler the entries
    // that need one stay disabled.
    void setWebPageHandler(std::function<void(const QUrl &)> handler);
    QUrl serviceDocUrl(const QString &path) const;

    // Returns to the not-logged-in state and shows the login window inside this window.
    void ShowLoginWindow();
    // "注销": ends this login in place (pages closed, heartbeat stopped, the unit's local
    // database closed, the header's user and unit cleared) and shows the login window.
    void Logout();
    // The service refused a call as "登录已过期": one box offers "重新登录" (Logout), however
    // many replies met the refusal.
    Q_INVOKABLE void offerRelogin(const QString &text);
    // Rebuilds the unit's damaged local copy (the open one when path is empty): keeps the rows
    // waiting for upload, moves the damaged file aside, sends the kept rows, downloads
    // everything again and tells the person in one message.
    void RepairLocalCopy(const QString &path, const QString &reason);
    // The tables synchronised after login, in this order.
    static QStringList syncTables();
    // The after-login steps (run by the page manager's LoginSucceeded).
    void AfterLogin();
    void RunHeartCommand(const THeartFunc &command);
    // At every heartbeat the service answers: downloads the unit's settings and report templates
    // and reads the unit record again, so what another installation of the unit saved (business
    // parameters, an edited print layout, a new unit name) reaches this one without a new
    // login.
    void PullSharedSettings();
    // The tables PullSharedSettings() downloads.
    static QStringList sharedSettingTables();
    // A test may make the heartbeat come faster; it still counts 180 seconds a beat.
    void setHeartbeatInterval(double seconds) { m_heartInterval = seconds; }
    int elapsedSeconds() const { return m_elapsedSeconds; }
    int heartsSent() const { return m_heartsSent; }
    bool heartbeatRunning() const;

    // Shows the synchronisation progress in the status bar; an empty text hides the pane.
    void ShowSyncStatus(const QString &text, bool visible);

    QTabBar *tabControl() const { return m_tabControl; }
    QWidget *pageParent() const { return m_pageParent; }
    QMenu *toolMenu() const { return m_toolMenu; }

    static QString notAvailableTip() { return QStringLiteral("此页面尚未提供"); }

    // Dragging the widget's background with the left button moves the main window.
    void watchForDragging(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTitlePanel(QWidget *panel);
    QWidget *buildLeftMenu();
    QWidget *buildStatusBar();
    void buildActions();
    void buildTray();
    void heartbeat(const QString &);
    void checkUpdate();
    void updateDone();
    void heartReplied(const QString &busi, const QString &key, const QString &text, int code);
    void rewriteUnitLabel();
    // The unit record was saved: the unit label and the welcome line name it as it is now.
    void unitRenamed();
    void toggleMaximized();
    bool guardPasses(const TShellEntry &entry);
    bool userSeesCost() const;
    // RepairLocalCopy without the download; false when no new copy was made.
    bool rebuildLocalCopy(const QString &path, const QString &reason);

    QWidget *m_panelTitle = nullptr;
    TLinkLabel *m_lbUserName = nullptr;
    TLinkLabel *m_lbUnitName = nullptr;
    QString m_unitNameShown; // the unit name the labels show
    QList<TLinkLabel *> m_menuLabels;
    QList<QToolButton *> m_menuButtons;
    QStackedWidget *m_pageMenu = nullptr;
    QTabBar *m_tabControl = nullptr;
    QWidget *m_pageParent = nullptr;
    QLabel *m_welmsg = nullptr;
    QLabel *m_lbUpdateStatus = nullptr;
    QLabel *m_lbServiceStatus = nullptr; // failures of the checks the person did not start
    QMenu *m_toolMenu = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    TWindowDragger *m_dragger = nullptr;
    QHash<QString, QAction *> m_actions;
    std::function<void(const QUrl &)> m_webPageHandler;

    double m_heartInterval = HeartbeatSeconds;
    quint64 m_heartCall = 0;
    int m_elapsedSeconds = 0;
    int m_heartsSent = 0;
    bool m_geometryRestored = false;
    bool m_repairPending = false; // a rebuild is queued
    bool m_repairing = false;
    bool m_reloginOffered = false; // the box of offerRelogin is open
};
