// The figures of a list's chart ("getchart") against sums worked out by hand on a small unit:
// sales with a return, a voided sale, a purchase, a sale outside the range and one in the
// period before; finance entries with a voided one. The real service on a loopback port, on
// SQLite and on PostgreSQL.
#include "common/rowkinds.h"
#include "serviceprocess.h"
#include "wireclient.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace WireRows;

namespace {

using TResult = TWireClient::Result;

// One bill line as addBill sends it; quantity times price gives both the line's goodsamt and its
// share of the bill's total.
struct TLine
{
    QString goodsid;
    QString goodsname;
    double quantity;
    double price;
};

// "key=amount" of each row, the member named, for a comparison that shows every figure.
QStringList figures(const QJsonArray &rows, const QStringList &members)
{
    QStringList list;
    for (const QJsonValue &row : rows) {
        QStringList values;
        for (const QString &member : members)
            values.append(QString::number(row[member].toDouble(), 'f', 2));
        list.append(row[u"key"_s].toString() + u'=' + values.join(u'/'));
    }
    return list;
}

// Builds "name=amount" per row, keeping the order the service returns, so the QCOMPARE against a
// list also checks the ranking, highest amount first.
QStringList tops(const QJsonArray &rows)
{
    QStringList list;
    for (const QJsonValue &row : rows)
        list.append(row[u"name"_s].toString() + u'=' +
                    QString::number(row[u"amount"_s].toDouble(), 'f', 2));
    return list;
}

} // namespace

// Every test reads the one unit that initTestCase fills through the boss session. The expectations
// in bills_data and incomeAgainstExpense are sums of those fixed bills and entries.
// aKeptChartFollowsAWrite writes only in April, so it leaves the March figures alone.
class TstCharts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bills_data();
    void bills();
    void incomeAgainstExpense();
    void theRightsOfTheList();
    void refusals_data();
    void refusals();
    void aKeptChartFollowsAWrite();

private:
    QString addRow(const QString &table, QJsonObject row);
    QString addBill(int reptype, const QString &day, const QString &custid, const QString &custname,
                    const QList<TLine> &lines);
    void setState(const QString &table, const QString &id, int state);
    TResult chart(TWireClient &client, const QJsonObject &data);

    // One service process for the whole class, started in initTestCase and stopped in
    // cleanupTestCase.
    std::unique_ptr<TServiceProcess> m_service;
    // Session of the user who registered the unit; every fixture row and most charts go through
    // it.
    std::unique_ptr<TWireClient> m_boss;
};

void TstCharts::initTestCase()
{
    // Under PostgreSQL without a reachable cluster, the whole class is skipped instead of failing.
    if (TServiceProcess::usesPostgres() && !TServiceProcess::postgresAvailable())
        QSKIP("no PostgreSQL cluster (QUELMOR_TEST_PG_URL); run the tests under "
              "scripts/with-postgres.sh");
    m_service = std::make_unique<TServiceProcess>();
    QVERIFY2(m_service->start(), m_service->log().constData());
    m_boss = std::make_unique<TWireClient>(m_service->port());
    // An empty result fails the class here, since every later fixture call goes through this
    // session.
    QVERIFY(!m_boss->registerUnit(u"图表商店"_s, u"boss"_s, u"secret-1"_s).isEmpty());

    // Each goods row starts with a stock of 100; its id is what the bill lines refer to.
    const QString a =
        addRow(u"goodsinfo"_s,
               {{u"goodsno"_s, u"A"_s}, {u"goodsname"_s, u"苹果"_s}, {u"goodsnum"_s, 100.0}});
    const QString b =
        addRow(u"goodsinfo"_s,
               {{u"goodsno"_s, u"B"_s}, {u"goodsname"_s, u"香蕉"_s}, {u"goodsnum"_s, 100.0}});
    const QString c =
        addRow(u"goodsinfo"_s,
               {{u"goodsno"_s, u"C"_s}, {u"goodsname"_s, u"橙子"_s}, {u"goodsnum"_s, 100.0}});
    const QString p = addRow(u"custinfo"_s, {{u"custno"_s, u"P"_s}, {u"custname"_s, u"甲"_s}});
    const QString q = addRow(u"custinfo"_s, {{u"custno"_s, u"Q"_s}, {u"custname"_s, u"乙"_s}});
    // Line amounts: a2 = 2×10 = 20, a3 = 30, a1 = 10, b1 = 1×30 = 30, b2 = 60, c1 = 7.
    const TLine a2{a, u"苹果"_s, 2, 10}, a3{a, u"苹果"_s, 3, 10}, a1{a, u"苹果"_s, 1, 10};
    const TLine b1{b, u"香蕉"_s, 1, 30}, b2{b, u"香蕉"_s, 2, 30}, c1{c, u"橙子"_s, 1, 7};

    // the range 2026-03-01 .. 03-03 and the three days before it
    addBill(SaleBill, u"2026-03-01"_s, p, u"甲"_s, {a2, b1});                       // 50
    // 3×10 + 1×7 = 37 for customer 乙, on the last day of the range.
    addBill(SaleBill, u"2026-03-03"_s, q, u"乙"_s, {a3, c1});                       // 37
    // The 60 of b2 is saved and then voided, so it must drop out of every sales figure, including
    // the customer and goods rankings.
    setState(u"goodsbatch"_s, addBill(SaleBill, u"2026-03-02"_s, p, u"甲"_s, {b2}), // 60, void
             BillVoided);
    // The return lands on 03-03 against 甲. It subtracts from the net sales of that day and shows
    // separately as returns.
    addBill(SaleReturn, u"2026-03-03"_s, p, u"甲"_s, {a1}); // 10 back
    // With a three-day range from 03-01, the period before runs 02-26..02-28; 02-27 lines up with
    // 03-02, so this 30 appears as 03-02's "previous".
    addBill(SaleBill, u"2026-02-27"_s, q, u"乙"_s, {b1});   // 30, the period before
    // Outside a range ending 03-03, but inside the month view up to 03-31, where it adds 10.
    addBill(SaleBill, u"2026-03-04"_s, p, u"甲"_s, {a1});   // after the range
    // 4×5 = 20. It only shows in the purchase chart ("top suppliers of purchases"), never in the
    // sales figures.
    addBill(PurchaseBill, u"2026-03-02"_s, p, u"甲"_s, {{a, u"苹果"_s, 4, 5}}); // 20

    // Cash account that every finance entry below refers to.
    const QString cash =
        addRow(u"finainfo"_s, {{u"finano"_s, u"01"_s}, {u"finaname"_s, u"现金"_s}});
    // One finadetail row per call; the id is returned so one entry can be voided.
    const auto entry = [&](int paytype, const QString &day, double amount) {
        return addRow(u"finadetail"_s, {{u"paytype"_s, paytype},
                                        {u"finaid"_s, cash},
                                        {u"finaname"_s, u"现金"_s},
                                        {u"busidate"_s, day},
                                        {u"occuramt"_s, amount}});
    };
    entry(IncomeEntry, u"2026-03-01"_s, 100);
    entry(ExpenseEntry, u"2026-03-01"_s, 40);
    // The voided income of 25 must leave 03-02 at zero income.
    setState(u"finadetail"_s, entry(IncomeEntry, u"2026-03-02"_s, 25), BillVoided);
    // Lines up with 03-02 in the period before, giving its previncome of 10.
    entry(IncomeEntry, u"2026-02-27"_s, 10);
    entry(ExpenseEntry, u"2026-03-03"_s, 5);
}

void TstCharts::cleanupTestCase()
{
    if (m_service)
        m_service->stop();
}

// Each row gets a fresh id and changeflag 1, then is saved alone through savetable. A failed save
// is only logged and the id is still returned, so a broken fixture shows up later as wrong
// figures.
QString TstCharts::addRow(const QString &table, QJsonObject row)
{
    const QString id = newId();
    row.insert(u"id"_s, id);
    row.insert(u"changeflag"_s, 1);
    const TResult r = m_boss->call(u"savetable"_s, tableText(table, {row}));
    if (r.status() != 0)
        qWarning() << table << r.message();
    return id;
}

// The lines go to goodsdetail first, each with batchid set to the new bill id. The header then
// goes to goodsbatch, carrying the summed amount as both occuramt and payamt. Save failures are
// only logged, and the bill id is returned either way.
QString TstCharts::addBill(int reptype, const QString &day, const QString &custid,
                           const QString &custname, const QList<TLine> &lines)
{
    const QString id = newId();
    QJsonArray rows;
    double total = 0;
    for (const TLine &line : lines) {
        // recno is taken before the append, so lines are numbered 1, 2, ...; the stock direction
        // comes from the bill kind through BillStockDirection.
        rows.append(QJsonObject{{u"id"_s, newId()},
                                {u"batchid"_s, id},
                                {u"goodsid"_s, line.goodsid},
                                {u"goodsname"_s, line.goodsname},
                                {u"goodsnum"_s, line.quantity},
                                {u"goodsnumdir"_s, BillStockDirection(reptype)},
                                {u"goodsprice"_s, line.price},
                                {u"goodsamt"_s, line.quantity * line.price},
                                {u"recno"_s, rows.size() + 1},
                                {u"changeflag"_s, 1}});
        // For {a2, b1}: 2×10 + 1×30 = 50, the total the header carries.
        total += line.quantity * line.price;
    }
    if (const TResult r = m_boss->call(u"savetable"_s, tableText(u"goodsdetail"_s, rows));
        r.status() != 0)
        qWarning() << r.message();
    const TResult r =
        m_boss->call(u"savetable"_s, tableText(u"goodsbatch"_s, {QJsonObject{
                                                                    {u"id"_s, id},
                                                                    {u"reptype"_s, reptype},
                                                                    {u"custid"_s, custid},
                                                                    {u"custname"_s, custname},
                                                                    {u"busidate"_s, day},
                                                                    {u"occuramt"_s, total},
                                                                    {u"payamt"_s, total},
                                                                    {u"changeflag"_s, 1},
                                                                }}));
    if (r.status() != 0)
        qWarning() << r.message();
    return id;
}

// Changes the billstate of one row of the given table through setbillstate; here it is only used
// with BillVoided, on a goodsbatch bill or a finadetail entry.
void TstCharts::setState(const QString &table, const QString &id, int state)
{
    const TResult r = m_boss->call(
        u"setbillstate"_s,
        {{u"data"_s,
          QJsonObject{{u"tablename"_s, table}, {u"id"_s, id}, {u"billstate"_s, state}}}});
    if (r.status() != 0)
        qWarning() << r.message();
}

// Sends getchart with the chart request nested under "data"; the status is left to the caller.
TResult TstCharts::chart(TWireClient &client, const QJsonObject &data)
{
    return client.call(u"getchart"_s, {{u"data"_s, data}});
}

void TstCharts::bills_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QJsonArray>("filter"); // the list's 过滤 rows; none unless given

    // Every row but the month one ends the range on 03-03; bills() fixes the start at 03-01.
    const QString to = u"2026-03-03"_s;
    // by day: the net of sales less returns / the returns / the same day of the period before
    const QStringList days{u"2026-03-01=50.00/0.00/0.00"_s, u"2026-03-02=0.00/0.00/30.00"_s,
                           u"2026-03-03=27.00/10.00/0.00"_s};
    // 03-01: 50. 03-02: 0, since the 60 is voided, with previous 30 from 02-27. 03-03: 37 − 10 =
    // 27 net, with returns 10. The line source [querydetail] must give the same figures.
    QTest::newRow("sales by day") << u"goodsbatch"_s << 2 << u"day"_s << to << QString() << days
                                  << QJsonArray();
    QTest::newRow("sale lines by day")
        << u"[querydetail]"_s << 2 << u"day"_s << to << QString() << days << QJsonArray();
    // Only 甲. 03-02 is zero because the voided 60 and the 02-27 sale don't count; 03-03 has only
    // the return, giving a net of −10 with returns 10.
    QTest::newRow("sales of one customer by day")
        << u"goodsbatch"_s << 2 << u"day"_s << to << u"custname = '甲'"_s
        << QStringList{u"2026-03-01=50.00/0.00/0.00"_s, u"2026-03-02=0.00/0.00/0.00"_s,
                       u"2026-03-03=-10.00/10.00/0.00"_s}
        << QJsonArray();
    // Kind 4 charts the returns themselves: the 10 of 03-03 as amount, with no returns or previous
    // of its own.
    QTest::newRow("returns by day: the returns themselves")
        << u"goodsbatch"_s << 4 << u"day"_s << to << QString()
        << QStringList{u"2026-03-01=0.00/0.00/0.00"_s, u"2026-03-02=0.00/0.00/0.00"_s,
                       u"2026-03-03=10.00/0.00/0.00"_s}
        << QJsonArray();
    // March up to 03-31: 50 + 37 + 10 (the 03-04 sale) − 10 returned = 87. Returns are 10, and
    // previous is February's 30.
    QTest::newRow("sales by month, February before")
        << u"goodsbatch"_s << 2 << u"month"_s << u"2026-03-31"_s << QString()
        << QStringList{u"2026-03=87.00/10.00/30.00"_s} << QJsonArray(); // with the sale of 03-04
    // 苹果: 20 + 30 − 10 = 40. 香蕉: 30, because the voided 60 is gone. 橙子: 7.
    QTest::newRow("top goods of sales")
        << u"goodsbatch"_s << 2 << u"goods"_s << to << QString()
        << QStringList{u"苹果=40.00"_s, u"香蕉=30.00"_s, u"橙子=7.00"_s} << QJsonArray();
    // The where text uses the alias prefix "a." on the line source. For 甲: 香蕉 30 from 03-01, and
    // 苹果 20 − 10 returned = 10.
    QTest::newRow("top goods of sale lines of one customer")
        << u"[querydetail]"_s << 2 << u"goods"_s << to << u"a.custname = '甲'"_s
        << QStringList{u"香蕉=30.00"_s, u"苹果=10.00"_s} << QJsonArray();
    // 甲: 50 − 10 = 40. 乙: 37, since its 02-27 sale lies outside the range.
    QTest::newRow("top customers of sales")
        << u"goodsbatch"_s << 2 << u"customer"_s << to << QString()
        << QStringList{u"甲=40.00"_s, u"乙=37.00"_s} << QJsonArray();
    // The one purchase, 4×5 = 20 from 甲.
    QTest::newRow("top suppliers of purchases")
        << u"goodsbatch"_s << 1 << u"customer"_s << to << QString() << QStringList{u"甲=20.00"_s}
        << QJsonArray();
    // A where that matches no sale in range gives an empty list, not a refusal.
    QTest::newRow("approved sales only: none")
        << u"goodsbatch"_s << 2 << u"goods"_s << to << u"billstate = 1"_s << QStringList{}
        << QJsonArray();
    // The filter rows keep 乙's sales only: 苹果 3×10 = 30 and 橙子 7. 香蕉 drops out, because 乙 bought
    // it only on 02-27.
    QTest::newRow("top goods of the sales a filter keeps")
        << u"goodsbatch"_s << 2 << u"goods"_s << to << QString()
        << QStringList{u"苹果=30.00"_s, u"橙子=7.00"_s}
        << QJsonArray{QJsonObject{
               {u"column"_s, u"custname"_s}, {u"op"_s, u"equals"_s}, {u"value"_s, u"乙"_s}}};
}

// A filter member is only sent when the row gives one, so every other row checks a request without
// it. Day and month groups are compared through their amount/returns/previous figures; the
// rankings are compared as name=amount.
void TstCharts::bills()
{
    QFETCH(QString, source);
    QFETCH(int, kind);
    QFETCH(QString, group);
    QFETCH(QString, to);
    QFETCH(QString, where);
    QFETCH(QStringList, expected);
    QFETCH(QJsonArray, filter);

    QJsonObject data{{u"source"_s, source}, {u"kind"_s, kind},      {u"from"_s, u"2026-03-01"_s},
                     {u"to"_s, to},         {u"wherestr"_s, where}, {u"group"_s, group}};
    if (!filter.isEmpty())
        data.insert(u"filter"_s, filter);
    const TResult r = chart(*m_boss, data);
    QCOMPARE(r.status(), 0);
    const QJsonArray rows = r.json.value(u"data"_s).toArray();
    if (group == u"day"_s || group == u"month"_s)
        QCOMPARE(figures(rows, {u"amount"_s, u"returns"_s, u"previous"_s}), expected);
    else
        QCOMPARE(tops(rows), expected);
}

// No kind is sent for finance entries. 03-01: income 100, expense 40. 03-02: the 25 is voided, and
// the previous period gives income 10 from 02-27. 03-03: expense 5.
void TstCharts::incomeAgainstExpense()
{
    const TResult r = chart(*m_boss, {{u"source"_s, u"finadetail"_s},
                                      {u"from"_s, u"2026-03-01"_s},
                                      {u"to"_s, u"2026-03-03"_s},
                                      {u"group"_s, u"day"_s}});
    QCOMPARE(r.status(), 0);
    // income / expense / the income and expense of the same day of the period before
    QCOMPARE(
        figures(r.json.value(u"data"_s).toArray(),
                {u"income"_s, u"expense"_s, u"previncome"_s, u"prevexpense"_s}),
        (QStringList{u"2026-03-01=100.00/40.00/0.00/0.00"_s, u"2026-03-02=0.00/0.00/10.00/0.00"_s,
                     u"2026-03-03=0.00/5.00/0.00/0.00"_s}));
    // A three-day range starting 03-01 puts the period before three days earlier, at 02-26.
    QCOMPARE(r.json.value(u"previousfrom"_s).toString(), u"2026-02-26"_s);
}

// The chart follows the list's rights: any user reads the sales; a user who sees no costs is
// refused the purchases' chart, as their list; no session, no chart.
void TstCharts::theRightsOfTheList()
{
    // Saves a user through the boss session, then logs in a fresh client with that user. It
    // returns null if either step fails, so the QVERIFY below catches both.
    const auto addUser = [this](const QString &name, int right, int hidecost) {
        const QJsonObject user{
            {u"id"_s, newId()},      {u"username"_s, name},     {u"userpwd"_s, u"pw-"_s + name},
            {u"userright"_s, right}, {u"hidecost"_s, hidecost}, {u"changeflag"_s, 1}};
        if (m_boss->call(u"savetable"_s, tableText(u"userinfo"_s, {user})).status() != 0)
            return std::unique_ptr<TWireClient>();
        auto client = std::make_unique<TWireClient>(m_service->port());
        return client->login(m_boss->unitid(), name, u"pw-"_s + name) ? std::move(client) : nullptr;
    };
    // March of one bill kind, by month; a user's figures can be set against the boss's 87.
    const auto month = [](int kind) {
        return QJsonObject{{u"source"_s, u"goodsbatch"_s},
                           {u"kind"_s, kind},
                           {u"from"_s, u"2026-03-01"_s},
                           {u"to"_s, u"2026-03-31"_s},
                           {u"group"_s, u"month"_s}};
    };
    const std::unique_ptr<TWireClient> reader = addUser(u"reader"_s, 2, 0);
    const std::unique_ptr<TWireClient> clerk = addUser(u"clerk"_s, 1, 1);
    QVERIFY(reader && clerk);
    // The reader sees costs (hidecost 0), so the purchase chart is allowed.
    QCOMPARE(chart(*reader, month(PurchaseBill)).status(), 0);
    const TResult sales = chart(*clerk, month(SaleBill));
    QCOMPARE(sales.status(), 0);
    // The clerk's sales match the boss's month figure of 87.
    QCOMPARE(figures(sales.json.value(u"data"_s).toArray(), {u"amount"_s}),
             QStringList{u"2026-03=87.00"_s});
    const TResult purchases = chart(*clerk, month(PurchaseBill));
    // With hidecost 1, the clerk's purchase chart is refused with −4 and the same message as the
    // purchase list.
    QCOMPARE(purchases.status(), -4);
    QVERIFY2(purchases.message().contains(u"不能查询采购单据"_s), qPrintable(purchases.message()));

    // This client never logs in, so it has no session and gets −9.
    TWireClient stranger(m_service->port());
    QCOMPARE(chart(stranger, month(SaleBill)).status(), -9);
}

void TstCharts::refusals_data()
{
    // Each change overrides members of a valid sales-by-day request. The message is a part the
    // error must contain; an empty one only requires a refusal with some message.
    QTest::addColumn<QJsonObject>("change");
    QTest::addColumn<QString>("message");

    QTest::newRow("grouping") << QJsonObject{{u"group"_s, u"week"_s}} << u"统计方式[week]无效"_s;
    QTest::newRow("date") << QJsonObject{{u"from"_s, u"2026-13-01"_s}} << u"日期[from]格式错误"_s;
    QTest::newRow("range backwards")
        << QJsonObject{{u"to"_s, u"2026-02-01"_s}} << u"结束日期不能早于开始日期"_s;
    // 2026-03-01 to 2027-06-01 spans well over 400 days.
    QTest::newRow("too many days")
        << QJsonObject{{u"to"_s, u"2027-06-01"_s}} << u"按日统计最多400天"_s;
    QTest::newRow("source") << QJsonObject{{u"source"_s, u"userinfo"_s}} << u"不能为[userinfo]"_s;
    QTest::newRow("kind") << QJsonObject{{u"kind"_s, 7}} << u"单据类型[kind]无效"_s;
    QTest::newRow("finance by goods")
        << QJsonObject{{u"source"_s, u"finadetail"_s}, {u"kind"_s, 0}, {u"group"_s, u"goods"_s}}
        << u"只能按日或按月"_s;
    // The filter is text instead of an array of rows.
    QTest::newRow("filter not rows")
        << QJsonObject{{u"filter"_s, u"custname = 'x'"_s}} << u"过滤条件格式错误"_s;
    // userpwd is a member of the users, not of the sales list, so the where text is refused.
    QTest::newRow("unknown column")
        << QJsonObject{{u"wherestr"_s, u"userpwd = 'x'"_s}} << QString();
    QTest::newRow("SQL text") << QJsonObject{{u"wherestr"_s, u"1=1; DELETE FROM goodsbatch"_s}}
                              << QString();
}

// The change's members overwrite the base request's through insert. After each refusal, the
// customer ranking over the same range must still list 甲 and 乙. That shows the refused request,
// the DELETE text among them, changed no rows.
void TstCharts::refusals()
{
    QFETCH(QJsonObject, change);
    QFETCH(QString, message);
    QJsonObject data{{u"source"_s, u"goodsbatch"_s},
                     {u"kind"_s, 2},
                     {u"from"_s, u"2026-03-01"_s},
                     {u"to"_s, u"2026-03-03"_s},
                     {u"group"_s, u"day"_s}};
    for (auto it = change.begin(); it != change.end(); ++it)
        data.insert(it.key(), it.value());
    const TResult r = chart(*m_boss, data);
    QVERIFY2(r.status() < 0, r.raw.constData());
    QVERIFY2(r.message().contains(message), qPrintable(r.message()));
    // contains("") is always true, so this check keeps an empty message from passing.
    QVERIFY(!r.message().isEmpty());
    // the rows are all there
    QCOMPARE(chart(*m_boss, {{u"source"_s, u"goodsbatch"_s},
                             {u"kind"_s, 2},
                             {u"from"_s, u"2026-03-01"_s},
                             {u"to"_s, u"2026-03-03"_s},
                             {u"group"_s, u"customer"_s}})
                 .json.value(u"data"_s)
                 .toArray()
                 .size(),
             2);
}

// A chart is kept while its unit is unchanged; a new bill and a void are seen at once.
void TstCharts::aKeptChartFollowsAWrite()
{
    // No fixture bill falls on 04-01, so the ranking starts empty.
    const QJsonObject april{{u"source"_s, u"goodsbatch"_s},
                            {u"kind"_s, 2},
                            {u"from"_s, u"2026-04-01"_s},
                            {u"to"_s, u"2026-04-01"_s},
                            {u"group"_s, u"customer"_s}};
    QCOMPARE(tops(chart(*m_boss, april).json.value(u"data"_s).toArray()), QStringList{});
    // Asking twice lets the second answer come from the kept chart, which the next write must
    // replace.
    QCOMPARE(tops(chart(*m_boss, april).json.value(u"data"_s).toArray()), QStringList{});
    const QString goods =
        addRow(u"goodsinfo"_s,
               {{u"goodsno"_s, u"D"_s}, {u"goodsname"_s, u"葡萄"_s}, {u"goodsnum"_s, 10.0}});
    // No customer id, only the name 丙; one line of 2×4.5 = 9.00.
    const QString sale =
        addBill(SaleBill, u"2026-04-01"_s, {}, u"丙"_s, {{goods, u"葡萄"_s, 2, 4.5}});
    QCOMPARE(tops(chart(*m_boss, april).json.value(u"data"_s).toArray()),
             QStringList{u"丙=9.00"_s});
    // Voiding the sale must empty the kept April chart again.
    setState(u"goodsbatch"_s, sale, BillVoided);
    QCOMPARE(tops(chart(*m_boss, april).json.value(u"data"_s).toArray()), QStringList{});
}

QTEST_GUILESS_MAIN(TstCharts)
#include "tst_charts.moc"
