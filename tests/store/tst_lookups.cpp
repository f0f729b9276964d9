/*
 * Tests TDataIntf's lookups for the pages: NextNumber for new codes, FindGoodsQuery's exact match,
 * DistinctValues, FillComboItems into a TChoiceListModel, the goods and customer prefix
 * pick-lists, and the query plans behind them. init gives every test function and every data row a
 * new fixture with the shipped schema, and cleanup drops it, so no rows cross from one case to the
 * next. Rows with changeflag 3 are tombstones: the search, list and pick-list lookups leave them
 * out, while NextNumber still counts their codes.
 */
#include "store/choicelistmodel.h"
#include "store/storeerror.h"
#include "storefixture.h"

#include <QTest>

class TestLookups : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nextNumber_data();
    void nextNumber();
    void nextNumberRefusesUnknownKind();
    void findGoodsMatchesCodePinyinAndBarcode_data();
    void findGoodsMatchesCodePinyinAndBarcode();
    void distinctValuesCutTo30WithoutTombstones();
    void distinctValuesBindConditionValues();
    void distinctValuesRefuseForeignNames();
    void fillComboItems();
    void pickListsMatchPrefixes_data();
    void pickListsMatchPrefixes();
    void pickListOfACommonPrefixKeepsItsRules();
    void lookupsUseIndexes_data();
    void lookupsUseIndexes();

private:
    // Stores one goods row through InsertRow; without a barcode or changeflag the row is live with
    // an empty barcode.
    void addGoods(const QString &id, const QString &no, const QString &name, const QString &py,
                  const QString &barcode = {}, int changeflag = 0);
    // Collects the given column of every row in the order the query returns them, so tests
    // comparing lists also check that order.
    QStringList ids(QSqlQuery query, const QString &column = QStringLiteral("id"));

    // Owned per case: init makes it, cleanup destroys it.
    std::unique_ptr<TStoreFixture> f;
};

void TestLookups::init()
{
    f = std::make_unique<TStoreFixture>();
    f->open();
}

void TestLookups::cleanup()
{
    f.reset();
}

void TestLookups::addGoods(const QString &id, const QString &no, const QString &name,
                           const QString &py, const QString &barcode, int changeflag)
{
    f->data.InsertRow(QStringLiteral("goodsinfo"), {{QStringLiteral("id"), id},
                                                    {QStringLiteral("goodsno"), no},
                                                    {QStringLiteral("goodsname"), name},
                                                    {QStringLiteral("goodspy"), py},
                                                    {QStringLiteral("goodsbarcode"), barcode},
                                                    {QStringLiteral("changeflag"), changeflag}});
}

QStringList TestLookups::ids(QSqlQuery query, const QString &column)
{
    QStringList found;
    while (query.next())
        found.append(query.value(column).toString());
    return found;
}

void TestLookups::nextNumber_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("codes"); // a trailing "!" makes the row a tombstone
    QTest::addColumn<QString>("expected");

    const QString goods = QStringLiteral("goodsinfo");
    const QString cust = QStringLiteral("custinfo");
    const QString fina = QStringLiteral("finainfo");
    // Codes are padded to six digits: an empty table gives 000001.
    QTest::newRow("empty table") << QStringLiteral("goodsno") << goods << QStringList{}
                                 << QStringLiteral("000001");
    QTest::newRow("after 000041") << QStringLiteral("custno") << cust
                                  << QStringList{QStringLiteral("000012"), QStringLiteral("000041")}
                                  << QStringLiteral("000042");
    // The tombstone 000041 still holds its number, so the next is 000042 rather than 000013 after
    // the live 000012.
    QTest::newRow("after a tombstone 000041")
        << QStringLiteral("custno") << cust
        << QStringList{QStringLiteral("000012"), QStringLiteral("000041!")}
        << QStringLiteral("000042");
    // codes with letters are no numbers: the greatest number counts, not the greatest text
    QTest::newRow("A12 next to 000999")
        << QStringLiteral("finano") << fina
        << QStringList{QStringLiteral("A12"), QStringLiteral("000999")} << QStringLiteral("001000");
    // As text "123" sorts above "000999", but as numbers 999 is greater, so the result is 001000.
    QTest::newRow("123 next to 000999")
        << QStringLiteral("goodsno") << goods
        << QStringList{QStringLiteral("123"), QStringLiteral("000999")} << QStringLiteral("001000");
    // A letter, a quote, a space or an empty code makes a code no number, so none counts and
    // numbering starts at 000001.
    QTest::newRow("only codes with letters")
        << QStringLiteral("finano") << fina
        << QStringList{QStringLiteral("A12"), QStringLiteral("12'3"), QStringLiteral("1 2"),
                       QString()}
        << QStringLiteral("000001");
    // 999999 + 1 needs seven digits; padding only adds zeros and never cuts, giving 1000000.
    QTest::newRow("999999 grows") << QStringLiteral("goodsno") << goods
                                  << QStringList{QStringLiteral("999999"), QStringLiteral("000001")}
                                  << QStringLiteral("1000000");
    // Leading zeros do not matter: twenty characters that hold 99 give 000100.
    QTest::newRow("long code with zeros")
        << QStringLiteral("goodsno") << goods << QStringList{QStringLiteral("00000000000000000099")}
        << QStringLiteral("000100");
    // 18446744073709551619 lies above the 64-bit unsigned maximum 18446744073709551615, so the
    // expected 18446744073709551620 can only come from arithmetic not bound to 64 bits.
    QTest::newRow("beyond 64 bits")
        << QStringLiteral("goodsno") << goods << QStringList{QStringLiteral("18446744073709551619")}
        << QStringLiteral("18446744073709551620");
    // The kind is matched without regard to case: GoodsNo reads the goodsno column.
    QTest::newRow("kind in any case")
        << QStringLiteral("GoodsNo") << goods << QStringList{QStringLiteral("000007")}
        << QStringLiteral("000008");
}

void TestLookups::nextNumber()
{
    QFETCH(QString, kind);
    QFETCH(QString, table);
    QFETCH(QStringList, codes);
    QFETCH(QString, expected);
    // The column is the kind in lower case, e.g. GoodsNo becomes goodsno; ids run 1, 2, ... in
    // list order, and a chopped "!" sets changeflag 3.
    const QString column = kind.toLower();
    int n = 0;
    for (QString code : codes) {
        const bool tombstone = code.endsWith(u'!');
        if (tombstone)
            code.chop(1);
        f->data.InsertRow(table, {{QStringLiteral("id"), QString::number(++n)},
                                  {column, code},
                                  {QStringLiteral("changeflag"), tombstone ? 3 : 0}});
    }
    QCOMPARE(f->data.NextNumber(kind), expected);
}

void TestLookups::nextNumberRefusesUnknownKind()
{
    // An unknown kind and one carrying SQL text are both refused.
    QVERIFY_THROWS_EXCEPTION(TStoreError, f->data.NextNumber(QStringLiteral("batchno")));
    QVERIFY_THROWS_EXCEPTION(TStoreError, f->data.NextNumber(QStringLiteral("goodsno' or 1=1")));
}

void TestLookups::findGoodsMatchesCodePinyinAndBarcode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Matching is by equality: the text as typed against goodsno, in upper case against goodspy,
    // and against goodsbarcode. "abc" finds G1 by code and G2 by pinyin "ABC"; "ABC" finds only
    // G2, since G1's code "abc" differs in case.
    QTest::newRow("code and pinyin in upper case")
        << QStringLiteral("abc") << QStringList{QStringLiteral("G1"), QStringLiteral("G2")};
    QTest::newRow("upper case text") << QStringLiteral("ABC") << QStringList{QStringLiteral("G2")};
    // G3 and G5 share a barcode, but G3 is a tombstone, so only G5 is found; G3's code and pinyin
    // find nothing either.
    QTest::newRow("bar code shared with a deleted goods")
        << QStringLiteral("6901234") << QStringList{QStringLiteral("G5")};
    QTest::newRow("code of a deleted goods") << QStringLiteral("000003") << QStringList{};
    QTest::newRow("pinyin of a deleted goods") << QStringLiteral("jh") << QStringList{};
    QTest::newRow("quote") << QStringLiteral("a'b") << QStringList{QStringLiteral("G4")};
    // A "%" is compared as a character, not a pattern, so it matches no goods.
    QTest::newRow("no wildcards") << QStringLiteral("%") << QStringList{};
    QTest::newRow("nothing") << QStringLiteral("zz") << QStringList{};
}

void TestLookups::findGoodsMatchesCodePinyinAndBarcode()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    addGoods(QStringLiteral("G1"), QStringLiteral("abc"), QStringLiteral("算盘"),
             QStringLiteral("SP"));
    addGoods(QStringLiteral("G2"), QStringLiteral("000002"), QStringLiteral("白菜"),
             QStringLiteral("ABC"));
    addGoods(QStringLiteral("G3"), QStringLiteral("000003"), QStringLiteral("旧货"),
             QStringLiteral("JH"), QStringLiteral("6901234"), 3);
    addGoods(QStringLiteral("G4"), QStringLiteral("a'b"), QStringLiteral("引号"),
             QStringLiteral("YH"));
    addGoods(QStringLiteral("G5"), QStringLiteral("000005"), QStringLiteral("新货"),
             QStringLiteral("XH"), QStringLiteral("6901234"));
    QStringList found = ids(f->data.FindGoodsQuery(text));
    // Sorted first, since only which goods match is checked here, not their order.
    found.sort();
    QCOMPARE(found, expected);
}

void TestLookups::distinctValuesCutTo30WithoutTombstones()
{
    int n = 0;
    // Units u39 down to u00 go in that order, so the result's order comes from sorting, not from
    // insertion.
    for (int unit = 39; unit >= 0; --unit) {
        f->data.InsertRow(
            QStringLiteral("goodsinfo"),
            {{QStringLiteral("id"), QString::number(++n)},
             {QStringLiteral("goodsunit"), QStringLiteral("u%1").arg(unit, 2, 10, QChar(u'0'))}});
    }
    // a repeated unit appears once; empty texts and nulls never; a unit only tombstones use is gone
    f->data.InsertRow(QStringLiteral("goodsinfo"),
                      {{QStringLiteral("id"), QStringLiteral("dup")},
                       {QStringLiteral("goodsunit"), QStringLiteral("u01")}});
    f->data.InsertRow(QStringLiteral("goodsinfo"),
                      {{QStringLiteral("id"), QStringLiteral("empty")},
                       {QStringLiteral("goodsunit"), QStringLiteral("")}});
    f->data.InsertRow(QStringLiteral("goodsinfo"),
                      {{QStringLiteral("id"), QStringLiteral("null")}});
    f->data.InsertRow(QStringLiteral("goodsinfo"),
                      {{QStringLiteral("id"), QStringLiteral("gone")},
                       {QStringLiteral("goodsunit"), QStringLiteral("a-gone")},
                       {QStringLiteral("changeflag"), 3}});

    // Of the 40 distinct live units, sorted and cut to 30, u00 through u29 remain; "a-gone" would
    // sort before all of them, so its absence shows the tombstone filter, not the cut. The
    // mixed-case "GoodsUnit" still names the column.
    const QStringList units =
        f->data.DistinctValues(QStringLiteral("goodsinfo"), QStringLiteral("GoodsUnit"));
    QCOMPARE(units.size(), 30);
    QCOMPARE(units.first(), QStringLiteral("u00"));
    QCOMPARE(units.last(), QStringLiteral("u29"));
    QVERIFY(!units.contains(QStringLiteral("a-gone")));
}

void TestLookups::distinctValuesBindConditionValues()
{
    auto addCfg = [this](const QString &id, const QString &key, const QString &code,
                         const QString &text) {
        f->data.InsertRow(QStringLiteral("syscfg"), {{QStringLiteral("id"), id},
                                                     {QStringLiteral("cfgkey"), key},
                                                     {QStringLiteral("cfgcode"), code},
                                                     {QStringLiteral("cfgtext"), text}});
    };
    addCfg(QStringLiteral("1"), QStringLiteral("finaitem"), QStringLiteral("get"),
           QStringLiteral("销售收入\r\n利息"));
    addCfg(QStringLiteral("2"), QStringLiteral("finaitem"), QStringLiteral("pay"),
           QStringLiteral("房租"));
    addCfg(QStringLiteral("3"), QStringLiteral("it's"), QStringLiteral("50%"),
           QStringLiteral("quoted"));

    // The condition's "?" are bound in order from the list, so the values never become part of the
    // SQL text; the CRLF text comes back whole.
    const QString condition = QStringLiteral("cfgkey=? and cfgcode=?");
    QCOMPARE(f->data.DistinctValues(QStringLiteral("syscfg"), QStringLiteral("cfgtext"), condition,
                                    {QStringLiteral("finaitem"), QStringLiteral("get")}),
             QStringList{QStringLiteral("销售收入\r\n利息")});
    // The quote in "it's" and the "%" in "50%" are matched as characters.
    QCOMPARE(f->data.DistinctValues(QStringLiteral("syscfg"), QStringLiteral("cfgtext"), condition,
                                    {QStringLiteral("it's"), QStringLiteral("50%")}),
             QStringList{QStringLiteral("quoted")});
    // A bound "%" is compared by equality, so it finds no code.
    QCOMPARE(f->data.DistinctValues(QStringLiteral("syscfg"), QStringLiteral("cfgtext"), condition,
                                    {QStringLiteral("finaitem"), QStringLiteral("%")}),
             QStringList{});
}

void TestLookups::distinctValuesRefuseForeignNames()
{
    // A column carrying SQL text, a table the schema lacks, and a value column list "id, finabal"
    // in place of one column are each refused.
    QVERIFY_THROWS_EXCEPTION(TStoreError,
                             f->data.DistinctValues(QStringLiteral("goodsinfo"),
                                                    QStringLiteral("goodsunit from custinfo --")));
    QVERIFY_THROWS_EXCEPTION(TStoreError, f->data.DistinctValues(QStringLiteral("userinfo"),
                                                                 QStringLiteral("username")));
    TChoiceListModel items;
    QVERIFY_THROWS_EXCEPTION(TStoreError, f->data.FillComboItems(items, QStringLiteral("finainfo"),
                                                                 QStringLiteral("finaname"),
                                                                 QStringLiteral("id, finabal")));
}

void TestLookups::fillComboItems()
{
    auto addAccount = [this](const QString &id, const QString &name, int changeflag = 0) {
        f->data.InsertRow(QStringLiteral("finainfo"), {{QStringLiteral("id"), id},
                                                       {QStringLiteral("finaname"), name},
                                                       {QStringLiteral("changeflag"), changeflag}});
    };
    // Five accounts: X is a tombstone, E has no name, and C and D share the name 现金.
    addAccount(QStringLiteral("C"), QStringLiteral("现金"));
    addAccount(QStringLiteral("B"), QStringLiteral("Bank 'A'"));
    addAccount(QStringLiteral("D"), QStringLiteral("现金"));
    addAccount(QStringLiteral("X"), QStringLiteral("Closed"), 3);
    addAccount(QStringLiteral("E"), QString());

    TChoiceListModel items;
    // The stale item must be replaced, not kept.
    items.setItems({{QStringLiteral("stale"), QStringLiteral("S")}});
    f->data.FillComboItems(items, QStringLiteral("finainfo"), QStringLiteral("finaname"),
                           QStringLiteral("id"));
    // Two rows remain: X and E drop out, the shared name appears once with either C or D as its
    // value, and "Bank 'A'" comes first.
    QCOMPARE(items.rowCount(), 2);
    QCOMPARE(items.data(items.index(0), Qt::DisplayRole).toString(), QStringLiteral("Bank 'A'"));
    QCOMPARE(items.data(items.index(0), Qt::UserRole).toString(), QStringLiteral("B"));
    QCOMPARE(items.data(items.index(1), Qt::DisplayRole).toString(), QStringLiteral("现金"));
    const QString cashId = items.data(items.index(1), Qt::UserRole).toString();
    QVERIFY(cashId == QStringLiteral("C") || cashId == QStringLiteral("D"));
    // rowOfValue finds a row by its user-role value and gives -1 for a value not listed, such as
    // the tombstone X.
    QCOMPARE(items.rowOfValue(QStringLiteral("B")), 0);
    QCOMPARE(items.rowOfValue(QStringLiteral("X")), -1);
}

void TestLookups::pickListsMatchPrefixes_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("goods"); // ids in code order
    QTest::newRow("empty filter shows every live row")
        << QString()
        << QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
                       QStringLiteral("P4"), QStringLiteral("P5"), QStringLiteral("P6")};
    // Prefix matching ignores case and looks at code, name and pinyin: "ab" finds P1 by code AB-1,
    // P2 by pinyin ABACUS and P3 by name abrasive, but not the tombstone P7 "abandoned".
    QTest::newRow("code, name or pinyin, any case")
        << QStringLiteral("ab")
        << QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")};
    // No code, name or pinyin begins with "bc", so nothing is listed.
    QTest::newRow("beginning only") << QStringLiteral("bc") << QStringList{};
    // "50%" must find P4 "50% off" but not P8 "5000 off", and "a_" must find P5 "a_b" but not P9
    // "axb", so % and _ in the filter are taken as characters, not wildcards.
    QTest::newRow("percent is a character")
        << QStringLiteral("50%") << QStringList{QStringLiteral("P4")};
    QTest::newRow("underscore is a character")
        << QStringLiteral("a_") << QStringList{QStringLiteral("P5")};
    QTest::newRow("backslash and quote")
        << QStringLiteral("C:\\it's") << QStringList{QStringLiteral("P6")};
    QTest::newRow("Chinese name") << QStringLiteral("算") << QStringList{QStringLiteral("P2")};
}

void TestLookups::pickListsMatchPrefixes()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, goods);
    addGoods(QStringLiteral("P1"), QStringLiteral("AB-1"), QStringLiteral("锤子"),
             QStringLiteral("CZ"));
    addGoods(QStringLiteral("P2"), QStringLiteral("B-2"), QStringLiteral("算盘"),
             QStringLiteral("ABACUS"));
    addGoods(QStringLiteral("P3"), QStringLiteral("C-3"), QStringLiteral("abrasive"),
             QStringLiteral("X"));
    addGoods(QStringLiteral("P4"), QStringLiteral("D-4"), QStringLiteral("50% off"),
             QStringLiteral("Y"));
    addGoods(QStringLiteral("P5"), QStringLiteral("E-5"), QStringLiteral("a_b"),
             QStringLiteral("Z"));
    addGoods(QStringLiteral("P6"), QStringLiteral("F-6"), QStringLiteral("C:\\it's"),
             QStringLiteral("W"));
    addGoods(QStringLiteral("P7"), QStringLiteral("G-7"), QStringLiteral("abandoned"),
             QStringLiteral("ABD"), QString(), 3);
    addGoods(QStringLiteral("P8"), QStringLiteral("H-8"), QStringLiteral("5000 off"),
             QStringLiteral("A1B"));
    addGoods(QStringLiteral("P9"), QStringLiteral("I-9"), QStringLiteral("axb"),
             QStringLiteral("Q"));
    // P8 and P9 serve as near misses for the wildcard rows; with an empty filter they are listed
    // last, as their codes H-8 and I-9 sort last.
    if (filter.isEmpty())
        goods << QStringLiteral("P8") << QStringLiteral("P9");
    QCOMPARE(ids(f->data.GoodsPickQuery(filter)), goods);

    f->data.InsertRow(QStringLiteral("custinfo"),
                      {{QStringLiteral("id"), QStringLiteral("K1")},
                       {QStringLiteral("custno"), QStringLiteral("2")},
                       {QStringLiteral("custname"), QStringLiteral("Abe's 50%_\\")},
                       {QStringLiteral("custpy"), QStringLiteral("ABE")}});
    f->data.InsertRow(QStringLiteral("custinfo"),
                      {{QStringLiteral("id"), QStringLiteral("K2")},
                       {QStringLiteral("custno"), QStringLiteral("1")},
                       {QStringLiteral("custname"), QStringLiteral("Zed")},
                       {QStringLiteral("custpy"), QStringLiteral("abz")}});
    // The test expects K2 (custno "1") before K1 (custno "2"), an order by customer number; "ab"
    // matches both by pinyin ABE and abz.
    QCOMPARE(ids(f->data.CustPickQuery(QStringLiteral("ab"))),
             (QStringList{QStringLiteral("K2"), QStringLiteral("K1")}));
    // The name with quote, percent, underscore and backslash matches K1 regardless of case, while
    // "abe's 5000" matches no customer.
    QCOMPARE(ids(f->data.CustPickQuery(QStringLiteral("abe's 50%_\\"))),
             QStringList{QStringLiteral("K1")});
    QCOMPARE(ids(f->data.CustPickQuery(QStringLiteral("abe's 5000"))), QStringList{});
}

void TestLookups::pickListOfACommonPrefixKeepsItsRules()
{
    // more goods begin with "k" than the pick-list collects and sorts before its first row:
    // it walks the goods in number order instead, with the same rules
    QStringList expected;
    {
        // All 2600 rows go in inside one transaction, committed once at the end.
        TStoreTransaction transaction(f->data);
        // Codes 000001 to 002600 go in reverse. Every tenth row is a tombstone and every
        // thirteenth has pinyin MX, so 2600 − 260 − 200 + 20 = 2160 rows are expected (multiples
        // of 130 counted in both); prepending while counting down leaves them in ascending code
        // order.
        for (int i = 2600; i >= 1; --i) {
            const QString no = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            const bool deleted = i % 10 == 0;
            const bool matches = i % 13 != 0;
            addGoods(QStringLiteral("G%1").arg(i), no, QStringLiteral("货%1").arg(i),
                     matches ? QStringLiteral("KX") : QStringLiteral("MX"), {}, deleted ? 3 : 0);
            if (matches && !deleted)
                expected.prepend(QStringLiteral("G%1").arg(i));
        }
        transaction.commit();
    }
    QCOMPARE(ids(f->data.GoodsPickQuery(QStringLiteral("k"))), expected);
    // A quote after the common prefix matches nothing rather than breaking the query.
    QCOMPARE(ids(f->data.GoodsPickQuery(QStringLiteral("kx'"))), QStringList());
}

void TestLookups::lookupsUseIndexes_data()
{
    // Each row is the SQL shape of one lookup with sample bound values; the pick-list row uses
    // like with escape '\' so that % and _ in the value can be taken as characters.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("FindGoods") << QStringLiteral("select * from goodsinfo where changeflag<>3 and "
                                                 "(goodsno=? or goodspy=? or goodsbarcode=?)")
                               << QVariantList{QStringLiteral("a"), QStringLiteral("A"),
                                               QStringLiteral("a")};
    QTest::newRow("goods pick-list")
        << QStringLiteral(
               "select * from goodsinfo where changeflag<>3 and (goodsno like ? escape '\\' "
               "or goodsname like ? escape '\\' or goodspy like ? escape '\\') order by goodsno")
        << QVariantList{QStringLiteral("ab%"), QStringLiteral("ab%"), QStringLiteral("ab%")};
    // The download and stock stamps read the greatest updatetime, id or goodsnumtime, which must
    // come from an index, not a scan.
    QTest::newRow("download stamp")
        << QStringLiteral("select max(updatetime) from custinfo") << QVariantList{};
    QTest::newRow("download tie-break")
        << QStringLiteral("select max(id) from goodsinfo where updatetime=?") << QVariantList{500};
    QTest::newRow("stock stamp") << QStringLiteral("select max(goodsnumtime) from goodsinfo")
                                 << QVariantList{};
}

// The lookups the pages run while the user types answer from an index, never a table scan.
void TestLookups::lookupsUseIndexes()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    // EXPLAIN QUERY PLAN gives one row per step with its text in column 3; a step starting with
    // SCAN reads the whole table.
    QSqlQuery plan = f->data.Select(QStringLiteral("explain query plan ") + sql, values);
    QStringList steps;
    while (plan.next())
        steps.append(plan.value(3).toString());
    for (const QString &step : steps)
        QVERIFY2(!step.startsWith(QStringLiteral("SCAN")), qPrintable(steps.join(u'\n')));
    // An empty plan would pass the loop without checking anything, so it fails too.
    QVERIFY2(!steps.isEmpty(), qPrintable(sql));
}

QTEST_GUILESS_MAIN(TestLookups)
#include "tst_lookups.moc"
