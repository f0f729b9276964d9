// Cost and margin over the wire: the moving-average cost the service keeps per goods, the
// cost stamped on each bill line, the margin by bill, goods, customer, day and month, the
// users who see no costs, the check that recomputes every cost from its journal, and a store
// of the previous release. The real service on a loopback port, on SQLite and on PostgreSQL.
#include "serviceprocess.h"
#include "wireclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace WireRows;

namespace {

using TResult = TWireClient::Result;

// id and name of a goods; the name also serves as its goods number.
struct TGoods
{
    QString id;
    QString name;
};

// The local date as yyyy-MM-dd, so bills dated with it fall on the day of the run.
QString today()
{
    return QDate::currentDate().toString(u"yyyy-MM-dd"_s);
}

// One bill line as the editor sends it, with a fresh id, the amount quantity × price, recno 1 and
// changeflag 1. sourceLine names the sold line a return goes back to. No goodscost is sent, so any
// cost the line ends with comes from the service.
QJsonObject line(const QString &batchid, const TGoods &goods, double quantity, int direction,
                 double price, const QString &sourceLine = {})
{
    return {{u"id"_s, newId()},
            {u"batchid"_s, batchid},
            {u"goodsid"_s, goods.id},
            {u"goodsname"_s, goods.name},
            {u"goodsno"_s, goods.name},
            {u"goodsnum"_s, quantity},
            {u"goodsnumdir"_s, direction},
            {u"goodsprice"_s, price},
            {u"goodsamt"_s, quantity * price},
            {u"recno"_s, 1},
            {u"sourcelineid"_s, sourceLine},
            {u"changeflag"_s, 1}};
}

// A bill header with occuramt 0. custid and sourceid default to empty strings.
QJsonObject header(const QString &id, int reptype, const QString &day, const QString &custid = {},
                   const QString &sourceid = {})
{
    return {{u"id"_s, id},         {u"reptype"_s, reptype},   {u"busidate"_s, day},
            {u"custid"_s, custid}, {u"sourceid"_s, sourceid}, {u"occuramt"_s, 0.0},
            {u"changeflag"_s, 1}};
}

// Kinds 1 and 4, purchase and sale return, bring goods in with direction 1. Every other kind takes
// them out with -1.
int directionOf(int reptype)
{
    return reptype == 1 || reptype == 4 ? 1 : -1;
}

// Wraps members under "data", the form in which getmargin and setbillstate take their arguments.
QJsonObject data(const QJsonObject &members)
{
    return {{u"data"_s, members}};
}

} // namespace

// One service process serves every slot, and each test registers its own unit so bills and costs
// don't mix. check walks the whole store, though, so a test that alters it directly must put it
// back.
class TstCost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void movingAverage_data();
    void movingAverage();
    void linesKeepTheirCost();
    void margin_data();
    void margin();
    void marginRefusals_data();
    void marginRefusals();
    void hiddenCosts_data();
    void hiddenCosts();
    void costFlagEndsSessions();
    void checkCatchesATamperedCost();
    void storeOfThePreviousRelease();

private:
    std::unique_ptr<TWireClient> newUnit();
    TGoods addGoods(TWireClient &client, const QString &name, double stock, double pricein);
    QString addCustomer(TWireClient &client, const QString &name);
    // Lines first, then the header, as the bill editor sends them; the first refusal.
    TResult saveBill(TWireClient &client, const QJsonObject &head, const QJsonArray &lines);
    // A bill of one line of the goods; its line's id.
    QString bill(TWireClient &client, int reptype, const TGoods &goods, double quantity,
                 double price, const QString &day, QString *billId = nullptr,
                 const QString &custid = {}, const QString &sourceBill = {},
                 const QString &sourceLine = {});
    QJsonObject stored(TWireClient &client, const QString &table, const QString &id);
    int check(QByteArray *out = nullptr);

    std::unique_ptr<TServiceProcess> m_service;
    int m_units = 0;
};

// Under PostgreSQL with no reachable cluster the whole class is skipped. A failed start prints the
// service's log.
void TstCost::initTestCase()
{
    if (TServiceProcess::usesPostgres() && !TServiceProcess::postgresAvailable())
        QSKIP("no PostgreSQL cluster (QUELMOR_TEST_PG_URL); run the tests under "
              "scripts/with-postgres.sh");
    m_service = std::make_unique<TServiceProcess>();
    QVERIFY2(m_service->start(), m_service->log().constData());
}

void TstCost::cleanupTestCase()
{
    if (m_service)
        m_service->stop();
}

// Registers a unit under a name numbered by m_units, with boss as its user. Returns null when
// registration gives back an empty result.
std::unique_ptr<TWireClient> TstCost::newUnit()
{
    auto client = std::make_unique<TWireClient>(m_service->port());
    if (client->registerUnit(u"成本商店%1"_s.arg(++m_units), u"boss"_s, u"secret-1"_s).isEmpty())
        return nullptr;
    return client;
}

// Saves one goodsinfo row with the given stock and purchase price. The goodscost of 999 sent here
// is not kept: movingAverage expects the stored cost to equal pricein. A failed save is only
// logged, so callers notice it later.
TGoods TstCost::addGoods(TWireClient &client, const QString &name, double stock, double pricein)
{
    const TGoods goods{newId(), name};
    const TResult r = client.call(
        u"savetable"_s, tableText(u"goodsinfo"_s, {QJsonObject{{u"id"_s, goods.id},
                                                               {u"goodsno"_s, name},
                                                               {u"goodsname"_s, name},
                                                               {u"goodsnum"_s, stock},
                                                               {u"goodspricein"_s, pricein},
                                                               {u"goodscost"_s, 999.0},
                                                               {u"changeflag"_s, 1}}}));
    if (r.status() != 0)
        qWarning() << r.raw;
    return goods;
}

QString TstCost::addCustomer(TWireClient &client, const QString &name)
{
    const QString id = newId();
    const TResult r = client.call(
        u"savetable"_s,
        tableText(u"custinfo"_s,
                  {QJsonObject{{u"id"_s, id}, {u"custname"_s, name}, {u"changeflag"_s, 1}}}));
    // An empty id tells the caller the save failed.
    return r.status() == 0 ? id : QString();
}

// Lines go first. If they are refused, the header is never sent and the lines' reply is returned.
TResult TstCost::saveBill(TWireClient &client, const QJsonObject &head, const QJsonArray &lines)
{
    const TResult r = client.call(u"savetable"_s, tableText(u"goodsdetail"_s, lines));
    if (r.status() != 0)
        return r;
    return client.call(u"savetable"_s, tableText(u"goodsbatch"_s, {head}));
}

// Returns an empty string after logging the message if the save fails. billId is set only on
// success.
QString TstCost::bill(TWireClient &client, int reptype, const TGoods &goods, double quantity,
                      double price, const QString &day, QString *billId, const QString &custid,
                      const QString &sourceBill, const QString &sourceLine)
{
    const QString id = newId();
    const QJsonObject l = line(id, goods, quantity, directionOf(reptype), price, sourceLine);
    const TResult r = saveBill(client, header(id, reptype, day, custid, sourceBill), {l});
    if (r.status() != 0) {
        qWarning() << r.message();
        return {};
    }
    if (billId)
        *billId = id;
    return l[u"id"_s].toString();
}

// Selects by id and returns the first row of the reply's data.
QJsonObject TstCost::stored(TWireClient &client, const QString &table, const QString &id)
{
    const TResult r = client.call(u"selecttable"_s,
                                  {{u"table"_s, table}, {u"where"_s, QJsonObject{{u"id"_s, id}}}});
    return r.json.value(u"data"_s).toArray().first().toObject();
}

// Runs the service's check command and returns its exit code, 0 when every cost agrees with its
// journal. The output goes to out or is discarded.
int TstCost::check(QByteArray *out)
{
    QByteArray ignored;
    return m_service->command({u"check"_s}, out ? out : &ignored);
}

// Steps on one goods, opened with `opening` stock at purchase price 3: "P q@p" a purchase,
// "S q" a sale, "CT q" a purchase return, "XT q" a sale return without source, "XT q of n" a
// sale return of step n's line, "V n" voids step n, "D n" deletes step n's bill.
void TstCost::movingAverage_data()
{
    QTest::addColumn<double>("opening");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("cost");

    // With no stock, the first purchase's price becomes the cost: 10 at 5 gives 5.
    QTest::newRow("first purchase sets it") << 0.0 << QStringList{u"P 10@5"_s} << 10.0 << 5.0;
    // The opening stock counts at the purchase price 3: (10×3 + 10×6) / 20 = 4.5.
    QTest::newRow("opening at purchase price") << 10.0 << QStringList{u"P 10@6"_s} << 20.0 << 4.5;
    // Two purchases average: (10×5 + 10×7) / 20 = 6.
    QTest::newRow("purchases average")
        << 0.0 << QStringList{u"P 10@5"_s, u"P 10@7"_s} << 20.0 << 6.0;
    // Outgoing lines change the stock but not the average: 20 − 5 = 15, still at 6.
    QTest::newRow("sale leaves it")
        << 0.0 << QStringList{u"P 10@5"_s, u"P 10@7"_s, u"S 5"_s} << 15.0 << 6.0;
    QTest::newRow("purchase return leaves it")
        << 0.0 << QStringList{u"P 10@5"_s, u"P 10@7"_s, u"CT 4"_s} << 16.0 << 6.0;
    // P 10@5 gives 5, and S 4 leaves 6 at 5. P 6@8 gives (6×5 + 6×8)/12 = 6.5. The return of 2
    // from step 1's sale comes in at that line's cost 5, so the cost is (12×6.5 + 2×5)/14.
    QTest::newRow("sale return at its source's cost")
        << 0.0 << QStringList{u"P 10@5"_s, u"S 4"_s, u"P 6@8"_s, u"XT 2 of 1"_s} << 14.0
        << (12 * 6.5 + 2 * 5) / 14.0;
    // Without a source line, the 2 returned come in at the current 6.5, so the average stays 6.5.
    QTest::newRow("sale return without source at the current cost")
        << 0.0 << QStringList{u"P 10@5"_s, u"S 4"_s, u"P 6@8"_s, u"XT 2"_s} << 14.0 << 6.5;
    // S 5 goes to −5, and P 3@8 to −2 at 8. P 10@6 then gives 6 rather than (−2×8 + 10×6)/8 = 5.5,
    // so a purchase from stock below zero sets the cost to its own price.
    QTest::newRow("below zero and back")
        << 0.0 << QStringList{u"S 5"_s, u"P 3@8"_s, u"P 10@6"_s} << 8.0 << 6.0;
    QTest::newRow("negative stock keeps its cost")
        << 0.0 << QStringList{u"S 5"_s, u"P 3@8"_s} << -2.0 << 8.0;
    // V 1 voids step 1, the purchase at 7. Its 10 leave at the average 6, not at 7, which leaves
    // 10 at 6.
    QTest::newRow("voided purchase leaves at the average")
        << 0.0 << QStringList{u"P 10@5"_s, u"P 10@7"_s, u"V 1"_s} << 10.0 << 6.0;
    QTest::newRow("deleted purchase likewise")
        << 0.0 << QStringList{u"P 10@5"_s, u"P 10@7"_s, u"D 1"_s} << 10.0 << 6.0;
    // Voiding step 1's sale brings its 4 back at its stamped cost 5: (12×6.5 + 4×5)/16.
    QTest::newRow("voided sale comes back at its cost")
        << 0.0 << QStringList{u"P 10@5"_s, u"S 4"_s, u"P 6@8"_s, u"V 1"_s} << 16.0
        << (12 * 6.5 + 4 * 5) / 16.0;
    // CT 4 leaves 16 at 6, and P 4@9 gives (16×6 + 4×9)/20 = 6.6. Voiding the return brings its 4
    // back at 6: (20×6.6 + 4×6)/24 = 6.5.
    QTest::newRow("voided purchase return comes back at its cost")
        << 0.0 << QStringList{u"P 10@5"_s, u"P 10@7"_s, u"CT 4"_s, u"P 4@9"_s, u"V 2"_s} << 24.0
        << 6.5;
}

void TstCost::movingAverage()
{
    QFETCH(double, opening);
    QFETCH(QStringList, steps);
    auto boss = newUnit();
    QVERIFY(boss);
    const TGoods goods = addGoods(*boss, u"螺丝"_s, opening, 3);
    // Before any bill, the stored cost equals the purchase price 3, not the 999 that addGoods
    // sent.
    QCOMPARE(stored(*boss, u"goodsinfo"_s, goods.id)[u"goodscost"_s].toDouble(), 3.0);
    QStringList bills, lines;
    // The captures are the kind, the quantity, the price after @ and the step number after "of",
    // the last two optional.
    static const QRegularExpression form(u"^(P|S|CT|XT|V|D) (\\d+)(?:@(\\d+))?(?: of (\\d+))?$"_s);
    for (const QString &step : std::as_const(steps)) {
        const QRegularExpressionMatch m = form.match(step);
        QVERIFY2(m.hasMatch(), qPrintable(step));
        const QString what = m.captured(1);
        const int n = m.captured(2).toInt();
        QString billId, lineId;
        // V and D act on bills.at(n), the bill of step n counted from 0.
        if (what == u"V"_s || what == u"D"_s) {
            const TResult r =
                what == u"V"_s
                    ? boss->call(u"setbillstate"_s, data({{u"tablename"_s, u"goodsbatch"_s},
                                                          {u"id"_s, bills.at(n)},
                                                          {u"billstate"_s, 2}}))
                    : boss->call(u"deletetable"_s,
                                 {{u"table"_s, u"goodsbatch"_s},
                                  {u"where"_s, QJsonObject{{u"id"_s, bills.at(n)}}}});
            QVERIFY2(r.status() == 0, qPrintable(r.message()));
        } else {
            // Kinds in the service's numbering: purchase 1, sale 2, purchase return 3, sale return
            // 4.
            const int kind = what == u"P"_s ? 1 : what == u"S"_s ? 2 : what == u"CT"_s ? 3 : 4;
            const bool sourced = !m.captured(4).isEmpty();
            const int source = m.captured(4).toInt();
            // A step without @, such as a sale, is billed at 10. No row's expected cost depends on
            // that price.
            lineId =
                bill(*boss, kind, goods, n, m.captured(3).isEmpty() ? 10 : m.captured(3).toInt(),
                     today(), &billId, {}, sourced ? bills.at(source) : QString(),
                     sourced ? lines.at(source) : QString());
            QVERIFY2(!lineId.isEmpty(), qPrintable(step));
        }
        // Every step appends, V and D too with empty ids, so list positions stay equal to step
        // numbers.
        bills.append(billId);
        lines.append(lineId);
    }
    QFETCH(double, stock);
    QFETCH(double, cost);
    const QJsonObject row = stored(*boss, u"goodsinfo"_s, goods.id);
    QCOMPARE(row[u"goodsnum"_s].toDouble(), stock);
    // The cost is compared within 1e-9 because averages such as 78/12 are inexact in binary. The
    // message prints the stored cost to 15 digits.
    QVERIFY2(qAbs(row[u"goodscost"_s].toDouble() - cost) < 1e-9,
             qPrintable(QString::number(row[u"goodscost"_s].toDouble(), 'g', 15)));
    QByteArray out;
    // check recomputes each cost from its journal and must agree with what the bills produced.
    QVERIFY2(check(&out) == 0, out.constData());
}

// A line keeps the cost it was stamped with: a later purchase dated before it, an edit of its
// quantity and a client's copy of the cost change nothing; the stamp and the goods' new cost
// reach other computers by their downloads.
void TstCost::linesKeepTheirCost()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const TGoods goods = addGoods(*boss, u"扳手"_s, 0, 3);
    QVERIFY(!bill(*boss, 1, goods, 10, 5, today()).isEmpty());
    QString saleBill;
    const QString sale = bill(*boss, 2, goods, 2, 9, today(), &saleBill);
    QCOMPARE(stored(*boss, u"goodsdetail"_s, sale)[u"goodscost"_s].toDouble(), 5.0);

    // The download cursor is the highest updatetime among the lines so far, so a later download
    // from it brings only newer rows.
    const TResult cursor =
        boss->call(u"download"_s, {{u"table"_s, u"goodsdetail"_s}, {u"updatetime"_s, 0}});
    qint64 seen = 0;
    for (const QJsonValue &row : cursor.json[u"data"_s].toArray())
        seen = std::max(seen, qint64(row[u"updatetime"_s].toDouble()));

    const QString earlier = QDate::currentDate().addDays(-10).toString(u"yyyy-MM-dd"_s);
    // P 10@5 and S 2 leave 8 at 5. A purchase of 10 at 11 dated ten days back still averages with
    // today's stock: (8×5 + 10×11)/18.
    QVERIFY(!bill(*boss, 1, goods, 10, 11, earlier).isEmpty());
    const double average = (8 * 5 + 10 * 11) / 18.0;
    QVERIFY(qAbs(stored(*boss, u"goodsinfo"_s, goods.id)[u"goodscost"_s].toDouble() - average) <
            1e-9);
    // The sale already stamped keeps 5, though the new purchase is dated before it.
    QCOMPARE(stored(*boss, u"goodsdetail"_s, sale)[u"goodscost"_s].toDouble(), 5.0);

    // the sale edited: its line, sent with a cost of its own, keeps the stamp
    QJsonObject edited = stored(*boss, u"goodsdetail"_s, sale);
    // The edit raises the quantity from 2 to 3 and sends a goodscost of 1, with changeflag 2 as
    // the edits throughout these tests use.
    edited = with(edited, {{u"goodsnum"_s, 3}, {u"goodscost"_s, 1.0}, {u"changeflag"_s, 2}});
    QCOMPARE(saveBill(*boss, stored(*boss, u"goodsbatch"_s, saleBill), {edited}).status(), 0);
    QCOMPARE(stored(*boss, u"goodsdetail"_s, sale)[u"goodscost"_s].toDouble(), 5.0);
    // 18 − 1 more sold = 17. The quantity edit moves the stock but not the stamp.
    QCOMPARE(stored(*boss, u"goodsinfo"_s, goods.id)[u"goodsnum"_s].toDouble(), 17.0);
    // a new sale is stamped with the average now
    const QString later = bill(*boss, 2, goods, 1, 9, today());
    QVERIFY(qAbs(stored(*boss, u"goodsdetail"_s, later)[u"goodscost"_s].toDouble() - average) <
            1e-9);

    // another computer: the goods' cost comes with its stock, a line's stamp with the line
    auto other = std::make_unique<TWireClient>(m_service->port());
    // A second client with its own session in boss's unit.
    QVERIFY(other->login(boss->unitid(), u"boss"_s, u"secret-1"_s));
    const TResult stock =
        other->call(u"download"_s, {{u"table"_s, u"goodsnum"_s}, {u"updatetime"_s, 0}});
    const QJsonArray stocks = stock.json[u"data"_s].toArray();
    QCOMPARE(stocks.size(), 1);
    QVERIFY(qAbs(stocks[0][u"goodscost"_s].toDouble() - average) < 1e-9);
    // Downloaded from seen onward, the new sale's line appears exactly once, carrying its stamp.
    const TResult lines = other->call(
        u"download"_s, {{u"table"_s, u"goodsdetail"_s}, {u"updatetime"_s, double(seen)}});
    QList<double> stamped;
    for (const QJsonValue &row : lines.json[u"data"_s].toArray())
        if (row[u"id"_s].toString() == later)
            stamped << row[u"goodscost"_s].toDouble();
    QCOMPARE(stamped.size(), 1);
    QVERIFY(qAbs(stamped.first() - average) < 1e-9);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

// Sales and returns of two goods to two customers over two days in two months; a voided sale
// and the purchases count nowhere. Purchases: 电钻 10 at 5, 手锯 10 at 2.
//   XS1 2026-01-31 甲: 电钻 2 x 9 = 18 (cost 10), 手锯 3 x 4 = 12 (cost 6)
//   XS2 2026-02-01 乙: 电钻 1 x 10 = 10 (cost 5)
//   XT  2026-02-01 甲: 电钻 1 x 9 back from XS1 (cost 5)
//   voided 2026-02-01 甲: 手锯 5 x 3
// Each row: key, quantity, sales, cost, margin, rate.
void TstCost::margin_data()
{
    QTest::addColumn<QString>("by");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("wherestr");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("totals");

    // Whole-range totals: quantity 2+3+1−1 = 5 and sales 18+12+10−9 = 31. Cost is 10+6+5−5 = 16,
    // margin 15, and the rate 15/31 = 48.39 %.
    const QString all = u"5 31 16 15 48.39"_s;
    // XS1 has cost 2×5 + 3×2 = 16 and margin 14, so 14/30 = 46.67. The return XT counts with
    // negative figures.
    QTest::newRow("by bill") << u"bill"_s << u"2026-01-01"_s << u"2026-02-28"_s << QString()
                             << QStringList{u"XS1 5 30 16 14 46.67"_s, u"XT -1 -9 -5 -4 44.44"_s,
                                            u"XS2 1 10 5 5 50"_s}
                             << all;
    QTest::newRow("by goods") << u"goods"_s << u"2026-01-01"_s << u"2026-02-28"_s << QString()
                              << QStringList{u"电钻 2 19 10 9 47.37"_s, u"手锯 3 12 6 6 50"_s}
                              << all;
    QTest::newRow("by customer") << u"customer"_s << u"2026-01-01"_s << u"2026-02-28"_s << QString()
                                 << QStringList{u"乙 1 10 5 5 50"_s, u"甲 4 21 11 10 47.62"_s}
                                 << all;
    // On 2026-02-01, XS2 (1, 10, 5) and XT (−1, −9, −5) net to 0, 1, 0, 1, a rate of 100. XS2's
    // time of 10:30 still groups to its day.
    QTest::newRow("by day") << u"day"_s << u"2026-01-01"_s << u"2026-02-28"_s << QString()
                            << QStringList{u"2026-01-31 5 30 16 14 46.67"_s,
                                           u"2026-02-01 0 1 0 1 100"_s}
                            << all;
    QTest::newRow("by month") << u"month"_s << u"2026-01-01"_s << u"2026-02-28"_s << QString()
                              << QStringList{u"2026-01 5 30 16 14 46.67"_s,
                                             u"2026-02 0 1 0 1 100"_s}
                              << all;
    QTest::newRow("one day") << u"goods"_s << u"2026-02-01"_s << u"2026-02-01"_s << QString()
                             << QStringList{u"电钻 0 1 0 1 100"_s} << u"0 1 0 1 100"_s;
    // b.goodsname keeps only 电钻. 甲 has XS1's 2 (18, 10) less the return (−9, −5), giving 1, 9, 5,
    // 4.
    QTest::newRow("condition") << u"customer"_s << u"2026-01-01"_s << u"2026-02-28"_s
                               << u"b.goodsname = '电钻'"_s
                               << QStringList{u"乙 1 10 5 5 50"_s, u"甲 1 9 5 4 44.44"_s}
                               << u"2 19 10 9 47.37"_s;
    // A range with no bills gives no rows and all-zero totals, the rate included.
    QTest::newRow("nothing") << u"bill"_s << u"2025-01-01"_s << u"2025-12-31"_s << QString()
                             << QStringList{} << u"0 0 0 0 0"_s;
}

void TstCost::margin()
{
    QFETCH(QString, by);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, wherestr);
    QFETCH(QStringList, rows);
    QFETCH(QString, totals);

    // Static, so the unit and the bill names made on the first row serve every later row.
    static std::unique_ptr<TWireClient> boss;
    static QHash<QString, QString> names; // bill id -> its name above
    if (!boss) {                          // one fixture for the whole table
        boss = newUnit();
        QVERIFY(boss);
        // The purchase price 1 is only an opening value. With no stock, the purchases below set
        // the costs to 5 and 2.
        const TGoods drill = addGoods(*boss, u"电钻"_s, 0, 1),
                     saw = addGoods(*boss, u"手锯"_s, 0, 1);
        const QString jia = addCustomer(*boss, u"甲"_s), yi = addCustomer(*boss, u"乙"_s);
        QVERIFY(!bill(*boss, 1, drill, 10, 5, u"2026-01-01"_s).isEmpty());
        QVERIFY(!bill(*boss, 1, saw, 10, 2, u"2026-01-01"_s).isEmpty());
        const QString xs1 = newId(), xs2 = newId(), xt = newId(), voided = newId();
        // Kept so that the return XT can name this drill line as its source.
        const QJsonObject drills = line(xs1, drill, 2, -1, 9);
        QCOMPARE(saveBill(*boss,
                          with(header(xs1, 2, u"2026-01-31"_s, jia), {{u"custname"_s, u"甲"_s}}),
                          {drills, line(xs1, saw, 3, -1, 4)})
                     .status(),
                 0);
        QCOMPARE(
            saveBill(*boss,
                     with(header(xs2, 2, u"2026-02-01 10:30:00"_s, yi), {{u"custname"_s, u"乙"_s}}),
                     {line(xs2, drill, 1, -1, 10)})
                .status(),
            0);
        // Kind 4 sourced from XS1's drill line, so the returned drill counts at that line's cost
        // 5.
        QCOMPARE(
            saveBill(*boss,
                     with(header(xt, 4, u"2026-02-01"_s, jia, xs1), {{u"custname"_s, u"甲"_s}}),
                     {line(xt, drill, 1, 1, 9, drills[u"id"_s].toString())})
                .status(),
            0);
        // Saved, then voided with billstate 2; no row above includes its 5 × 3.
        QCOMPARE(
            saveBill(*boss, header(voided, 2, u"2026-02-01"_s, jia), {line(voided, saw, 5, -1, 3)})
                .status(),
            0);
        QCOMPARE(boss->call(u"setbillstate"_s, data({{u"tablename"_s, u"goodsbatch"_s},
                                                     {u"id"_s, voided},
                                                     {u"billstate"_s, 2}}))
                     .status(),
                 0);
        // Only the three counted bills get names, so a row for any other bill would get an empty
        // key and fail the compare.
        names = {{xs1, u"XS1"_s}, {xs2, u"XS2"_s}, {xt, u"XT"_s}};
    }
    QJsonObject request{{u"from"_s, from}, {u"to"_s, to}, {u"by"_s, by}};
    if (!wherestr.isEmpty())
        request.insert(u"wherestr"_s, wherestr);
    const TResult r = boss->call(u"getmargin"_s, data(request));
    QVERIFY2(r.status() == 0, qPrintable(r.message()));
    // Up to 10 significant digits. Expected rates such as 46.67 mean the service returns the rate
    // already rounded to two places.
    const auto figures = [](const QJsonValue &row) {
        QStringList f;
        for (const QString &member : {u"quantity"_s, u"sales"_s, u"cost"_s, u"margin"_s, u"rate"_s})
            f << QString::number(row[member].toDouble(), 'g', 10);
        return f.join(u' ');
    };
    QStringList got;
    for (const QJsonValue &row : r.json[u"data"_s].toArray()) {
        // For day and month, the key is the member named by the grouping itself.
        const QString key = by == u"bill"_s       ? names.value(row[u"batchid"_s].toString())
                            : by == u"goods"_s    ? row[u"goodsname"_s].toString()
                            : by == u"customer"_s ? row[u"custname"_s].toString()
                                                  : row[by].toString();
        got << key + u' ' + figures(row);
    }
    if (by == u"goods"_s || by == u"customer"_s) { // names sort as each store collates them
        got.sort();
        rows.sort();
    }
    QCOMPARE(got, rows);
    QCOMPARE(figures(r.json[u"totals"_s]), totals);
}

void TstCost::marginRefusals_data()
{
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<QString>("message");
    const QJsonObject ok{
        {u"from"_s, u"2026-01-01"_s}, {u"to"_s, u"2026-01-31"_s}, {u"by"_s, u"goods"_s}};
    // Each row changes one member of a valid request, so its message can only come from that
    // member.
    QTest::newRow("grouping") << with(ok, {{u"by"_s, u"week"_s}}) << u"毛利的分组[week]无效"_s;
    QTest::newRow("date") << with(ok, {{u"from"_s, u"2026-13-01"_s}}) << u"日期[from]格式错误"_s;
    QTest::newRow("range") << with(ok, {{u"to"_s, u"2025-12-31"_s}})
                           << u"结束日期不能早于开始日期"_s;
    QTest::newRow("condition") << with(ok, {{u"wherestr"_s, u"b.nothere = 1"_s}})
                               << u"不能按字段[nothere]查询"_s;
    QTest::newRow("condition text")
        << with(ok, {{u"wherestr"_s, u"1 = 1; drop table x"_s}}) << u"条件格式错误"_s;
}

void TstCost::marginRefusals()
{
    QFETCH(QJsonObject, request);
    QFETCH(QString, message);
    // One unit for all refusal rows, made on the first row.
    static std::unique_ptr<TWireClient> boss = newUnit();
    QVERIFY(boss);
    const TResult r = boss->call(u"getmargin"_s, data(request));
    // A refusal is a negative status with a message.
    QVERIFY(r.status() < 0);
    QVERIFY2(r.message().contains(message), qPrintable(r.message()));
}

// Every place a cost could reach a user who sees none (userinfo.hidecost): each request is
// made by the administrator, whose reply shows a cost marker (so the request does reach
// one), then by such a user, whose reply shows none; or it is refused to that user. Markers:
// the cost columns' names, the purchase price 1234.5 (also the goods' cost) and the purchase
// bill's total 12345. {G}, {P}, {S} and {SL} stand for the goods, the purchase, the sale and
// the sale's line.
void TstCost::hiddenCosts_data()
{
    QTest::addColumn<QString>("busi");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("refusal"); // empty: answered without costs

    // The clerk gets these answered with no marker in the reply.
    const auto hidden = [](const char *name, const QString &busi, const QString &body) {
        QTest::newRow(name) << busi << body << QString();
    };
    const auto refused = [](const char *name, const QString &busi, const QString &body,
                            const QString &message) {
        QTest::newRow(name) << busi << body << message;
    };
    hidden("goods list", u"selecttable"_s, uR"({"table":"goodsinfo"})"_s);
    hidden("goods page", u"selectpage"_s, uR"({"page":{"table":"goodsinfo","pageindex":0}})"_s);
    hidden("bill list", u"selecttable"_s, uR"({"table":"goodsbatch"})"_s);
    hidden("line list", u"selecttable"_s, uR"({"table":"goodsdetail"})"_s);
    hidden("line query", u"selecttable"_s, uR"({"table":"[querydetail]"})"_s);
    hidden("stock changes", u"selecttable"_s, uR"({"table":"[goodsnumchange]"})"_s);
    hidden("goods download", u"download"_s, uR"({"table":"goodsinfo","updatetime":0})"_s);
    hidden("stock download", u"download"_s, uR"({"table":"goodsnum","updatetime":0})"_s);
    hidden("line download", u"download"_s, uR"({"table":"goodsdetail","updatetime":0})"_s);
    hidden("bill download", u"download"_s, uR"({"table":"goodsbatch","updatetime":0})"_s);
    // {S} and the other braces are replaced by the fixture's ids before sending.
    hidden("returnable sale", u"getreturnable"_s, uR"({"data":{"batchid":"{S}"}})"_s);
    // Even a save's reply is checked: the boss's must carry a marker and the clerk's none.
    hidden("goods saved", u"savetable"_s,
           uR"({"table":"goodsinfo","data":[{"id":"{G}","goodsno":"钉子","goodsname":"钉子",)"
           uR"("goodspricein":1234.5,"changeflag":2}]})"_s);
    hidden("sale line saved", u"savetable"_s,
           uR"({"table":"goodsdetail","data":[{"id":"{SL}","batchid":"{S}","goodsid":"{G}",)"
           uR"("goodsname":"钉子","goodsnum":2,"goodsnumdir":-1,"goodsprice":2000,)"
           uR"("goodsamt":4000,"recno":1,"changeflag":2}]})"_s);

    const QString purchases = u"不能查询采购单据"_s;
    const QString purchaseBills = u"不能操作采购单和采购退货单"_s;
    // Purchases are kind 1 and purchase returns kind 3. Asking for either by a condition or by the
    // reptype member is refused.
    refused("purchase query", u"selecttable"_s,
            uR"({"table":"goodsbatch","where":{"wherestr":"reptype = 1"}})"_s, purchases);
    refused("purchase return lines", u"selecttable"_s,
            uR"({"table":"[querydetail]","where":{"wherestr":"a.reptype = 3"}})"_s, purchases);
    refused("purchase kind member", u"selecttable"_s,
            uR"({"table":"goodsbatch","where":{"reptype":1}})"_s, purchases);
    // A filter or order on a cost column is refused even though no cost would be shown, since the
    // rows that come back would reflect it.
    refused("filter by purchase price", u"selecttable"_s,
            uR"({"table":"goodsinfo","where":{"wherestr":"goodspricein = 1234.5"}})"_s,
            u"不能按字段[goodspricein]查询"_s);
    refused("order by cost", u"selecttable"_s,
            uR"({"table":"[querydetail]","where":{"orderby":"b.goodscost desc"}})"_s,
            u"不能按字段[goodscost]查询"_s);
    refused("margin", u"getmargin"_s,
            uR"({"data":{"from":"2026-01-01","to":"2026-12-31","by":"goods"}})"_s,
            u"不能查询毛利"_s);
    refused("returnable purchase", u"getreturnable"_s, uR"({"data":{"batchid":"{P}"}})"_s,
            purchaseBills);
    // The clerk can neither create a purchase, add a line to it, approve it nor delete it.
    refused("new purchase", u"savetable"_s,
            uR"({"table":"goodsbatch","data":[{"id":"X1","reptype":1,"busidate":"2026-03-01",)"
            uR"("changeflag":1}]})"_s,
            purchaseBills);
    refused("purchase line", u"savetable"_s,
            uR"({"table":"goodsdetail","data":[{"id":"X2","batchid":"{P}","goodsid":"{G}",)"
            uR"("goodsnum":1,"goodsnumdir":1,"goodsprice":1,"changeflag":1}]})"_s,
            purchaseBills);
    refused("purchase approved", u"setbillstate"_s,
            uR"({"data":{"tablename":"goodsbatch","id":"{P}","billstate":1}})"_s, purchaseBills);
    refused("purchase deleted", u"deletetable"_s,
            uR"({"table":"goodsbatch","where":{"id":"{P}"}})"_s, purchaseBills);
}

void TstCost::hiddenCosts()
{
    QFETCH(QString, busi);
    QFETCH(QString, body);
    QFETCH(QString, refusal);

    // Static: the clerk and the fixture are made on the first row and reused by the rest.
    static std::unique_ptr<TWireClient> boss, clerk;
    static QHash<QString, QString> ids;
    if (!boss) {
        boss = newUnit();
        QVERIFY(boss);
        // userright 1 with hidecost 1 makes a user who sees no costs.
        const QJsonObject user{{u"id"_s, newId()},        {u"username"_s, u"clerk"_s},
                               {u"userpwd"_s, u"pw-1"_s}, {u"userright"_s, 1},
                               {u"hidecost"_s, 1},        {u"changeflag"_s, 1}};
        QCOMPARE(boss->call(u"savetable"_s, tableText(u"userinfo"_s, {user})).status(), 0);
        const TGoods nails = addGoods(*boss, u"钉子"_s, 0, 1234.5);
        const QString purchase = newId(), sale = newId();
        // The price 1234.5 and the total 12345 are values leaks() looks for.
        QCOMPARE(saveBill(*boss, with(header(purchase, 1, today()), {{u"occuramt"_s, 12345}}),
                          {line(purchase, nails, 10, 1, 1234.5)})
                     .status(),
                 0);
        const QJsonObject saleLine = line(sale, nails, 2, -1, 2000);
        QCOMPARE(
            saveBill(*boss, with(header(sale, 2, today()), {{u"occuramt"_s, 4000}}), {saleLine})
                .status(),
            0);
        ids = {{u"{G}"_s, nails.id},
               {u"{P}"_s, purchase},
               {u"{S}"_s, sale},
               {u"{SL}"_s, saleLine[u"id"_s].toString()}};
        clerk = std::make_unique<TWireClient>(m_service->port());
        TResult login;
        QVERIFY(clerk->login(boss->unitid(), u"clerk"_s, u"pw-1"_s, &login));
        // The login reply reports the flag as the string "1".
        QCOMPARE(login.json[u"data"_s][0][u"hidecost"_s].toString(), u"1"_s);
    }
    // Each placeholder in the body becomes its fixture id before the JSON is parsed.
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        body.replace(it.key(), it.value());
    const QJsonObject request = QJsonDocument::fromJson(body.toUtf8()).object();
    // An empty object means the row's JSON failed to parse.
    QVERIFY(!request.isEmpty());
    // Lists the markers found anywhere in a raw reply, the cost columns' names included.
    const auto leaks = [](const QByteArray &raw) {
        QStringList found;
        for (const char *marker : {"goodspricein", "goodscost", "1234.5", "12345"})
            if (raw.contains(marker))
                found << QString::fromLatin1(marker);
        return found;
    };
    // answered: a reply with rows (a download's reply has no status)
    const auto answered = [](const TResult &r) {
        return r.http == 200 && (!r.json.contains(u"status"_s) || r.status() >= 0) &&
               !r.json[u"data"_s].toArray().isEmpty();
    };
    if (refusal.isEmpty()) {
        // The boss's reply must hold a marker; otherwise the clerk's clean reply would prove
        // nothing.
        const TResult seen = boss->call(busi, request);
        QVERIFY2(answered(seen), seen.raw.constData());
        QVERIFY2(!leaks(seen.raw).isEmpty(), seen.raw.constData());
        const TResult r = clerk->call(busi, request);
        QVERIFY2(answered(r), r.raw.constData());
        QVERIFY2(leaks(r.raw).isEmpty(),
                 qPrintable(leaks(r.raw).join(u", "_s) + u": "_s + QString::fromUtf8(r.raw)));
    } else {
        const TResult r = clerk->call(busi, request);
        QVERIFY2(r.status() < 0, r.raw.constData());
        QVERIFY2(r.message().contains(refusal), qPrintable(r.message()));
    }
}

// The administrator sets the flag through the users' save: the user's other sessions end, and
// his next session sees no costs; his saves of a goods row keep its purchase price.
void TstCost::costFlagEndsSessions()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const TGoods goods = addGoods(*boss, u"锤子"_s, 5, 7);
    QJsonObject user{{u"id"_s, newId()},
                     {u"username"_s, u"seller"_s},
                     {u"userpwd"_s, u"pw-2"_s},
                     {u"userright"_s, 1},
                     {u"changeflag"_s, 1}};
    QCOMPARE(boss->call(u"savetable"_s, tableText(u"userinfo"_s, {user})).status(), 0);
    TWireClient seller(m_service->port());
    QVERIFY(seller.login(boss->unitid(), u"seller"_s, u"pw-2"_s));
    const QJsonObject margin{{u"from"_s, today()}, {u"to"_s, today()}, {u"by"_s, u"day"_s}};
    // Before the flag is set, the seller may ask for margins.
    QCOMPARE(seller.call(u"getmargin"_s, data(margin)).status(), 0);

    // The edit sends no userpwd, and adds hidecost 1 with changeflag 2.
    user.remove(u"userpwd"_s);
    user = with(user, {{u"hidecost"_s, 1}, {u"changeflag"_s, 2}});
    QCOMPARE(boss->call(u"savetable"_s, tableText(u"userinfo"_s, {user})).status(), 0);
    // Saving the flag ended the seller's session, so the same request now gets -9.
    QCOMPARE(seller.call(u"getmargin"_s, data(margin)).status(), -9);
    QVERIFY(seller.login(boss->unitid(), u"seller"_s, u"pw-2"_s));
    const TResult refused = seller.call(u"getmargin"_s, data(margin));
    // After a fresh login the flag is in force: margins are refused with -4.
    QCOMPARE(refused.status(), -4);
    QCOMPARE(refused.message(), u"您的账号不能查看进价和成本，不能查询毛利！"_s);

    // a goods row he saves keeps the purchase price he does not see
    QCOMPARE(seller
                 .call(u"savetable"_s,
                       tableText(u"goodsinfo"_s, {QJsonObject{{u"id"_s, goods.id},
                                                              {u"goodsname"_s, u"大锤"_s},
                                                              {u"goodspricein"_s, 0},
                                                              {u"changeflag"_s, 2}}}))
                 .status(),
             0);
    const QJsonObject row = stored(*boss, u"goodsinfo"_s, goods.id);
    QCOMPARE(row[u"goodsname"_s].toString(), u"大锤"_s);
    // The goodspricein of 0 he sent is dropped while the name change is kept, so 7 stays.
    QCOMPARE(row[u"goodspricein"_s].toDouble(), 7.0);

    // the same flag saved again ends nothing
    QCOMPARE(boss->call(u"savetable"_s, tableText(u"userinfo"_s, {user})).status(), 0);
    // Saving the flag unchanged leaves his session working, and a select still succeeds.
    QCOMPARE(seller.call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s}}).status(), 0);
}

// A cost that is not what its journal walks to is named by the check.
void TstCost::checkCatchesATamperedCost()
{
    auto boss = newUnit();
    QVERIFY(boss);
    // 4 in stock at 2 plus 4 bought at 4: (4×2 + 4×4)/8 = 3.
    const TGoods goods = addGoods(*boss, u"钳子"_s, 4, 2);
    QVERIFY(!bill(*boss, 1, goods, 4, 4, today()).isEmpty());
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
    // Writes the store directly, past the service, so only check can notice the change.
    QVERIFY(m_service->runOnStore(
        {u"UPDATE goodsinfo SET goodscost = 3.5 WHERE id = '%1'"_s.arg(goods.id)}));
    // Exit code 3, with a message naming both the stored cost and the journal's average.
    QCOMPARE(check(&out), 3);
    QVERIFY2(out.contains("has cost 3.5, its journal's moving average is 3"), out.constData());
    // Puts back 3, since later checks walk every unit in this shared store.
    QVERIFY(m_service->runOnStore(
        {u"UPDATE goodsinfo SET goodscost = 3 WHERE id = '%1'"_s.arg(goods.id)}));
}

// A store of the release before costs: every goods costs its purchase price, every posted line
// and movement went at it (a goods without an opening row gains one), the check agrees, and
// the next purchase moves the average from there.
void TstCost::storeOfThePreviousRelease()
{
    auto boss = newUnit();
    QVERIFY(boss);
    // opened has 6 in stock at 4; bare has none, at 2.
    const TGoods opened = addGoods(*boss, u"旧货"_s, 6, 4), bare = addGoods(*boss, u"新货"_s, 0, 2);
    QVERIFY(!bill(*boss, 1, opened, 4, 9, today()).isEmpty()); // its cost then: 6
    const QString sale = bill(*boss, 2, bare, 3, 5, today());  // below zero, never bought
    QVERIFY(!sale.isEmpty());
    const QString unit = boss->unitid();
    // The service is stopped before the store is changed and started afterwards, so it opens the
    // altered store anew.
    m_service->stop();
    // Drops the cost columns, seq, hidecost and the margin index, and deletes bare's opening
    // journal row and the schema rows from 7 on. This leaves the store as the release before costs
    // kept it.
    QVERIFY(m_service->runOnStore({
        u"DROP INDEX goodsdetail_margin"_s,
        u"ALTER TABLE goodsinfo DROP COLUMN goodscost"_s,
        u"ALTER TABLE goodsdetail DROP COLUMN goodscost"_s,
        u"ALTER TABLE goodsnumlog DROP COLUMN goodscost"_s,
        u"ALTER TABLE goodsnumlog DROP COLUMN seq"_s,
        u"ALTER TABLE userinfo DROP COLUMN hidecost"_s,
        // the release before journaled no opening of nothing
        u"DELETE FROM goodsnumlog WHERE goodsid = '%1' AND batchid = ''"_s.arg(bare.id),
        u"DELETE FROM schemaversion WHERE version >= 7"_s,
    }));
    QVERIFY2(m_service->start(), m_service->log().constData());
    // A fresh client logs in to the same unit once the restarted service is up.
    boss = std::make_unique<TWireClient>(m_service->port());
    QVERIFY(boss->login(unit, u"boss"_s, u"secret-1"_s));

    // After the upgrade each goods costs its purchase price: opened is at 4, not the 6 its
    // purchase had averaged to.
    QCOMPARE(stored(*boss, u"goodsinfo"_s, opened.id)[u"goodscost"_s].toDouble(), 4.0);
    QCOMPARE(stored(*boss, u"goodsinfo"_s, bare.id)[u"goodscost"_s].toDouble(), 2.0);
    // The sale posted before the upgrade is stamped at bare's purchase price 2.
    QCOMPARE(stored(*boss, u"goodsdetail"_s, sale)[u"goodscost"_s].toDouble(), 2.0);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());

    // opened now holds 6 + 4 = 10 at 4, and 10 more at 7 give (10×4 + 10×7)/20 = 5.5.
    QVERIFY(!bill(*boss, 1, opened, 10, 7, today()).isEmpty());
    QCOMPARE(stored(*boss, u"goodsinfo"_s, opened.id)[u"goodscost"_s].toDouble(),
             (10 * 4 + 10 * 7) / 20.0);
    QVERIFY(!bill(*boss, 1, bare, 5, 3, today()).isEmpty()); // from below zero: its price
    // bare stood at −3, so buying 5 at 3 leaves 2 in stock at cost 3.
    QCOMPARE(stored(*boss, u"goodsinfo"_s, bare.id)[u"goodscost"_s].toDouble(), 3.0);
    const TResult margin = boss->call(
        u"getmargin"_s, data({{u"from"_s, today()}, {u"to"_s, today()}, {u"by"_s, u"day"_s}}));
    // Today's only sale in this unit is bare's 3 × 5 = 15, at a cost of 3 × 2 = 6, for a margin of
    // 9.
    QCOMPARE(margin.json[u"totals"_s][u"margin"_s].toDouble(), 15.0 - 6.0);
    QVERIFY2(check(&out) == 0, out.constData());
}

QTEST_GUILESS_MAIN(TstCost)
#include "tst_cost.moc"
