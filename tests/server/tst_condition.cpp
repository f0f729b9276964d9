// The condition parser on its own: what the client pages build is accepted and turned into
// bound SQL; anything else is refused, and no client text reaches the SQL.
#include "server/condition.h"
#include "server/dialect.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

// Each name_data slot fills a table of rows, and its paired slot runs once per row. The paired
// slot reads the columns by QFETCH and compares them by QTEST, so a column's name must be the same
// in both slots.
class TstCondition : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void orders_data();
    void orders();
    void findTextEscapesWildcards();
    void filters_data();
    void filters();
};

// Each row gives four things: a query source, a condition as a client page sends it, the expected
// SQL with ? placeholders, and the values bound to those placeholders in order. Integers must be
// written as 1LL, because the parser binds them as qlonglong and a plain 1 would compare unequal.
// A bare date widens to 00:00:00 at the start of the range.
void TstCondition::accepted_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("binds");
    // RepType comes out as a.reptype, so names match whatever their case. An unqualified column
    // gets the a. alias of the source's own table.
    QTest::newRow("bill list") << u"goodsbatch"_s
                               << u"RepType=1 and busidate between '2026-12-11' and '2026-12-13'"_s
                               << u"(a.reptype = ?) AND (a.busidate >= ? AND a.busidate <= ?)"_s
                               << QVariantList{1LL, u"2026-12-11 00:00:00"_s,
                                               u"2026-12-13 23:59:59"_s};
    QTest::newRow("finance list")
        << u"finadetail"_s << u"paytype=2 and busidate between '2026-12-13' and '2026-12-13'"_s
        << u"(a.paytype = ?) AND (a.busidate >= ? AND a.busidate <= ?)"_s
        << QVariantList{2LL, u"2026-12-13 00:00:00"_s, u"2026-12-13 23:59:59"_s};
    // The doubled quote in 'O''Brien' is bound as O'Brien. The blank after the last literal is
    // accepted.
    QTest::newRow("bill query with name")
        << u"goodsbatch"_s
        << u"reptype=2 and busidate between '2026-12-01' and '2026-12-13' and custname = 'O''Brien' "_s
        << u"(a.reptype = ?) AND (a.busidate >= ? AND a.busidate <= ?) AND (a.custname = ?)"_s
        << QVariantList{2LL, u"2026-12-01 00:00:00"_s, u"2026-12-13 23:59:59"_s, u"O'Brien"_s};
    // A bracketed source name such as [querydetail] is looked up like a plain table name. Here an
    // a. prefix written by the client and a bare custname both end as a. columns.
    QTest::newRow("line query")
        << u"[querydetail]"_s
        << u"a.RepType=1 and a.busidate between '2026-12-13' and '2026-12-13' and custname = '张三' "_s
        << u"(a.reptype = ?) AND (a.busidate >= ? AND a.busidate <= ?) AND (a.custname = ?)"_s
        << QVariantList{1LL, u"2026-12-13 00:00:00"_s, u"2026-12-13 23:59:59"_s, u"张三"_s};
    // Unlike busidate, the createdate end date binds as 00:00:00 of its day, not 23:59:59. The b.
    // columns come from the source's joined table.
    QTest::newRow("account query")
        << u"finadetail"_s
        << u"a.createdate between '2026-12-13' and '2026-12-14' and b.finaname = '现金' "_s
        << u"(a.createdate >= ? AND a.createdate <= ?) AND (b.finaname = ?)"_s
        << QVariantList{u"2026-12-13 00:00:00"_s, u"2026-12-14 00:00:00"_s, u"现金"_s};
    QTest::newRow("stock query")
        << u"[goodsnumchange]"_s
        << u"a.createdate between '2026-12-13' and '2026-12-14' and b.goodsname = '螺丝' "_s
        << u"(a.createdate >= ? AND a.createdate <= ?) AND (b.goodsname = ?)"_s
        << QVariantList{u"2026-12-13 00:00:00"_s, u"2026-12-14 00:00:00"_s, u"螺丝"_s};
    // Blank text counts as a success with an empty SQL and no binds, since accepted() requires f
    // to be set.
    QTest::newRow("empty") << u"goodsinfo"_s << u"   "_s << QString() << QVariantList{};
    // A literal that already has a time is bound as written instead of being widened to the whole
    // day.
    QTest::newRow("time given")
        << u"goodsbatch"_s << u"busidate between '2026-12-13 08:00:00' and '2026-12-13 09:30:00'"_s
        << u"(a.busidate >= ? AND a.busidate <= ?)"_s
        << QVariantList{u"2026-12-13 08:00:00"_s, u"2026-12-13 09:30:00"_s};
}

void TstCondition::accepted()
{
    QFETCH(QString, source);
    QFETCH(QString, text);
    QString error;
    // find's result is dereferenced directly, so every source named in the rows must exist. error
    // is filled only on refusal, and here it serves as the failure message.
    const auto f = TConditionParser::where(*TQuerySource::find(source), text, &error);
    QVERIFY2(f, qPrintable(error));
    QTEST(f->sql, "sql");
    QTEST(f->binds, "binds");
}

// Every row here must be refused. The rows cover OR, constants, columns outside the source or its
// joins, userpwd, subqueries, comments, statement separators, operators other than = and between,
// values of the wrong type, functions, goodsnote and a 3000-character literal.
void TstCondition::refused_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text");
    const QString g = u"goodsinfo"_s;
    QTest::newRow("or") << g << u"goodsno = '1' or 1=1"_s;
    QTest::newRow("tautology") << g << u"1=1"_s;
    QTest::newRow("unknown column") << g << u"nosuch = 1"_s;
    QTest::newRow("other table's column") << g << u"custname = 'x'"_s;
    QTest::newRow("unknown alias") << g << u"z.goodsno = '1'"_s;
    // b. is refused on goodsinfo because that source has no joined table, while finadetail and
    // [goodsnumchange] above accept it.
    QTest::newRow("b without join") << g << u"b.goodsno = '1'"_s;
    QTest::newRow("password") << u"userinfo"_s << u"userpwd = 'x'"_s;
    QTest::newRow("subquery") << g << u"goodsno = (select 1)"_s;
    QTest::newRow("comment") << g << u"goodsno = '1' --"_s;
    QTest::newRow("semicolon") << g << u"goodsno = '1'; drop table goodsinfo"_s;
    QTest::newRow("open quote") << g << u"goodsno = 'abc"_s;
    QTest::newRow("like") << g << u"goodsname like '%a%'"_s;
    QTest::newRow("not equal") << g << u"goodsno <> '1'"_s;
    QTest::newRow("dangling and") << g << u"goodsno = '1' and"_s;
    // reptype takes a number, so a quoted text is refused even though the = itself is allowed.
    QTest::newRow("text for number") << u"goodsbatch"_s << u"reptype = 'x'"_s;
    QTest::newRow("bad date") << u"goodsbatch"_s
                              << u"busidate between 'yesterday' and '2026-12-13'"_s;
    QTest::newRow("number for date") << u"goodsbatch"_s << u"busidate between 1 and 2"_s;
    QTest::newRow("between without and")
        << u"goodsbatch"_s << u"busidate between '2026-12-01' or '2026-12-13'"_s;
    QTest::newRow("function") << g << u"lower(goodsno) = 'a'"_s;
    QTest::newRow("memo") << g << u"goodsnote = 'a'"_s;
    QTest::newRow("too long") << g << (u"goodsno = '"_s + QString(3000, u'a') + u"'"_s);
}

void TstCondition::refused()
{
    QFETCH(QString, source);
    QFETCH(QString, text);
    QString error;
    // A refusal must both return an empty result and leave a message.
    QVERIFY(!TConditionParser::where(*TQuerySource::find(source), text, &error));
    QVERIFY(!error.isEmpty());
}

// Orders are parsed against goodsinfo only. The sql column holds the expected ORDER BY text.
void TstCondition::orders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sql"); // empty: refused
    // An ascending key gains NULLS FIRST, and a descending key gets no NULLS clause. Surrounding
    // blanks and the case of DESC don't matter, as the "two" row shows with its lower-case desc.
    QTest::newRow("ascending") << u"goodsno "_s << u"a.goodsno ASC NULLS FIRST"_s;
    QTest::newRow("descending") << u"goodsno DESC  "_s << u"a.goodsno DESC"_s;
    QTest::newRow("two") << u"goodstype, goodsname desc"_s
                         << u"a.goodstype ASC NULLS FIRST, a.goodsname DESC"_s;
    // A comma followed by nothing is dropped rather than refused.
    QTest::newRow("trailing comma") << u"goodsno , "_s << u"a.goodsno ASC NULLS FIRST"_s;
    QTest::newRow("unknown") << u"nosuch"_s << QString();
    QTest::newRow("expression") << u"goodsno; drop table x"_s << QString();
    QTest::newRow("number") << u"1"_s << QString();
    QTest::newRow("case") << u"case when 1 then 2 end"_s << QString();
}

void TstCondition::orders()
{
    QFETCH(QString, text);
    QFETCH(QString, sql);
    QString error;
    const auto order = TConditionParser::order(*TQuerySource::find(u"goodsinfo"_s), text, &error);
    if (sql.isEmpty())
        QVERIFY(!order);
    else
        QCOMPARE(order.value_or(u"refused: "_s + error), sql);
}

void TstCondition::findTextEscapesWildcards()
{
    const TSqlDialect sqlite(TSqlDialect::Kind::Sqlite);
    const TSqlFragment f =
        TConditionParser::findText(*TQuerySource::find(u"custinfo"_s), u"50%_off\\'"_s, sqlite);
    // The digits never appear in the SQL, so the text reaches the query only as a bound value.
    QVERIFY(!f.sql.contains(u"50"_s));
    QCOMPARE(f.binds.first().toString(), u"%50\\%\\_off\\\\'%"_s);
    QCOMPARE(f.binds.size(), 6);
}

QTEST_GUILESS_MAIN(TstCondition)
#include "tst_condition.moc"

namespace {

// Builds one filter row as the client sends it. value and value2 default to JSON null, which is
// what operators needing no value or no second value receive. join defaults to "and".
QJsonObject filterRow(const QString &column, const QString &op, const QJsonValue &value = {},
                      const QJsonValue &value2 = {}, const QString &join = u"and"_s)
{
    return {{u"column"_s, column},
            {u"op"_s, op},
            {u"value"_s, value},
            {u"value2"_s, value2},
            {u"join"_s, join}};
}

} // namespace

void TstCondition::filters_data()
{
    // rows sent as data: every operator, AND before OR, quotes and wildcards bound as typed
    QTest::addColumn<QString>("source");
    // Each rows cell is a whole JSON array of filter rows, passed to TConditionParser::filter in
    // one call.
    QTest::addColumn<QJsonArray>("rows");
    QTest::addColumn<QString>("sql"); // empty: refused
    QTest::addColumn<QVariantList>("binds");
    const QString goods = u"goodsinfo"_s;
    // O'50% is bound as %O'50\%%: the quote is untouched, the % is escaped, and the value is
    // wrapped in %. Each row's condition is parenthesised, and so is the whole list.
    QTest::newRow("contains, quote and percent bound")
        << goods << QJsonArray{filterRow(u"goodsname"_s, u"contains"_s, u"O'50%"_s)}
        << u"((a.goodsname LIKE ? ESCAPE '\\'))"_s << QVariantList{u"%O'50\\%%"_s};
    // startswith appends % only at the end, so T_ becomes T\_% with the underscore escaped.
    QTest::newRow("starts with") << goods
                                 << QJsonArray{filterRow(u"goodsno"_s, u"startswith"_s, u"T_"_s)}
                                 << u"((a.goodsno LIKE ? ESCAPE '\\'))"_s
                                 << QVariantList{u"T\\_%"_s};
    // notequals adds OR IS NULL, so rows with no unit at all still pass.
    QTest::newRow("not equal keeps rows without a value")
        << goods << QJsonArray{filterRow(u"goodsunit"_s, u"notequals"_s, u"个"_s)}
        << u"((a.goodsunit <> ? OR a.goodsunit IS NULL))"_s << QVariantList{u"个"_s};
    // Values bind as doubles whatever their JSON type: 10, the string "20" and 0 become 10.0, 20.0
    // and 0.0. The third row's join "or" yields (A) AND (B) OR (C), which SQL evaluates as (A AND
    // B) OR C.
    QTest::newRow("numbers compared, AND before OR")
        << goods
        << QJsonArray{filterRow(u"goodspriceout"_s, u"gt"_s, 10),
                      filterRow(u"goodspriceout"_s, u"le"_s, u"20"_s),
                      filterRow(u"goodsnum"_s, u"lt"_s, 0, {}, u"or"_s)}
        << u"((a.goodspriceout > ?) AND (a.goodspriceout <= ?) OR (a.goodsnum < ?))"_s
        << QVariantList{10.0, 20.0, 0.0};
    // between takes value2 as its upper bound. empty on a text column tests for NULL or '' and
    // binds nothing. notempty on a number column tests only NOT NULL.
    QTest::newRow("between and empty")
        << goods
        << QJsonArray{filterRow(u"goodspriceout"_s, u"between"_s, 1, 2),
                      filterRow(u"goodsspeci"_s, u"empty"_s),
                      filterRow(u"goodspriceout"_s, u"notempty"_s, {}, {}, u"or"_s)}
        << u"((a.goodspriceout >= ? AND a.goodspriceout <= ?) AND ((a.goodsspeci IS NULL OR "
           u"a.goodsspeci = '')) OR (NOT a.goodspriceout IS NULL))"_s
        << QVariantList{1.0, 2.0};
    // equals on busidate widens one date to its 00:00:00 to 23:59:59 range. le binds the end of
    // its day, so bills late on 2026-12-20 still match.
    QTest::newRow("a business day is the whole day")
        << u"goodsbatch"_s
        << QJsonArray{filterRow(u"busidate"_s, u"equals"_s, u"2026-12-13"_s),
                      filterRow(u"busidate"_s, u"le"_s, u"2026-12-20"_s)}
        << u"((a.busidate >= ? AND a.busidate <= ?) AND (a.busidate <= ?))"_s
        << QVariantList{u"2026-12-13 00:00:00"_s, u"2026-12-13 23:59:59"_s,
                        u"2026-12-20 23:59:59"_s};
    // No rows gives an empty fragment, which counts as a success.
    QTest::newRow("no rows") << goods << QJsonArray{} << QString() << QVariantList{};
    // An sql cell of "!" marks a row that must be refused with a message; these rows name no such
    // column, a parenthesised expression, an unknown operator, contains on a number, a non-numeric
    // value and an unknown join.
    QTest::newRow("column of no source refused")
        << goods << QJsonArray{filterRow(u"password"_s, u"equals"_s, u"x"_s)} << u"!"_s
        << QVariantList{};
    QTest::newRow("SQL as a column refused")
        << goods << QJsonArray{filterRow(u"goodsname) or (1=1"_s, u"equals"_s, u"x"_s)} << u"!"_s
        << QVariantList{};
    QTest::newRow("unknown operator refused")
        << goods << QJsonArray{filterRow(u"goodsname"_s, u"like"_s, u"x"_s)} << u"!"_s
        << QVariantList{};
    QTest::newRow("contains on a number refused")
        << goods << QJsonArray{filterRow(u"goodspriceout"_s, u"contains"_s, u"1"_s)} << u"!"_s
        << QVariantList{};
    QTest::newRow("a number that is none refused")
        << goods << QJsonArray{filterRow(u"goodspriceout"_s, u"gt"_s, u"十"_s)} << u"!"_s
        << QVariantList{};
    QTest::newRow("unknown join refused")
        << goods << QJsonArray{filterRow(u"goodsname"_s, u"empty"_s, {}, {}, u"xor"_s)} << u"!"_s
        << QVariantList{};
    // The loop runs MaxFilterRows + 1 times, one row over the limit.
    QJsonArray many;
    for (int i = 0; i <= TConditionParser::MaxFilterRows; ++i)
        many.append(filterRow(u"goodsname"_s, u"empty"_s));
    QTest::newRow("too many rows refused") << goods << many << u"!"_s << QVariantList{};
}

void TstCondition::filters()
{
    QFETCH(QString, source);
    QFETCH(QJsonArray, rows);
    QFETCH(QString, sql);
    const TSqlDialect sqlite(TSqlDialect::Kind::Sqlite);
    QString error;
    const auto f = TConditionParser::filter(*TQuerySource::find(source), rows, sqlite, &error);
    // The "!" check comes before QTEST, because a refused row has no SQL to compare.
    if (sql == u"!"_s) {
        QVERIFY(!f);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(f, qPrintable(error));
    QTEST(f->sql, "sql");
    QTEST(f->binds, "binds");
}
