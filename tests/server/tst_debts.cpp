// Money owed over the wire: bills on credit, payments that settle them, opening balances, the
// partner ledger behind the statement and the debts list, account balances, and the check
// that proves them. The real service on a loopback port, on SQLite and on PostgreSQL.
#include "serviceprocess.h"
#include "wireclient.h"

#include <QJsonArray>
#include <QTest>
#include <thread>

using namespace Qt::StringLiterals;

using namespace WireRows;

namespace {

// Gives the date `days` before today as yyyy-MM-dd, so daysAgo(0) is today and daysAgo(4) is four
// days back. The zero-padded form makes plain string order match date order, which openOf relies
// on when it compares busidate strings.
QString daysAgo(int days)
{
    return QDate::currentDate().addDays(-days).toString(u"yyyy-MM-dd"_s);
}

// Wraps the members under a "data" key. getopenbills, getstatement, getdebts, setbillstate and
// getaccountbalances are all called with this envelope, while savetable, selecttable and
// deletetable take their members at the top level.
QJsonObject data(const QJsonObject &members)
{
    return {{u"data"_s, members}};
}

using TResult = TWireClient::Result;

// A bill of `reptype` for the partner: `total`, of which `paid` at the counter.
QJsonObject bill(const QString &custid, int reptype, double total, double paid, int age = 0)
{
    // Each call draws a new id, so every bill() is a distinct row; saving the same object again
    // updates it. As the tests use it, what stays unpaid is total minus paid: settlement sends
    // unpaid+10 with 10 paid, leaving exactly `unpaid`.
    return {{u"id"_s, newId()},     {u"reptype"_s, reptype},
            {u"custid"_s, custid},  {u"busidate"_s, daysAgo(age)},
            {u"occuramt"_s, total}, {u"payamt"_s, paid},
            {u"changeflag"_s, 1}};
}

// 收款 (income) or 付款 (expense) of the partner into or out of the account.
QJsonObject payment(const QString &custid, const QString &finaid, int paytype, double amount,
                    int age = 0)
{
    // custid may be an empty QString for an entry that touches only the account. As the tests
    // expect, paytype 1 raises the account's finabal and paytype 2 lowers it: 500 + 589 − 732.5
    // gives 356.50 in accountBalances.
    return {{u"id"_s, newId()},
            {u"paytype"_s, paytype},
            {u"custid"_s, custid},
            {u"finaid"_s, finaid},
            {u"finaname"_s, u"现金"_s},
            {u"occuramt"_s, amount},
            {u"busidate"_s, daysAgo(age)},
            {u"changeflag"_s, 1}};
}

} // namespace

// Every test talks to one service process started in initTestCase. Each test registers its own
// unit through newUnit, so partners, bills and balances never mix between tests or data rows.
class TstDebts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void settlement_data();
    void settlement();
    void creditSettlesLaterBillsAndVoidReopens();
    void statementAcrossRangeBoundary();
    void ages_data();
    void ages();
    void returnsVoidsAndPayables();
    void refusals_data();
    void refusals();
    void twoComputersPayOneBill();
    void balancesReachAnotherComputer();
    void accountBalances();
    void checkCatchesTamperedBalances();
    void storeOfThePreviousRelease();

private:
    // Registers a fresh unit and returns its logged-in client, or null when registration returns
    // an empty result; callers QVERIFY the pointer.
    std::unique_ptr<TWireClient> newUnit();
    QString addPartner(TWireClient &client, const QString &name, double custbal = 0);
    QString addAccount(TWireClient &client, const QString &name, double openbal = 0);
    TResult save(TWireClient &client, const QString &table, const QJsonObject &row);
    QJsonObject stored(TWireClient &client, const QString &table, const QString &id);
    // The open amount of each of the bills, in their order (0 for one that is not open).
    QList<double> openOf(TWireClient &client, const QString &custid, const QStringList &bills,
                         double *credit = nullptr);
    QJsonObject statement(TWireClient &client, const QString &custid, int fromAgo, int toAgo);
    QJsonObject debtsOf(TWireClient &client, const QString &side, int asofAgo = 0);
    // Runs the service's check command and returns its exit status: 0 when the stored balances,
    // ledger and settlements agree, 3 in the tampered cases below.
    int check(QByteArray *out = nullptr);

    // storeOfThePreviousRelease stops and restarts this same process, so tests that run after it
    // use the rebuilt store.
    std::unique_ptr<TServiceProcess> m_service;
    // Raised before each registration, so unit names stay distinct; the second newUnit() asks for
    // a name ending in 2.
    int m_units = 0;
};

void TstDebts::initTestCase()
{
    // Skips the whole suite only when PostgreSQL is asked for and no cluster can be reached;
    // SQLite runs always proceed.
    if (TServiceProcess::usesPostgres() && !TServiceProcess::postgresAvailable())
        QSKIP("no PostgreSQL cluster (QUELMOR_TEST_PG_URL); run the tests under "
              "scripts/with-postgres.sh");
    m_service = std::make_unique<TServiceProcess>();
    // The service's log becomes the failure message, so a start that fails shows why.
    QVERIFY2(m_service->start(), m_service->log().constData());
}

void TstDebts::cleanupTestCase()
{
    // m_service is null when initTestCase skipped before creating it.
    if (m_service)
        m_service->stop();
}

std::unique_ptr<TWireClient> TstDebts::newUnit()
{
    auto client = std::make_unique<TWireClient>(m_service->port());
    // The password set here is the one twoComputersPayOneBill, balancesReachAnotherComputer and
    // storeOfThePreviousRelease log in with again.
    if (client->registerUnit(u"赊账商店%1"_s.arg(++m_units), u"boss"_s, u"secret-1"_s).isEmpty())
        return nullptr;
    return client;
}

QString TstDebts::addPartner(TWireClient &client, const QString &name, double custbal)
{
    const QString id = newId();
    QJsonObject row{
        {u"id"_s, id}, {u"custno"_s, name}, {u"custname"_s, name}, {u"changeflag"_s, 1}};
    // custbal is sent only when nonzero, as two-decimal text like the stored balances ("12.50").
    // balancesReachAnotherComputer expects such a first value to become the partner's openbal.
    if (custbal != 0)
        row.insert(u"custbal"_s, QString::number(custbal, 'f', 2));
    const TResult r = save(client, u"custinfo"_s, row);
    // An empty id tells the caller the save failed.
    return r.status() == 0 ? id : QString();
}

QString TstDebts::addAccount(TWireClient &client, const QString &name, double openbal)
{
    const QString id = newId();
    // Only openbal is sent; finabal is left for the service to compute from the account's entries.
    const TResult r = save(client, u"finainfo"_s,
                           {{u"id"_s, id},
                            {u"finano"_s, name},
                            {u"finaname"_s, name},
                            {u"openbal"_s, openbal},
                            {u"changeflag"_s, 1}});
    return r.status() == 0 ? id : QString();
}

TResult TstDebts::save(TWireClient &client, const QString &table, const QJsonObject &row)
{
    // savetable both inserts and updates by id. The tests change a bill, partner or payment by
    // resending a row with the same id, sometimes carrying only the members to change.
    return client.call(u"savetable"_s, tableText(table, {row}));
}

QJsonObject TstDebts::stored(TWireClient &client, const QString &table, const QString &id)
{
    // Reads the one row with this id and returns the first row of the result.
    const auto r = client.call(u"selecttable"_s,
                               {{u"table"_s, table}, {u"where"_s, QJsonObject{{u"id"_s, id}}}});
    return r.json.value(u"data"_s).toArray().first().toObject();
}

QList<double> TstDebts::openOf(TWireClient &client, const QString &custid, const QStringList &bills,
                               double *credit)
{
    // A failed call only warns here; the caller's comparison of open amounts then fails and shows
    // the difference.
    const TResult r = client.call(u"getopenbills"_s, data({{u"custid"_s, custid}}));
    if (r.status() != 0)
        qWarning() << r.message();
    QHash<QString, double> open;
    QString previousDate;
    for (const QJsonValue &b : r.json.value(u"data"_s).toArray()) {
        // Keyed by batchid so the result can be put back into the caller's order regardless of the
        // order the service returns.
        open.insert(b[u"batchid"_s].toString(), b[u"open"_s].toDouble());
        // oldest first
        if (b[u"busidate"_s].toString() < previousDate)
            qWarning() << "open bills out of order";
        previousDate = b[u"busidate"_s].toString();
    }
    // The credit is read only when asked for. A missing member reads as 0, so tests that expect no
    // credit compare against 0.0.
    if (credit)
        *credit = r.json.value(u"credit"_s).toDouble();
    QList<double> list;
    for (const QString &id : bills)
        list.append(open.value(id));
    return list;
}

QJsonObject TstDebts::statement(TWireClient &client, const QString &custid, int fromAgo, int toAgo)
{
    // The range runs from daysAgo(fromAgo) to daysAgo(toAgo), so fromAgo must be the larger: (10,
    // 0) covers the last ten days through today.
    const TResult r = client.call(
        u"getstatement"_s,
        data({{u"custid"_s, custid}, {u"from"_s, daysAgo(fromAgo)}, {u"to"_s, daysAgo(toAgo)}}));
    if (r.status() != 0)
        qWarning() << r.message();
    return r.json.value(u"data"_s).toObject();
}

QJsonObject TstDebts::debtsOf(TWireClient &client, const QString &side, int asofAgo)
{
    // side is "receivable" or "payable" as the tests use it. The whole reply is returned because
    // callers read both its per-partner data rows and its totals.
    const TResult r =
        client.call(u"getdebts"_s, data({{u"asof"_s, daysAgo(asofAgo)}, {u"side"_s, side}}));
    if (r.status() != 0)
        qWarning() << r.message();
    return r.json;
}

int TstDebts::check(QByteArray *out)
{
    QByteArray ignored;
    // The output always goes into some buffer; callers that pass `out` get the service's listing
    // of mismatches to print on failure.
    return m_service->command({u"check"_s}, out ? out : &ignored);
}

// One payment against a partner's bills: settled oldest first, or as picked; what it does
// not settle stays as credit. Bills are 8, 4, 2 and 0 days old with what is unpaid of each.
void TstDebts::settlement_data()
{
    QTest::addColumn<QList<double>>("unpaid");
    QTest::addColumn<double>("paid");
    QTest::addColumn<QJsonValue>("settle"); // picks name bills by their index
    QTest::addColumn<QList<double>>("open");
    QTest::addColumn<double>("credit");

    // Bills of 100, 50 and 30, oldest first; 150 auto settles 100 then 50, leaves the newest 30
    // open and no credit.
    QTest::newRow("one payment over many bills")
        << QList<double>{100, 50, 30} << 150.0 << QJsonValue(u"auto"_s) << QList<double>{0, 0, 30}
        << 0.0;
    // Without a settle member, 40 still goes to the oldest bill: 100 − 40 = 60, and the 50 stays
    // untouched.
    QTest::newRow("partial, no settle member")
        << QList<double>{100, 50} << 40.0 << QJsonValue(QJsonValue::Undefined)
        << QList<double>{60, 50} << 0.0;
    // 130 against one bill of 100 clears it and leaves 30 as credit; custbal becomes 100 − 130 =
    // −30.00.
    QTest::newRow("overpayment stays as credit")
        << QList<double>{100} << 130.0 << QJsonValue(u"auto"_s) << QList<double>{0} << 30.0;
    // Picks settle only what they name: bill 2 gets 30 and bill 1 gets 25.5, so 50 − 25.5 = 24.5
    // stays open. The oldest 100 is untouched, and 70 − 55.5 = 14.5 stays as credit rather than
    // going to it.
    QTest::newRow("the user's pick, the rest as credit")
        << QList<double>{100, 50, 30} << 70.0
        << QJsonValue(QJsonArray{QJsonObject{{u"bill"_s, 2}, {u"amount"_s, 30}},
                                 QJsonObject{{u"bill"_s, 1}, {u"amount"_s, 25.5}}})
        << QList<double>{100, 24.5, 0} << 14.5;
}

void TstDebts::settlement()
{
    QFETCH(QList<double>, unpaid);
    QFETCH(double, paid);
    QFETCH(QJsonValue, settle);
    QFETCH(QList<double>, open);
    QFETCH(double, credit);

    auto boss = newUnit();
    QVERIFY(boss);
    const QString customer = addPartner(*boss, u"张三"_s);
    const QString cash = addAccount(*boss, u"现金"_s);
    QStringList bills;
    double owed = 0;
    for (int i = 0; i < unpaid.size(); ++i) {
        // Ages 8 − 4i make index 0 the oldest (8, 4, 0 days), so "oldest first" in the data rows
        // means settling in list order.
        const QJsonObject sale = bill(customer, 2, unpaid[i] + 10, 10, 8 - 4 * i);
        QCOMPARE(save(*boss, u"goodsbatch"_s, sale).status(), 0);
        bills.append(sale[u"id"_s].toString());
        // The sum of the unpaid parts, against which custbal = owed − paid is checked below.
        owed += unpaid[i];
    }
    QJsonObject pay = payment(customer, cash, 1, paid);
    // Three shapes of settle. Picks are turned from bill indexes into the saved batch ids, a
    // string such as "auto" is sent as it is, and Undefined leaves the member out.
    if (settle.isArray()) {
        QJsonArray picks;
        for (const QJsonValue &pick : settle.toArray())
            picks.append(QJsonObject{{u"batchid"_s, bills[pick[u"bill"_s].toInt()]},
                                     {u"amount"_s, pick[u"amount"_s]}});
        pay.insert(u"settle"_s, picks);
    } else if (!settle.isUndefined()) {
        pay.insert(u"settle"_s, settle);
    }
    const TResult r = save(*boss, u"finadetail"_s, pay);
    QVERIFY2(r.status() == 0, qPrintable(r.message()));
    double leftOver = -1;
    QCOMPARE(openOf(*boss, customer, bills, &leftOver), open);
    QCOMPARE(leftOver, credit);
    // A negative custbal is what the partner has paid ahead; the cash account opened at 0, so its
    // finabal is exactly the amount paid.
    QCOMPARE(stored(*boss, u"custinfo"_s, customer)[u"custbal"_s].toString(),
             QString::number(owed - paid, 'f', 2));
    QCOMPARE(stored(*boss, u"finainfo"_s, cash)[u"finabal"_s].toString(),
             QString::number(paid, 'f', 2));

    // the same payment sent again settles nothing more
    QCOMPARE(save(*boss, u"finadetail"_s, pay).status(), 0);
    QCOMPARE(openOf(*boss, customer, bills), open);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

// Credit left by an overpayment settles the next bill as it posts; voiding the payment
// takes its settlements back and reopens what it paid.
void TstDebts::creditSettlesLaterBillsAndVoidReopens()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const QString customer = addPartner(*boss, u"李四"_s);
    const QString cash = addAccount(*boss, u"现金"_s);
    // A bill of 100 from five days ago with nothing paid; the payment a day later settles it fully
    // and leaves 30 of credit.
    const QJsonObject first = bill(customer, 2, 100, 0, 5);
    QCOMPARE(save(*boss, u"goodsbatch"_s, first).status(), 0);
    const QJsonObject pay = with(payment(customer, cash, 1, 130, 4), {{u"settle"_s, u"auto"_s}});
    QCOMPARE(save(*boss, u"finadetail"_s, pay).status(), 0);
    QCOMPARE(stored(*boss, u"custinfo"_s, customer)[u"custbal"_s].toString(), u"-30.00"_s);

    // The new bill of 50 takes the 30 of credit as it posts: 20 stays open, and custbal goes from
    // −30 to 20.
    const QJsonObject later = bill(customer, 2, 50, 0, 1);
    QCOMPARE(save(*boss, u"goodsbatch"_s, later).status(), 0);
    const QStringList bills{first[u"id"_s].toString(), later[u"id"_s].toString()};
    double credit = -1;
    QCOMPARE(openOf(*boss, customer, bills, &credit), (QList<double>{0, 20}));
    QCOMPARE(credit, 0.0);
    QCOMPARE(stored(*boss, u"custinfo"_s, customer)[u"custbal"_s].toString(), u"20.00"_s);

    // a lowered bill gives back what it no longer needs: the payment has credit again
    QCOMPARE(save(*boss, u"goodsbatch"_s, with(later, {{u"occuramt"_s, 20.0}})).status(), 0);
    QCOMPARE(openOf(*boss, customer, bills, &credit), (QList<double>{0, 0}));
    QCOMPARE(credit, 10.0);

    // billstate 2 voids the payment, which takes back all its settlements: the bills reopen at 100
    // and 20, custbal returns to 120, and the cash account falls back to 0.
    QCOMPARE(boss->call(u"setbillstate"_s, data({{u"tablename"_s, u"finadetail"_s},
                                                 {u"id"_s, pay[u"id"_s]},
                                                 {u"billstate"_s, 2}}))
                 .status(),
             0);
    QCOMPARE(openOf(*boss, customer, bills, &credit), (QList<double>{100, 20}));
    QCOMPARE(credit, 0.0);
    QCOMPARE(stored(*boss, u"custinfo"_s, customer)[u"custbal"_s].toString(), u"120.00"_s);
    QCOMPARE(stored(*boss, u"finainfo"_s, cash)[u"finabal"_s].toString(), u"0.00"_s);

    // the void is a row of its own, dated today; the payment keeps its day
    const QJsonArray rows = statement(*boss, customer, 10, 0)[u"rows"_s].toArray();
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[1][u"kind"_s].toInt(), 3);
    QCOMPARE(rows[1][u"busidate"_s].toString(), daysAgo(4));
    QCOMPARE(rows[3][u"kind"_s].toInt(), 4);
    QCOMPARE(rows[3][u"busidate"_s].toString(), daysAgo(0));
    QCOMPARE(rows[3][u"amount"_s].toDouble(), 130.0);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

// The balance before a range is the opening of its statement; the running balance ends at
// the closing, which the next range opens with and the debts list shows.
void TstDebts::statementAcrossRangeBoundary()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const QString customer = addPartner(*boss, u"王五"_s);
    const QString cash = addAccount(*boss, u"现金"_s);
    // Partner rows update by id too: only the opening balance and its date are sent, dated 40 days
    // back so the opening falls inside the early range.
    QCOMPARE(save(*boss, u"custinfo"_s,
                  {{u"id"_s, customer}, {u"openbal"_s, 15.25}, {u"opendate"_s, daysAgo(40)}})
                 .status(),
             0);
    // 200 with 50 paid at the counter owes 150, twelve days back, so before the late range starts
    // at ten days.
    QCOMPARE(save(*boss, u"goodsbatch"_s, bill(customer, 2, 200, 50, 12)).status(), 0);
    QCOMPARE(save(*boss, u"goodsbatch"_s, bill(customer, 2, 80.5, 0, 10)).status(), 0);
    QCOMPARE(save(*boss, u"finadetail"_s, payment(customer, cash, 1, 100, 10)).status(), 0);
    // A reptype 4 bill lowers what is owed, as the running balance below shows (145.75 − 20).
    QCOMPARE(save(*boss, u"goodsbatch"_s, bill(customer, 4, 20, 0, 3)).status(), 0);

    // From 60 to 11 days back the opening is 0 because the opening balance is itself a row in the
    // range. That row plus the 150 bill gives 15.25 + 150 = 165.25.
    const QJsonObject early = statement(*boss, customer, 60, 11);
    QCOMPARE(early[u"opening"_s].toDouble(), 0.0);
    QCOMPARE(early[u"rows"_s].toArray().size(), 2);
    QCOMPARE(early[u"rows"_s][0][u"note"_s].toString(), u"期初欠款"_s);
    QCOMPARE(early[u"closing"_s].toDouble(), 165.25);

    const QJsonObject late = statement(*boss, customer, 10, 0);
    QCOMPARE(late[u"opening"_s].toDouble(), 165.25);
    const QJsonArray rows = late[u"rows"_s].toArray();
    QCOMPARE(rows.size(), 3);
    QList<double> running;
    for (const QJsonValue &row : rows)
        running.append(row[u"balance"_s].toDouble());
    // From 165.25: +80.5 gives 245.75, the payment of 100 gives 145.75, and the return of 20 gives
    // 125.75.
    QCOMPARE(running, (QList<double>{245.75, 145.75, 125.75}));
    // bill() sends no batchno, so the number checked here is one the service gave the sale.
    QVERIFY(rows[0][u"batchno"_s].toString().startsWith(u"XS"_s));
    QCOMPARE(rows[2][u"reptype"_s].toInt(), 4);
    QCOMPARE(late[u"closing"_s].toDouble(), 125.75);

    const QJsonObject debts = debtsOf(*boss, u"receivable"_s);
    QCOMPARE(debts[u"data"_s][0][u"balance"_s].toDouble(), 125.75);
    QCOMPARE(debts[u"totals"_s][u"balance"_s].toDouble(), 125.75);
    QCOMPARE(stored(*boss, u"custinfo"_s, customer)[u"custbal"_s].toString(), u"125.75"_s);
    // as of a day in the past: only what counted by then
    QCOMPARE(debtsOf(*boss, u"receivable"_s, 11)[u"data"_s][0][u"balance"_s].toDouble(), 165.25);
}

// Ages by bill date: what is owed falls in the bucket of the bills it is owed on, and
// payments settle the oldest bills first.
void TstDebts::ages_data()
{
    QTest::addColumn<QList<int>>("billAges"); // each bill 100 unpaid
    QTest::addColumn<double>("paid");
    QTest::addColumn<int>("movedTo");           // the first bill's day changed to this age; -1: not
    QTest::addColumn<QList<double>>("buckets"); // 0-30, 31-60, 61-90, over 90

    // Bucket edges: 30 days is still 0-30, 31 and 60 fall in 31-60, 61 and 90 in 61-90, and 91 is
    // over 90.
    QTest::newRow("30 days") << QList<int>{30} << 0.0 << -1 << QList<double>{100, 0, 0, 0};
    QTest::newRow("31 days") << QList<int>{31} << 0.0 << -1 << QList<double>{0, 100, 0, 0};
    QTest::newRow("60 days") << QList<int>{60} << 0.0 << -1 << QList<double>{0, 100, 0, 0};
    QTest::newRow("61 days") << QList<int>{61} << 0.0 << -1 << QList<double>{0, 0, 100, 0};
    QTest::newRow("90 days") << QList<int>{90} << 0.0 << -1 << QList<double>{0, 0, 100, 0};
    QTest::newRow("91 days") << QList<int>{91} << 0.0 << -1 << QList<double>{0, 0, 0, 100};
    // 150 settles the 95-day bill fully and half of the 45-day one, leaving 50 in 31-60 and the
    // 5-day bill's 100 in 0-30.
    QTest::newRow("a payment settles the oldest first")
        << QList<int>{95, 45, 5} << 150.0 << -1 << QList<double>{100, 50, 0, 0};
    // The bill's age is read from its current busidate, so moving a 100-day bill to 20 days puts
    // it in 0-30.
    QTest::newRow("a bill moved to a later day")
        << QList<int>{100} << 0.0 << 20 << QList<double>{100, 0, 0, 0};
    QTest::newRow("a bill moved to an earlier day")
        << QList<int>{20} << 0.0 << 70 << QList<double>{0, 0, 100, 0};
}

void TstDebts::ages()
{
    QFETCH(QList<int>, billAges);
    QFETCH(double, paid);
    QFETCH(int, movedTo);
    QFETCH(QList<double>, buckets);

    auto boss = newUnit();
    QVERIFY(boss);
    const QString customer = addPartner(*boss, u"赵六"_s);
    const QString cash = addAccount(*boss, u"现金"_s);
    QList<QJsonObject> bills;
    for (int age : billAges) {
        bills.append(bill(customer, 2, 100, 0, age));
        QCOMPARE(save(*boss, u"goodsbatch"_s, bills.last()).status(), 0);
    }
    // The move resends the first bill with the same id and only a new busidate.
    if (movedTo >= 0)
        QCOMPARE(
            save(*boss, u"goodsbatch"_s, with(bills.first(), {{u"busidate"_s, daysAgo(movedTo)}}))
                .status(),
            0);
    // The payment carries no settle member, so it goes to the oldest bills first, as in
    // settlement's "partial" row.
    if (paid > 0)
        QCOMPARE(save(*boss, u"finadetail"_s, payment(customer, cash, 1, paid, 0)).status(), 0);
    const QJsonObject debts = debtsOf(*boss, u"receivable"_s);
    const QJsonObject row = debts[u"data"_s][0].toObject();
    const QList<double> found{row[u"age0_30"_s].toDouble(), row[u"age31_60"_s].toDouble(),
                              row[u"age61_90"_s].toDouble(), row[u"age90"_s].toDouble()};
    QCOMPARE(found, buckets);
    // For example, three bills and 150 paid leave 300 − 150 = 150.
    const double balance = 100.0 * billAges.size() - paid;
    QCOMPARE(row[u"balance"_s].toDouble(), balance);
    QCOMPARE(debts[u"totals"_s][u"age31_60"_s].toDouble(), buckets[1]);
    // 200 days back reaches the oldest bill used (100 days), so the statement's closing must equal
    // the debts list's balance.
    QCOMPARE(statement(*boss, customer, 200, 0)[u"closing"_s].toDouble(), balance);
    // Only a customer exists in this unit, so the payables list must be empty.
    QCOMPARE(debtsOf(*boss, u"payable"_s)[u"data"_s].toArray().size(), 0);
}

// Returns lower what is owed, a void reverses at its day, a deleted bill leaves nothing; a
// supplier's balance is negative and shows among the payables.
void TstDebts::returnsVoidsAndPayables()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const QString customer = addPartner(*boss, u"客户甲"_s);
    const QString supplier = addPartner(*boss, u"供应商乙"_s);
    const QString cash = addAccount(*boss, u"现金"_s);
    // The sale owes 100, the return lowers it by 30, and the bill to be deleted owes 55 − 5 = 50:
    // 100 − 30 + 50 = 120.
    const QJsonObject sale = bill(customer, 2, 100, 0, 20);
    const QJsonObject saleReturn = bill(customer, 4, 30, 0, 10);
    const QJsonObject deleted = bill(customer, 2, 55, 5, 9);
    for (const QJsonObject &b : {sale, saleReturn, deleted})
        QCOMPARE(save(*boss, u"goodsbatch"_s, b).status(), 0);
    QCOMPARE(stored(*boss, u"custinfo"_s, customer)[u"custbal"_s].toString(), u"120.00"_s);
    // Deleting the bill removes its 50 outright (custbal 70), and the statement keeps only the
    // sale and the return, with no row for the deletion.
    QCOMPARE(boss->call(u"deletetable"_s, {{u"table"_s, u"goodsbatch"_s},
                                           {u"where"_s, QJsonObject{{u"id"_s, deleted[u"id"_s]}}}})
                 .status(),
             0);
    QCOMPARE(stored(*boss, u"custinfo"_s, customer)[u"custbal"_s].toString(), u"70.00"_s);
    QCOMPARE(statement(*boss, customer, 30, 0)[u"rows"_s].toArray().size(), 2);

    // Voiding the return puts its 30 back: custbal 100, and a third statement row of kind 4 dated
    // today for 30.
    QCOMPARE(boss->call(u"setbillstate"_s, data({{u"tablename"_s, u"goodsbatch"_s},
                                                 {u"id"_s, saleReturn[u"id"_s]},
                                                 {u"billstate"_s, 2}}))
                 .status(),
             0);
    QCOMPARE(stored(*boss, u"custinfo"_s, customer)[u"custbal"_s].toString(), u"100.00"_s);
    const QJsonObject st = statement(*boss, customer, 30, 0);
    QCOMPARE(st[u"rows"_s].toArray().size(), 3);
    QCOMPARE(st[u"rows"_s][2][u"kind"_s].toInt(), 4);
    QCOMPARE(st[u"rows"_s][2][u"amount"_s].toDouble(), 30.0);
    // before the void, the return still counted
    QCOMPARE(debtsOf(*boss, u"receivable"_s, 1)[u"data"_s][0][u"balance"_s].toDouble(), 70.0);

    // A reptype 1 purchase of 300 with 100 paid leaves the shop owing 200. The reptype 3 bill of
    // 50 cuts that to 150, and paying 60 out of cash leaves −90.
    QCOMPARE(save(*boss, u"goodsbatch"_s, bill(supplier, 1, 300, 100, 40)).status(), 0);
    QCOMPARE(save(*boss, u"goodsbatch"_s, bill(supplier, 3, 50, 0, 35)).status(), 0);
    QCOMPARE(save(*boss, u"finadetail"_s, payment(supplier, cash, 2, 60)).status(), 0);
    QCOMPARE(stored(*boss, u"custinfo"_s, supplier)[u"custbal"_s].toString(), u"-90.00"_s);
    const QJsonObject payables = debtsOf(*boss, u"payable"_s);
    QCOMPARE(payables[u"data"_s].toArray().size(), 1);
    QCOMPARE(payables[u"data"_s][0][u"custname"_s].toString(), u"供应商乙"_s);
    // signed as the ledger and the statement are: what the shop owes is negative
    QCOMPARE(payables[u"data"_s][0][u"balance"_s].toDouble(), -90.0);
    // Both supplier bills are 35 to 40 days old, so all of the −90 falls in 31-60.
    QCOMPARE(payables[u"data"_s][0][u"age31_60"_s].toDouble(), -90.0);
    QCOMPARE(payables[u"totals"_s][u"balance"_s].toDouble(), -90.0);
    // The account started at 0 and only the supplier payment of 60 went out of it.
    QCOMPARE(stored(*boss, u"finainfo"_s, cash)[u"finabal"_s].toString(), u"-60.00"_s);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

void TstDebts::refusals_data()
{
    QTest::addColumn<QString>("pick"); // which bill the payment picks
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("message");

    // The open bill is 100 with 40 paid at the counter, so 60.00 is open; asking 60.01 is over by
    // one cent.
    QTest::newRow("more than open") << u"open"_s << 60.01 << u"未结金额只有 60.00"_s;
    QTest::newRow("another partner's bill")
        << u"other partner"_s << 10.0 << u"不是该往来单位的单据，不能核销！"_s;
    QTest::newRow("another unit's bill") << u"other unit"_s << 10.0 << u"要核销的单据不存在！"_s;
    QTest::newRow("a voided bill") << u"voided"_s << 10.0 << u"已作废或已删除，不能核销！"_s;
    QTest::newRow("a purchase with a receipt")
        << u"purchase"_s << 10.0 << u"不能用这笔收款核销！"_s;
    // The same open bill, but an amount of 0 is refused on its own grounds.
    QTest::newRow("nothing") << u"open"_s << 0.0 << u"核销金额必须大于0！"_s;
}

void TstDebts::refusals()
{
    QFETCH(QString, pick);
    QFETCH(double, amount);
    QFETCH(QString, message);

    auto boss = newUnit();
    // A second unit whose bill's id boss cannot see, so picking it reads as a bill that does not
    // exist.
    auto other = newUnit();
    QVERIFY(boss && other);
    const QString customer = addPartner(*boss, u"甲"_s);
    const QString second = addPartner(*boss, u"乙"_s);
    const QString cash = addAccount(*boss, u"现金"_s);
    const QJsonObject open = bill(customer, 2, 100, 40, 3);
    const QJsonObject ofSecond = bill(second, 2, 100, 0, 3);
    const QJsonObject voided = bill(customer, 2, 100, 0, 3);
    // A customer's purchase bill (reptype 1), which an incoming payment of paytype 1 may not
    // settle.
    const QJsonObject purchase = bill(customer, 1, 100, 0, 3);
    for (const QJsonObject &b : {open, ofSecond, voided, purchase})
        QCOMPARE(save(*boss, u"goodsbatch"_s, b).status(), 0);
    QCOMPARE(boss->call(u"setbillstate"_s, data({{u"tablename"_s, u"goodsbatch"_s},
                                                 {u"id"_s, voided[u"id"_s]},
                                                 {u"billstate"_s, 2}}))
                 .status(),
             0);
    // This partner has the same name as boss's customer but belongs to the other unit.
    const QString otherCustomer = addPartner(*other, u"甲"_s);
    const QJsonObject foreign = bill(otherCustomer, 2, 100, 0, 3);
    QCOMPARE(save(*other, u"goodsbatch"_s, foreign).status(), 0);

    const QHash<QString, QJsonObject> bills{{u"open"_s, open},
                                            {u"other partner"_s, ofSecond},
                                            {u"other unit"_s, foreign},
                                            {u"voided"_s, voided},
                                            {u"purchase"_s, purchase}};
    // One payment of 80 whose single pick is the case under test; nothing else in it can fail.
    const QJsonObject pay = with(
        payment(customer, cash, 1, 80),
        {{u"settle"_s,
          QJsonArray{QJsonObject{{u"batchid"_s, bills[pick][u"id"_s]}, {u"amount"_s, amount}}}}});
    const TResult r = save(*boss, u"finadetail"_s, pay);
    // A refused settlement refuses the whole payment with status −1 and the reason in the message.
    QCOMPARE(r.status(), -1);
    QVERIFY2(r.message().contains(message), qPrintable(r.message()));
    // nothing of the refused payment stays
    QCOMPARE(stored(*boss, u"finainfo"_s, cash)[u"finabal"_s].toString(), u"0.00"_s);
    QCOMPARE(openOf(*boss, customer, {open[u"id"_s].toString()}), QList<double>{60});
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

// Two computers settle the whole of one bill at once: one of them finds it paid.
void TstDebts::twoComputersPayOneBill()
{
    auto boss = newUnit();
    QVERIFY(boss);
    auto second = std::make_unique<TWireClient>(m_service->port());
    // The same unit and credentials on a second connection, acting as a second computer.
    QVERIFY(second->login(boss->unitid(), u"boss"_s, u"secret-1"_s));
    const QString customer = addPartner(*boss, u"并发客户"_s);
    const QString cash = addAccount(*boss, u"现金"_s);
    const QJsonObject sale = bill(customer, 2, 100, 0, 1);
    QCOMPARE(save(*boss, u"goodsbatch"_s, sale).status(), 0);
    // Each call builds a payment with a new id, so the two threads send two different payments,
    // not one payment twice.
    const auto pay = [&] {
        return with(payment(customer, cash, 1, 100),
                    {{u"settle"_s,
                      QJsonArray{QJsonObject{{u"batchid"_s, sale[u"id"_s]}, {u"amount"_s, 100}}}}});
    };
    TResult first, other;
    std::thread a([&] { first = save(*boss, u"finadetail"_s, pay()); });
    std::thread b([&] { other = save(*second, u"finadetail"_s, pay()); });
    a.join();
    b.join();
    // Statuses of 0 and −1 sum to −1, so exactly one payment went through and one was refused.
    QCOMPARE(first.status() + other.status(), -1);
    const QString refusal = first.status() != 0 ? first.message() : other.message();
    QVERIFY2(refusal.endsWith(u"未结金额只有 0.00"_s), qPrintable(refusal));
    QCOMPARE(openOf(*boss, customer, {sale[u"id"_s].toString()}), QList<double>{0});
    // Had both gone through, custbal would be −100; 0.00 means only one counted.
    QCOMPARE(stored(*boss, u"custinfo"_s, customer)[u"custbal"_s].toString(), u"0.00"_s);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

// Balances reach another computer by the download of their rows; an editor opened before a
// balance moved still saves, and a client's custbal is ignored after creation.
void TstDebts::balancesReachAnotherComputer()
{
    auto boss = newUnit();
    QVERIFY(boss);
    auto second = std::make_unique<TWireClient>(m_service->port());
    QVERIFY(second->login(boss->unitid(), u"boss"_s, u"secret-1"_s));
    // The 12.5 sent at creation becomes both openbal and the first custbal.
    const QString customer = addPartner(*boss, u"同步客户"_s, 12.5); // imported: 余额 12.50
    const QString cash = addAccount(*boss, u"现金"_s, 1000);
    const QJsonObject loaded = stored(*boss, u"custinfo"_s, customer);
    QCOMPARE(loaded[u"openbal"_s].toDouble(), 12.5);
    QCOMPARE(loaded[u"custbal"_s].toString(), u"12.50"_s);

    // Returns the rows of `table` whose updatetime is after `after`, as the second computer sees
    // them.
    const auto download = [&](const QString &table, qint64 after) {
        return second
            ->call(u"download"_s, {{u"table"_s, table}, {u"updatetime"_s, after}, {u"id"_s, u""_s}})
            .json.value(u"data"_s)
            .toArray();
    };
    // The newest updatetime among the rows, used as the cursor for the next download.
    const auto newest = [](const QJsonArray &rows) {
        qint64 top = 0;
        for (const QJsonValue &r : rows)
            top = std::max(top, qint64(r[u"updatetime"_s].toDouble()));
        return top;
    };
    // The cursors are taken before the sale and payment, so the next downloads return only rows
    // those changed.
    const qint64 custCursor = newest(download(u"custinfo"_s, 0));
    const qint64 finaCursor = newest(download(u"finainfo"_s, 0));

    // 88 with 8 paid owes 80, and paying 30 leaves 12.5 + 80 − 30 = 62.5. Only the payment moves
    // the account: 1000 + 30 = 1030.
    QCOMPARE(save(*boss, u"goodsbatch"_s, bill(customer, 2, 88, 8)).status(), 0);
    QCOMPARE(save(*boss, u"finadetail"_s, payment(customer, cash, 1, 30)).status(), 0);
    const QJsonArray partners = download(u"custinfo"_s, custCursor);
    QCOMPARE(partners.size(), 1);
    QCOMPARE(partners[0][u"custbal"_s].toString(), u"62.50"_s);
    const QJsonArray accounts = download(u"finainfo"_s, finaCursor);
    QCOMPARE(accounts.size(), 1);
    QCOMPARE(accounts[0][u"finabal"_s].toString(), u"1030.00"_s);

    // the editor loaded the partner before the sale: its save is no conflict, and the
    // balance it sends is not taken
    const TResult edited = save(*boss, u"custinfo"_s,
                                with(loaded, {{u"custtel"_s, u"12345"_s},
                                              {u"custbal"_s, u"999"_s},
                                              {u"basetime"_s, loaded[u"updatetime"_s]}}));
    QVERIFY2(edited.status() == 0, qPrintable(edited.message()));
    QCOMPARE(stored(*boss, u"custinfo"_s, customer)[u"custbal"_s].toString(), u"62.50"_s);
    // a second save from the same old stamp is a conflict of two edits
    const TResult stale =
        save(*second, u"custinfo"_s,
             with(loaded, {{u"custtel"_s, u"67890"_s}, {u"basetime"_s, loaded[u"updatetime"_s]}}));
    QCOMPARE(stale.status(), -6);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

// Opening and closing balances of accounts over a range; a voided entry counts nowhere.
void TstDebts::accountBalances()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const QString cash = addAccount(*boss, u"现金"_s, 500);
    const QString bank = addAccount(*boss, u"银行"_s);
    // Entries without a partner move only the account: cash 500 + 589 − 732.5 = 356.5, and the
    // bank gets 100 plus a 40 that is then voided.
    const QJsonObject early = payment(QString(), cash, 1, 589, 20);
    QCOMPARE(save(*boss, u"finadetail"_s, early).status(), 0);
    QCOMPARE(save(*boss, u"finadetail"_s, payment(QString(), cash, 2, 732.5, 5)).status(), 0);
    QCOMPARE(save(*boss, u"finadetail"_s, payment(QString(), bank, 1, 100, 1)).status(), 0);
    const QJsonObject voided = payment(QString(), bank, 1, 40, 1);
    QCOMPARE(save(*boss, u"finadetail"_s, voided).status(), 0);
    QCOMPARE(boss->call(u"setbillstate"_s, data({{u"tablename"_s, u"finadetail"_s},
                                                 {u"id"_s, voided[u"id"_s]},
                                                 {u"billstate"_s, 2}}))
                 .status(),
             0);
    QCOMPARE(stored(*boss, u"finainfo"_s, cash)[u"finabal"_s].toString(), u"356.50"_s);
    QCOMPARE(stored(*boss, u"finainfo"_s, bank)[u"finabal"_s].toString(), u"100.00"_s);

    const TResult r = boss->call(u"getaccountbalances"_s,
                                 data({{u"from"_s, daysAgo(10)}, {u"to"_s, daysAgo(0)}}));
    QCOMPARE(r.status(), 0);
    const QJsonArray rows = r.json[u"data"_s].toArray();
    QCOMPARE(rows.size(), 2);
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue &row : rows)
        byName.insert(row[u"finaname"_s].toString(), row.toObject());
    // The bank's voided 40 counts neither in its income nor in its opening.
    QCOMPARE(byName[u"银行"_s][u"opening"_s].toDouble(), 0.0);
    QCOMPARE(byName[u"银行"_s][u"income"_s].toDouble(), 100.0);
    // The 589 from 20 days back is before the range, so cash opens at 500 + 589 = 1089 and closes
    // at 1089 − 732.5 = 356.5.
    QCOMPARE(byName[u"现金"_s][u"opening"_s].toDouble(), 1089.0);
    QCOMPARE(byName[u"现金"_s][u"expense"_s].toDouble(), 732.5);
    QCOMPARE(byName[u"现金"_s][u"closing"_s].toDouble(), 356.5);
    // Month 13 is not a valid date, so the call is refused with the format message naming the from
    // member.
    QCOMPARE(boss->call(u"getaccountbalances"_s,
                        data({{u"from"_s, u"2026-13-01"_s}, {u"to"_s, daysAgo(0)}}))
                 .message(),
             u"日期[from]格式错误，应为 yyyy-MM-dd"_s);
}

void TstDebts::checkCatchesTamperedBalances()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const QString customer = addPartner(*boss, u"核对客户"_s);
    const QString cash = addAccount(*boss, u"核对账户"_s);
    // The customer owes 10; the cash entry of 5 has no partner, so the account holds 5.
    QCOMPARE(save(*boss, u"goodsbatch"_s, bill(customer, 2, 10, 0)).status(), 0);
    QCOMPARE(save(*boss, u"finadetail"_s, payment(QString(), cash, 1, 5)).status(), 0);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
    // Writing the stored balances directly bypasses the service; check must report both the
    // partner and the account and return 3.
    QVERIFY(m_service->runOnStore(
        {u"UPDATE custinfo SET custbal = '1.00' WHERE id = '%1'"_s.arg(customer),
         u"UPDATE finainfo SET finabal = '7.00' WHERE id = '%1'"_s.arg(cash)}));
    QCOMPARE(check(&out), 3);
    QVERIFY2(out.contains("partner 核对客户 (核对客户) has balance \"1.00\", its ledger adds up to "
                          "10.00"),
             out.constData());
    QVERIFY2(out.contains("account 核对账户 (核对账户) has balance \"7.00\""), out.constData());
    // Putting back the values the ledger adds up to (10 and 5) makes check pass again.
    QVERIFY(m_service->runOnStore(
        {u"UPDATE custinfo SET custbal = '10.00' WHERE id = '%1'"_s.arg(customer),
         u"UPDATE finainfo SET finabal = '5.00' WHERE id = '%1'"_s.arg(cash)}));
    QVERIFY2(check(&out) == 0, out.constData());

    // a settlement beyond the bill's unpaid part and the payment's amount
    const QJsonObject pay = payment(customer, cash, 1, 4);
    QCOMPARE(save(*boss, u"finadetail"_s, pay).status(), 0);
    QVERIFY2(check(&out) == 0, out.constData());
    // A settlement raised to 12 is more than the bill's 10 and more than the payment's 4, and
    // check reports both.
    QVERIFY(m_service->runOnStore(
        {u"UPDATE settlement SET amount = 12 WHERE payid = '%1'"_s.arg(pay[u"id"_s].toString())}));
    QCOMPARE(check(&out), 3);
    QVERIFY2(out.contains("has 12.00 settled, but only 10.00 is unpaid"), out.constData());
    QVERIFY2(out.contains("has 12.00 settled, but only 4.00 was paid"), out.constData());
}

// A store of the release before credit: its bills read as paid, a partner's and an
// account's typed balance become their opening balances, and new bills owe as before.
void TstDebts::storeOfThePreviousRelease()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const QString customer = addPartner(*boss, u"老客户"_s);
    const QString cash = addAccount(*boss, u"老账户"_s);
    const QJsonObject sale = bill(customer, 2, 70, 70, 3);
    QCOMPARE(save(*boss, u"goodsbatch"_s, sale).status(), 0);
    // The sale was paid in full at the counter, so only the cash entry of 25 moves a balance.
    QCOMPARE(save(*boss, u"finadetail"_s, payment(QString(), cash, 1, 25)).status(), 0);
    const QString unit = boss->unitid();
    // The service is stopped before its store is changed underneath it.
    m_service->stop();
    // Removes the credit tables, indexes and columns and the schemaversion rows from 6 up, and
    // types balances straight into the old columns. The start below then has to rebuild the credit
    // data from a store shaped like the earlier one.
    QVERIFY(m_service->runOnStore({
        u"DROP TABLE partnerledger"_s,
        u"DROP TABLE settlement"_s,
        u"DROP INDEX goodsbatch_partner"_s,
        u"DROP INDEX finadetail_partner"_s,
        u"DROP INDEX finadetail_account"_s,
        u"ALTER TABLE goodsbatch DROP COLUMN payamt"_s,
        u"ALTER TABLE finadetail DROP COLUMN custid"_s,
        u"ALTER TABLE finadetail DROP COLUMN custname"_s,
        u"ALTER TABLE custinfo DROP COLUMN openbal"_s,
        u"ALTER TABLE custinfo DROP COLUMN opendate"_s,
        u"ALTER TABLE custinfo DROP COLUMN savetime"_s,
        u"ALTER TABLE finainfo DROP COLUMN openbal"_s,
        u"ALTER TABLE finainfo DROP COLUMN opendate"_s,
        u"ALTER TABLE finainfo DROP COLUMN savetime"_s,
        u"UPDATE custinfo SET custbal = '45.5' WHERE id = '%1'"_s.arg(customer),
        u"UPDATE finainfo SET finabal = '100' WHERE id = '%1'"_s.arg(cash),
        u"DELETE FROM schemaversion WHERE version >= 6"_s,
    }));
    QVERIFY2(m_service->start(), m_service->log().constData());
    // The old client's connection was to the stopped service, so a new one logs in with the saved
    // unit id.
    boss = std::make_unique<TWireClient>(m_service->port());
    QVERIFY(boss->login(unit, u"boss"_s, u"secret-1"_s));

    // payamt is back on the old bill and equals its total, so the bill reads as paid.
    QCOMPARE(stored(*boss, u"goodsbatch"_s, sale[u"id"_s].toString())[u"payamt"_s].toDouble(),
             70.0);
    const QJsonObject partner = stored(*boss, u"custinfo"_s, customer);
    // The typed 45.5 becomes the opening balance; the fully paid sale adds nothing, so custbal
    // stays 45.50.
    QCOMPARE(partner[u"openbal"_s].toDouble(), 45.5);
    QCOMPARE(partner[u"custbal"_s].toString(), u"45.50"_s);
    const QJsonObject account = stored(*boss, u"finainfo"_s, cash);
    QCOMPARE(account[u"openbal"_s].toDouble(), 100.0);
    // The typed 100 becomes the opening balance and the entry of 25 still counts on top of it:
    // 125.00.
    QCOMPARE(account[u"finabal"_s].toString(), u"125.00"_s);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());

    // an old client's bill without payamt is paid in full; a new one's owes its rest
    QJsonObject oldStyle = bill(customer, 2, 30, 0);
    // Without payamt the bill counts as paid in full and adds nothing; the next bill of 30 with 10
    // paid adds 20, so 45.5 + 20 = 65.50.
    oldStyle.remove(u"payamt"_s);
    QCOMPARE(save(*boss, u"goodsbatch"_s, oldStyle).status(), 0);
    QCOMPARE(save(*boss, u"goodsbatch"_s, bill(customer, 2, 30, 10)).status(), 0);
    QCOMPARE(stored(*boss, u"custinfo"_s, customer)[u"custbal"_s].toString(), u"65.50"_s);
    // 10000 days back covers every row, so the first row is the opening balance rebuilt by the
    // upgrade.
    QCOMPARE(statement(*boss, customer, 10000, 0)[u"rows"_s][0][u"note"_s].toString(),
             u"期初欠款"_s);
    QVERIFY2(check(&out) == 0, out.constData());
}

// Runs the suite with a non-GUI application object, since the tests need only the event loop and
// the network.
QTEST_GUILESS_MAIN(TstDebts)
#include "tst_debts.moc"
