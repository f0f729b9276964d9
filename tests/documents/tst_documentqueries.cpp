// The date range menu and the conditions the document pages send.
#include "documents/daterange.h"
#include "documents/documentqueries.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDocumentQueries : public QObject
{
    Q_OBJECT

private slots:
    void menuEntries();
    void ranges_data();
    void ranges();
    void conditions_data();
    void conditions();
};

void TestDocumentQueries::menuEntries()
{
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
    QCOMPARE(separators, (QList<int>{3, 6}));
}

void TestDocumentQueries::ranges_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const QDate sunday(2026, 12, 13);
    QTest::newRow("today") << sunday << 1 << sunday << sunday;
    QTest::newRow("yesterday") << sunday << 2 << QDate(2026, 12, 12) << QDate(2026, 12, 12);
    QTest::newRow("day before") << sunday << 3 << QDate(2026, 12, 11) << QDate(2026, 12, 11);
    QTest::newRow("last 3 days") << sunday << 4 << QDate(2026, 12, 11) << sunday;
    QTest::newRow("last 7 days") << sunday << 5 << QDate(2026, 12, 7) << sunday;
    QTest::newRow("last 30 days over a month")
        << QDate(2026, 3, 1) << 6 << QDate(2026, 1, 31) << QDate(2026, 3, 1);
    QTest::newRow("week on a Sunday") << sunday << 7 << QDate(2026, 12, 7) << sunday;
    QTest::newRow("week on a Monday")
        << QDate(2026, 12, 7) << 7 << QDate(2026, 12, 7) << QDate(2026, 12, 7);
    QTest::newRow("month") << sunday << 8 << QDate(2026, 12, 1) << sunday;
    QTest::newRow("year") << sunday << 9 << QDate(2026, 1, 1) << sunday;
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
    QTest::newRow("bill list") << u"batch"_s << QString()
                               << u"RepType=2 and busidate between '2026-12-01' and '2026-12-13'"_s;
    QTest::newRow("finance list")
        << u"fina"_s << QString()
        << u"paytype=2 and busidate between '2026-12-01' and '2026-12-13'"_s;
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
    QCOMPARE(pages[page].condition(2, QDate(2026, 12, 1), QDate(2026, 12, 13), name), condition);
}

QTEST_GUILESS_MAIN(TestDocumentQueries)
#include "tst_documentqueries.moc"
