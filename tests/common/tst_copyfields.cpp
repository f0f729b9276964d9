/*
 * Tests copying a source table's current row into the target's row by field name, either for all
 * shared names or for a listed subset. A copy happens only while the target row is being edited or
 * appended and the source has a row; otherwise it returns false and changes nothing. Fields
 * without a partner on the other side are left alone, a null copies as null, and the target's
 * change and set-text hooks stay silent during the copy but work again after it.
 */
#include "common/copyfields.h"
#include "common/memtable.h"
#include "support/plaintable.h"

#include <QTest>

class TestCopyFields : public QObject
{
    Q_OBJECT

private slots:
    void copyFieldsHonoursTargetState();
    void copyFieldsDetachesHooks();
    void copyListedFields();
};

namespace {

void makeTable(TMemTable &table, const QStringList &names)
{
    // QVERIFY here returns only from this helper, so a failed build is reported but the calling
    // test carries on.
    QVERIFY(MakePlainTable(table, names));
}

} // namespace

void TestCopyFields::copyFieldsHonoursTargetState()
{
    TMemTable source;
    makeTable(source,
              {QStringLiteral("custno"), QStringLiteral("custname"), QStringLiteral("note")});
    QVERIFY(source.appendRecord({QStringLiteral("000041"), QStringLiteral("甲's"), QVariant()}));
    TMemTable target;
    // The target spells the name CustName, yet it receives the source's custname, so names match
    // regardless of case.
    makeTable(target, {QStringLiteral("CustName"), QStringLiteral("note"), QStringLiteral("own")});
    QVERIFY(target.appendRecord(
        {QStringLiteral("old"), QStringLiteral("kept?"), QStringLiteral("mine")}));

    // After appendRecord the row is back in browse state.
    QVERIFY(!CopyFields(target, source)); // browse state: nothing copied
    QCOMPARE(target.text(u"custname"), QStringLiteral("old"));

    QVERIFY(target.edit());
    QVERIFY(CopyFields(target, source));
    QCOMPARE(target.text(u"custname"), QStringLiteral("甲's"));
    QVERIFY(target.isNull(u"note")); // a null stays null
    QCOMPARE(target.text(u"own"), QStringLiteral("mine"));

    TMemTable noRow;
    makeTable(noRow, {QStringLiteral("custname")});
    // A source table with no row gives false, even while the target is being edited.
    QVERIFY(!CopyFields(target, noRow));
}

void TestCopyFields::copyFieldsDetachesHooks()
{
    TMemTable source;
    makeTable(source, {QStringLiteral("goodsnum"), QStringLiteral("goodsprice")});
    QVERIFY(source.appendRecord({QStringLiteral("3"), QStringLiteral("2")}));
    TMemTable target;
    makeTable(target, {QStringLiteral("goodsnum"), QStringLiteral("goodsprice"),
                       QStringLiteral("goodsamt")});
    int changes = 0;
    target.setFieldChangeHook(u"goodsnum", [&](TMemTable &, int) { ++changes; });
    target.setFieldSetTextHook(u"goodsprice", [&](TMemTable &, int, const QString &) {
        ++changes;
        return false;
    });
    QVERIFY(target.append());
    QVERIFY(CopyFields(target, source));
    // Neither hook fired, although both fields were written.
    QCOMPARE(changes, 0);
    QCOMPARE(target.text(u"goodsnum"), QStringLiteral("3"));
    // the hooks are attached again afterwards
    QVERIFY(target.setValue(u"goodsnum", QStringLiteral("4")));
    QCOMPARE(changes, 1);
}

void TestCopyFields::copyListedFields()
{
    TMemTable cust;
    makeTable(cust, {QStringLiteral("id"), QStringLiteral("custno"), QStringLiteral("custname"),
                     QStringLiteral("custtel"), QStringLiteral("custnote")});
    QVERIFY(cust.appendRecord({QStringLiteral("K1"), QStringLiteral("7"), QStringLiteral("乙"),
                               QStringLiteral("123"), QStringLiteral("note")}));
    TMemTable bill;
    makeTable(bill, {QStringLiteral("id"), QStringLiteral("custno"), QStringLiteral("custname"),
                     QStringLiteral("custtel"), QStringLiteral("custnote")});
    QVERIFY(bill.appendRecord({QStringLiteral("B1"), QString(), QString(), QString(), QString()}));

    // The list mixes case and spacing after its commas; each name is still found.
    const QString names = QStringLiteral("CUSTNO, custname,custtel");
    QVERIFY(!CopyListedFields(bill, cust, names));
    QVERIFY(bill.text(u"custno").isEmpty());

    QVERIFY(bill.edit());
    QVERIFY(CopyListedFields(bill, cust, names));
    QCOMPARE(bill.text(u"custno"), QStringLiteral("7"));
    QCOMPARE(bill.text(u"custname"), QStringLiteral("乙"));
    QCOMPARE(bill.text(u"custtel"), QStringLiteral("123"));
    // Fields left out of the list, here id and custnote, keep the target's values.
    QCOMPARE(bill.text(u"id"), QStringLiteral("B1"));
    QVERIFY(bill.text(u"custnote").isEmpty());
}

QTEST_GUILESS_MAIN(TestCopyFields)
#include "tst_copyfields.moc"
