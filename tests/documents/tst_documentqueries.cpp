// The date range menu and the conditions the document pages send.
#include "common/memtable.h"
#include "common/rowkinds.h"
#include "documents/daterange.h"
#include "documents/documentqueries.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test runs each private slot as a test; each slot ending in _data fills a table whose rows are
// fed, one run per row, to the slot of the same name without the suffix, which reads them with
// QFETCH.
class TestDocumentQueries : public QObject
{
    Q_OBJECT

private slots:
    void menuEntries();
    void ranges_data();
    void ranges();
    void conditions_data();
    void conditions();
    void stateConditions();
    void totals_data();
    void totals();
};

void TestDocumentQueries::menuEntries()
{
    // A menu entry with separatorAfter set contributes its tag, so the separators are identified
    // by tag rather than by position in the list.
    const QList<TDateRangeEntry> entries = DateRangeEntries();
    QStringList captions;
    QList<int> separators;
    for (const TDateRangeEntry &e : entries) {
        captions << e.caption;
        if (e.separatorAfter)
            separators << e.tag;
    }
    QCOMPARE(captions, (QStringList{u"今天"_s, u"昨天"_s, u"前天"_s, u"最近3天"_s, u"最近7天"_s,
                                    u"最近30天"_s, u"本周"_s, u"本月"_s, u"本年"_s, u"全部"_s}));
    // Tags follow the caption order starting at 1 (ranges_data uses 1 for today and 10 for
    // everything), so tags 3 and 6 put separators after 前天 and after 最近30天.
    QCOMPARE(separators, (QList<int>{3, 6}));
}

void TestDocumentQueries::ranges_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // 2026-12-13 falls on a Sunday, so the week cases check both ends of a Monday-based week.
    const QDate sunday(2026, 12, 13);
    QTest::newRow("today") << sunday << 1 << sunday << sunday;
    QTest::newRow("yesterday") << sunday << 2 << QDate(2026, 12, 12) << QDate(2026, 12, 12);
    QTest::newRow("day before") << sunday << 3 << QDate(2026, 12, 11) << QDate(2026, 12, 11);
    // Each range counts today: 11 to 13 is three days, and in the next row 7 to 13 is seven.
    QTest::newRow("last 3 days") << sunday << 4 << QDate(2026, 12, 11) << sunday;
    QTest::newRow("last 7 days") << sunday << 5 << QDate(2026, 12, 7) << sunday;
    // 2026 is not a leap year, so the 30 days are Jan 31, the 28 days of February, and Mar 1; the
    // start lands in the month before last.
    QTest::newRow("last 30 days over a month")
        << QDate(2026, 3, 1) << 6 << QDate(2026, 1, 31) << QDate(2026, 3, 1);
    QTest::newRow("week on a Sunday") << sunday << 7 << QDate(2026, 12, 7) << sunday;
    QTest::newRow("week on a Monday")
        << QDate(2026, 12, 7) << 7 << QDate(2026, 12, 7) << QDate(2026, 12, 7);
    QTest::newRow("month") << sunday << 8 << QDate(2026, 12, 1) << sunday;
    QTest::newRow("year") << sunday << 9 << QDate(2026, 1, 1) << sunday;
    // Everything ignores today and returns the same fixed bounds.
    QTest::newRow("everything") << sunday << 10 << QDate(2000, 1, 1) << QDate(2050, 12, 30);
}

void TestDocumentQueries::ranges()
{
    QFETCH(QDate, today);
    QFETCH(int, tag);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const TDateRange range = DateRangeOf(tag, today);
    QCOMPARE(range.from, from);
    QCOMPARE(range.to, to);
}

void TestDocumentQueries::conditions_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("condition");
    // Pages differ in case and alias: batch writes RepType, querybatch writes reptype, and
    // querydetail prefixes a. to both of its terms.
    QTest::newRow("bill list") << u"batch"_s << QString()
                               << u"RepType=2 and busidate between '2026-12-01' and '2026-12-13'"_s;
    QTest::newRow("finance list")
        << u"fina"_s << QString()
        << u"paytype=2 and busidate between '2026-12-01' and '2026-12-13'"_s;
    // A name of only spaces adds no term, the same as an empty name.
    QTest::newRow("bill query, no name")
        << u"querybatch"_s << u"  "_s
        << u"reptype=2 and busidate between '2026-12-01' and '2026-12-13'"_s;
    QTest::newRow("bill query, name with a quote")
        << u"querybatch"_s << u"O'Neil 商行"_s
        << u"reptype=2 and busidate between '2026-12-01' and '2026-12-13' and custname = 'O''Neil 商行' "_s;
    QTest::newRow("line query")
        << u"querydetail"_s << u"张三"_s
        << u"a.RepType=2 and a.busidate between '2026-12-01' and '2026-12-13' and custname = '张三' "_s;
    QTest::newRow("account query: the day after")
        << u"queryfina"_s << u"现金"_s
        << u"a.createdate between '2026-12-01' and '2026-12-14' and b.finaname = '现金' "_s;
    QTest::newRow("stock changes without a name")
        << u"goodsnum"_s << QString() << u"a.createdate between '2026-12-01' and '2026-12-14'"_s;
}

void TestDocumentQueries::conditions()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    QFETCH(QString, condition);
    const QHash<QString, TDocumentQuery> pages{
        {u"batch"_s, BatchListQuery()},           {u"fina"_s, FinaDetailListQuery()},
        {u"querybatch"_s, QueryBatchQuery()},     {u"querydetail"_s, QueryDetailQuery()},
        {u"queryfina"_s, QueryFinaDetailQuery()}, {u"goodsnum"_s, GoodsNumChangeQuery()}};
    // Every row passes kind 2 and the range Dec 1 to Dec 13; only the page and the name vary.
    QCOMPARE(pages[page].condition(2, QDate(2026, 12, 1), QDate(2026, 12, 13), name), condition);
}

// The state chosen is one more term in the grammar the service parses, on the column of the
// page's source; a page whose rows have no state ignores it.
void TestDocumentQueries::stateConditions()
{
    const QDate from(2026, 12, 1), to(2026, 12, 13);
    QCOMPARE(BatchListQuery().condition(4, from, to, {}, BillVoided),
             u"RepType=4 and busidate between '2026-12-01' and '2026-12-13' and billstate = 2"_s);
    QCOMPARE(QueryDetailQuery().condition(3, from, to, u"O'Neil"_s, BillApproved),
             u"a.RepType=3 and a.busidate between '2026-12-01' and '2026-12-13' and custname = "
             u"'O''Neil'  and a.billstate = 1"_s);
    QCOMPARE(QueryFinaDetailQuery().condition(0, from, to, {}, BillEntered),
             u"a.createdate between '2026-12-01' and '2026-12-14' and a.billstate = 0"_s);
    // AnyState must give exactly the condition produced when no state argument is passed.
    QCOMPARE(BatchListQuery().condition(2, from, to, {}, TDocumentQuery::AnyState),
             BatchListQuery().condition(2, from, to));
    QCOMPARE(GoodsNumChangeQuery().condition(0, from, to, {}, BillVoided),
             GoodsNumChangeQuery().condition(0, from, to));
}

using TRows = QList<std::pair<QVariant, QVariant>>; // (value, kind)

void TestDocumentQueries::totals_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<TRows>("rows");
    QTest::addColumn<QString>("line");
    QTest::newRow("account query: an expense is no income")
        << u"queryfina"_s << TRows{{589, u"1"_s}, {732.5, u"2"_s}}
        << u"收入合计：589.00元　支出合计：732.50元　净额：-143.50元"_s;
    QTest::newRow("account query: a net that rounds to nothing is no -0.00")
        << u"queryfina"_s << TRows{{0.1, u"1"_s}, {0.2, u"1"_s}, {0.3, u"2"_s}}
        << u"收入合计：0.30元　支出合计：0.30元　净额：0.00元"_s;
    QTest::newRow("stock movements: quantities in and out, signed as stored")
        << u"goodsnum"_s << TRows{{1.5, {}}, {-5, {}}, {5, {}}, {QVariant(), {}}}
        << u"入库数量：6.5　出库数量：5　净数量：1.5"_s;
    QTest::newRow("bill list: one kind, two decimals")
        << u"batch"_s << TRows{{589, {}}, {1300, {}}} << u"合计金额：1889.00元"_s;
    // An empty table still produces a total line, with 0.00.
    QTest::newRow("empty list") << u"querydetail"_s << TRows{} << u"合计金额：0.00元"_s;
}

// The total line of each page: lists of both directions never add them together.
void TestDocumentQueries::totals()
{
    QFETCH(QString, page);
    QFETCH(TRows, rows);
    QFETCH(QString, line);
    const QHash<QString, TDocumentQuery> pages{{u"batch"_s, BatchListQuery()},
                                               {u"querydetail"_s, QueryDetailQuery()},
                                               {u"queryfina"_s, QueryFinaDetailQuery()},
                                               {u"goodsnum"_s, GoodsNumChangeQuery()}};
    const TListTotals totals = pages[page].totals;
    TMemTable table;
    QList<TFieldDef> fields{{.name = totals.field, .kind = TFieldKind::Float},
                            {.name = TListTotals::SignField, .kind = TFieldKind::Integer}};
    if (!totals.kindField.isEmpty())
        fields.append({.name = totals.kindField});
    QVERIFY(table.setFieldDefs(fields));
    for (const auto &[value, kind] : rows)
        QVERIFY(table.appendRecord({value, QVariant(), kind}));
    // markSigns must run before sums, because the sums read the sign column it fills.
    totals.markSigns(table);
    QCOMPARE(totals.text(totals.sums(table)), line);
}

// GUILESS runs the tests under a QCoreApplication, since these checks create no widgets.
QTEST_GUILESS_MAIN(TestDocumentQueries)
#include "tst_documentqueries.moc"
