// What the bill pages read and mark in the unit's local database.
#include "store/billstore.h"
#include "storefixture.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestBillStore : public QObject
{
    Q_OBJECT

private slots:
    void linesOfADeletedBillWaitForUpload();
    void stockOnHand();
};

// Three lines are stored with updatetime 9: L1 and L2 in batch B1, L3 in B2. Marking B1 must
// report 2, turn both B1 lines into tombstones (changeflag 3) with updatetime reset to 0, and
// leave L3 at changeflag 0. The quoted batch id matches no row, so it reports 0 instead of
// widening the match.
void TestBillStore::linesOfADeletedBillWaitForUpload()
{
    TStoreFixture store;
    store.open();
    for (const auto &[id, batch] :
         {std::pair{u"L1"_s, u"B1"_s}, std::pair{u"L2"_s, u"B1"_s}, std::pair{u"L3"_s, u"B2"_s}})
        store.data.InsertRow(u"goodsdetail"_s,
                             {{u"id"_s, id}, {u"batchid"_s, batch}, {u"updatetime"_s, 9}});
    QCOMPARE(MarkBillLinesDeleted(store.data, u"B1"_s), 2);
    QCOMPARE(store.scalar(u"select count(*) from goodsdetail where changeflag=3 and updatetime=0"_s)
                 .toInt(),
             2);
    QCOMPARE(store.scalar(u"select changeflag from goodsdetail where id='L3'"_s).toInt(), 0);
    // a quote in the id is a value like any other
    QCOMPARE(MarkBillLinesDeleted(store.data, u"B1' or '1'='1"_s), 0);
}

// G1 reads back its 12.5. G2 has stock but changeflag 3, G3 was stored without a goodsnum, and no
// row has id "nothing", so each of those three gives no value.
void TestBillStore::stockOnHand()
{
    TStoreFixture store;
    store.open();
    store.data.InsertRow(u"goodsinfo"_s, {{u"id"_s, u"G1"_s}, {u"goodsnum"_s, 12.5}});
    store.data.InsertRow(u"goodsinfo"_s,
                         {{u"id"_s, u"G2"_s}, {u"goodsnum"_s, 3}, {u"changeflag"_s, 3}});
    store.data.InsertRow(u"goodsinfo"_s, {{u"id"_s, u"G3"_s}});
    QCOMPARE(LocalStockOnHand(store.data, u"G1"_s), std::optional<double>(12.5));
    QCOMPARE(LocalStockOnHand(store.data, u"G2"_s), std::nullopt);
    QCOMPARE(LocalStockOnHand(store.data, u"G3"_s), std::nullopt);
    QCOMPARE(LocalStockOnHand(store.data, u"nothing"_s), std::nullopt);
}

QTEST_GUILESS_MAIN(TestBillStore)
#include "tst_billstore.moc"
