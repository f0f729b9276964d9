/*
 * Tests TStatusIntf, a registry of changed tables keyed by table name matched without regard to
 * case. MarkChanged flags a name and MarkRefreshed clears the flag. ChangeCount counts the
 * MarkChanged calls for a name, and a refresh does not reset that count.
 */
#include "store/statusintf.h"

#include <QTest>

class TestStatusIntf : public QObject
{
    Q_OBJECT

private slots:
    void statusRegistry();
};

void TestStatusIntf::statusRegistry()
{
    TStatusIntf status;
    QVERIFY(!status.IsChanged(QStringLiteral("goodsinfo")));
    status.MarkChanged(QStringLiteral("goodsinfo"));
    QVERIFY(status.IsChanged(QStringLiteral("GOODSINFO")));
    QVERIFY(!status.IsChanged(QStringLiteral("custinfo")));
    status.MarkRefreshed(QStringLiteral("GoodsInfo"));
    QVERIFY(!status.IsChanged(QStringLiteral("goodsinfo")));
    // Refreshing a name that was never marked changed leaves it unchanged and adds nothing to its
    // count.
    status.MarkRefreshed(QStringLiteral("finainfo"));
    QVERIFY(!status.IsChanged(QStringLiteral("finainfo")));
    status.MarkChanged(QStringLiteral("FINAINFO"));
    QVERIFY(status.IsChanged(QStringLiteral("finainfo")));
    // the count of changes stays when one list refreshes, for the other lists of the table
    QCOMPARE(status.ChangeCount(QStringLiteral("goodsinfo")), quint64(1));
    QCOMPARE(status.ChangeCount(QStringLiteral("finainfo")), quint64(1));
    QCOMPARE(status.ChangeCount(QStringLiteral("custinfo")), quint64(0));
}

QTEST_GUILESS_MAIN(TestStatusIntf)
#include "tst_statusintf.moc"
