// The web page window: one new window per request, on the address asked for.
#include "shell/weblookform.h"

#include <QApplication>
#include <QTest>
#include <QWebEngineView>

class TstWebLook : public QObject
{
    Q_OBJECT

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void twoRequestsOpenTwoWindows();
    void blankAddressIsNotNavigated();
};

void TstWebLook::twoRequestsOpenTwoWindows()
{
    const QString help = QStringLiteral("http://127.0.0.1:9/goods/doc/help.php?ver=1.0.3");
    const QString mobile = QStringLiteral("http://127.0.0.1:9/goods/doc/mobile.php?ver=1.0.3");
    QPointer<TWebLookForm> first = TWebLookForm::ShowWebPage(help);
    QPointer<TWebLookForm> second = TWebLookForm::ShowWebPage(mobile);
    QVERIFY(first && second && first != second);
    for (TWebLookForm *window : {first.data(), second.data()}) {
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("内容查看"));
        QCOMPARE(window->size(), QSize(870, 500));
        QCOMPARE(window->webBrowser()->geometry(), window->rect());
    }
    QCOMPARE(first->webBrowser()->url(), QUrl(help));
    QCOMPARE(second->webBrowser()->url(), QUrl(mobile));
    first->close();
    second->close();
    QTRY_VERIFY(!first && !second); // closed windows free themselves
}

void TstWebLook::blankAddressIsNotNavigated()
{
    TWebLookForm window;
    TWebLookForm::Navigate(window.webBrowser(), QStringLiteral("   "));
    QVERIFY(window.webBrowser()->url().isEmpty());
    TWebLookForm::Navigate(nullptr, QStringLiteral("http://127.0.0.1:9/"));
}

QTEST_MAIN(TstWebLook)
#include "tst_weblook.moc"
