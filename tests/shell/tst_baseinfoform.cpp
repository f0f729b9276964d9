// The data page base: waiting, reply checks and loads, appearance, cue texts, tab order.
#include "common/delayproc.h"
#include "common/memtable.h"
#include "service/regcheck.h"
#include "service/requestrunner.h"
#include "shell/baseinfoform.h"
#include "shell/shellobjects.h"
#include "shell/waitdlgform.h"
#include "startup/localconfig.h"
#include "support/modalanswers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A page that counts its hooks.
class TCountingPage : public TBaseInfoForm
{
    Q_OBJECT
public:
    // Counts calls to AfterDataLoaded; tableLoaded compares it with the expected number of loads.
    int loaded = 0;
    // Counts WaitCancelled calls, one per Escape press or cancel-button click.
    int cancelled = 0;
    // Each page object handed to ApplyPageInfo, kept so its records count can be checked.
    QList<QJsonObject> pages;
    void AfterDataLoaded() override { ++loaded; }
    void WaitCancelled() override { ++cancelled; }
    void ApplyPageInfo(const QJsonObject &page) override { pages << page; }
};

// The single text field, "goodsname", that the test replies fill; keys such as "other" have no
// field and are not expected in the table.
TFieldDef textField()
{
    TFieldDef def;
    def.name = QStringLiteral("goodsname");
    def.size = 50;
    return def;
}

// Column 0 of every row in table order, so that both the content and the order compare against one
// list.
QStringList names(const TMemTable &table)
{
    QStringList result;
    for (int row = 0; row < table.rowCount(); ++row)
        result << table.value(row, 0).toString();
    return result;
}

// Follows nextInFocusChain from a widget and collects count widgets that take Tab focus, skipping
// others such as the labels. The starting widget is always included.
QList<QWidget *> focusChain(QWidget *from, int count)
{
    QList<QWidget *> chain;
    QWidget *widget = from;
    for (int i = 0; i < count; ++i) {
        chain << widget;
        // do-while moves at least once, so the current widget is never collected twice.
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
    }
    return chain;
}

} // namespace

class TstBaseInfoForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void waitDisablesThePageUntilItEnds();
    void safetyReleaseEndsAForgottenWait();
    void closingAWaitingPageEndsItsWait();
    void waitBelongsToItsPage();
    void waitOffersCancel();
    void tableLoaded_data();
    void tableLoaded();
    void replyForAClosedPageIsDropped();
    void serviceThatNeverAnswersIsReleased();
    void closeLaterEndsTheDialog();
    void fontSize_data();
    void fontSize();
    void backgroundColour_data();
    void backgroundColour();
    void appearanceFromTheConfiguration();
    void cleanInput();
    void cueTextStaysOutOfTheText();
    void tabOrderFollowsRows_data();
    void tabOrderFollowsRows();

private:
    // Made fresh in init before the shell, which holds it by reference; cleanup resets the shell
    // first so it never outlives the manager.
    std::unique_ptr<TDelayProcManager> m_delayProcs;
    std::unique_ptr<TShellObjects> m_shell;
};

void TstBaseInfoForm::init()
{
    m_delayProcs = std::make_unique<TDelayProcManager>();
    // Tests that need configuration or operations replace this shell with one built over their own
    // services.
    m_shell = std::make_unique<TShellObjects>(*m_delayProcs);
}

void TstBaseInfoForm::cleanup()
{
    m_shell.reset();
    m_delayProcs.reset();
}

void TstBaseInfoForm::waitDisablesThePageUntilItEnds()
{
    TCountingPage page;
    page.show();
    page.BeginWait(QStringLiteral("正在登录中..."));
    QVERIFY(!page.isEnabled());
    QVERIFY(m_shell->waitDlg().isVisible());
    QCOMPARE(m_shell->waitDlg().text(), QStringLiteral("正在登录中..."));
    // The default safety release is armed for 20 seconds.
    QCOMPARE(m_delayProcs->armedMilliseconds(page.waitCall()), 20000);
    // a second wait replaces the first release
    const quint64 first = page.waitCall();
    // The second BeginWait must disarm the first release, leaving exactly one pending call.
    page.BeginWait(QStringLiteral("正在获取数据....."));
    QVERIFY(!m_delayProcs->isPending(first));
    QCOMPARE(m_delayProcs->pendingCount(), 1);

    const quint64 release = page.waitCall();
    page.EndWait();
    QVERIFY(page.isEnabled());
    QVERIFY(!m_shell->waitDlg().isVisible());
    QVERIFY(!m_delayProcs->isPending(release));
}

void TstBaseInfoForm::safetyReleaseEndsAForgottenWait()
{
    ModalAnswers answers;
    TCountingPage page;
    page.show();
    // Shortens the safety release to 0.2 s so that QTRY_VERIFY sees it fire.
    page.setWaitReleaseSeconds(0.2);
    page.BeginWait(QStringLiteral("正在获取数据....."));
    QTRY_VERIFY(page.isEnabled());
    QVERIFY(!m_shell->waitDlg().isVisible());
    QVERIFY(!page.isWaiting());
    // The safety release ends the wait without any message box.
    QVERIFY(answers.boxes().isEmpty());
}

void TstBaseInfoForm::closingAWaitingPageEndsItsWait()
{
    // Made on the heap so that close() can run while it is waiting and before it is deleted.
    auto *page = new TCountingPage;
    page->show();
    page->BeginWait(QStringLiteral("正在获取数据....."));
    const quint64 release = page->waitCall();
    page->close();
    // Closing disarms the pending release, so it can never fire on a deleted page.
    QVERIFY(!m_delayProcs->isPending(release));
    QVERIFY(!m_shell->waitDlg().isVisible());
    delete page;
}

void TstBaseInfoForm::waitBelongsToItsPage()
{
    // two pages of one window, one shown at a time as the tabs show them
    QWidget window;
    window.setGeometry(40, 40, 900, 600);
    auto *stack = new QStackedWidget(&window);
    stack->setGeometry(0, 100, 900, 500);
    auto *waiting = new TCountingPage;
    auto *other = new TCountingPage;
    stack->addWidget(waiting);
    stack->addWidget(other);
    window.show();
    TWaitDlgForm &wait = m_shell->waitDlg();
    waiting->BeginWait(QStringLiteral("正在保存"));
    QVERIFY(wait.isVisible());
    QCOMPARE(wait.shownPage(), waiting);
    const QRect area(waiting->mapToGlobal(QPoint(0, 0)), waiting->size());
    // The wait dialog is centred vertically over its page; a difference of 1 pixel is allowed for
    // rounding.
    QVERIFY(qAbs(wait.geometry().center().y() - area.center().y()) <= 1);

    // another tab in front: the wait goes with its page, and comes back with it
    stack->setCurrentWidget(other);
    // Hiding follows the page being hidden, so the test polls.
    QTRY_VERIFY(!wait.isVisible());
    other->BeginWait(QStringLiteral("正在获取数据....."));
    // The other page gets the shared dialog with its own text while it is in front.
    QCOMPARE(wait.text(), QStringLiteral("正在获取数据....."));
    other->EndWait();
    QVERIFY(!wait.isVisible());
    stack->setCurrentWidget(waiting);
    // Coming back to the waiting page shows its wait again, with its text kept.
    QTRY_VERIFY(wait.isVisible());
    QCOMPARE(wait.text(), QStringLiteral("正在保存"));
    waiting->EndWait();
    QVERIFY(!wait.isVisible());
}

void TstBaseInfoForm::waitOffersCancel()
{
    TCountingPage page;
    page.show();
    TWaitDlgForm &wait = m_shell->waitDlg();
    // A 200 ms delay so the test does not wait long for the cancel button.
    wait.setCancelDelay(200);
    page.BeginWait(QStringLiteral("正在保存"));
    QVERIFY(wait.cancelButton()->isHidden()); // not at once: most replies come quickly
    QTRY_VERIFY(wait.cancelButton()->isVisible());
    QCOMPARE(wait.cancelButton()->text(), QStringLiteral("取消"));
    // Escape cancels, as the button does
    QTest::keyClick(&wait, Qt::Key_Escape);
    // Escape ends the wait, enables the page and calls WaitCancelled once.
    QVERIFY(!page.isWaiting());
    QVERIFY(page.isEnabled());
    QVERIFY(!wait.isVisible());
    QCOMPARE(page.cancelled, 1);
    // A new wait hides the button again until the delay passes, so the click waits for it.
    page.BeginWait(QStringLiteral("正在保存"));
    QTRY_VERIFY(wait.cancelButton()->isVisible());
    QTest::mouseClick(wait.cancelButton(), Qt::LeftButton);
    QCOMPARE(page.cancelled, 2);
    QVERIFY(!page.isWaiting());
}

// Each row gives the HTTP code and body handed to TableLoaded. It also gives the expected table
// names, loads, page infos and message texts.
void TstBaseInfoForm::tableLoaded_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("messages");
    // The row the table holds before the reply; it is expected to stay when a reply is not loaded.
    const QStringList kept{QStringLiteral("旧")};
    const QString rows =
        QStringLiteral(R"("data":[{"goodsname":"苹果"},{"goodsname":"梨","other":1}])");
    // Status 0 with a page object loads both rows and passes the page on once.
    QTest::newRow("rows and page")
        << 200
        << QStringLiteral("{\"status\":0,%1,\"page\":{\"pageindex\":0,\"records\":2}}").arg(rows)
        << QStringList{QStringLiteral("苹果"), QStringLiteral("梨")} << 1 << 1 << QStringList();
    // A nonzero status other than -1 still loads the rows; without a "page" key ApplyPageInfo is
    // not called.
    QTest::newRow("rows without page")
        << 200 << QStringLiteral("{\"status\":1,%1}").arg(rows)
        << QStringList{QStringLiteral("苹果"), QStringLiteral("梨")} << 1 << 0 << QStringList();
    // A refusal with a text shows that text and leaves the table untouched, even though data is
    // present.
    QTest::newRow("refusal with text")
        << 200 << QStringLiteral("{\"status\":-1,\"msg\":\"没有权限\",%1}").arg(rows) << kept << 0
        << 0 << QStringList{QStringLiteral("没有权限")};
    // A refusal with an empty text is treated like success: rows loaded, no box.
    QTest::newRow("refusal without text")
        << 200 << QStringLiteral("{\"status\":-1,\"msg\":\"\",%1}").arg(rows)
        << QStringList{QStringLiteral("苹果"), QStringLiteral("梨")} << 1 << 0 << QStringList();
    // Without a "data" key nothing is loaded or shown.
    QTest::newRow("no data") << 200 << QStringLiteral("{\"status\":0}") << kept << 0 << 0
                             << QStringList();
    // An empty data array clears the table and still counts as a load.
    QTest::newRow("empty data") << 200 << QStringLiteral("{\"status\":0,\"data\":[]}")
                                << QStringList() << 1 << 0 << QStringList();
    // A body that is not JSON is dropped without a message.
    QTest::newRow("not json") << 200 << QStringLiteral("<html>") << kept << 0 << 0 << QStringList();
    // 404 and 500 each show their own message; the body is not read.
    QTest::newRow("404") << 404 << QString() << kept << 0 << 0
                         << QStringList{QStringLiteral("无法找到指定的服务！")};
    QTest::newRow("500") << 500 << QString() << kept << 0 << 0
                         << QStringList{QStringLiteral("无法连接服务器！")};
    // A redirect code shows nothing and loads nothing.
    QTest::newRow("302") << 302 << QString() << kept << 0 << 0 << QStringList();
}

void TstBaseInfoForm::tableLoaded()
{
    QFETCH(int, code);
    QFETCH(QString, reply);
    QFETCH(QStringList, rows);
    QFETCH(int, loaded);
    QFETCH(int, pages);
    QFETCH(QStringList, messages);
    // Records message boxes instead of blocking, so texts() can be compared with the expected
    // messages.
    ModalAnswers answers;
    TMemTable table;
    table.addField(textField());
    table.appendRecord({QStringLiteral("旧")});
    // Either post succeeds or the table is already out of edit mode; in both cases the "旧" row is
    // committed before the reply.
    QVERIFY(table.post() || !table.isEditing());
    TCountingPage page;
    // The table TableLoaded fills.
    page.pageDataSet = &table;
    page.show();
    // The wait is begun so that every reply, including failures, can be seen to end it.
    page.BeginWait(QStringLiteral("正在获取数据....."));

    page.TableLoaded(QStringLiteral("selecttable"), QStringLiteral("goodsinfo"), reply, code);
    QVERIFY(page.isEnabled()); // every reply ends the wait
    QVERIFY(!m_shell->waitDlg().isVisible());
    QCOMPARE(names(table), rows);
    QCOMPARE(page.loaded, loaded);
    QCOMPARE(page.pages.size(), pages);
    if (pages)
        QCOMPARE(page.pages[0].value(QStringLiteral("records")).toInt(), 2);
    // After a load with rows, the table is positioned on its first row.
    if (loaded && !rows.isEmpty())
        QCOMPARE(table.currentRow(), 0);
    QCOMPARE(answers.texts(), messages);
}

void TstBaseInfoForm::replyForAClosedPageIsDropped()
{
    ModalAnswers answers;
    TMemTable table;
    table.addField(textField());
    TCountingPage page;
    page.pageDataSet = &table;
    page.show();
    page.close();
    // A closed page must ignore both a refusal (no box) and a good reply (no rows, no load hook).
    page.TableLoaded(QStringLiteral("selecttable"), QStringLiteral("goodsinfo"),
                     QStringLiteral(R"({"status":-1,"msg":"x","data":[{"goodsname":"a"}]})"), 200);
    page.TableLoaded(QStringLiteral("selecttable"), QStringLiteral("goodsinfo"),
                     QStringLiteral(R"({"status":0,"data":[{"goodsname":"a"}]})"), 200);
    QCOMPARE(table.rowCount(), 0);
    QCOMPARE(page.loaded, 0);
    QVERIFY(answers.boxes().isEmpty());
}

void TstBaseInfoForm::serviceThatNeverAnswersIsReleased()
{
    // a service that accepts the connection and never replies
    QTcpServer silent;
    // Listens on any free local port; the port number goes into the endpoint below.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    // Keeps the accepted sockets so the connections stay open without a reply.
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held << socket;
    });
    TServiceEndpoint endpoint;
    endpoint.host = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    TRequestRunner runner(endpoint, [] { return QStringLiteral("100"); });
    TRegCheck operations(runner, [] { return QStringLiteral("100"); });
    m_shell.reset();
    // The shell is rebuilt with these operations so that LoadTable's request goes to the silent
    // server.
    m_shell =
        std::make_unique<TShellObjects>(*m_delayProcs, TProgramServices{.regCheck = &operations});

    ModalAnswers answers;
    TCountingPage page;
    page.tableName = QStringLiteral("goodsinfo");
    page.show();
    // A 0.5 s release instead of the 20 s default.
    page.setWaitReleaseSeconds(0.5);
    page.LoadTable(page.queryParam.whereText());
    QVERIFY(!page.isEnabled());
    QCOMPARE(m_shell->waitDlg().text(), QStringLiteral("正在获取数据....."));
    // The request reached the server, so the later release is not explained by a refused
    // connection.
    QTRY_VERIFY(!held.isEmpty());
    QTRY_VERIFY(page.isEnabled());
    QVERIFY(!m_shell->waitDlg().isVisible());
    QCOMPARE(runner.inFlight(), 1); // released while the request is still out
    QVERIFY(answers.boxes().isEmpty());
    // The shell holds a pointer to operations, a local; resetting it here keeps it from outliving
    // that object.
    m_shell.reset();
}

void TstBaseInfoForm::closeLaterEndsTheDialog()
{
    QDialog dialog;
    auto *form = new TCountingPage;
    form->setParent(&dialog);
    dialog.show();
    // Sets a result before closing; the dialog must still be open right after CloseLater and close
    // on a later event.
    form->setModalResult(0);
    dialog.show();
    form->CloseLater(0);
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY(!dialog.isVisible());
}

// Sizes from 6 to 29 are applied; 5, 30 and -1 leave the designed 9 points.
void TstBaseInfoForm::fontSize_data()
{
    QTest::addColumn<int>("configured");
    QTest::addColumn<bool>("applied");
    QTest::newRow("5") << 5 << false;
    QTest::newRow("6") << 6 << true;
    QTest::newRow("11") << 11 << true;
    QTest::newRow("29") << 29 << true;
    QTest::newRow("30") << 30 << false;
    QTest::newRow("-1") << -1 << false;
}

void TstBaseInfoForm::fontSize()
{
    QFETCH(int, configured);
    QFETCH(bool, applied);
    TCountingPage page;
    QFont designed = page.font();
    designed.setPointSize(9);
    page.setFont(designed);
    page.ApplyAppearance(configured, QStringLiteral("豆沙绿"));
    QCOMPARE(page.font().pointSize(), applied ? configured : 9);
}

// The configured text is hexadecimal with the low byte as red. So "FF0000" is blue, and "C7EDCC"
// gives red 0xCC (204), green 0xED (237) and blue 0xC7 (199), which is the bean green. Empty text,
// a "$" prefix, non-hex digits and eight-digit values all fall back to bean green.
void TstBaseInfoForm::backgroundColour_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QColor>("colour");
    const QColor beanGreen(204, 237, 199);
    QTest::newRow("default text") << QStringLiteral("豆沙绿") << beanGreen;
    QTest::newRow("FF0000 is blue") << QStringLiteral("FF0000") << QColor(0, 0, 255);
    QTest::newRow("low byte is red") << QStringLiteral("ff") << QColor(255, 0, 0);
    QTest::newRow("bean green") << QStringLiteral("C7EDCC") << beanGreen;
    QTest::newRow("green") << QStringLiteral("00FF00") << QColor(0, 255, 0);
    QTest::newRow("empty") << QString() << beanGreen;
    QTest::newRow("dollar") << QStringLiteral("$FF") << beanGreen;
    QTest::newRow("not hex") << QStringLiteral("12G4") << beanGreen;
    QTest::newRow("system colour") << QStringLiteral("80000005") << beanGreen;
}

void TstBaseInfoForm::backgroundColour()
{
    QFETCH(QString, configured);
    QFETCH(QColor, colour);
    QCOMPARE(TBaseInfoForm::BackgroundColor(configured), colour);
    TCountingPage page;
    page.ApplyAppearance(11, configured);
    QCOMPARE(page.palette().color(QPalette::Window), colour);
    // The window colour only paints when the page fills its background.
    QVERIFY(page.autoFillBackground());
}

void TstBaseInfoForm::appearanceFromTheConfiguration()
{
    QTemporaryDir root;
    TLocalConfig config(
        TConfigPaths::ForRoot(root.path() + QLatin1Char('/'), root.path() + QLatin1Char('/')));
    config.fontsize = 14;
    config.bkcolor = QStringLiteral("FF0000");
    m_shell.reset();
    // The page reads font size and colour from the configuration the shell holds.
    m_shell = std::make_unique<TShellObjects>(*m_delayProcs, TProgramServices{.config = &config});
    TCountingPage page;
    page.show(); // appearance is applied at every show
    QCOMPARE(page.font().pointSize(), 14);
    // "FF0000" from the configuration becomes blue, as in backgroundColour.
    QCOMPARE(page.palette().color(QPalette::Window), QColor(0, 0, 255));
    // Reset before the local config goes away, since the shell holds a pointer to it.
    m_shell.reset();
}

void TstBaseInfoForm::cleanInput()
{
    // Spaces, quotes, backslashes, semicolons and percent signs are removed; everything else, CJK
    // text included, stays.
    QCOMPARE(TBaseInfoForm::CleanInput(QStringLiteral("  a'b\\c d;e%f  ")),
             QStringLiteral("abcdef"));
    QCOMPARE(TBaseInfoForm::CleanInput(QStringLiteral("苹果 100%")), QStringLiteral("苹果100"));
}

void TstBaseInfoForm::cueTextStaysOutOfTheText()
{
    TCountingPage page;
    auto *edit = new QLineEdit(&page);
    edit->resize(200, 24);
    TBaseInfoForm::AddCueText(edit, QStringLiteral("注册的单位编号"));
    page.show();
    QCOMPARE(edit->placeholderText(), QStringLiteral("注册的单位编号"));
    // The cue text is painted in grey 0x808080 as a placeholder, never as the edit's text.
    QCOMPARE(edit->palette().color(QPalette::PlaceholderText), QColor(0x80, 0x80, 0x80));
    // Picture of the empty edit with its cue, to compare against after typing and clearing.
    const QImage empty = edit->grab().toImage();
    QTest::keyClicks(edit, QStringLiteral("100"));
    QCOMPARE(edit->text(), QStringLiteral("100"));
    QVERIFY(edit->grab().toImage() != empty);
    edit->clear();
    // Backspace on an empty edit must not bring the cue in as text.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(edit->text().isEmpty());
    edit->clearFocus();
    // Without focus and with no text, the edit paints exactly as it did at first.
    QCOMPARE(edit->grab().toImage(), empty); // the cue shows again
}

void TstBaseInfoForm::tabOrderFollowsRows_data()
{
    QTest::addColumn<QList<QPoint>>("positions"); // of edits a, b, c in creation order
    QTest::addColumn<QString>("order");
    // Tops within a few pixels count as one row, ordered left to right. At 100 and 104, b (x 10)
    // comes before a (x 200). At 100 and 106 they are separate rows, so b (top 100) still comes
    // first.
    QTest::newRow("tops 100 and 104 are one row")
        << QList<QPoint>{{200, 100}, {10, 104}, {10, 200}} << QStringLiteral("bac");
    QTest::newRow("tops 100 and 106 are two rows")
        << QList<QPoint>{{200, 106}, {10, 100}, {10, 200}} << QStringLiteral("bac");
    // Rows run from top to bottom.
    QTest::newRow("higher first") << QList<QPoint>{{10, 300}, {10, 200}, {10, 100}}
                                  << QStringLiteral("cba");
    // Tops 48 to 52 are one row, so the order is by x: c at 100, b at 200, a at 300.
    QTest::newRow("left first in a row")
        << QList<QPoint>{{300, 50}, {200, 52}, {100, 48}} << QStringLiteral("cba");
}

void TstBaseInfoForm::tabOrderFollowsRows()
{
    QFETCH(QList<QPoint>, positions);
    QFETCH(QString, order);
    TCountingPage page;
    page.resize(600, 400);
    QHash<QWidget *, QChar> nameOf;
    QList<QWidget *> edits;
    for (int i = 0; i < positions.size(); ++i) {
        // Every label sits at the origin; labels take no Tab focus, so the chain skips them.
        auto *label = new QLabel(QStringLiteral("标签"), &page); // takes no part
        label->move(0, 0);
        auto *edit = new QLineEdit(&page);
        edit->move(positions[i]);
        nameOf.insert(edit, QLatin1Char(char('a' + i)));
        edits << edit;
    }
    page.ArrangeTabOrder();
    // Starts at the edit the expected order names first, then follows the focus chain.
    QWidget *first = edits[order[0].unicode() - 'a'];
    QString chain;
    for (QWidget *widget : focusChain(first, int(edits.size())))
        chain += nameOf.value(widget, QLatin1Char('?'));
    QCOMPARE(chain, order);
}

QTEST_MAIN(TstBaseInfoForm)
#include "tst_baseinfoform.moc"
