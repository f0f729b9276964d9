// The web page window as the main window opens it: the library loaded on the first page, one
// new window per request over its owner, closed with the owner.
#include "shell/webpages.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

class TstWebLook : public QObject
{
    Q_OBJECT

public:
    static void initMain()
    {
        // as the program is started by a person: no engine flags from the test set-up, so a
        // run as root shows whether the engine starts without being told about its sandbox
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }

private slots:
    void twoRequestsOpenTwoWindows();
    void pageLoads();
    void missingLibraryIsReported();
    void windowClosesWithItsOwner(); // last: it runs and ends the program's event loop

private:
    TWebPages m_pages;
};

void TstWebLook::twoRequestsOpenTwoWindows()
{
    QWidget owner;
    owner.setGeometry(300, 200, 1000, 700);
    owner.show();
    const QUrl help(QStringLiteral("http://127.0.0.1:9/goods/doc/help.php?ver=1.0.3"));
    const QUrl mobile(QStringLiteral("http://127.0.0.1:9/goods/doc/mobile.php?ver=1.0.3"));
    QPointer<QWidget> first = m_pages.show(&owner, help);
    QPointer<QWidget> second = m_pages.show(&owner, mobile);
    QVERIFY2(first && second, qPrintable(m_pages.errorString()));
    QVERIFY(first != second);
    for (QWidget *window : {first.data(), second.data()}) {
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("内容查看"));
        QCOMPARE(window->size(), QSize(870, 500));
        // over the main window, not at the screen's corner
        QVERIFY(qAbs(window->geometry().center().x() - owner.geometry().center().x()) < 20);
        QVERIFY(qAbs(window->geometry().center().y() - owner.geometry().center().y()) < 20);
        auto *browser = window->findChild<QWebEngineView *>(QStringLiteral("webBrowser"));
        QVERIFY(browser);
        QCOMPARE(browser->geometry(), window->rect());
    }
    QCOMPARE(first->findChild<QWebEngineView *>()->url(), help);
    QCOMPARE(second->findChild<QWebEngineView *>()->url(), mobile);
    first->close();
    second->close();
    QTRY_VERIFY(!first && !second); // closed windows free themselves
}

void TstWebLook::pageLoads()
{
    QWidget owner;
    owner.show();
    QWidget *window =
        m_pages.show(&owner, QUrl(QStringLiteral("data:text/html;charset=utf-8,<p>帮助</p>")));
    QVERIFY(window);
    auto *browser = window->findChild<QWebEngineView *>();
    QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().first().toBool(), true);
    // the engine speaks the program's language, whatever the machine's
    QString language;
    browser->page()->runJavaScript(
        QStringLiteral("navigator.language"),
        [&language](const QVariant &value) { language = value.toString(); });
    QTRY_VERIFY_WITH_TIMEOUT(!language.isEmpty(), 10000);
    QCOMPARE(language, QStringLiteral("zh-CN"));
}

void TstWebLook::windowClosesWithItsOwner()
{
    auto *owner = new QWidget;
    owner->setAttribute(Qt::WA_DeleteOnClose);
    owner->show();
    QPointer<QWidget> page = m_pages.show(owner, QUrl(QStringLiteral("about:blank")));
    QVERIFY(page && page->isVisible());
    // the open page does not keep the program running once the main window has closed
    QObject guard;
    QTimer::singleShot(0, owner, &QWidget::close);
    QTimer::singleShot(10000, &guard, [] { QCoreApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QTRY_VERIFY(!page);
}

void TstWebLook::missingLibraryIsReported()
{
    QTemporaryDir empty;
    TWebPages pages({empty.path()});
    QWidget owner;
    QVERIFY(!pages.show(&owner, QUrl(QStringLiteral("about:blank"))));
    QVERIFY(pages.errorString().contains(TWebPages::LibraryName()));
    QVERIFY(!pages.isLoaded());
}

QTEST_MAIN(TstWebLook)
#include "tst_weblook.moc"
