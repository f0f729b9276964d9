// The application's last guard: a handler whose store call fails (or that throws anything
// else) ends its action with a message in Chinese, and the program goes on.
#include "shell/shellapplication.h"
#include "shellfixture.h"
#include "store/storeerror.h"
#include "support/modalanswers.h"

#include <QPushButton>
#include <QSqlError>
#include <QTest>
#include <stdexcept>

class TstGuard : public QObject
{
    Q_OBJECT

private slots:
    void failingHandlerKeepsTheProgramAlive_data();
    void failingHandlerKeepsTheProgramAlive();
    void damageIsLeftToTheRebuild();
};

void TstGuard::failingHandlerKeepsTheProgramAlive_data()
{
    // failure selects the handler's fault: 0 queries with no database open, 1 runs SQL on a table
    // that does not exist, 2 throws a std::runtime_error.
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("shown");
    QTest::newRow("store call on a closed copy")
        << 0 << QStringLiteral("操作没有完成：本地数据库没有打开！");
    QTest::newRow("statement the engine refuses")
        << 1 << QStringLiteral("操作没有完成：本机数据库出错：no such table: nosuchtable");
    QTest::newRow("any other exception")
        << 2 << QStringLiteral("操作没有完成：程序内部错误（boom）");
}

void TstGuard::failingHandlerKeepsTheProgramAlive()
{
    QFETCH(int, failure);
    QFETCH(QString, shown);
    TShellFixture fixture;
    // Only case 1 opens a database, so the engine itself rejects the statement; case 0 leaves the
    // store closed.
    if (failure == 1)
        fixture.dataIntf.OpenDatabase(fixture.root.filePath(QStringLiteral("100/goods.db")));
    QPushButton button(QStringLiteral("查找"));
    int clicks = 0;
    // The exception leaves this slot during the click. The application is expected to catch it and
    // show the message, so the second click still reaches the handler.
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        switch (failure) {
        case 0:
            fixture.dataIntf.FindGoodsQuery(QStringLiteral("T001"));
            break;
        case 1:
            fixture.dataIntf.Select(QStringLiteral("select * from nosuchtable"));
            break;
        default:
            throw std::runtime_error("boom");
        }
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton); // still there, still answering
    QCOMPARE(clicks, 2);
    // caughtCount is application-wide and is not reset between data rows, so only a lower bound is
    // checked.
    QCOMPARE(static_cast<TShellApplication *>(qApp)->caughtCount() >= 2, true);
    QCOMPARE(fixture.answers.texts(), (QStringList{shown, shown}));
}

void TstGuard::damageIsLeftToTheRebuild()
{
    TShellFixture fixture;
    QStringList damages;
    // The lambda captures the local list by reference, so the handler lives only within this test.
    TStoreError::SetDamageHandler([&](const QString &message) { damages << message; });
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, [] {
        // A statement error with native code "26" and this text is expected to go to the damage
        // handler and raise no message box.
        throw TStoreError::FromSql(QSqlError(QString(), QStringLiteral("file is not a database"),
                                             QSqlError::StatementError, QStringLiteral("26")));
    });
    QTest::mouseClick(&button, Qt::LeftButton);
    // Cleared before the checks, so a failing check cannot leave the handler pointing at the
    // destroyed local list.
    TStoreError::SetDamageHandler({});
    QCOMPARE(damages,
             QStringList{QStringLiteral("本机数据库文件已损坏（file is not a database）")});
    QVERIFY(fixture.answers.boxes().isEmpty()); // the rebuild's message tells the person
}

int main(int argc, char **argv)
{
    // The test needs a TShellApplication, whose caughtCount is read above, so main builds it by
    // hand instead of using QTEST_MAIN.
    TShellApplication app(argc, argv);
    TstGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guard.moc"
