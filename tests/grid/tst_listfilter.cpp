// A person's list filter as the service receives it, as the line above the grid reads it,
// and as grid.ini keeps it.
#include "grid/listfilter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Columns stands for the columns a list offers to its filter, one of each kind: text, currency and
// date-time. refusals picks one by its int "column" value, so 0 is 品名, 1 is 售价 and 2 is 日期.
const QList<TFilterColumn> Columns{{u"goodsname"_s, u"品名"_s, TFieldKind::Text},
                                   {u"goodspriceout"_s, u"售价"_s, TFieldKind::Currency},
                                   {u"busidate"_s, u"日期"_s, TFieldKind::DateTime}};

} // namespace

class TestListFilter : public QObject
{
    Q_OBJECT

private slots:
    void wireAndLine();
    void keptTextDropsWhatNoLongerFits();
    void refusals_data();
    void refusals();
};

// The rows cover trimming, a two-value operator and an operator that takes no value. The Contains
// value " O'Brien " reaches the wire as "O'Brien". The Between row sends both value and value2.
// The Empty row's "ignored" value is dropped, so its object has no value key at all. Joins go out
// in lower case.
void TestListFilter::wireAndLine()
{
    TListFilter filter;
    filter.rows = {{TFilterJoin::And, u"goodsname"_s, TFilterOp::Contains, u" O'Brien "_s, {}},
                   {TFilterJoin::Or, u"goodspriceout"_s, TFilterOp::Between, u"1"_s, u"9.5"_s},
                   {TFilterJoin::And, u"busidate"_s, TFilterOp::Empty, u"ignored"_s, {}}};
    const QJsonArray wire{
        QJsonObject{{u"column"_s, u"goodsname"_s},
                    {u"join"_s, u"and"_s},
                    {u"op"_s, u"contains"_s},
                    {u"value"_s, u"O'Brien"_s}},
        QJsonObject{{u"column"_s, u"goodspriceout"_s},
                    {u"join"_s, u"or"_s},
                    {u"op"_s, u"between"_s},
                    {u"value"_s, u"1"_s},
                    {u"value2"_s, u"9.5"_s}},
        QJsonObject{{u"column"_s, u"busidate"_s}, {u"join"_s, u"and"_s}, {u"op"_s, u"empty"_s}}};
    QCOMPARE(filter.toWire(), wire);
    // The line starts with 过滤： and gives each row as title, operator word and value. The first
    // row's join is not shown. Each later row is led by its join: 或 for Or, 且 for And. Text values
    // are quoted and numbers are not, as with 1 and 9.5 here.
    QCOMPARE(filter.describe(Columns),
             u"过滤：品名 包含 “O'Brien” 或 售价 介于 1 至 9.5 且 日期 为空"_s);
    // kept and read back as it was
    const TListFilter back = TListFilter::fromText(filter.toText(), Columns);
    QCOMPARE(back.toWire(), filter.toWire());
}

void TestListFilter::keptTextDropsWhatNoLongerFits()
{
    // a column no longer offered, an operator of another kind, an unreadable text
    const auto row = [](const QString &column, const QString &op, const QString &value) {
        // Rows are kept here without a join key, and fromText still has to accept them.
        return QJsonObject{{u"column"_s, column}, {u"op"_s, op}, {u"value"_s, value}};
    };
    const QString kept =
        QString::fromUtf8(QJsonDocument(QJsonArray{row(u"custname"_s, u"equals"_s, u"张三"_s),
                                                   row(u"goodspriceout"_s, u"contains"_s, u"1"_s),
                                                   row(u"goodspriceout"_s, u"ge"_s, u"abc"_s),
                                                   row(u"GOODSNAME"_s, u"startswith"_s, u"锤"_s)})
                              .toJson());
    const TListFilter filter = TListFilter::fromText(kept, Columns);
    // Of the four stored rows, only the last fits. custname is not among Columns. contains does
    // not apply to a currency column. "abc" is not a number for ge. GOODSNAME matches goodsname
    // without regard to case.
    QCOMPARE(filter.rows.size(), 1);
    // The kept row takes the column's own spelling, "goodsname", not the stored "GOODSNAME".
    QCOMPARE(filter.rows.first().field, u"goodsname"_s);
    // Text that is not JSON gives an empty filter rather than a failure.
    QVERIFY(TListFilter::fromText(u"{not json"_s, Columns).isEmpty());
}

void TestListFilter::refusals_data()
{
    // Each row gives an index into Columns and the operator as an int. It then gives the two
    // values and the expected refusal text, where an empty refusal means the row is accepted.
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("value2");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("number") << 1 << int(TFilterOp::Greater) << u"十五"_s << QString()
                            << u"[十五]不是有效的数字！"_s;
    // Month 13 is refused. The message shows the expected form of a date.
    QTest::newRow("day") << 2 << int(TFilterOp::LessOrEqual) << u"2026-13-01"_s << QString()
                         << u"[2026-13-01]不是有效的日期，请按 2026-12-13 的样子输入！"_s;
    // A value of blanks only counts as no value.
    QTest::newRow("empty value") << 0 << int(TFilterOp::Equals) << u"  "_s << QString()
                                 << u"请输入[品名]的过滤值！"_s;
    QTest::newRow("between without its top")
        << 1 << int(TFilterOp::Between) << u"1"_s << QString() << u"请输入[售价]介于的上限！"_s;
    QTest::newRow("contains on a number")
        << 1 << int(TFilterOp::Contains) << u"1"_s << QString() << u"[售价]不能用“包含”过滤！"_s;
    // A date followed by a time is accepted on a DateTime column.
    QTest::newRow("a day and a time")
        << 2 << int(TFilterOp::Equals) << u"2026-12-13 08:30:00"_s << QString() << QString();
    QTest::newRow("empty needs no value")
        << 1 << int(TFilterOp::Empty) << QString() << QString() << QString();
}

void TestListFilter::refusals()
{
    QFETCH(int, column);
    QFETCH(int, op);
    QFETCH(QString, value);
    QFETCH(QString, value2);
    QFETCH(QString, refusal);
    const TFilterRow row{TFilterJoin::And, Columns[column].field, TFilterOp(op), value, value2};
    // refusal returns an optional. value_or maps "no refusal" to an empty string, so accepted rows
    // compare equal to their empty expected text.
    QCOMPARE(TListFilter::refusal(row, Columns[column]).value_or(QString()), refusal);
}

QTEST_GUILESS_MAIN(TestListFilter)
#include "tst_listfilter.moc"
