// The main window and the home page, driven as a user would.
#include "service/baseresp.h"
#include "shell/delaymsgform.h"
#include "shell/homeform.h"
#include "shell/linklabel.h"
#include "shell/loginform.h"
#include "shell/mainform.h"
#include "shell/pubfunc.h"
#include "shellfixture.h"
#include "startup/inifile.h"
#include "store/storeerror.h"
#include "support/modalanswers.h"
#include "support/testpictures.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QGlyphRun>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRawFont>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace {

// Page form classes that cases pass to registerStubPages, which puts a stub page behind each
// class; a later refreshEntries then enables the entries that open them, so guards can be checked
// apart from disabled actions.
const QStringList pageClasses{
    QStringLiteral("TGoodsListForm"),       QStringLiteral("TCustListForm"),
    QStringLiteral("TFinaListForm"),        QStringLiteral("TBusiParamForm"),
    QStringLiteral("TBatchListForm"),       QStringLiteral("TFinaDetailForm"),
    QStringLiteral("TPaymentListForm"),     QStringLiteral("TQueryBatchForm"),
    QStringLiteral("TQueryDetailForm"),     QStringLiteral("TGoodsNumChangeForm"),
    QStringLiteral("TQueryFinaDetailForm"), QStringLiteral("TUnitInfoForm"),
    QStringLiteral("TUserInfoForm"),        QStringLiteral("TAboutAdviceForm"),
    QStringLiteral("TStatementForm"),       QStringLiteral("TDebtsForm"),
    QStringLiteral("THistoryLogForm"),      QStringLiteral("TMarginForm")};

// Looks up a descendant of the given type by object name; findChild searches recursively by
// default. When nothing matches it logs the name and returns null, and callers use the result
// directly, so the log names the widget they were after.
template <class T> T *child(QWidget *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (!found)
        qWarning("no child %s", qPrintable(name));
    return found;
}

} // namespace

// Each private slot is a Qt Test case; Qt Test runs init before and cleanup after every one, so
// each case starts from a fresh fixture and a fresh main window with no open pages or login.
class TstMainForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void framesTheHomePageAndPanes();
    void laterPagesAreDisabledWithATip();
    void menuLabelsSelectLeftMenuGroups();
    void beforeLoginGuardedEntriesAreRefused();
    void rightsGuardUserAndUnitEntries_data();
    void rightsGuardUserAndUnitEntries();
    void homeBoardOpensPagesWithArguments();
    void afterLoginFillsLabelsOpensDatabaseAndBeats();
    void titleLabelsFitTheTitleBar_data();
    void titleLabelsFitTheTitleBar();
    void unitNumberThatIsNoFolderNameStops();
    void heartbeatEndsAfter36000Seconds();
    void heartbeatCommands_data();
    void heartbeatCommands();
    void geometryIsRestoredAndSaved();
    void draggingTheTitlePanelMovesTheWindow();
    void maximiseTogglesAndCloseEnds();
    void appearanceFollowsTheConfiguration();
    void expiredLoginOffersReloginInPlace();
    void logoutEntryReturnsToTheLoginWindow();
    void damageFoundMidSessionRebuildsTheCopy();
    void failedUpdateCheckGoesToTheStatusLine();
    void serverAddressIsGivenInTheLoginWindow();

private:
    // Fills only the unit number, unit name and user name, then reports a successful login. A
    // failing QVERIFY here returns from this helper alone, so the calling case keeps running after
    // it.
    void logIn()
    {
        TLoginInfo &login = m_fixture->curUser.LoginInfo;
        login.unitid = QStringLiteral("100");
        login.unitname = QStringLiteral("演示单位");
        login.username = QStringLiteral("clerk");
        m_fixture->shell->formManager().LoginSucceeded();
        QVERIFY(m_fixture->dataIntf.IsOpen());
    }

    // Rebuilt for each case in init; holds the shell whose form manager, data interface,
    // configuration and modal answers the cases inspect.
    std::unique_ptr<TShellFixture> m_fixture;
    std::unique_ptr<TMainForm> m_main;
    // Collects the URLs the main window hands to the handler installed with setWebPageHandler, so
    // cases can compare them instead of opening a browser.
    QStringList m_webPages;
    // Saves screenshots of widgets under the given file names; each save returns whether it
    // succeeded.
    TTestPictures m_pictures;
};

void TstMainForm::init()
{
    // The stub page counter is static, so it is cleared here or counts from earlier cases would
    // carry over into the comparisons of created pages.
    TStubPage::created = 0;
    m_fixture = std::make_unique<TShellFixture>();
    m_main = std::make_unique<TMainForm>();
    m_webPages.clear();
}

void TstMainForm::cleanup()
{
    // Releases the window and then the fixture, the reverse of the order init builds them in.
    m_main.reset();
    m_fixture.reset();
}

void TstMainForm::framesTheHomePageAndPanes()
{
    m_main->show();
    // Waiting for the window to be exposed lets the visibility and geometry checks below see a
    // mapped window.
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QVERIFY(m_main->windowFlags().testFlag(Qt::FramelessWindowHint));
    // the update check, 10 seconds after creation
    const auto *updateCheck = m_main->findChild<QTimer *>(QStringLiteral("updateCheck"));
    QVERIFY(updateCheck && updateCheck->isActive() && updateCheck->isSingleShot());
    // The timer is expected to start at 10 seconds, so more than 9000 ms left means it was started
    // within the last second.
    QVERIFY(updateCheck->remainingTime() > 9000);
    // Before login only the home tab exists.
    QCOMPARE(m_main->tabControl()->count(), 1);
    QCOMPARE(m_main->tabControl()->tabText(0), QStringLiteral("首页"));
    QVERIFY(
        qobject_cast<THomeForm *>(m_fixture->shell->formManager().page(QStringLiteral("首页"))));
    QCOMPARE(child<QLabel>(m_main.get(), QStringLiteral("lbVersion"))->text(),
             QStringLiteral("产品版本：V1.0.3"));
    QCOMPARE(child<QLabel>(m_main.get(), QStringLiteral("welmsg"))->text(), QStringLiteral("欢迎"));
    // Before login the status label is hidden and the user and unit labels are empty.
    QVERIFY(!child<QLabel>(m_main.get(), QStringLiteral("lbUpdateStatus"))->isVisible());
    QVERIFY(child<QLabel>(m_main.get(), QStringLiteral("lbUserName"))->text().isEmpty());
    QVERIFY(child<QLabel>(m_main.get(), QStringLiteral("lbUnitName"))->text().isEmpty());
    QStringList tools;
    for (QAction *action : m_main->toolMenu()->actions())
        tools << action->text();
    QCOMPARE(tools, (QStringList{QStringLiteral("系统参数"), QStringLiteral("修改日志"),
                                 QStringLiteral("帮助"), QStringLiteral("建议反馈"),
                                 QStringLiteral("打印设计"), QStringLiteral("注销"),
                                 QStringLiteral("退出")}));
    // the template menu of each bill kind and of the statement
    QMenu *printDesign = m_main->toolMenu()->actions()[4]->menu();
    QVERIFY(printDesign);
    // Every bill kind's submenu, and the statement's, carries the same three template entries, in
    // this order.
    for (QAction *kind : printDesign->actions()) {
        QStringList entries;
        for (QAction *entry : kind->menu()->actions())
            entries << entry->text();
        QCOMPARE(entries,
                 (QStringList{QStringLiteral("普通报表设计"), QStringLiteral("重新装载普通报表"),
                              QStringLiteral("打印设计帮助")}));
    }
    // purchase, sale, their returns and the statement
    QCOMPARE(printDesign->actions().size(), 5);
    QCOMPARE(printDesign->actions().last()->text(), QStringLiteral("对账单"));
    // Passing true shows the status label; the call below hides it again so the screenshot shows
    // the idle state.
    m_main->ShowSyncStatus(QStringLiteral("正在同步商品资料：300"), true);
    QVERIFY(child<QLabel>(m_main.get(), QStringLiteral("lbUpdateStatus"))->isVisible());
    m_main->ShowSyncStatus(QString(), false);
    QVERIFY(m_pictures.save(m_main.get(), QStringLiteral("main-before-login.png")));
}

void TstMainForm::laterPagesAreDisabledWithATip()
{
    // Before any stub page is registered, every entry except the feedback dialog and the web pages
    // is disabled and carries the shared not-available tip as its tooltip.
    for (const TShellEntry &entry : TMainForm::entries()) {
        QAction *action = m_main->entryAction(entry.label);
        // the shell's own dialog and the service's web pages are there from the start
        if (entry.formClass == QStringLiteral("TAboutAdviceForm") ||
            entry.kind == TShellEntry::WebPage) {
            QVERIFY(action->isEnabled());
            continue;
        }
        QVERIFY2(!action->isEnabled(), qPrintable(entry.label));
        QCOMPARE(action->toolTip(), TMainForm::notAvailableTip());
    }
    // The home board's label copies the state and tip of the action it stands for.
    auto *home = m_fixture->shell->formManager().page(QStringLiteral("首页"));
    auto *label = child<TLinkLabel>(home, QStringLiteral("lb_GoodsListAction"));
    QVERIFY(!label->isEnabled());
    QCOMPARE(label->toolTip(), TMainForm::notAvailableTip());

    // Registering one class and refreshing enables just that class's entry; the home board label
    // follows it without any extra call.
    m_fixture->registerStubPages({QStringLiteral("TGoodsListForm")});
    m_main->refreshEntries();
    QVERIFY(m_main->entryAction(QStringLiteral("商品资料"))->isEnabled());
    QVERIFY(label->isEnabled()); // the home board follows its action
    // An empty handler disables the web-page entries, while entries whose classes were never
    // registered stay disabled.
    m_main->setWebPageHandler({});
    QVERIFY(!m_main->entryAction(QStringLiteral("帮助"))->isEnabled());
    QVERIFY(!m_main->entryAction(QStringLiteral("客户资料"))->isEnabled());
}

void TstMainForm::menuLabelsSelectLeftMenuGroups()
{
    m_main->show();
    // The stacked widget holds one page of buttons per left menu group; group 0 is current at
    // start.
    auto *pageMenu = child<QStackedWidget>(m_main.get(), QStringLiteral("pageMenu"));
    QCOMPARE(pageMenu->currentIndex(), 0);
    // Clicking a group label switches the stack to that group and gives the clicked label the
    // highlight colour, while the other labels go back to black.
    QTest::mouseClick(child<QLabel>(m_main.get(), QStringLiteral("lbMenu2")), Qt::LeftButton);
    QCOMPARE(pageMenu->currentIndex(), 1);
    QCOMPARE(child<TLinkLabel>(m_main.get(), QStringLiteral("lbMenu2"))->normalColor(),
             QColor(0x80, 0x00, 0x80));
    QCOMPARE(child<TLinkLabel>(m_main.get(), QStringLiteral("lbMenu1"))->normalColor(),
             QColor(Qt::black));
    // The group buttons select groups as well as the labels do.
    QTest::mouseClick(child<QToolButton>(m_main.get(), QStringLiteral("btnMenu3")), Qt::LeftButton);
    QCOMPARE(pageMenu->currentIndex(), 2);
    QStringList third;
    // findChildren returns children in creation order, which the list comparison below depends on.
    for (QToolButton *button : pageMenu->currentWidget()->findChildren<QToolButton *>())
        third << button->text();
    QCOMPARE(third, (QStringList{QStringLiteral("采购查询"), QStringLiteral("销售查询"),
                                 QStringLiteral("采购退货查询"), QStringLiteral("销售退货查询"),
                                 QStringLiteral("采购明细"), QStringLiteral("销售明细"),
                                 QStringLiteral("采购退货明细"), QStringLiteral("销售退货明细"),
                                 QStringLiteral("库存变动"), QStringLiteral("账户查询"),
                                 QStringLiteral("对账单"), QStringLiteral("欠款"),
                                 QStringLiteral("毛利")}));

    // hovering a label lights it up; leaving restores it
    auto *label = child<TLinkLabel>(m_main.get(), QStringLiteral("lbMenu1"));
    // Local, window and screen positions are all (1, 1); only the fact of entering matters to the
    // label.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(label, &enter);
    QVERIFY(label->font().bold() && label->font().underline());
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x80));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    QVERIFY(!label->font().bold() && !label->font().underline());
    // Entering the group button also marks its label as hovered, so the label and the button light
    // up together.
    QApplication::sendEvent(child<QToolButton>(m_main.get(), QStringLiteral("btnMenu1")), &enter);
    QVERIFY(label->isHovered());
}

void TstMainForm::beforeLoginGuardedEntriesAreRefused()
{
    // With every page class registered, each entry's action is enabled, so any refusal comes from
    // the login guard and not from a disabled action.
    m_fixture->registerStubPages(pageClasses);
    m_main->refreshEntries();
    m_main->show();
    ModalAnswers answers;
    int refusals = 0;
    // Entries of kind Page and entries guarded for logged-in administrators each add exactly one
    // message; the count is checked after every trigger, so an extra or missing refusal fails on
    // the entry that caused it.
    for (const TShellEntry &entry : TMainForm::entries()) {
        const bool guarded =
            entry.kind == TShellEntry::Page || entry.guard == TShellEntry::LoggedInAdmin;
        m_main->entryAction(entry.label)->trigger();
        // Processing events lets any message posted by the trigger be shown and recorded before
        // counting.
        QCoreApplication::processEvents();
        if (guarded)
            ++refusals;
        QCOMPARE(answers.texts().size(), refusals);
    }
    // Every refusal carries the same not-logged-in text.
    QCOMPARE(answers.texts(), QStringList(refusals, QStringLiteral("您还没有登录！")));
    // Clicking the unit label before login is refused as well; QTRY waits because the message may
    // come through the event loop.
    QTest::mouseClick(child<QLabel>(m_main.get(), QStringLiteral("lbUnitName")), Qt::LeftButton);
    QTRY_COMPARE(answers.texts().size(), refusals + 1);
    // No page tab opened, and only the dialogs that need no login ran.
    QCOMPARE(m_main->tabControl()->count(), 1);
    // only the two modal dialogs that need no login ran: parameters and feedback
    QCOMPARE(answers.dialogsRun(), 2);
    QCOMPARE(TStubPage::created, 2);
}

void TstMainForm::rightsGuardUserAndUnitEntries_data()
{
    // One row per right value; only the administrator right may open user management or edit the
    // unit.
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("administrator") << int(RightAdmin) << true;
    QTest::newRow("operator") << int(RightOperator) << false;
    QTest::newRow("reader") << int(RightReader) << false;
}

void TstMainForm::rightsGuardUserAndUnitEntries()
{
    QFETCH(int, right);
    QFETCH(bool, allowed);
    m_fixture->registerStubPages(pageClasses);
    m_main->refreshEntries();
    m_main->show();
    // The unit name changes after login, so the label shows the new name only if it is rewritten
    // after the unit dialog is accepted, and keeps the old name when access is refused.
    m_fixture->curUser.LoginInfo.userright = right;
    m_fixture->curUser.LoginInfo.unitid = QStringLiteral("100");
    m_fixture->curUser.LoginInfo.unitname = QStringLiteral("演示单位");
    m_fixture->shell->formManager().LoginSucceeded();
    m_fixture->curUser.LoginInfo.unitname = QStringLiteral("新名称");

    ModalAnswers answers;
    // The next modal dialog, the unit dialog opened by the click on the unit label, is accepted
    // automatically.
    answers.driveNext([](QDialog &dialog) { dialog.accept(); });
    QTest::mouseClick(child<QLabel>(m_main.get(), QStringLiteral("lbUserName")), Qt::LeftButton);
    QTest::mouseClick(child<QLabel>(m_main.get(), QStringLiteral("lbUnitName")), Qt::LeftButton);
    QCoreApplication::processEvents();
    const QString unitLabel = child<QLabel>(m_main.get(), QStringLiteral("lbUnitName"))->text();
    if (allowed) {
        QVERIFY(answers.texts().isEmpty());
        QVERIFY(m_fixture->shell->formManager().page(QStringLiteral("用户管理")));
        QCOMPARE(answers.dialogsRun(), 1);
        QCOMPARE(unitLabel, QStringLiteral("单位：100|新名称")); // rewritten after OK
    } else {
        // Two refusals, one for each label clicked.
        QCOMPARE(answers.texts(), QStringList(2, QStringLiteral("您不是管理员，没有权限操作！")));
        QVERIFY(!m_fixture->shell->formManager().page(QStringLiteral("用户管理")));
        QCOMPARE(answers.dialogsRun(), 0);
        QCOMPARE(unitLabel, QStringLiteral("单位：100|演示单位"));
    }
}

void TstMainForm::homeBoardOpensPagesWithArguments()
{
    m_fixture->registerStubPages(pageClasses);
    m_main->refreshEntries();
    m_main->show();
    m_fixture->shell->formManager().LoginSucceeded();
    auto *home = m_fixture->shell->formManager().page(QStringLiteral("首页"));
    // The sale label opens the sales page with argument 2; the purchase button below opens the
    // purchase page with argument 1.
    QTest::mouseClick(child<QLabel>(home, QStringLiteral("lb_SaleListAction")), Qt::LeftButton);
    auto *sales =
        qobject_cast<TStubPage *>(m_fixture->shell->formManager().page(QStringLiteral("商品销售")));
    QVERIFY(sales);
    QCOMPARE(sales->openings, QList<QVariantList>{QVariantList{2}});
    // Clicking tab 0 brings the home page back to the front before its purchase button is clicked.
    QTest::mouseClick(m_main->tabControl(), Qt::LeftButton, {},
                      m_main->tabControl()->tabRect(0).center());
    QTest::mouseClick(child<QToolButton>(home, QStringLiteral("pic_PurchaseListAction")),
                      Qt::LeftButton);
    auto *purchases =
        qobject_cast<TStubPage *>(m_fixture->shell->formManager().page(QStringLiteral("商品采购")));
    QVERIFY(purchases && purchases != sales);
    QCOMPARE(purchases->openings, QList<QVariantList>{QVariantList{1}});
    // Three tabs: home, sales and purchases.
    QCOMPARE(m_main->tabControl()->count(), 3);
    // the same entry again re-activates its page as the user left it: no second opening
    m_main->entryAction(QStringLiteral("商品销售"))->trigger();
    QCOMPARE(sales->openings.size(), 1);
    QCOMPARE(m_fixture->shell->formManager().tabBar()->tabText(
                 m_fixture->shell->formManager().tabBar()->currentIndex()),
             QStringLiteral("商品销售"));
    QCOMPARE(m_main->tabControl()->count(), 3);
    // Only the two pages opened from the home board were ever built.
    QCOMPARE(TStubPage::created, 2);

    // The handler records URLs instead of opening them.
    m_main->setWebPageHandler([this](const QUrl &url) { m_webPages << url.toString(); });
    QTest::mouseClick(child<QLabel>(home, QStringLiteral("lb_HelpAction")), Qt::LeftButton);
    QTest::mouseClick(child<QLabel>(home, QStringLiteral("lb_MobileAction")), Qt::LeftButton);
    const QString service = QStringLiteral("http://") + m_fixture->config.host;
    QCOMPARE(m_webPages,
             (QStringList{service + QStringLiteral("/goods/doc/help.php?ver=1.0.3"),
                          service + QStringLiteral("/goods/doc/mobile.php?ver=1.0.3")}));
    // Resizing and returning to the home tab fixes the layout the screenshot shows.
    m_main->resize(900, 600);
    QTest::mouseClick(m_main->tabControl(), Qt::LeftButton, {},
                      m_main->tabControl()->tabRect(0).center());
    QVERIFY(m_pictures.save(home, QStringLiteral("home.png")));
}

void TstMainForm::afterLoginFillsLabelsOpensDatabaseAndBeats()
{
    m_main->show();
    TLoginInfo &login = m_fixture->curUser.LoginInfo;
    login.unitid = QStringLiteral("100");
    login.unitname = QStringLiteral("演示单位");
    login.username = QStringLiteral("admin");
    login.welmsg = QStringLiteral("欢迎使用演示单位");
    m_fixture->shell->formManager().LoginSucceeded();
    QCOMPARE(child<QLabel>(m_main.get(), QStringLiteral("lbUnitName"))->text(),
             QStringLiteral("单位：100|演示单位"));
    QCOMPARE(child<QLabel>(m_main.get(), QStringLiteral("lbUserName"))->text(),
             QStringLiteral("用户：admin"));
    QCOMPARE(child<QLabel>(m_main.get(), QStringLiteral("welmsg"))->text(),
             QStringLiteral("欢迎使用演示单位"));
    QVERIFY(m_fixture->dataIntf.IsOpen());
    // Canonical paths make the comparison independent of relative parts or links; the copy lives
    // at the data folder, then the unit number, then goods.db.
    QCOMPARE(
        QFileInfo(m_fixture->dataIntf.DatabasePath()).canonicalFilePath(),
        QFileInfo(m_fixture->config.DataDir + QStringLiteral("100/goods.db")).canonicalFilePath());
    // Opening also creates the schema: the goods table has its name column.
    QVERIFY(m_fixture->dataIntf.TableColumns(QStringLiteral("goodsinfo"))
                .contains(QStringLiteral("goodsname")));
    // A successful login starts the heartbeat.
    QVERIFY(m_main->heartbeatRunning());
    QVERIFY(m_pictures.save(m_main.get(), QStringLiteral("main-after-login.png")));
}

void TstMainForm::titleLabelsFitTheTitleBar_data()
{
    QTest::addColumn<QString>("unitName");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cut");
    // Columns: unit name, window width, and whether the unit label's shown text is cut; the same
    // long name is cut at 900 pixels but fits at 1300.
    QTest::newRow("shop") << QStringLiteral("青石五金店总店") << 900 << false;
    QTest::newRow("long, normal size")
        << QStringLiteral("青石县城关镇五金交电化工建材批发零售总店") << 900 << true;
    QTest::newRow("long, wide window")
        << QStringLiteral("青石县城关镇五金交电化工建材批发零售总店") << 1300 << false;
    // the longest name the unit information accepts
    QTest::newRow("100 characters") << QString(100, QChar(0x5E97)) << 1300 << true;
}

void TstMainForm::titleLabelsFitTheTitleBar()
{
    QFETCH(QString, unitName);
    QFETCH(int, width);
    QFETCH(bool, cut);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_main->resize(width, 600); // showing applied the saved size
    TLoginInfo &login = m_fixture->curUser.LoginInfo;
    login.unitid = QStringLiteral("1001");
    login.unitname = unitName;
    login.username = QStringLiteral("boss");
    m_fixture->shell->formManager().LoginSucceeded();
    // The short wait lets the label lay out and elide its text at the new width.
    QTest::qWait(50);
    // Logging in keeps the size set above.
    QCOMPARE(m_main->size(), QSize(width, 600));
    auto *unit = child<TLinkLabel>(m_main.get(), QStringLiteral("lbUnitName"));
    const QString full = QStringLiteral("单位：1001|") + unitName;
    QCOMPARE(unit->text(), full);
    // text keeps the full string; shownText differs from it only when cut, and on failure the
    // message prints what was shown.
    QVERIFY2((unit->shownText() != full) == cut, qPrintable(unit->shownText()));
    if (cut) {
        // Cut text ends with the marker character and still fits inside the label's width.
        QVERIFY(unit->shownText().endsWith(QChar(0x2026)));
        QVERIFY(unit->fontMetrics().horizontalAdvance(unit->shownText()) <= unit->width());
        // A tooltip event on a cut label shows the full text.
        QHelpEvent help(QEvent::ToolTip, unit->rect().center(),
                        unit->mapToGlobal(unit->rect().center()));
        QApplication::sendEvent(unit, &help);
        QCOMPARE(QToolTip::text(), full);
    }
    // Chinese and Latin text of the labels in sans faces, not a brush face
    QTextLayout layout(QStringLiteral("用户：boss"),
                       child<QLabel>(m_main.get(), QStringLiteral("lbUserName"))->font());
    // Laying out one line yields glyph runs whose raw fonts name the faces actually used,
    // fallbacks included.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        QVERIFY2(!run.rawFont().familyName().contains(QStringLiteral("Kai")),
                 qPrintable(run.rawFont().familyName()));
    // The file name takes the name's length and the width, so each row saves a different picture.
    QVERIFY(m_pictures.save(m_main.get(),
                            QStringLiteral("title-%1-%2.png").arg(unitName.size()).arg(width)));
}

void TstMainForm::unitNumberThatIsNoFolderNameStops()
{
    ModalAnswers answers;
    // A unit number that climbs out of the data folder is refused: one message, no database
    // opened, no heartbeat started.
    m_fixture->curUser.LoginInfo.unitid = QStringLiteral("../100");
    m_fixture->shell->formManager().LoginSucceeded();
    QCoreApplication::processEvents();
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY(!m_fixture->dataIntf.IsOpen());
    QVERIFY(!m_main->heartbeatRunning());
}

void TstMainForm::heartbeatEndsAfter36000Seconds()
{
    m_main->show();
    // The short interval lets the whole run of beats finish within the 20-second wait.
    m_main->setHeartbeatInterval(0.002);
    m_fixture->curUser.LoginInfo.unitid = QStringLiteral("100");
    m_fixture->shell->formManager().LoginSucceeded();
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isVisible(), 20000);
    // By the comment, 200 beats cover 36000 seconds, 180 seconds each; 36180 elapsed is one more
    // step of 180, taken without sending, after which the window hides and the heartbeat stops.
    QCOMPARE(m_main->heartsSent(), 200); // the 200th beat (36000 seconds) still sends
    QCOMPARE(m_main->elapsedSeconds(), 36180);
    QVERIFY(!m_main->heartbeatRunning());
}

void TstMainForm::heartbeatCommands_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("enable");
    QTest::addColumn<QString>("welcome");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QStringList>("webPages");
    // Every row gets the same command value; rows list the expected welcome text, toast text,
    // window visibility and handed-over URLs.
    const QString value = QStringLiteral("http://127.0.0.1:9/news");
    // tip writes the value into the welcome label; msg shows it as a toast; close hides the
    // window; url hands it to the web handler; enable "0" or an unknown key leaves everything as
    // it was.
    QTest::newRow("tip") << QStringLiteral("tip") << QStringLiteral("1") << value << QString()
                         << true << QStringList();
    QTest::newRow("msg") << QStringLiteral("msg") << QStringLiteral("1") << QStringLiteral("欢迎")
                         << value << true << QStringList();
    QTest::newRow("close") << QStringLiteral("close") << QStringLiteral("1")
                           << QStringLiteral("欢迎") << QString() << false << QStringList();
    QTest::newRow("url") << QStringLiteral("url") << QStringLiteral("1") << QStringLiteral("欢迎")
                         << QString() << true << QStringList{value};
    QTest::newRow("disabled") << QStringLiteral("close") << QStringLiteral("0")
                              << QStringLiteral("欢迎") << QString() << true << QStringList();
    QTest::newRow("unknown") << QStringLiteral("reboot") << QStringLiteral("1")
                             << QStringLiteral("欢迎") << QString() << true << QStringList();
}

void TstMainForm::heartbeatCommands()
{
    QFETCH(QString, key);
    QFETCH(QString, enable);
    QFETCH(QString, welcome);
    QFETCH(QString, toast);
    QFETCH(bool, open);
    QFETCH(QStringList, webPages);
    m_main->setWebPageHandler([this](const QUrl &url) { m_webPages << url.toString(); });
    m_main->show();
    THeartFunc command;
    command.key = key;
    command.value = QStringLiteral("http://127.0.0.1:9/news");
    command.enable = enable;
    m_main->RunHeartCommand(command);
    QCOMPARE(child<QLabel>(m_main.get(), QStringLiteral("welmsg"))->text(), welcome);
    // The shared toast belongs to the shell's public functions; it is visible only for rows that
    // expect toast text.
    TDelayMsgForm *toastForm = m_fixture->shell->pubFunc().toast();
    QCOMPARE(toastForm->isVisible(), !toast.isEmpty());
    if (!toast.isEmpty()) {
        QCOMPARE(toastForm->text(), toast);
        // The toast is set to hide after 8000 ms.
        QCOMPARE(toastForm->hideIntervalMs(), 8000);
    }
    QCOMPARE(m_main->isVisible(), open);
    QCOMPARE(m_webPages, webPages);
}

void TstMainForm::geometryIsRestoredAndSaved()
{
    {
        QFile cfg(m_fixture->config.CfgFile);
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("[Show]\nscreenLeft=40\nscreenTop=30\nscreenWidth=1000\nscreenHeight=640\n");
    }
    m_main->show();
    // Showing applies the saved position and size.
    QCOMPARE(m_main->geometry(), QRect(40, 30, 1000, 640));
    m_main->setGeometry(70, 80, 820, 560);
    // Closing writes the current geometry back; a fresh configuration object over the same root
    // reads it from disk.
    m_main->close();

    TLocalConfig reread(TConfigPaths::ForRoot(m_fixture->root.path(), m_fixture->root.path()));
    reread.Load();
    QCOMPARE(QRect(reread.screenLeft, reread.screenTop, reread.screenWidth, reread.screenHeight),
             QRect(70, 80, 820, 560));
}

void TstMainForm::draggingTheTitlePanelMovesTheWindow()
{
    m_main->show();
    m_main->move(100, 100);
    QWidget *panel = child<QWidget>(m_main.get(), QStringLiteral("panelTitle"));
    // A point just right of and below the title label's top-right corner, so the press lands on
    // the panel itself.
    const QPoint grip =
        child<QLabel>(m_main.get(), QStringLiteral("lbTitle"))->geometry().topRight() +
        QPoint(6, 6);
    QTest::mousePress(panel, Qt::LeftButton, {}, grip);
    QTest::mouseMove(panel, grip + QPoint(50, 30));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, grip + QPoint(50, 30));
    // The window moves by the drag distance: (100, 100) plus (50, 30) gives (150, 130).
    QCOMPARE(m_main->pos(), QPoint(150, 130));
    // the home page's background moves it too
    QWidget *home = m_fixture->shell->formManager().page(QStringLiteral("首页"));
    // A spot near the home page's bottom-right corner; dragging by (-20, -10) takes (150, 130) to
    // (130, 120).
    const QPoint spot(home->width() - 10, home->height() - 10);
    QTest::mousePress(home, Qt::LeftButton, {}, spot);
    QTest::mouseMove(home, spot - QPoint(20, 10));
    QTest::mouseRelease(home, Qt::LeftButton, {}, spot - QPoint(20, 10));
    QCOMPARE(m_main->pos(), QPoint(130, 120));
}

void TstMainForm::maximiseTogglesAndCloseEnds()
{
    m_main->show();
    auto *maximize = child<QToolButton>(m_main.get(), QStringLiteral("btnMax"));
    QTest::mouseClick(maximize, Qt::LeftButton);
    // QTRY waits because the window manager may apply state changes later.
    QTRY_VERIFY(m_main->isMaximized());
    QTest::mouseClick(maximize, Qt::LeftButton);
    QTRY_VERIFY(!m_main->isMaximized());
    QTest::mouseClick(child<QToolButton>(m_main.get(), QStringLiteral("btnMin")), Qt::LeftButton);
    QTRY_VERIFY(m_main->isMinimized());
    m_main->showNormal();
    QTest::mouseClick(child<QToolButton>(m_main.get(), QStringLiteral("btnClose")), Qt::LeftButton);
    QVERIFY(!m_main->isVisible());
    // Closing the window also closes every open page.
    QCOMPARE(m_fixture->shell->formManager().openPages().size(), 0);
}

void TstMainForm::appearanceFollowsTheConfiguration()
{
    m_main->show();
    QCOMPARE(m_main->palette().color(QPalette::Window),
             QColor(204, 237, 199)); // "豆沙绿" is no number
    m_fixture->config.fontsize = 14;
    m_fixture->config.bkcolor = QStringLiteral("FF0000");
    // Saving announces the new appearance, and the window applies it at once.
    m_fixture->config.SaveShow(); // announces the appearance
    QCOMPARE(m_main->font().pointSize(), 14);
    // The colour string "FF0000" comes out as QColor(0, 0, 255), so its first hex pair lands in
    // the blue channel.
    QCOMPARE(m_main->palette().color(QPalette::Window), QColor(0, 0, 255));
}

void TstMainForm::expiredLoginOffersReloginInPlace()
{
    m_fixture->registerStubPages(pageClasses);
    m_main->show();
    logIn();
    m_fixture->shell->formManager().OpenPage(QStringLiteral("TGoodsListForm"),
                                             QStringLiteral("商品资料"));
    // Earlier boxes are cleared, and the next box is answered with Yes.
    m_fixture->answers.clear();
    m_fixture->answers.answerNext(QMessageBox::Yes);
    // two replies meet the refusal (a save and a list): one box
    const QString refusal = QStringLiteral("{\"status\":-9,\"msg\":\"登录已过期，请重新登录！\","
                                           "\"errmsg\":\"登录已过期，请重新登录！\"}");
    // Each refused reply makes AcceptReply return false; two refusals arriving together still
    // raise only one box.
    for (int i = 0; i < 2; ++i) {
        TBaseResp resp;
        QVERIFY(!AcceptReply(resp, 200, refusal, m_fixture->shell->messageSink()));
    }
    // Answering Yes shows the login form inside the main window, so logging in again happens in
    // place.
    QTRY_VERIFY(m_main->findChild<TLoginForm *>());
    QCOMPARE(m_fixture->answers.boxes().size(), 1);
    const ShownBox &box = m_fixture->answers.boxes().first();
    QCOMPARE(box.text, QStringLiteral("登录已过期，请重新登录！"));
    QVERIFY(box.buttons.testFlag(QMessageBox::Yes));
    // The expired login is fully undone: logged out, pages closed, labels cleared, heartbeat
    // stopped, database closed and the visit id emptied.
    QVERIFY(!m_fixture->shell->formManager().IsLoggedIn());
    QCOMPARE(m_main->tabControl()->count(), 1); // the pages of the old login are closed
    QVERIFY(child<QLabel>(m_main.get(), QStringLiteral("lbUserName"))->text().isEmpty());
    QVERIFY(child<QLabel>(m_main.get(), QStringLiteral("lbUnitName"))->text().isEmpty());
    QVERIFY(!m_main->heartbeatRunning());
    QVERIFY(!m_fixture->dataIntf.IsOpen());
    QVERIFY(m_fixture->runner->visitId().isEmpty());
}

void TstMainForm::logoutEntryReturnsToTheLoginWindow()
{
    m_main->show();
    logIn();
    // The logout entry is found by object name in the tool menu's actions.
    QAction *logout = m_main->findChild<QAction *>(QStringLiteral("LogoutAction"));
    QVERIFY(logout);
    QCOMPARE(logout->text(), QStringLiteral("注销"));
    logout->trigger();
    QVERIFY(m_main->findChild<TLoginForm *>());
    QVERIFY(!m_fixture->shell->formManager().IsLoggedIn());
    QVERIFY(child<QLabel>(m_main.get(), QStringLiteral("lbUserName"))->text().isEmpty());
    // logging in again opens the unit's copy again
    logIn();
    QCOMPARE(child<QLabel>(m_main.get(), QStringLiteral("lbUserName"))->text(),
             QStringLiteral("用户：clerk"));
}

void TstMainForm::damageFoundMidSessionRebuildsTheCopy()
{
    m_main->show();
    logIn();
    TDataIntf &data = m_fixture->dataIntf;
    const QString path = data.DatabasePath();
    // A customer row with its change flag set is written before the damage, so the check after the
    // rebuild shows the row and its flag survive.
    data.ExecSql(QStringLiteral("insert into custinfo (id, unitid, changeflag, custname) "
                                "values ('c1', '100', 1, '新客户')"));
    m_fixture->answers.clear();
    // a handler meets a damaged page; whoever catches the error, the copy is rebuilt after it
    const QSqlError damage(QStringLiteral("malformed"),
                           QStringLiteral("database disk image is malformed"),
                           QSqlError::StatementError, QStringLiteral("11"));
    // Building the store error from this SQL error classifies it as damage, and that alone starts
    // the rebuild.
    const TStoreError error = TStoreError::FromSql(damage);
    QVERIFY(error.isDamage());
    TStoreError::FromSql(damage); // a second one in the same action: one rebuild
    // The damaged file is renamed next to the copy; exactly one such file means exactly one
    // rebuild.
    QTRY_VERIFY(!QDir(QFileInfo(path).absolutePath())
                     .entryList({QStringLiteral("goods-damaged-*.db")})
                     .isEmpty());
    QVERIFY(data.IsOpen());
    QCOMPARE(QDir(QFileInfo(path).absolutePath())
                 .entryList({QStringLiteral("goods-damaged-*.db")})
                 .size(),
             1);
    // The rebuilt copy still holds the customer and its change flag.
    QSqlQuery kept = data.Select(QStringLiteral("select custname, changeflag from custinfo"));
    QVERIFY(kept.next());
    QCOMPARE(kept.value(0).toString(), QStringLiteral("新客户"));
    QCOMPARE(kept.value(1).toInt(), 1);
    // A notice of the rebuilt copy is shown, while the damage notice appears exactly once for both
    // errors.
    QTRY_VERIFY(m_fixture->answers.texts().join(u'|').contains(QStringLiteral("本机副本已重建")));
    int told = 0;
    for (const QString &text : m_fixture->answers.texts())
        told += text.contains(QStringLiteral("本机数据库文件已损坏")) ? 1 : 0;
    QCOMPARE(told, 1);
}

void TstMainForm::failedUpdateCheckGoesToTheStatusLine()
{
    // nothing listens at the fixture's address: the update check, 10 seconds after start,
    // fails while the person may be typing the password
    m_main->show();
    // The login window is up while the update check fails; the failure goes only to the status
    // line, never to a message box.
    m_main->ShowLoginWindow();
    QLabel *status = child<QLabel>(m_main.get(), QStringLiteral("lbServiceStatus"));
    // The long timeout covers the 10-second delay before the check.
    QTRY_VERIFY_WITH_TIMEOUT(status->isVisible(), 20000);
    QCOMPARE(status->text(), QStringLiteral("检查更新失败：无法连接服务器！"));
    QVERIFY(m_fixture->answers.boxes().isEmpty());
}

void TstMainForm::serverAddressIsGivenInTheLoginWindow()
{
    m_main->show();
    m_main->ShowLoginWindow();
    auto *login = m_main->findChild<TLoginForm *>();
    QVERIFY(login);
    auto *button = child<QPushButton>(login, QStringLiteral("btnServer"));
    QCOMPARE(button->text(), QStringLiteral("服务器设置"));
    // The driver types an invalid address first, and the dialog stays open with one box about it;
    // the valid address typed next is accepted.
    m_fixture->answers.driveNext([](QDialog &dialog) {
        auto *host = dialog.findChild<QLineEdit *>(QStringLiteral("edHost"));
        host->clear();
        TypeText(host, QStringLiteral("http://bad/"));
        auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton); // refused, the dialog stays
        QVERIFY(dialog.isVisible());
        host->clear();
        TypeText(host, QStringLiteral("127.0.0.1:8700"));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // Exactly one box, the one for the invalid address.
    QCOMPARE(m_fixture->answers.boxes().size(), 1);
    QVERIFY(m_fixture->answers.boxes().first().text.contains(
        QStringLiteral("服务器地址[http://bad/]无效")));
    // The accepted address reaches the configuration, the request runner's endpoint and the file
    // on disk; reload rereads the file rather than a cached copy.
    QCOMPARE(m_fixture->config.host, QStringLiteral("127.0.0.1:8700"));
    QCOMPARE(m_fixture->runner->endpoint().host, QStringLiteral("127.0.0.1:8700"));
    TIniFile ini(m_fixture->config.CfgFile);
    ini.reload();
    QCOMPARE(ini.readString(QStringLiteral("Service"), QStringLiteral("host"), QString()),
             QStringLiteral("127.0.0.1:8700"));
}

// QTEST_MAIN supplies main(); moc output is included because the Q_OBJECT class is declared in
// this file.
QTEST_MAIN(TstMainForm)
#include "tst_mainform.moc"
