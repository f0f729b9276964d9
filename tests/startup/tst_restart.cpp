#include "startup/restart.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestRestart : public QObject
{
    Q_OBJECT

private slots:
    void programThatCannotStartEndsNothing();
    void startsTheProgramAndEndsThisOneInOrder();
};

void TestRestart::programThatCannotStartEndsNothing()
{
    QTemporaryDir dir;
    QVERIFY(!RestartProgram(dir.filePath(QStringLiteral("missing")), {}));
    // no end was asked for: a loop runs until its own timer ends it
    QEventLoop loop;
    QTimer::singleShot(50, &loop, [&loop] { loop.exit(7); });
    QCOMPARE(loop.exec(), 7);
}

void TestRestart::startsTheProgramAndEndsThisOneInOrder()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    QVERIFY(RestartProgram(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"), QStringLiteral("touch \"$0\""), marker}));
    // the end is queued: the program's event loop gets it and returns normally
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QTRY_VERIFY(QFileInfo::exists(marker));
}

QTEST_GUILESS_MAIN(TestRestart)
#include "tst_restart.moc"
