#pragma once

#include <QHash>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTabBar>
#include <functional>

class QStackedLayout;

class QWidget;
class TCommForm;

// One open page: its class, the form and the caption that identifies it; a page of one
// stored record (an editor of an existing row) also carries that record's key.
struct TFormWndRecord
{
    QString formClass;
    QPointer<TCommForm> form;
    QString caption;
    QString recordKey{};
};

using TPageFactory = std::function<TCommForm *()>;

// The page classes the program can open, by class name. Each library of pages adds its own.
class TPageRegistry
{
public:
    template <class T> void add()
    {
        add(QString::fromLatin1(T::staticMetaObject.className()), [] { return new T; });
    }
    void add(const QString &formClass, TPageFactory factory);
    bool contains(const QString &formClass) const;
    // A new form of the class, or null for a class nobody added.
    TCommForm *create(const QString &formClass) const;

private:
    QHash<QString, TPageFactory> m_factories;
};

// Owns the open pages: one tab per page in the main window's tab bar, pages identified by
// their caption, the home page always the first tab. Pages other than the home page open
// only after a login.
class TFormManager : public QObject
{
    Q_OBJECT

public:
    enum ClosePagesKind
    {
        CloseAll = 1,
        CloseRight = 2,
        CloseLeft = 3
    };

    static QString homeFormClass() { return QStringLiteral("THomeForm"); }

    explicit TFormManager(QObject *parent = nullptr);
    ~TFormManager() override;

    TPageRegistry &registry() { return m_registry; }
    const TPageRegistry &registry() const { return m_registry; }

    // The panel that holds the pages and the tab bar above it; wires the tab bar's events.
    void SetHost(QWidget *host, QTabBar *tabBar);

    // Opens or re-activates the page of the class with the caption. Before login every class
    // but the home page is refused with "您还没有登录！" and null is returned. `created` tells
    // whether a new form was made (false when an open page was re-activated).
    TCommForm *OpenPage(const QString &formClass, const QString &caption, bool *created = nullptr);
    // Opens or re-activates the page of one stored record (the key is its row id): the page of
    // the class already open for that record comes to the front, with what the user typed in
    // it; any other record gets a page of its own, whose caption is numbered (" (2)", ...)
    // when an open page already carries the caption.
    TCommForm *OpenRecordPage(const QString &formClass, const QString &caption,
                              const QString &recordKey, bool *created = nullptr);
    void SelectPageTab(const QString &caption);
    void CloseCurrentPage();
    void ClosePages(int kind);
    void CloseEverything();
    // Asks every page that holds unsaved work (its tab shown first) whether it may go;
    // false at the first that stays.
    bool CanCloseEverything();
    // Marks the page's tab "未保存" (a save that did not complete), or clears the mark.
    void MarkPageUnsaved(const TCommForm *form, bool unsaved);
    // Runs a form of the class as a modal dialog; true when it ended with OK.
    bool RunDialog(const QString &formClass, const QString &caption);
    // Closes the selected tab unless it is the first.
    void CloseSelectedTab();

    void ShowLoginState();
    void LoginSucceeded();
    bool IsLoggedIn() const { return m_loggedIn; }

    // Tells the main window that the unit's information changed (caption "单位信息").
    void NotifyUnitChanged(const QString &caption) { emit unitChanged(caption); }

    const QList<TFormWndRecord> &openPages() const { return m_pages; }
    TCommForm *page(const QString &caption) const;
    QTabBar *tabBar() const { return m_tabBar; }
    QMenu *tabMenu() const { return m_tabMenu; }

signals:
    void unitChanged(const QString &caption);
    // A login succeeded: the main window's after-login steps.
    void loggedIn();

private:
    int tabIndex(const QString &caption) const;
    qsizetype recordIndex(const QString &caption) const;
    TCommForm *createPage(const QString &formClass, const QString &caption,
                          const QString &recordKey, bool *created);
    QString freeCaption(const QString &caption) const;
    void showPage(const QString &caption);
    void closeTab(int index);
    void closePageRecord(const QString &caption);
    void freeForm(TCommForm *form);
    void tabChanged(int index);
    void tabMoved(int from, int to);
    void guardHomeTab();

    TPageRegistry m_registry;
    QList<TFormWndRecord> m_pages;
    QPointer<QWidget> m_host;
    QPointer<QTabBar> m_tabBar;
    QStackedLayout *m_stack = nullptr;
    QPointer<QMenu> m_tabMenu; // belongs to the tab bar
    bool m_loggedIn = false;
    bool m_movingBack = false;
};
