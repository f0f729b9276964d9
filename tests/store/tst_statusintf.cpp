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
    status.MarkRefreshed(QStringLiteral("finainfo"));
    QVERIFY(!status.IsChanged(QStringLiteral("finainfo")));
    status.MarkChanged(QStringLiteral("FINAINFO"));
    QVERIFY(status.IsChanged(QStringLiteral("finainfo")));
}

QTEST_GUILESS_MAIN(TestStatusIntf)
#include "tst_statusintf.moc"
