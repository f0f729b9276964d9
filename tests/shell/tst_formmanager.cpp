// The page manager with its tab bar, driven as a user would.
#include "common/delayproc.h"
#include "shell/baseinfoform.h"
#include "shell/formmanager.h"
#include "shell/shellobjects.h"
#include "support/modalanswers.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Counts constructions of the three test page classes. init resets it to zero after the home page
// exists, so a test's count covers only the pages that test caused.
int pagesCreated = 0;
}

class THomePage : public TBaseInfoForm
{
    Q_OBJECT
public:
    THomePage() { ++pagesCreated; }
};

class TEditPage : public TBaseInfoForm
{
    Q_OBJECT
public:
    TEditPage() { ++pagesCreated; }
};

// A local list base whose RefreshIfChanged only counts calls. This lets tests see when the manager
// asks a reactivated list to reload.
class TBaseListForm : public TBaseInfoForm
{
    Q_OBJECT
public:
    // Starts at zero for every new page and grows by one per RefreshIfChanged call.
    int refreshes = 0;
    void RefreshIfChanged() override { ++refreshes; }
};

class TListPage : public TBaseListForm
{
    Q_OBJECT
public:
    TListPage() { ++pagesCreated; }
};

// A dialog form that ends with OK from its button.
class TOkDialog : public TBaseInfoForm
{
    Q_OBJECT
public:
    TOkDialog()
    {
        auto *ok = new QPushButton(QStringLiteral("确定"), this);
        // runDialogReportsOk finds this button inside the running dialog by this object name and
        // clicks it.
        ok->setObjectName(QStringLiteral("btnOk"));
        // Accepted is the result that RunDialog is expected to report as true.
        connect(ok, &QPushButton::clicked, this, [this] { setModalResult(QDialog::Accepted); });
    }
};

class TstFormManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void beforeLoginOnlyTheHomePageOpens();
    void sameCaptionReactivatesThePage();
    void eachRecordHasItsOwnPage();
    void newTabsGoRightOfTheSelectedOne();
    void selectingATabShowsItsPage();
    void firstTabHasNoCloseButtonOthersClose();
    void contextMenuClosesGroups_data();
    void contextMenuClosesGroups();
    void firstTabNeverMoves();
    void closePageLaterClosesTheSelectedTab();
    void loginStateClosesEveryPageButHome();
    void runDialogReportsOk();
    void pageOfAnotherClassGivesWayToTheNewOne();

private:
    QStringList tabTexts() const;
    void openPages(const QStringList &captions);

    std::unique_ptr<TDelayProcManager> m_delayProcs;
    std::unique_ptr<TShellObjects> m_shell;
    std::unique_ptr<QWidget> m_window;
    QTabBar *m_tabBar = nullptr;
    QWidget *m_host = nullptr;
    TFormManager *m_manager = nullptr;
};

// Builds a fresh window for every test function: a tab bar above a host widget that takes the
// layout's stretch, the shell objects that supply the form manager, and the registered page
// classes. It then opens the home page.
void TstFormManager::init()
{
    m_delayProcs = std::make_unique<TDelayProcManager>();
    // TShellObjects is built on a reference to the delayed-procedure manager, so that manager must
    // outlive it (see cleanup).
    m_shell = std::make_unique<TShellObjects>(*m_delayProcs);
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 600);
    auto *layout = new QVBoxLayout(m_window.get());
    m_tabBar = new QTabBar;
    m_host = new QWidget;
    layout->addWidget(m_tabBar);
    layout->addWidget(m_host, 1);
    m_manager = &m_shell->formManager();
    // The home class is registered under the manager's own home class name with an explicit
    // factory. The other classes use the templated form.
    m_manager->registry().add(TFormManager::homeFormClass(), [] { return new THomePage; });
    m_manager->registry().add<TEditPage>();
    m_manager->registry().add<TListPage>();
    m_manager->registry().add<TOkDialog>();
    // Hands over the widget that shows pages and the bar that lists them.
    // selectingATabShowsItsPage relies on the host then carrying a QStackedLayout.
    m_manager->SetHost(m_host, m_tabBar);
    m_window->show();
    // Opening the home page needs no login, and every test assumes it is tab 0.
    QVERIFY(m_manager->OpenPage(QStringLiteral("THomeForm"), QStringLiteral("首页")));
    // Reset after the home page's construction, so that page never counts.
    pagesCreated = 0;
}

void TstFormManager::cleanup()
{
    // The shell objects are destroyed before the delayed-procedure manager they hold a reference
    // to. Reversing that order would leave them referring to a destroyed object.
    m_shell.reset();
    m_window.reset();
    m_delayProcs.reset();
}

// Captions in visual order, index 0 first; moveTab changes this order.
QStringList TstFormManager::tabTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_tabBar->count(); ++i)
        texts << m_tabBar->tabText(i);
    return texts;
}

// Logs in first, because before login only the home page opens. Then opens one TEditPage per
// caption, each of which must succeed.
void TstFormManager::openPages(const QStringList &captions)
{
    m_manager->LoginSucceeded();
    for (const QString &caption : captions)
        QVERIFY(m_manager->OpenPage(QStringLiteral("TEditPage"), caption));
}

void TstFormManager::beforeLoginOnlyTheHomePageOpens()
{
    // Records the message boxes raised during the test, with their texts and captions.
    ModalAnswers answers;
    QVERIFY(!m_manager->IsLoggedIn());
    QVERIFY(!m_manager->OpenPage(QStringLiteral("TListPage"), QStringLiteral("商品资料")));
    QVERIFY(!m_manager->OpenPage(QStringLiteral("TEditPage"), QStringLiteral("增加商品")));
    // Each refused open raises one not-logged-in warning, so two attempts give two identical
    // texts, the first under the warning caption.
    QCOMPARE(answers.texts(), QStringList(2, QStringLiteral("您还没有登录！")));
    QCOMPARE(answers.boxes()[0].caption, QStringLiteral("警告"));
    // The login check comes before any factory call: refused opens construct nothing.
    QCOMPARE(pagesCreated, 0);
    QCOMPARE(tabTexts(), QStringList{QStringLiteral("首页")});
    // the home page itself re-activates without a login
    QVERIFY(m_manager->OpenPage(QStringLiteral("THomeForm"), QStringLiteral("首页")));
    // Reopening the home page reactivates the existing one instead of constructing another.
    QCOMPARE(pagesCreated, 0);
}

void TstFormManager::sameCaptionReactivatesThePage()
{
    m_manager->LoginSucceeded();
    auto *list = qobject_cast<TListPage *>(
        m_manager->OpenPage(QStringLiteral("TListPage"), QStringLiteral("商品资料")));
    QVERIFY(list);
    QCOMPARE(list->refreshes, 0);
    auto *editor = m_manager->OpenPage(QStringLiteral("TEditPage"), QStringLiteral("修改采购"));
    // Same class and same caption return the very same page object.
    QCOMPARE(m_manager->OpenPage(QStringLiteral("TListPage"), QStringLiteral("商品资料")), list);
    QCOMPARE(list->refreshes, 1); // a re-activated list reloads when its table changed
    // Starts true so the check below proves OpenPage wrote false into it.
    bool created = true;
    QCOMPARE(m_manager->OpenPage(QStringLiteral("TEditPage"), QStringLiteral("修改采购"), &created),
             editor);
    QVERIFY(!created);
    // Only the list and the editor were constructed; every reopening reused them.
    QCOMPARE(pagesCreated, 2);
    QCOMPARE(m_manager->openPages().size(), 3);
    QCOMPARE(tabTexts(), (QStringList{QStringLiteral("首页"), QStringLiteral("商品资料"),
                                      QStringLiteral("修改采购")}));
    // Reopening the editor made its tab current again without refreshing the list.
    QCOMPARE(m_tabBar->tabText(m_tabBar->currentIndex()), QStringLiteral("修改采购"));
    QCOMPARE(list->refreshes, 1);

    // shown again by a click on its tab, or when the editor in front of it closes: the list
    // reloads if its table changed meanwhile
    QTest::mouseClick(m_tabBar, Qt::LeftButton, {}, m_tabBar->tabRect(1).center());
    // Clicking tab 1, the list, adds one refresh: 1 becomes 2.
    QCOMPARE(list->refreshes, 2);
    // the editor is the last tab: closing it returns to the list it was opened from
    m_tabBar->moveTab(2, 1);
    // Reopening selects the editor, now at index 1, so CloseSelectedTab targets it.
    m_manager->OpenPage(QStringLiteral("TEditPage"), QStringLiteral("修改采购"));
    QCOMPARE(tabTexts(), (QStringList{QStringLiteral("首页"), QStringLiteral("修改采购"),
                                      QStringLiteral("商品资料")}));
    const int before = list->refreshes;
    m_manager->CloseSelectedTab();
    QCOMPARE(m_tabBar->tabText(m_tabBar->currentIndex()), QStringLiteral("商品资料"));
    // Closing the editor selects the list at index 2, and that activation counts as exactly one
    // refresh.
    QCOMPARE(list->refreshes, before + 1);
}

// Two stored records under one editor caption: two pages, the second numbered; opening a
// record again brings its own page back, not the last one opened.
void TstFormManager::eachRecordHasItsOwnPage()
{
    m_manager->LoginSucceeded();
    const QString caption = QStringLiteral("修改采购");
    bool created = false;
    // Pages are told apart by record as well as caption. B1 and B2 under one caption give two
    // pages, and the second tab gets the suffix " (2)".
    TCommForm *first = m_manager->OpenRecordPage(QStringLiteral("TEditPage"), caption,
                                                 QStringLiteral("B1"), &created);
    QVERIFY(first && created);
    TCommForm *second = m_manager->OpenRecordPage(QStringLiteral("TEditPage"), caption,
                                                  QStringLiteral("B2"), &created);
    QVERIFY(second && created && second != first);
    QCOMPARE(tabTexts(),
             (QStringList{QStringLiteral("首页"), caption, caption + QStringLiteral(" (2)")}));

    QCOMPARE(m_manager->OpenRecordPage(QStringLiteral("TEditPage"), caption, QStringLiteral("B1"),
                                       &created),
             first);
    QVERIFY(!created);
    // Reopening B1 selects the tab with the plain caption, shows the first page and hides the
    // second.
    QCOMPARE(m_tabBar->tabText(m_tabBar->currentIndex()), caption);
    QVERIFY(first->isVisible() && !second->isVisible());
    QCOMPARE(pagesCreated, 2);

    // once the first page closed, its caption is free again for the next record
    m_manager->CloseSelectedTab();
    QVERIFY(m_manager->OpenRecordPage(QStringLiteral("TEditPage"), caption, QStringLiteral("B3"),
                                      &created));
    QVERIFY(created);
    // B3 takes the plain caption and lands right of the " (2)" tab, since new tabs go right of the
    // selected one.
    QCOMPARE(tabTexts(),
             (QStringList{QStringLiteral("首页"), caption + QStringLiteral(" (2)"), caption}));
    // the same record in a page of another class is another page
    QVERIFY(m_manager->OpenRecordPage(QStringLiteral("TListPage"), caption, QStringLiteral("B3"),
                                      &created) != m_manager->page(caption));
    QVERIFY(created);
}

void TstFormManager::newTabsGoRightOfTheSelectedOne()
{
    openPages({QStringLiteral("A"), QStringLiteral("B")});
    // Selects the home tab so the next page is inserted right of it.
    QTest::mouseClick(m_tabBar, Qt::LeftButton, {}, m_tabBar->tabRect(0).center());
    QCOMPARE(m_tabBar->currentIndex(), 0);
    openPages({QStringLiteral("C")});
    // C goes to index 1, right of the selected home tab, pushes A and B along, and becomes
    // current.
    QCOMPARE(tabTexts(), (QStringList{QStringLiteral("首页"), QStringLiteral("C"),
                                      QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(m_tabBar->currentIndex(), 1);
}

void TstFormManager::selectingATabShowsItsPage()
{
    openPages({QStringLiteral("A"), QStringLiteral("B")});
    // The stacked layout's current widget follows the selected tab.
    auto *stack = qobject_cast<QStackedLayout *>(m_host->layout());
    QCOMPARE(stack->currentWidget(), m_manager->page(QStringLiteral("B")));
    QTest::mouseClick(m_tabBar, Qt::LeftButton, {}, m_tabBar->tabRect(1).center());
    QCOMPARE(stack->currentWidget(), m_manager->page(QStringLiteral("A")));
    QVERIFY(m_manager->page(QStringLiteral("A"))->isVisible());
    // The shown page fills the whole host rectangle.
    QCOMPARE(m_manager->page(QStringLiteral("A"))->geometry(), m_host->rect());
    QTest::mouseClick(m_tabBar, Qt::LeftButton, {}, m_tabBar->tabRect(0).center());
    QCOMPARE(stack->currentWidget(), m_manager->page(QStringLiteral("首页")));
}

void TstFormManager::firstTabHasNoCloseButtonOthersClose()
{
    // Styles put the close button on either side of a tab, so both sides are checked.
    const auto closeButton = [this](int index) {
        QWidget *button = m_tabBar->tabButton(index, QTabBar::RightSide);
        return button ? button : m_tabBar->tabButton(index, QTabBar::LeftSide);
    };
    QVERIFY(!closeButton(0));
    openPages({QStringLiteral("A"), QStringLiteral("B")});
    QVERIFY(!closeButton(0));
    QVERIFY(closeButton(1) && closeButton(2));

    QPointer<TCommForm> pageA = m_manager->page(QStringLiteral("A"));
    // Closing A through its tab's button removes the tab at once.
    QTest::mouseClick(closeButton(1), Qt::LeftButton);
    QCOMPARE(tabTexts(), (QStringList{QStringLiteral("首页"), QStringLiteral("B")}));
    // The page object is destroyed asynchronously, so the guarded pointer is polled until it turns
    // null.
    QTRY_VERIFY(!pageA);
    QCOMPARE(m_manager->openPages().size(), 2);

    // the first tab refuses every way of closing
    m_tabBar->setCurrentIndex(0);
    m_manager->CloseSelectedTab();
    // Emitting the close request directly reaches the manager even though tab 0 shows no button;
    // it must still be refused.
    emit m_tabBar->tabCloseRequested(0);
    QCOMPARE(tabTexts().first(), QStringLiteral("首页"));
    QVERIFY(m_manager->page(QStringLiteral("首页")));
}

void TstFormManager::contextMenuClosesGroups_data()
{
    // Each row gives a menu entry's text, the tab index right-clicked and the captions left. With
    // home, A, B, C, D, closing right of B (index 2) keeps home, A, B. Closing left of C (index 3)
    // keeps home, C, D, because home never closes.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("left");
    const QStringList all{QStringLiteral("首页"), QStringLiteral("A"), QStringLiteral("B"),
                          QStringLiteral("C"), QStringLiteral("D")};
    QTest::newRow("all") << QStringLiteral("关闭全部") << 2 << QStringList{all[0]};
    QTest::newRow("right") << QStringLiteral("关闭右侧所有窗口") << 2 << all.mid(0, 3);
    QTest::newRow("left") << QStringLiteral("关闭左侧所有窗口") << 3
                          << QStringList{all[0], all[3], all[4]};
    // Left of A there is only home, which stays, and right of D there is nothing, so both rows
    // keep every tab.
    QTest::newRow("left of second") << QStringLiteral("关闭左侧所有窗口") << 1 << all;
    QTest::newRow("right of last") << QStringLiteral("关闭右侧所有窗口") << 4 << all;
    QTest::newRow("all from home") << QStringLiteral("关闭全部") << 0 << QStringList{all[0]};
}

void TstFormManager::contextMenuClosesGroups()
{
    QFETCH(QString, entry);
    QFETCH(int, selected);
    QFETCH(QStringList, left);
    openPages({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    // A left click first makes the tab selected, then the context-menu event goes to the same
    // point.
    QTest::mouseClick(m_tabBar, Qt::LeftButton, {}, m_tabBar->tabRect(selected).center());

    const QPoint at = m_tabBar->tabRect(selected).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_tabBar->mapToGlobal(at));
    // A synthetic mouse context-menu event, with local and global positions, is what opens the
    // manager's tab menu.
    QApplication::sendEvent(m_tabBar, &event);
    QMenu *menu = m_manager->tabMenu();
    // The menu may appear only after the event returns, so visibility is polled.
    QTRY_VERIFY(menu->isVisible());
    QAction *action = nullptr;
    // Matches by visible text; no match leaves action null and fails the next check.
    for (QAction *candidate : menu->actions())
        if (candidate->text() == entry)
            action = candidate;
    QVERIFY(action);
    // Clicks the centre of the action's rectangle so it triggers as a user click would.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());

    QTRY_COMPARE(tabTexts(), left);
    // openPages shrinks in step with the tabs, and each remaining caption still maps to a page.
    QCOMPARE(m_manager->openPages().size(), left.size());
    for (const QString &caption : left)
        QVERIFY(m_manager->page(caption));
}

void TstFormManager::firstTabNeverMoves()
{
    openPages({QStringLiteral("A"), QStringLiteral("B")});
    // The bar is movable only while a tab other than home is selected: false at index 0, true at
    // index 2.
    m_tabBar->setCurrentIndex(0);
    QVERIFY(!m_tabBar->isMovable());
    m_tabBar->setCurrentIndex(2);
    QVERIFY(m_tabBar->isMovable());
    // Moving index 2 to 1 swaps A and B.
    m_tabBar->moveTab(2, 1);
    QCOMPARE(tabTexts(),
             (QStringList{QStringLiteral("首页"), QStringLiteral("B"), QStringLiteral("A")}));
    m_tabBar->moveTab(1, 0); // dropped in front of the home page: it goes back
    QCOMPARE(tabTexts().first(), QStringLiteral("首页"));
}

void TstFormManager::closePageLaterClosesTheSelectedTab()
{
    openPages({QStringLiteral("A"), QStringLiteral("B")});
    auto *page = qobject_cast<TBaseInfoForm *>(m_manager->page(QStringLiteral("B")));
    // Deferred close: right after the call all three tabs remain.
    page->ClosePageLater();
    QCOMPARE(tabTexts().size(), 3); // not at once
    // Polls until B's tab is gone.
    QTRY_COMPARE(tabTexts(), (QStringList{QStringLiteral("首页"), QStringLiteral("A")}));
    // selected first tab: nothing closes
    m_tabBar->setCurrentIndex(0);
    // ClosePageLater closes the selected tab, not its own, so with home selected nothing closes,
    // even when it is called from A.
    qobject_cast<TBaseInfoForm *>(m_manager->page(QStringLiteral("A")))->ClosePageLater();
    // Gives any deferred close 400 ms to run before confirming that both tabs remain.
    QTest::qWait(400);
    QCOMPARE(tabTexts().size(), 2);
}

void TstFormManager::loginStateClosesEveryPageButHome()
{
    openPages({QStringLiteral("A"), QStringLiteral("B")});
    QVERIFY(m_manager->IsLoggedIn());
    // Logs out and closes every page but home, both tabs and entries in openPages.
    m_manager->ShowLoginState();
    QVERIFY(!m_manager->IsLoggedIn());
    QCOMPARE(tabTexts(), QStringList{QStringLiteral("首页")});
    QCOMPARE(m_manager->openPages().size(), 1);

    // The spy exists before LoginSucceeded, so its single loggedIn emission is counted.
    QSignalSpy loggedIn(m_manager, &TFormManager::loggedIn);
    m_manager->LoginSucceeded();
    QCOMPARE(loggedIn.size(), 1);
    QVERIFY(m_manager->IsLoggedIn());
}

void TstFormManager::runDialogReportsOk()
{
    ModalAnswers answers;
    QString title;
    // The next dialog run goes to this handler, which records the title and clicks OK.
    answers.driveNext([&title](QDialog &dialog) {
        title = dialog.windowTitle();
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
    });
    // RunDialog uses the caption as the dialog's window title and returns true on accept.
    QVERIFY(m_manager->RunDialog(QStringLiteral("TOkDialog"), QStringLiteral("单位信息")));
    QCOMPARE(title, QStringLiteral("单位信息"));
    // A rejected dialog makes RunDialog return false.
    answers.driveNext([](QDialog &dialog) { dialog.reject(); });
    QVERIFY(!m_manager->RunDialog(QStringLiteral("TOkDialog"), QStringLiteral("单位信息")));
    QCOMPARE(answers.dialogsRun(), 2);
    // An unregistered class name also yields false.
    QVERIFY(!m_manager->RunDialog(QStringLiteral("TNoSuchForm"), QStringLiteral("x")));
    QCOMPARE(m_manager->openPages().size(), 1); // dialogs are no pages
}

void TstFormManager::pageOfAnotherClassGivesWayToTheNewOne()
{
    m_manager->LoginSucceeded();
    QPointer<TCommForm> editor =
        m_manager->OpenPage(QStringLiteral("TEditPage"), QStringLiteral("商品资料"));
    // A different class under the editor's caption replaces the editor. The editor is destroyed
    // asynchronously, the caption maps to the list, and only home and the list remain.
    TCommForm *list = m_manager->OpenPage(QStringLiteral("TListPage"), QStringLiteral("商品资料"));
    QVERIFY(list != editor.data());
    QTRY_VERIFY(!editor);
    QCOMPARE(m_manager->page(QStringLiteral("商品资料")), list);
    QCOMPARE(m_manager->openPages().size(), 2);
    QCOMPARE(m_tabBar->count(), 2);
}

// QTEST_MAIN supplies main. The moc include after it is needed because the Q_OBJECT classes are
// declared in this source file.
QTEST_MAIN(TstFormManager)
#include "tst_formmanager.moc"
