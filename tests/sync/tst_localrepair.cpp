// A damaged local database: each kind of damage is found when the file opens, and the
// rebuild keeps the rows waiting for upload, moves the damaged file aside and leaves an
// empty copy whose download starts from the beginning.
#include "store/storeerror.h"
#include "storefixture.h"
#include "sync/localrepair.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

enum class TDamage
{
    Header,
    IndexPages,
    DataPages,
    Truncated
};

// Overwrites whole pages (numbered from 1) with bytes no page can hold.
void spoilPages(const QString &path, int pageSize, const QList<int> &pages)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    for (const int page : pages) {
        QVERIFY(file.seek(qint64(page - 1) * pageSize));
        QVERIFY(file.write(QByteArray(pageSize, '\xAA')) == pageSize);
    }
}

} // namespace

class TestLocalRepair : public QObject
{
    Q_OBJECT

private slots:
    void damagedCopyIsRebuiltWithTheWaitingRows_data();
    void damagedCopyIsRebuiltWithTheWaitingRows();
};

void TestLocalRepair::damagedCopyIsRebuiltWithTheWaitingRows_data()
{
    QTest::addColumn<TDamage>("damage");
    QTest::newRow("file header") << TDamage::Header;
    QTest::newRow("index pages") << TDamage::IndexPages;
    QTest::newRow("data pages") << TDamage::DataPages;
    QTest::newRow("truncated file") << TDamage::Truncated;
}

void TestLocalRepair::damagedCopyIsRebuiltWithTheWaitingRows()
{
    QFETCH(TDamage, damage);
    TStoreFixture store;
    store.open();
    TDataIntf &data = store.data;
    // rows made here and not yet sent, then a large downloaded goods table behind them
    for (int i = 1; i <= 3; ++i)
        data.ExecSql(
            u"insert into custinfo (id, unitid, changeflag, custname) values (?, '100', 1, ?)"_s,
            {u"c%1"_s.arg(i), u"客户%1"_s.arg(i)});
    data.ExecSql(
        u"insert into finainfo (id, unitid, changeflag, finaname) values ('f1', '100', 2, '现金')"_s);
    {
        TStoreTransaction transaction(data);
        for (int i = 0; i < 3000; ++i)
            data.ExecSql(
                u"insert into goodsinfo (id, unitid, changeflag, updatetime, goodsno, goodsname) "
                u"values (?, '100', 0, ?, ?, ?)"_s,
                {u"g%1"_s.arg(i, 5, 10, QChar(u'0')), 1000 + i, u"%1"_s.arg(i, 6, 10, QChar(u'0')),
                 u"下载的商品名称%1"_s.arg(i).repeated(3)});
        transaction.commit();
    }
    data.SaveDownloadCursor(u"goodsinfo"_s, {4000, u"g02999"_s});
    const int pageSize = store.scalar(u"PRAGMA page_size"_s).toInt();
    const int goodsRoot =
        store
            .scalar(u"select rootpage from sqlite_master where type='table' and name='goodsinfo'"_s)
            .toInt();
    QList<int> indexRoots;
    QSqlQuery indexes = data.Select(
        u"select rootpage from sqlite_master where type='index' and tbl_name='goodsinfo'"_s);
    while (indexes.next())
        indexRoots << indexes.value(0).toInt();
    indexes.finish();
    const QString path = store.dbPath();
    data.CloseDatabase();

    switch (damage) {
    case TDamage::Header: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write(QByteArray(100, '\xAA')) == 100);
        break;
    }
    case TDamage::IndexPages:
        spoilPages(path, pageSize, indexRoots);
        break;
    case TDamage::DataPages:
        spoilPages(path, pageSize, {goodsRoot});
        break;
    case TDamage::Truncated: {
        QFile file(path);
        QVERIFY(file.resize(file.size() / pageSize * 6 / 10 * pageSize));
        break;
    }
    }

    // found when the file opens, as a damage and in Chinese
    QString reason;
    try {
        data.OpenDatabase(path);
        QFAIL("a damaged file opened");
    } catch (const TStoreError &error) {
        QVERIFY2(error.isDamage(), qPrintable(error.message()));
        QVERIFY(error.message().contains(u"本机数据库文件已损坏"_s));
        reason = error.message();
    }

    const QDateTime now(QDate(2026, 12, 13), QTime(16, 30, 5));
    const TRepairReport report = TLocalCopyRepair(data).Rebuild(path, reason, now);
    QVERIFY2(report.rebuilt(), qPrintable(report.failure));
    QCOMPARE(report.keptRows, 4);
    QCOMPARE(report.tables, (QStringList{u"custinfo"_s, u"finainfo"_s}));
    // the damaged file lies beside the new one with the date in its name
    QCOMPARE(QFileInfo(report.movedTo).fileName(), u"goods-damaged-20261213-163005.db"_s);
    QVERIFY(QFileInfo::exists(report.movedTo));
    // the waiting rows can be read by a person too
    QFile kept(report.keptFile);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QJsonObject keptRows = QJsonDocument::fromJson(kept.readAll()).object();
    QCOMPARE(keptRows.value(u"custinfo").toArray().size(), 3);
    QCOMPARE(keptRows.value(u"finainfo").toArray().first().toObject().value(u"finaname").toString(),
             u"现金"_s);

    // the new copy: whole, the waiting rows back and still waiting, the rest to download
    QVERIFY(data.IsOpen());
    QCOMPARE(store.scalar(u"PRAGMA quick_check"_s).toString(), u"ok"_s);
    QCOMPARE(store.scalar(u"select count(*) from custinfo where changeflag=1 and updatetime=0"_s)
                 .toInt(),
             3);
    QCOMPARE(store.scalar(u"select custname from custinfo where id='c2'"_s).toString(), u"客户2"_s);
    QCOMPARE(store.scalar(u"select changeflag from finainfo where id='f1'"_s).toInt(), 2);
    QCOMPARE(store.scalar(u"select count(*) from goodsinfo"_s).toInt(), 0);
    QCOMPARE(data.ReadDownloadCursor(u"goodsinfo"_s).updatetime, 0);
    QVERIFY(report.message().contains(QDir::toNativeSeparators(report.movedTo)));
    QVERIFY(report.message().contains(u"尚未上传的4条数据"_s));
}

QTEST_GUILESS_MAIN(TestLocalRepair)
#include "tst_localrepair.moc"
