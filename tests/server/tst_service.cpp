// The service over the wire: the real program on a loopback port with its own store.
#include "serviceprocess.h"
#include "wireclient.h"

#include <QCryptographicHash>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace WireRows;

namespace {

// The number of failed logins, each under another user name, after which the service refuses any
// login from one client address; loginLimitsFollowTheClientAddress sends exactly this many and
// expects the next attempt to be refused, even with the right password.
constexpr int TLoginGuardAddressThreshold = 20; // failed logins that close an address

// Today's date as yyyy-MM-dd, the form in which the bill dates and the query conditions write it.
// It is read anew on every call, so a run that crosses midnight gets the new day.
QString today()
{
    return QDate::currentDate().toString(u"yyyy-MM-dd"_s);
}

// Builds a goods row as the client sends it. changeflag 1 marks a new row; the tests send 2 for an
// edited row and 3 for a deleted one. updatetime 0 leaves the stamp to the service, and the
// purchase price is fixed at 2.5, which savedRowsAreListed reads back. stock becomes goodsnum,
// which billMovesStockOnce shows the service does not take from a later edit of the row.
QJsonObject goods(const QString &id, const QString &no, const QString &name, double stock = 0)
{
    return {{u"id"_s, id},           {u"goodsno"_s, no},   {u"goodsname"_s, name},
            {u"goodsnum"_s, stock},  {u"changeflag"_s, 1}, {u"updatetime"_s, 0},
            {u"goodspricein"_s, 2.5}};
}

// Builds one line for goodsid in bill batchid. dir is the stock direction: 1 for a purchase that
// adds and -1 for a sale that takes away; 0 is refused in billMovesStockOnce. The price is fixed
// at 3.0 and the amount follows from it, so a line of qty 10 carries goodsamt 30.
QJsonObject line(const QString &id, const QString &batchid, const QString &goodsid, double qty,
                 int dir)
{
    return {{u"id"_s, id},
            {u"batchid"_s, batchid},
            {u"goodsid"_s, goodsid},
            {u"goodsnum"_s, qty},
            {u"goodsnumdir"_s, dir},
            {u"goodsprice"_s, 3.0},
            {u"goodsamt"_s, qty * 3.0},
            {u"changeflag"_s, 1},
            {u"recno"_s, 1}};
}

// Builds a bill header. reptype 1 is a purchase and 2 a sale, as the stock checks show, and a
// sale's number begins with XS. The default date is today at midnight and is evaluated on each
// call. The customer name is the one that the counterpart and condition tests look for.
QJsonObject header(const QString &id, int reptype,
                   const QString &busidate = today() + u" 00:00:00"_s)
{
    return {{u"id"_s, id},
            {u"reptype"_s, reptype},
            {u"busidate"_s, busidate},
            {u"custname"_s, u"张三"_s},
            {u"occuramt"_s, 30.0},
            {u"changeflag"_s, 1}};
}

} // namespace

// The test functions run in the order they are declared, against one service process started in
// initTestCase, and each _data slot feeds rows to the slot of the same name. Most tests call
// newUnit for a fresh unit, so their rows never meet the rows of another test.
class TstService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void wireForms();
    void wireForms_data();
    void documentationPages();
    void signUpAndLogin();
    void failedLoginsAreSlowedDown();
    void loginLimitsFollowTheClientAddress_data();
    void loginLimitsFollowTheClientAddress();
    void sessionIsRequired();
    void unitIsolation_data();
    void unitIsolation();
    void readerCannotWrite();
    void usersAndPasswords();
    void savedRowsAreListed();
    void conditionsOfThePages();
    void filtersOfAPerson();
    void hostileSelections_data();
    void hostileSelections();
    void valuesOutOfBounds_data();
    void valuesOutOfBounds();
    void sessionsFollowTheUser();
    void paging();
    void deepPagesByNumber_data();
    void deepPagesByNumber();
    void billMovesStockOnce();
    void billsNameOnlyRowsOfTheUnit();
    void negativeStockForbiddenByTheUnit();
    void downloadInParts();
    void uploadStampsRows();
    void heartbeatCommandOnce();
    void updateCheck();
    void unitInformation();

private:
    // A new unit with its administrator logged in.
    std::unique_ptr<TWireClient> newUnit(const QString &password = u"secret-1"_s);
    // Reads the stored stock of one goods row of the client's unit; see its definition below.
    double stockOf(TWireClient &client, const QString &goodsid);

    // The one service that all test functions share. It stays null when initTestCase skips, which
    // cleanupTestCase checks before touching it.
    std::unique_ptr<TServiceProcess> m_service;
};

void TstService::initTestCase()
{
    // Under a PostgreSQL configuration with no reachable cluster, the whole class is skipped and
    // m_service stays null.
    if (TServiceProcess::usesPostgres() && !TServiceProcess::postgresAvailable())
        QSKIP("no PostgreSQL cluster (QUELMOR_TEST_PG_URL); run the tests under "
              "scripts/with-postgres.sh");
    m_service = std::make_unique<TServiceProcess>();
    // Seeds the demonstration unit from the command line before the service starts; signUpAndLogin
    // and unitInformation log in to it as unit 100 with user demo. Any exit code other than 0
    // fails the run here.
    QCOMPARE(m_service->command({u"seed-demo"_s, u"demo"_s, u"demo-pass"_s}), 0);
    // If the start fails, the service's log becomes the failure text.
    QVERIFY2(m_service->start(), m_service->log().constData());
}

void TstService::cleanupTestCase()
{
    if (!m_service)
        return;
    // Stopping first lets the log be read whole, including its closing stopping line. This runs
    // after every test function, so the log holds all of their requests: the logins, the refused
    // wire forms, and the passwords sent by newUnit and the demo login.
    m_service->stop();
    const QByteArray log = m_service->log();
    // The request log names operations, never secrets.
    QVERIFY(log.contains("login"));
    // Neither the seeded password nor newUnit's default password may appear anywhere in the log.
    QVERIFY(!log.contains("demo-pass"));
    QVERIFY(!log.contains("secret-1"));
    QVERIFY(log.contains("stopping"));
    // Each line carries the HTTP status sent.
    QVERIFY(log.contains(" http=200 "));
    QVERIFY(log.contains(" http=400 "));
    // No line may carry -1 where the HTTP status belongs.
    QVERIFY(!log.contains("http=-1"));
}

std::unique_ptr<TWireClient> TstService::newUnit(const QString &password)
{
    // Each unit gets a client of its own, so its session is not shared with any other client.
    auto client = std::make_unique<TWireClient>(m_service->port());
    // Every new unit gets the same name and an administrator named boss. The id member of the
    // reply is the unit's number, which is new for each call, so two units made in one test still
    // hold separate rows.
    const auto r = client->call(u"regunit"_s, {{u"unitname"_s, u"测试商店一号"_s},
                                               {u"username"_s, u"boss"_s},
                                               {u"userpwd"_s, password},
                                               {u"tel"_s, u""_s},
                                               {u"qq"_s, u""_s},
                                               {u"email"_s, u""_s}});
    // Registration must succeed and the new administrator must log in; otherwise the result is
    // nullptr, which every caller checks with QVERIFY before any use.
    if (r.status() != 0 || !client->login(r.json.value(u"id"_s).toString(), u"boss"_s, password))
        return nullptr;
    return client;
}

double TstService::stockOf(TWireClient &client, const QString &goodsid)
{
    // Selects the single goods row with this id; unitIsolation shows that an id from another unit
    // finds nothing here.
    const auto r = client.call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s},
                                                  {u"where"_s, QJsonObject{{u"id"_s, goodsid}}}});
    // Takes goodsnum from the first row. If the member is missing or is not a number, the result
    // is -99999, which no stock check expects, so such a reply fails the comparison instead of
    // reading as zero.
    return r.json.value(u"data"_s)
        .toArray()
        .first()
        .toObject()
        .value(u"goodsnum"_s)
        .toDouble(-99999);
}

void TstService::wireForms_data()
{
    // Each row is a raw query string and a body that the service must refuse with HTTP 400.
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("body");
    // The default cipher, whose enciphered queries the service accepts in the closing call of
    // wireForms. The rows change one thing at a time against that working form.
    const TRequestCipher cipher;
    // G is not a hex digit, so m cannot be decoded.
    QTest::newRow("m not hex") << QByteArray("m=0G12") << QByteArray("{}");
    // The query has no m member at all.
    QTest::newRow("no m") << QByteArray("x=1") << QByteArray("{}");
    // A well-formed query that names an operation the service does not know; wireForms checks the
    // exact refusal text, which names dropall.
    QTest::newRow("unknown operation")
        << "m=" + cipher.encipherToHex("busi=dropall&ran=1&unitid=&encryflag=0&ver=1.0.3")
        << QByteArray("{}");
    // A login whose query carries encryflag=0 and whose body holds the credentials as plain JSON
    // is refused.
    QTest::newRow("login without cipher flag")
        << "m=" + cipher.encipherToHex("busi=login&ran=1&unitid=100&encryflag=0&ver=1.0.3")
        << QByteArray(R"({"unitid":"100","username":"demo","userpwd":"demo-pass"})");
    // The flag is no longer 0, but the body is still plain JSON, and login refuses it.
    QTest::newRow("login body not enciphered")
        << "m=" + cipher.encipherToHex("busi=login&ran=1&unitid=100&encryflag=3&ver=1.0.3")
        << QByteArray(R"({"unitid":"100","username":"demo","userpwd":"demo-pass"})");
    // Unlike every other enciphered row, this query has no ran member.
    QTest::newRow("missing key") << "m=" + cipher.encipherToHex(
                                               "busi=heart&unitid=&encryflag=0&ver=1.0.3")
                                 << QByteArray("{}");
    // A valid query with a truncated JSON body.
    QTest::newRow("body not JSON")
        << "m=" + cipher.encipherToHex("busi=checkupdate&ran=5&unitid=&encryflag=0&ver=1.0.3")
        << QByteArray("{\"ver\":");
    // The query is enciphered under another key text, which the service cannot read.
    QTest::newRow("other key")
        << "m=" + TRequestCipher("otherkey")
                      .encipherToHex("busi=checkupdate&ran=5&unitid=&encryflag=0&ver=1.0.3")
        << QByteArray("{}");
}

void TstService::wireForms()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, body);
    // Each row gets a new client, so no row starts from the state that an earlier refusal left.
    TWireClient client(m_service->port());
    const auto r = client.postQuery(query, body);
    QCOMPARE(r.http, 400);
    // Besides HTTP 400, the reply still carries a negative status and a text that a client can
    // show.
    QVERIFY(r.status() < 0);
    QVERIFY(!r.message().isEmpty());
    // Only the unknown-operation row has a fixed text to compare against.
    if (QByteArray(QTest::currentDataTag()) == "unknown operation")
        QCOMPARE(r.message(), u"服务器不支持该操作[dropall]，请升级服务器程序！"_s);
    // The service still answers a proper request afterwards.
    QCOMPARE(client.call(u"checkupdate"_s, {{u"ver"_s, u"1.0.3"_s}}).status(), 0);
}

void TstService::documentationPages()
{
    TWireClient client(m_service->port());
    // The two help pages are plain GETs, outside the enciphered m= form.
    for (const QByteArray &path :
         {QByteArray("/goods/doc/help.php"), QByteArray("/goods/doc/mobile.php")}) {
        const auto r = client.get(path);
        QCOMPARE(r.http, 200);
        QVERIFY(r.raw.contains("<html"));
    }
    // A percent-encoded ../ under the update directory gets 404 and does not reach the service's
    // own files; an unknown page gets 404 as well.
    QCOMPARE(client.get("/goods/update/..%2Fservice.db").http, 404);
    QCOMPARE(client.get("/goods/other.php").http, 404);
}

void TstService::signUpAndLogin()
{
    TWireClient client(m_service->port());
    // Sign-up checks, as the dialog makes them.
    const auto shortName =
        client.call(u"regunit"_s,
                    {{u"unitname"_s, u"两字"_s}, {u"username"_s, u"a"_s}, {u"userpwd"_s, u"p"_s}});
    // A unit name of two characters is refused with status -1 and its text in errmsg. The
    // three-character name below is accepted.
    QCOMPARE(shortName.status(), -1);
    QCOMPARE(shortName.json.value(u"errmsg"_s).toString(), u"单位名称长度太短！"_s);

    // The password holds a slash and a double quote, and both must survive the enciphered login
    // below.
    const auto r = client.call(u"regunit"_s, {{u"unitname"_s, u"三个字"_s},
                                              {u"username"_s, u"老板"_s},
                                              {u"userpwd"_s, u"Pa55/\"word"_s},
                                              {u"tel"_s, u"1"_s},
                                              {u"qq"_s, u""_s},
                                              {u"email"_s, u""_s}});
    QCOMPARE(r.status(), 0);
    const QString unit = r.json.value(u"id"_s).toString();
    // New units are numbered above 1000, clear of the seeded demo unit 100.
    QVERIFY(unit.toInt() > 1000);

    TWireClient::Result login;
    // login fills the Result with the raw reply, which the checks below search.
    QVERIFY(client.login(unit, u"老板"_s, u"Pa55/\"word"_s, &login));
    const QJsonObject row = client.user();
    QCOMPARE(row.value(u"UnitName"_s).toString(), u"三个字"_s);
    // The user who registers the unit has right 0, administrator; the other tests make operators
    // with 1 and readers with 2.
    QCOMPARE(row.value(u"userright"_s).toString(), u"0"_s);
    // The session's visit id is 32 characters long.
    QCOMPARE(client.visitId().size(), 32);
    QVERIFY(!row.value(u"id"_s).toString().isEmpty());
    QVERIFY(!row.value(u"welmsg"_s).toString().isEmpty());
    // The login reply holds neither the password nor a hash text tagged argon2.
    QVERIFY(!login.raw.contains("Pa55") && !login.raw.contains("argon2"));

    // One text for every wrong entry.
    TWireClient other(m_service->port());
    TWireClient::Result wrongPassword, wrongUser, wrongUnit;
    // Three wrong entries: the password, the user name and the unit number. Comparing the messages
    // makes all three alike, so the reply does not tell which part exists.
    QVERIFY(!other.login(unit, u"老板"_s, u"wrong"_s, &wrongPassword));
    QVERIFY(!other.login(unit, u"nobody"_s, u"wrong"_s, &wrongUser));
    QVERIFY(!other.login(u"99999"_s, u"老板"_s, u"wrong"_s, &wrongUnit));
    QVERIFY(wrongPassword.status() < 0);
    QCOMPARE(wrongPassword.message(), wrongUser.message());
    QCOMPARE(wrongPassword.message(), wrongUnit.message());

    // The demonstration unit seeded from the command line.
    QVERIFY(other.login(u"100"_s, u"demo"_s, u"demo-pass"_s));
}

void TstService::failedLoginsAreSlowedDown()
{
    // A unit of its own, so the failures below count against its boss alone.
    auto admin = newUnit(u"right-one"_s);
    QVERIFY(admin);
    TWireClient client(m_service->port());
    // Five wrong passwords for one user; after them, even the right password is refused with the
    // too-many-failures text.
    for (int i = 0; i < 5; ++i)
        QVERIFY(!client.login(admin->unitid(), u"boss"_s, u"guess%1"_s.arg(i)));
    TWireClient::Result r;
    QVERIFY(!client.login(admin->unitid(), u"boss"_s, u"right-one"_s, &r));
    QCOMPARE(r.message(), u"登录失败次数太多，请稍后再试！"_s);
    // The operator's password reset lifts the block.
    QCOMPARE(m_service->command({u"reset-password"_s, admin->unitid(), u"boss"_s, u"new-one"_s}),
             0);
    QVERIFY(client.login(admin->unitid(), u"boss"_s, u"new-one"_s));
}

void TstService::loginLimitsFollowTheClientAddress_data()
{
    // options start the service. guesser and colleague are the X-Forwarded-For values that the two
    // clients send, and sameAddress says whether the service is expected to count both under one
    // address.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("guesser"); // X-Forwarded-For of the one who guesses
    QTest::addColumn<QByteArray>("colleague");
    QTest::addColumn<bool>("sameAddress"); // the service sees both at one address
    // The test clients connect from loopback, which is listed in --trusted-proxy, so the header's
    // address is used and the two addresses differ.
    QTest::newRow("trusted proxy")
        << QStringList{u"--trusted-proxy"_s, u"127.0.0.1"_s} << QByteArray("203.0.113.5")
        << QByteArray("203.0.113.9") << false;
    QTest::newRow("trusted range, forged first hop")
        << QStringList{u"--trusted-proxy"_s, u"10.0.0.0/8,127.0.0.0/8"_s}
        << QByteArray("203.0.113.9, 203.0.113.5") << QByteArray("203.0.113.9") << false;
    QTest::newRow("two proxies") << QStringList{u"--trusted-proxy"_s, u"127.0.0.1,10.1.1.1"_s}
                                 << QByteArray("203.0.113.5, 10.1.1.1")
                                 << QByteArray("203.0.113.9, 10.1.1.1") << false;
    QTest::newRow("untrusted forwarder")
        << QStringList{u"--trusted-proxy"_s, u"10.0.0.0/8"_s} << QByteArray("203.0.113.5")
        << QByteArray("203.0.113.9") << true;
    // With no --trusted-proxy option, the header is ignored.
    QTest::newRow("no proxy, forged header")
        << QStringList{} << QByteArray("203.0.113.5") << QByteArray("203.0.113.9") << true;
}

void TstService::loginLimitsFollowTheClientAddress()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, guesser);
    QFETCH(QByteArray, colleague);
    QFETCH(bool, sameAddress);
    // A service of its own: the blocked address may be the loopback address of every test.
    TServiceProcess service;
    // The options go to this service alone.
    QVERIFY2(service.start(options), service.log().constData());
    TWireClient admin(service.port());
    // The unit is registered without tel, qq or email members.
    const auto unit = admin.call(u"regunit"_s, {{u"unitname"_s, u"代理后面的商店"_s},
                                                {u"username"_s, u"boss"_s},
                                                {u"userpwd"_s, u"boss-pass"_s}});
    const QString unitid = unit.json.value(u"id"_s).toString();
    // The administrator logs in from the colleague's address, so boss becomes a user who has
    // logged in from there before.
    admin.setHeader("X-Forwarded-For", colleague);
    QVERIFY(admin.login(unitid, u"boss"_s, u"boss-pass"_s));
    // A clerk with operator right 1 who has never logged in. The clerk's login below tells a
    // closed address from an open one.
    QCOMPARE(admin
                 .call(u"savetable"_s,
                       tableText(u"userinfo"_s, {QJsonObject{{u"id"_s, newId()},
                                                             {u"username"_s, u"clerk"_s},
                                                             {u"userpwd"_s, u"clerk-pass"_s},
                                                             {u"userright"_s, 1},
                                                             {u"changeflag"_s, 1}}}))
                 .status(),
             0);

    // Twenty wrong passwords, each for another name, close the guesser's address.
    TWireClient guessing(service.port());
    guessing.setHeader("X-Forwarded-For", guesser);
    // Each guess names another user, user0 to user19, so no single user reaches the five-failure
    // limit seen in failedLoginsAreSlowedDown; only the address count grows, to 20.
    for (int i = 0; i < TLoginGuardAddressThreshold; ++i)
        QVERIFY(!guessing.login(unitid, u"user%1"_s.arg(i), u"guess"_s));
    TWireClient::Result r;
    // The 21st attempt, with the clerk's right password, is refused because the address is closed.
    QVERIFY(!guessing.login(unitid, u"clerk"_s, u"clerk-pass"_s, &r));
    QCOMPARE(r.message(), u"登录失败次数太多，请稍后再试！"_s);

    // The colleague's address is closed only when the service cannot tell them apart; a
    // user who has logged in from there before is let in all the same.
    TWireClient colleagueClient(service.port());
    colleagueClient.setHeader("X-Forwarded-For", colleague);
    // The login succeeds where the service tells the two addresses apart, and fails where it sees
    // one closed address.
    QCOMPARE(colleagueClient.login(unitid, u"clerk"_s, u"clerk-pass"_s), !sameAddress);
    QVERIFY(colleagueClient.login(unitid, u"boss"_s, u"boss-pass"_s));
    // Stops this service before the next row starts another one.
    service.stop();
}

void TstService::sessionIsRequired()
{
    // The anonymous calls name this unit's number, so a refusal comes from the missing session and
    // not from an unknown unit.
    auto admin = newUnit();
    QVERIFY(admin);
    TWireClient anonymous(m_service->port());
    const QStringList operations{u"heart"_s,       u"download"_s,    u"upload"_s,
                                 u"getunitInfo"_s, u"setunitInfo"_s, u"selecttable"_s,
                                 u"selectpage"_s,  u"savetable"_s,   u"deletetable"_s};
    // Each of the nine operations is called with the unit number and a table but with no session,
    // and each must fail.
    for (const QString &busi : operations) {
        const auto r = anonymous.call(
            busi, {{u"unitid"_s, admin->unitid()}, {u"table"_s, u"goodsinfo"_s}}, admin->unitid());
        QVERIFY2(r.status() < 0, qPrintable(busi));
    }
    // A visit id of the right length that no login issued is refused as well.
    anonymous.setVisitId(QString(32, u'A'));
    QVERIFY(anonymous.call(u"heart"_s, {}).status() < 0);
    // The heartbeat also accepts the visit id of its body.
    TWireClient bodyOnly(m_service->port());
    // A client that never logged in sends the administrator's visit id, unit and user name in the
    // body, and the heartbeat accepts them.
    const auto heart = bodyOnly.call(u"heart"_s,
                                     {{u"unitid"_s, admin->unitid()},
                                      {u"username"_s, u"boss"_s},
                                      {u"visitid"_s, admin->visitId()}},
                                     admin->unitid());
    QCOMPARE(heart.status(), 0);
}

void TstService::unitIsolation_data()
{
    // busi is the operation, routingUnit chooses the unit number sent with the query, and body is
    // the raw request text.
    QTest::addColumn<QString>("busi");
    QTest::addColumn<QString>("routingUnit"); // "other" puts the other unit's number there
    QTest::addColumn<QString>("body");        // %OTHER% and %GOODS% are filled in
    // Each row points one place at the other unit: the query's unit, the body's unitid, the where
    // object, a saved row, a download, the unit record, a delete by the other unit's row id, and
    // an upload over its row.
    QTest::newRow("routing unit") << u"selecttable"_s << u"other"_s
                                  << uR"x({"table":"goodsinfo","where":{}})x"_s;
    QTest::newRow("body unit") << u"selecttable"_s << u""_s
                               << uR"x({"unitid":"%OTHER%","table":"goodsinfo","where":{}})x"_s;
    QTest::newRow("where unit") << u"selecttable"_s << u""_s
                                << uR"x({"table":"goodsinfo","where":{"unitid":"%OTHER%"}})x"_s;
    QTest::newRow("row unit")
        << u"savetable"_s << u""_s
        << uR"x({"table":"goodsinfo","data":[{"id":"X1","unitid":"%OTHER%","goodsname":"x"}]})x"_s;
    QTest::newRow("download unit")
        << u"download"_s << u""_s
        << uR"x({"table":"goodsinfo","unitid":"%OTHER%","updatetime":"0","id":""})x"_s;
    QTest::newRow("unit record") << u"getunitInfo"_s << u""_s << uR"x({"unitid":"%OTHER%"})x"_s;
    // Deletes by the other unit's goods id; the checks after the call show that row still in
    // place.
    QTest::newRow("delete by id") << u"deletetable"_s << u""_s
                                  << uR"x({"table":"goodsinfo","where":{"id":"%GOODS%"}})x"_s;
    // An upload over the other unit's row id with a new name; the row must keep the name secret
    // goods.
    QTest::newRow("upload row unit")
        << u"upload"_s << u""_s
        << uR"x({"table":"goodsinfo","data":[{"id":"%GOODS%","unitid":"%OTHER%","goodsname":"stolen"}]})x"_s;
}

void TstService::unitIsolation()
{
    QFETCH(QString, busi);
    QFETCH(QString, routingUnit);
    QFETCH(QString, body);
    // Two fresh units; other holds a goods row named secret goods with stock 7.
    auto mine = newUnit();
    auto other = newUnit();
    QVERIFY(mine && other);
    const QString goodsId = newId();
    QCOMPARE(other
                 ->call(u"savetable"_s,
                        tableText(u"goodsinfo"_s, {goods(goodsId, u"1"_s, u"secret goods"_s, 7)}))
                 .status(),
             0);

    // The placeholders are filled only now, because the other unit's number and the goods id exist
    // only after the units are made.
    body.replace(u"%OTHER%"_s, other->unitid()).replace(u"%GOODS%"_s, goodsId);
    // callRaw sends the body text as written; only the routing row passes the other unit's number
    // with the query.
    const auto r =
        mine->callRaw(busi, body.toUtf8(), routingUnit == u"other"_s ? other->unitid() : QString());
    // The call may fail or succeed, but its reply must not contain the other unit's row.
    QVERIFY2(r.status() < 0 || !r.raw.contains("secret goods"), r.raw.constData());
    QVERIFY(!r.raw.contains("secret goods"));
    // The other unit's row is untouched.
    const auto check =
        other->call(u"selecttable"_s,
                    {{u"table"_s, u"goodsinfo"_s}, {u"where"_s, QJsonObject{{u"id"_s, goodsId}}}});
    // Still exactly one row with its old name, so no delete, save or upload reached it.
    QCOMPARE(check.json.value(u"data"_s).toArray().size(), 1);
    QCOMPARE(check.json.value(u"data"_s).toArray().first()[u"goodsname"_s].toString(),
             u"secret goods"_s);
    // A row id of the other unit names nothing in mine.
    const auto byId = mine->call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s},
                                                    {u"where"_s, QJsonObject{{u"id"_s, goodsId}}}});
    // The same id finds nothing when the query runs through mine.
    QCOMPARE(byId.json.value(u"data"_s).toArray().size(), 0);
}

void TstService::readerCannotWrite()
{
    auto admin = newUnit();
    QVERIFY(admin);
    // A reader with right 2, added by the administrator with a password of its own.
    const QJsonObject reader{{u"id"_s, newId()},
                             {u"username"_s, u"reader"_s},
                             {u"userpwd"_s, u"read-only"_s},
                             {u"userright"_s, 2},
                             {u"changeflag"_s, 1}};
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"userinfo"_s, {reader})).status(), 0);
    TWireClient client(m_service->port());
    QVERIFY(client.login(admin->unitid(), u"reader"_s, u"read-only"_s));
    // The login reply gives the right as text.
    QCOMPARE(client.user().value(u"userright"_s).toString(), u"2"_s);
    const QString gid = newId();
    // Five writes: save goods, upload a customer, delete goods, change the unit record, and save
    // the reader's own user row. Each must fail for right 2.
    const QList<QPair<QString, QJsonObject>> writes{
        {u"savetable"_s, tableText(u"goodsinfo"_s, {goods(gid, u"9"_s, u"x"_s)})},
        {u"upload"_s,
         tableText(u"custinfo"_s, {QJsonObject{{u"id"_s, gid}, {u"custname"_s, u"c"_s}}})},
        {u"deletetable"_s,
         {{u"table"_s, u"goodsinfo"_s}, {u"where"_s, QJsonObject{{u"id"_s, gid}}}}},
        {u"setunitInfo"_s,
         tableText(u"unitinfo"_s, {QJsonObject{{u"unitname"_s, u"被改了的名字"_s}}})},
        {u"savetable"_s, tableText(u"userinfo"_s, {reader})},
    };
    for (const auto &w : writes) {
        const auto r = client.call(w.first, w.second);
        QVERIFY2(r.status() < 0, qPrintable(w.first));
    }
    // Reading works.
    QCOMPARE(
        client.call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s}, {u"where"_s, QJsonObject{}}})
            .status(),
        0);
}

void TstService::usersAndPasswords()
{
    auto admin = newUnit();
    QVERIFY(admin);
    // Sorted by username while the new unit has only one user, so the first row is boss.
    const auto users =
        admin->call(u"selecttable"_s, {{u"table"_s, u"userinfo"_s},
                                       {u"where"_s, QJsonObject{{u"orderby"_s, u"username"_s}}}});
    QCOMPARE(users.status(), 0);
    // The user list carries no password member and no hash text.
    QVERIFY(!users.raw.contains("userpwd") && !users.raw.contains("argon2"));
    QJsonObject self = users.json.value(u"data"_s).toArray().first().toObject();

    // A new user needs a password; the last administrator cannot go.
    const QString clerkId = newId();
    // A new clerk row without a password.
    QJsonObject clerk{
        {u"id"_s, clerkId}, {u"username"_s, u"clerk"_s}, {u"userright"_s, 1}, {u"changeflag"_s, 1}};
    // The row is refused for lacking a password; the same row with userpwd added is then stored.
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"userinfo"_s, {clerk})).message(),
             u"新用户必须设置密码！"_s);
    clerk.insert(u"userpwd"_s, u"clerk-pass"_s);
    const auto saved = admin->call(u"savetable"_s, tableText(u"userinfo"_s, {clerk}));
    QCOMPARE(saved.status(), 0);
    // The save reply returns the row without the password or its hash.
    QVERIFY(!saved.raw.contains("clerk-pass") && !saved.raw.contains("argon2"));

    // Sends the only administrator back as an edit (changeflag 2) with operator right 1. It is
    // refused, because at least one administrator must remain.
    self.insert(u"userright"_s, 1);
    self.insert(u"changeflag"_s, 2);
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"userinfo"_s, {self})).message(),
             u"至少需要一个用户是管理员，不能保存！"_s);

    // A saved row without a password keeps it.
    clerk.remove(u"userpwd"_s);
    clerk.insert(u"realname"_s, u"王五"_s);
    clerk.insert(u"changeflag"_s, 2);
    // changeflag 2 edits the stored clerk: realname changes and, as the login below shows, the
    // password stays.
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"userinfo"_s, {clerk})).status(), 0);
    TWireClient client(m_service->port());
    // clerk-pass still works after the save that had no userpwd.
    QVERIFY(client.login(admin->unitid(), u"clerk"_s, u"clerk-pass"_s));
    // An operator may not manage users.
    QVERIFY(client.call(u"savetable"_s, tableText(u"userinfo"_s, {clerk})).status() < 0);
    // A deleted user's session ends.
    QCOMPARE(admin
                 ->call(u"deletetable"_s, {{u"table"_s, u"userinfo"_s},
                                           {u"where"_s, QJsonObject{{u"id"_s, clerkId}}}})
                 .status(),
             0);
    // Deleting the user ends the clerk's session: the heartbeat fails and the password no longer
    // logs in.
    QVERIFY(client.call(u"heart"_s, {}).status() < 0);
    QVERIFY(!client.login(admin->unitid(), u"clerk"_s, u"clerk-pass"_s));
}

void TstService::savedRowsAreListed()
{
    auto admin = newUnit();
    QVERIFY(admin);
    // A name with quotes and a slash, and a note sent as base64, which must come back byte for
    // byte, CR and LF included.
    QJsonObject row = goods(newId(), u"0001"_s, u"螺丝 \"M4\"/10"_s, 5);
    row.insert(u"goodsnote"_s, QString::fromLatin1(QByteArray("a note\r\nline 2").toBase64()));
    const auto saved = admin->call(u"savetable"_s, tableText(u"goodsinfo"_s, {row}));
    QCOMPARE(saved.status(), 0);
    // The data of the reply holds each row as it was stored.
    const QJsonObject stored = saved.json.value(u"data"_s).toArray().first().toObject();
    QCOMPARE(stored.value(u"goodsname"_s).toString(), u"螺丝 \"M4\"/10"_s);
    // A stored row carries changeflag 0, whatever was sent, and the updatetime of the reply as its
    // own stamp.
    QCOMPARE(stored.value(u"changeflag"_s).toInt(), 0);
    QCOMPARE(stored.value(u"updatetime"_s).toInteger(),
             saved.json.value(u"updatetime"_s).toInteger());
    // The stock arrives as a JSON number, not as text.
    QVERIFY(stored.value(u"goodsnum"_s).isDouble());
    QCOMPARE(QByteArray::fromBase64(stored.value(u"goodsnote"_s).toString().toLatin1()),
             QByteArray("a note\r\nline 2"));
    // unitid is filled in by the service from the session; goods() sends none.
    QCOMPARE(stored.value(u"unitid"_s).toString(), admin->unitid());
    // The list and the download write the same values.
    QJsonObject odd = goods(newId(), u"0009"_s, u"tab\there \\ \u0001 end"_s, 1.25);
    // A name with a tab, a backslash and the control character U+0001. The list and the download
    // must write it the same way.
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsinfo"_s, {odd})).status(), 0);
    const auto listed =
        admin->call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s},
                                       {u"where"_s, QJsonObject{{u"orderby"_s, u"goodsno"_s}}}});
    // Ordered by goodsno, 0001 comes before 0009, so the first row listed is row and the last is
    // odd.
    QCOMPARE(listed.json[u"data"_s].toArray().size(), 2);
    const QJsonObject first = listed.json[u"data"_s].toArray().first().toObject();
    QCOMPARE(first.value(u"goodsname"_s).toString(), u"螺丝 \"M4\"/10"_s);
    QCOMPARE(QByteArray::fromBase64(first.value(u"goodsnote"_s).toString().toLatin1()),
             QByteArray("a note\r\nline 2"));
    QCOMPARE(listed.json[u"data"_s].toArray().last()[u"goodsname"_s].toString(),
             odd[u"goodsname"_s].toString());
    QCOMPARE(listed.json[u"data"_s].toArray().last()[u"goodsnum"_s].toDouble(), 1.25);
    QCOMPARE(listed.json[u"data"_s].toArray().last()[u"goodspricein"_s].toDouble(), 2.5);
    // A download from stamp 0 with an empty id returns all of the unit's rows; odd, the later of
    // the two saves, is expected last there too.
    const auto down = admin->call(
        u"download"_s, {{u"table"_s, u"goodsinfo"_s}, {u"updatetime"_s, u"0"_s}, {u"id"_s, u""_s}});
    QCOMPARE(down.json[u"data"_s].toArray().last()[u"goodsname"_s].toString(),
             odd[u"goodsname"_s].toString());
    // Deletes odd, so only row is left for the tombstone check below.
    QCOMPARE(admin
                 ->call(u"deletetable"_s, {{u"table"_s, u"goodsinfo"_s},
                                           {u"where"_s, QJsonObject{{u"id"_s, odd[u"id"_s]}}}})
                 .status(),
             0);

    // A tombstone leaves the lists.
    QCOMPARE(admin
                 ->call(u"deletetable"_s, {{u"table"_s, u"goodsinfo"_s},
                                           {u"where"_s, QJsonObject{{u"id"_s, row[u"id"_s]}}}})
                 .status(),
             0);
    const auto list =
        admin->call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s}, {u"where"_s, QJsonObject{}}});
    // Deleted rows are no longer listed.
    QCOMPARE(list.json.value(u"data"_s).toArray().size(), 0);
    // A bad value is refused and stores nothing.
    QJsonObject bad = goods(newId(), u"0002"_s, u"x"_s);
    bad.insert(u"goodspricein"_s, u"abc"_s);
    // One request with a valid row and a row whose price is text: the whole request is refused.
    QVERIFY(admin
                ->call(u"savetable"_s,
                       tableText(u"goodsinfo"_s, {goods(newId(), u"3"_s, u"ok"_s), bad}))
                .status() < 0);
    // records 0 shows that the valid row of the refused request was not stored either.
    QCOMPARE(
        admin->call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s}, {u"where"_s, QJsonObject{}}})
            .json[u"page"_s][u"records"_s]
            .toInt(),
        0);
}

void TstService::filtersOfAPerson()
{
    auto admin = newUnit();
    QVERIFY(admin);
    // Four goods with stock 0, 10, 20 and 30. The first three have goodsspeci 标准 and the fourth
    // has a null there.
    QJsonArray rows;
    const QStringList names{u"螺丝 M4"_s, u"螺母 50%"_s, u"O'Brien 扳手"_s, u"钳子"_s};
    for (qsizetype i = 0; i < names.size(); ++i)
        rows.append(WireRows::with(goods(newId(), u"F%1"_s.arg(i), names[i], double(i * 10)),
                                   {{u"goodsspeci"_s, i == 3 ? QJsonValue() : u"标准"_s}}));
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsinfo"_s, rows)).status(), 0);
    // Runs one selecttable with the given filter rows in goodsno order and returns the names
    // found. When refusal is given, it receives the message of a failed call, or an empty string.
    const auto listed = [&](const QJsonArray &filter, QString *refusal = nullptr) {
        const auto r = admin->call(
            u"selecttable"_s,
            {{u"table"_s, u"goodsinfo"_s},
             {u"where"_s, QJsonObject{{u"filter"_s, filter}, {u"orderby"_s, u"goodsno"_s}}}});
        if (refusal)
            *refusal = r.status() < 0 ? r.message() : QString();
        QStringList found;
        for (const QJsonValue &row : r.json[u"data"_s].toArray())
            found.append(row[u"goodsname"_s].toString());
        return found;
    };
    // One filter row: a column, an operator, a value, and the join that links it to the row
    // before.
    const auto row = [](const QString &column, const QString &op, const QJsonValue &value,
                        const QString &join = u"and"_s) {
        return QJsonObject{
            {u"column"_s, column}, {u"op"_s, op}, {u"value"_s, value}, {u"join"_s, join}};
    };
    // typed wildcards and quotes are the person's text, not patterns
    QCOMPARE(listed({row(u"goodsname"_s, u"contains"_s, u"50%"_s)}), QStringList{names[1]});
    QCOMPARE(listed({row(u"goodsname"_s, u"startswith"_s, u"O'B"_s)}), QStringList{names[2]});
    // either of two, and a range of stock
    QCOMPARE(listed({row(u"goodsname"_s, u"startswith"_s, u"螺"_s), row(u"goodsnum"_s, u"ge"_s, 20),
                     row(u"goodsname"_s, u"equals"_s, u"钳子"_s, u"or"_s)}),
             QStringList{names[3]});
    // Above, the two 螺 names fail stock ≥ 20 (they hold 0 and 10), leaving only 钳子 from the or
    // row. Here, stock below 15 gives the first two names, 0 and 10, and both have a
    // specification.
    QCOMPARE(listed({row(u"goodsnum"_s, u"lt"_s, 15), row(u"goodsspeci"_s, u"notempty"_s, {})}),
             (QStringList{names[0], names[1]}));
    // The fourth row's null specification counts as not equal to 标准, while the three rows that
    // hold it drop out.
    QCOMPARE(listed({row(u"goodsspeci"_s, u"notequals"_s, u"标准"_s)}), QStringList{names[3]});
    // a column the list does not have is refused in words
    QString refusal;
    // userpwd is not a column of the goods list. The call fails, lists nothing, and names the
    // column.
    QVERIFY(listed({row(u"userpwd"_s, u"equals"_s, u"x"_s)}, &refusal).isEmpty());
    QCOMPARE(refusal, u"不能按字段[userpwd]过滤"_s);
}

void TstService::conditionsOfThePages()
{
    auto admin = newUnit();
    QVERIFY(admin);
    const QString g1 = newId();
    const QString cash = newId();
    // One goods row and one cash account for the bills and the entry below.
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsinfo"_s, {goods(g1, u"A1"_s, u"螺丝"_s)}))
                 .status(),
             0);
    QCOMPARE(admin
                 ->call(u"savetable"_s,
                        tableText(u"finainfo"_s,
                                  {QJsonObject{{u"id"_s, cash}, {u"finaname"_s, u"现金"_s}}}))
                 .status(),
             0);
    // A purchase dated today, a sale dated today with a time, an old purchase.
    const QString b1 = newId(), b2 = newId(), b3 = newId();
    // Lines for b1 (10 in) and b2 (4 out); b3 gets a header only.
    QCOMPARE(admin
                 ->call(u"savetable"_s, tableText(u"goodsdetail"_s, {line(newId(), b1, g1, 10, 1),
                                                                     line(newId(), b2, g1, 4, -1)}))
                 .status(),
             0);
    // b1 is dated today, b2 today at 18:30, and b3 in 2020.
    QCOMPARE(admin
                 ->call(u"savetable"_s,
                        tableText(u"goodsbatch"_s,
                                  {header(b1, 1), header(b2, 2, today() + u" 18:30:00"_s),
                                   header(b3, 1, u"2020-01-05 00:00:00"_s)}))
                 .status(),
             0);
    // A finance entry dated today on the cash account, with paytype 1.
    QJsonObject entry{{u"id"_s, newId()},  {u"paytype"_s, 1},          {u"busidate"_s, today()},
                      {u"finaid"_s, cash}, {u"finaname"_s, u"现金"_s}, {u"occuramt"_s, 12.5}};
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"finadetail"_s, {entry})).status(), 0);

    // Dates around today for the ranges: tomorrow, two days ago, and yesterday.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(u"yyyy-MM-dd"_s);
    const QString from = QDate::currentDate().addDays(-2).toString(u"yyyy-MM-dd"_s);
    const QString yesterday = QDate::currentDate().addDays(-1).toString(u"yyyy-MM-dd"_s);
    // One condition: the table or bracketed view, the wherestr text that the client pages send, an
    // optional order, and the number of rows expected.
    struct Case
    {
        QString table;
        QString where;
        QString order;
        int rows;
    };
    // Counts traced: purchases from two days ago to today find only b1, since b3 is dated 2020,
    // while reptype 1 over 2000 to 2050 finds both. The [goodsnumchange] cases up to tomorrow find
    // two movements, b1's purchase and b2's sale. 李四 matches no header, because every header names
    // 张三.
    const QList<Case> cases{
        {u"goodsbatch"_s, u"RepType=1 and busidate between '%1' and '%2'"_s.arg(from, today()),
         u"batchno"_s, 1},
        {u"goodsbatch"_s, u"RepType=2 and busidate between '%1' and '%1'"_s.arg(today()),
         u"batchno"_s, 1},
        {u"goodsbatch"_s, u"reptype=1 and busidate between '2000-01-01' and '2050-12-30'"_s,
         QString(), 2},
        {u"goodsbatch"_s,
         u"reptype=2 and busidate between '%1' and '%1' and custname = '张三' "_s.arg(today()),
         QString(), 1},
        {u"goodsbatch"_s,
         u"reptype=2 and busidate between '%1' and '%1' and custname = '李四' "_s.arg(today()),
         QString(), 0},
        {u"[querydetail]"_s, u"a.RepType=1 and a.busidate between '%1' and '%1'"_s.arg(today()),
         QString(), 1},
        {u"[querydetail]"_s,
         u"a.RepType=2 and a.busidate between '%1' and '%1' and custname = '张三' "_s.arg(today()),
         QString(), 1},
        {u"finadetail"_s, u"paytype=1 and busidate between '%1' and '%1'"_s.arg(today()),
         u"createdate"_s, 1},
        {u"finadetail"_s,
         u"a.createdate between '%1' and '%2' and b.finaname = '现金' "_s.arg(today(), tomorrow),
         u"createdate"_s, 1},
        {u"[goodsnumchange]"_s, u"a.createdate between '%1' and '%2'"_s.arg(today(), tomorrow),
         u"createdate"_s, 2},
        {u"[goodsnumchange]"_s,
         u"a.createdate between '%1' and '%2' and b.goodsname = '螺丝' "_s.arg(today(), tomorrow),
         u"createdate"_s, 2},
        {u"[goodsnumchange]"_s, u"a.createdate between '2000-01-01' and '2000-01-02'"_s,
         u"createdate"_s, 0},
        // "昨天" on the query pages: from yesterday up to the start of today, nothing of today.
        {u"[goodsnumchange]"_s, u"a.createdate between '%1' and '%2'"_s.arg(yesterday, today()),
         u"createdate"_s, 0},
        {u"finadetail"_s, u"a.createdate between '%1' and '%2'"_s.arg(yesterday, today()),
         u"createdate"_s, 0},
    };
    // Each case runs through selecttable. A failed call prints the condition with the service's
    // message; a wrong count prints the table with the condition.
    for (const Case &c : cases) {
        QJsonObject where{{u"wherestr"_s, c.where}};
        if (!c.order.isEmpty())
            where.insert(u"orderby"_s, c.order);
        const auto r = admin->call(
            u"selecttable"_s,
            {{u"unitid"_s, admin->unitid()}, {u"table"_s, c.table}, {u"where"_s, where}});
        QVERIFY2(r.status() == 0, qPrintable(c.where + u" → "_s + r.message()));
        QVERIFY2(r.json.value(u"data"_s).toArray().size() == c.rows,
                 qPrintable(c.table + u": "_s + c.where));
    }
    // The bill editor loads its lines with an extra member and an order.
    const auto lines =
        admin->call(u"selecttable"_s,
                    {{u"table"_s, u"goodsdetail"_s},
                     {u"where"_s, QJsonObject{{u"batchid"_s, b1}, {u"orderby"_s, u"recno"_s}}}});
    QCOMPARE(lines.json.value(u"data"_s).toArray().size(), 1);
    // Stock movements carry the goods columns and their bill's number and kind, also after
    // the bill was deleted (its reversal is traced to it as well).
    QCOMPARE(admin
                 ->call(u"deletetable"_s,
                        {{u"table"_s, u"goodsbatch"_s}, {u"where"_s, QJsonObject{{u"id"_s, b2}}}})
                 .status(),
             0);
    // b1's number, which the service gave when b1's header was stored.
    const auto bills = admin->call(u"selecttable"_s, {{u"table"_s, u"goodsbatch"_s},
                                                      {u"where"_s, QJsonObject{{u"id"_s, b1}}}});
    const QString b1No = bills.json.value(u"data"_s).toArray().first()[u"batchno"_s].toString();
    QVERIFY(!b1No.isEmpty());
    const auto moves = admin->call(
        u"selecttable"_s, {{u"table"_s, u"[goodsnumchange]"_s}, {u"where"_s, QJsonObject{}}});
    const QJsonArray moved = moves.json.value(u"data"_s).toArray();
    QCOMPARE(moved.size(), 3);           // the purchase, the sale and the sale's reversal
    QMap<QString, QList<double>> byBill; // "number kind" → quantities
    for (const QJsonValue &m : moved) {
        QCOMPARE(m[u"goodsname"_s].toString(), u"螺丝"_s);
        QVERIFY(!m[u"batchno"_s].toString().isEmpty());
        // Any movement not of b1 is keyed as b2, the only other bill with lines. The kind arrives
        // as a JSON value and is turned into text for the key.
        const QString key = m[u"batchid"_s].toString() == b1 ? u"b1 "_s : u"b2 "_s;
        byBill[key + m[u"reptype"_s].toVariant().toString()].append(m[u"goodsnum"_s].toDouble());
        if (m[u"batchid"_s].toString() == b1)
            QCOMPARE(m[u"batchno"_s].toString(), b1No);
    }
    // b1's purchase moved +10. b2's sale moved -4 and its reversal +4; the two are sorted, so
    // their order in the reply does not matter.
    QCOMPARE(byBill.value(u"b1 1"_s), QList<double>{10});
    QList<double> sale = byBill.value(u"b2 2"_s);
    std::sort(sale.begin(), sale.end());
    QCOMPARE(sale, (QList<double>{-4, 4}));
    // a find text finds the movements of a bill by its number
    const auto byNumber =
        admin->call(u"selecttable"_s, {{u"table"_s, u"[goodsnumchange]"_s},
                                       {u"where"_s, QJsonObject{{u"findstr"_s, b1No}}}});
    // The find text b1No finds b1's single movement.
    QCOMPARE(byNumber.json.value(u"data"_s).toArray().size(), 1);
    // Find texts: wildcards are plain characters.
    const auto found =
        admin->call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s},
                                       {u"where"_s, QJsonObject{{u"findstr"_s, u"螺"_s}}}});
    // 螺 finds the one goods row; % finds nothing, because no name contains a percent sign.
    QCOMPARE(found.json.value(u"data"_s).toArray().size(), 1);
    const auto wildcard =
        admin->call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s},
                                       {u"where"_s, QJsonObject{{u"findstr"_s, u"%"_s}}}});
    QCOMPARE(wildcard.json.value(u"data"_s).toArray().size(), 0);
}

void TstService::hostileSelections_data()
{
    // Each row is a request that must be refused with a message: conditions that try to widen a
    // query, orders and tables that name other data, tables outside the client's lists, and
    // malformed page, download and save bodies.
    QTest::addColumn<QString>("busi");
    QTest::addColumn<QString>("body");
    QTest::newRow("or tautology")
        << u"selecttable"_s << uR"x({"table":"goodsinfo","where":{"wherestr":"1=1 or 1=1"}})x"_s;
    QTest::newRow("union")
        << u"selecttable"_s
        << uR"x({"table":"goodsinfo","where":{"wherestr":"goodsno='1' union select * from userinfo"}})x"_s;
    QTest::newRow("order injection")
        << u"selecttable"_s
        << uR"x({"table":"goodsinfo","where":{"orderby":"(select userpwd from userinfo)"}})x"_s;
    QTest::newRow("order by password")
        << u"selecttable"_s << uR"x({"table":"userinfo","where":{"orderby":"userpwd"}})x"_s;
    QTest::newRow("where password")
        << u"selecttable"_s << uR"x({"table":"userinfo","where":{"wherestr":"userpwd = 'x'"}})x"_s;
    QTest::newRow("extra member password")
        << u"selecttable"_s << uR"x({"table":"userinfo","where":{"userpwd":"x"}})x"_s;
    QTest::newRow("extra member unknown")
        << u"selecttable"_s << uR"x({"table":"goodsinfo","where":{"1=1) or (1":"1"}})x"_s;
    QTest::newRow("table name injection")
        << u"selecttable"_s << uR"x({"table":"goodsinfo a, userinfo","where":{}})x"_s;
    // sessions and unitinfo are not lists that selecttable serves; the unit record is read through
    // getunitInfo.
    QTest::newRow("service table") << u"selecttable"_s << uR"x({"table":"sessions","where":{}})x"_s;
    QTest::newRow("unit table") << u"selecttable"_s << uR"x({"table":"unitinfo","where":{}})x"_s;
    QTest::newRow("where not object")
        << u"selecttable"_s << uR"x({"table":"goodsinfo","where":"1=1"})x"_s;
    QTest::newRow("page table injection")
        << u"selectpage"_s << uR"x({"page":{"pageindex":0,"table":"userinfo u --","where":{}}})x"_s;
    QTest::newRow("page where injection")
        << u"selectpage"_s
        << uR"x({"page":{"pageindex":1,"table":"goodsinfo","where":{"wherestr":"1=1"}}})x"_s;
    // A page object without pageindex, and a page that is an array, are refused.
    QTest::newRow("page without index")
        << u"selectpage"_s << uR"x({"page":{"table":"goodsinfo"}})x"_s;
    QTest::newRow("page not object") << u"selectpage"_s << uR"x({"page":[1]})x"_s;
    // User rows cannot be downloaded, and a stamp must be a number rather than an expression.
    QTest::newRow("download users")
        << u"download"_s << uR"x({"table":"userinfo","updatetime":"0","id":""})x"_s;
    QTest::newRow("download stamp text")
        << u"download"_s << uR"x({"table":"goodsinfo","updatetime":"0 or 1=1","id":""})x"_s;
    // Neither sessions nor the goodsnumlog journal is a table that a client may save.
    QTest::newRow("save service table")
        << u"savetable"_s << uR"x({"table":"sessions","data":[{"id":"1"}]})x"_s;
    QTest::newRow("save journal") << u"savetable"_s
                                  << uR"x({"table":"goodsnumlog","data":[{"id":"1"}]})x"_s;
    // Rows without an id, data that is not an array, and deletes by a condition rather than by id
    // are all refused.
    QTest::newRow("save without id")
        << u"savetable"_s << uR"x({"table":"goodsinfo","data":[{"goodsname":"x"}]})x"_s;
    QTest::newRow("save data not array")
        << u"savetable"_s << uR"x({"table":"goodsinfo","data":{"id":"1"}})x"_s;
    QTest::newRow("delete by condition")
        << u"deletetable"_s << uR"x({"table":"goodsinfo","where":{"wherestr":"1=1"}})x"_s;
    // A goods code of 300 characters, built with tableText and sent as JSON text.
    QTest::newRow("too long text")
        << u"savetable"_s
        << QString::fromUtf8(
               QJsonDocument(
                   tableText(u"goodsinfo"_s,
                             {QJsonObject{{u"id"_s, u"1"_s}, {u"goodsno"_s, QString(300, u'x')}}}))
                   .toJson());
}

void TstService::hostileSelections()
{
    QFETCH(QString, busi);
    QFETCH(QString, body);
    // Static, so one unit serves every row: the first row creates it and it is kept for the rest
    // of the run.
    static std::unique_ptr<TWireClient> client = newUnit();
    QVERIFY(client);
    const auto r = client->callRaw(busi, body.toUtf8());
    // On failure, the raw reply is printed to show what came back.
    QVERIFY2(r.status() < 0, r.raw.constData());
    QVERIFY(!r.message().isEmpty());
    // No reply may contain a stored hash text.
    QVERIFY(!r.raw.contains("argon2"));
}

void TstService::valuesOutOfBounds_data()
{
    QTest::addColumn<QString>("busi");
    QTest::addColumn<QString>("body"); // rows use the id BOUNDS1, which must stay unsaved
    QTest::addColumn<QString>("message");
    // Builds the JSON text that saves one row with id BOUNDS1, changeflag 1, and the given
    // members.
    const auto save = [](const QString &table, const QString &members) {
        return uR"x({"table":"%1","data":[{"id":"BOUNDS1","changeflag":1,%2}]})x"_s.arg(table,
                                                                                        members);
    };
    QTest::newRow("find text with NUL")
        << u"selecttable"_s << uR"x({"table":"goodsinfo","where":{"findstr":"a\u0000b"}})x"_s
        << u"字段[findstr]含有无效字符！"_s;
    QTest::newRow("id with NUL") << u"deletetable"_s
                                 << uR"x({"table":"goodsinfo","where":{"id":"BOUNDS1\u0000"}})x"_s
                                 << u"字段[id]含有无效字符！"_s;
    QTest::newRow("row id with NUL")
        << u"savetable"_s
        << uR"x({"table":"goodsinfo","data":[{"id":"BOUNDS1\u0000x","goodsname":"n"}]})x"_s
        << u"字段[id]含有无效字符！"_s;
    QTest::newRow("condition with NUL")
        << u"selecttable"_s
        << uR"x({"table":"goodsinfo","where":{"wherestr":"goodsno = 'a\u0000'"}})x"_s
        << u"字段[wherestr]含有无效字符！"_s;
    // Numbers past the bounds of their field; each message names that field.
    QTest::newRow("stock 1e308") << u"savetable"_s << save(u"goodsinfo"_s, u"\"goodsnum\":1e308"_s)
                                 << u"字段[goodsnum]超出范围"_s;
    QTest::newRow("price -1e308") << u"savetable"_s
                                  << save(u"goodsinfo"_s, u"\"goodspriceout\":-1e308"_s)
                                  << u"字段[goodspriceout]超出范围"_s;
    // 1000000000000 is refused for goodspricein.
    QTest::newRow("price past the capitals")
        << u"savetable"_s << save(u"goodsinfo"_s, u"\"goodspricein\":1000000000000"_s)
        << u"字段[goodspricein]超出范围"_s;
    QTest::newRow("quantity 1e308")
        << u"savetable"_s
        << save(u"goodsdetail"_s, u"\"goodsnum\":1e308,\"goodsnumdir\":1,\"batchid\":\"B\""_s)
        << u"字段[goodsnum]超出范围"_s;
    // An amount sent as text is still read as a number and checked against its range.
    QTest::newRow("amount as text")
        << u"savetable"_s << save(u"finadetail"_s, u"\"occuramt\":\"-1e300\",\"paytype\":1"_s)
        << u"字段[occuramt]超出范围"_s;
    // userright 0.5 is not a whole number; 3 lies above the rights 0 to 2 that the tests use.
    QTest::newRow("right 0.5") << u"savetable"_s
                               << save(u"userinfo"_s, uR"x("username":"half","userpwd":"p",)x"
                                                      uR"x("userright":0.5)x"_s)
                               << u"字段[userright]不是整数"_s;
    QTest::newRow("right 3") << u"savetable"_s
                             << save(u"userinfo"_s,
                                     u"\"username\":\"three\",\"userpwd\":\"p\",\"userright\":3"_s)
                             << u"字段[userright]超出范围"_s;
    // reptype 7 lies outside the bill kinds.
    QTest::newRow("bill kind 7") << u"savetable"_s << save(u"goodsbatch"_s, u"\"reptype\":7"_s)
                                 << u"字段[reptype]超出范围"_s;
    // changeflag 1e20 in a row with no other member.
    QTest::newRow("change flag 1e20") << u"savetable"_s
                                      << u"{\"table\":\"goodsinfo\",\"data\":[{\"id\":\"BOUNDS1\","
                                         "\"changeflag\":1e20}]}"_s
                                      << u"字段[changeflag]超出范围"_s;
    // Numbers in conditions are checked too, both in a wherestr and in a where member, and each
    // refusal names the field.
    QTest::newRow("condition number 1e20")
        << u"selecttable"_s
        << uR"x({"table":"goodsinfo","where":{"wherestr":"goodsnum = 100000000000000000000"}})x"_s
        << u"字段[goodsnum]的条件值超出范围"_s;
    QTest::newRow("condition kind 1.5")
        << u"selecttable"_s << uR"x({"table":"goodsbatch","where":{"reptype":1.5}})x"_s
        << u"字段[reptype]的条件值超出范围"_s;
    // pageindex and the download stamp at 1e308 get the paging and the sync error texts.
    QTest::newRow("page 1e308")
        << u"selectpage"_s << uR"x({"page":{"pageindex":1e308,"table":"goodsinfo","where":{}}})x"_s
        << u"分页参数错误！"_s;
    QTest::newRow("stamp 1e308") << u"download"_s
                                 << uR"x({"table":"goodsinfo","updatetime":1e308,"id":""})x"_s
                                 << u"同步参数错误！"_s;
}

void TstService::valuesOutOfBounds()
{
    QFETCH(QString, busi);
    QFETCH(QString, body);
    QFETCH(QString, message);
    // Static as in hostileSelections, but a unit apart, since each function holds its own static.
    static std::unique_ptr<TWireClient> client = newUnit();
    QVERIFY(client);
    const auto r = client->callRaw(busi, body.toUtf8());
    QVERIFY2(r.status() < 0, r.raw.constData());
    // The exact text is compared, so the field named is the one out of bounds.
    QCOMPARE(r.message(), message);
    // Parses the body back to find its table, then checks that no row BOUNDS1 was stored there.
    // The row with a NUL in its id is looked up by BOUNDS1 as well.
    const QJsonObject table = QJsonDocument::fromJson(body.toUtf8()).object();
    if (busi == u"savetable"_s) {
        const auto check =
            client->call(u"selecttable"_s, {{u"table"_s, table[u"table"_s]},
                                            {u"where"_s, QJsonObject{{u"id"_s, u"BOUNDS1"_s}}}});
        QCOMPARE(check.status(), 0);
        QCOMPARE(check.json[u"data"_s].toArray().size(), 0);
    }
}

void TstService::sessionsFollowTheUser()
{
    // boss-pass is used again below, when a second client logs in as boss.
    auto admin = newUnit(u"boss-pass"_s);
    QVERIFY(admin);
    QJsonObject clerk{{u"id"_s, newId()},
                      {u"username"_s, u"clerk"_s},
                      {u"userpwd"_s, u"clerk-pass"_s},
                      {u"userright"_s, 1},
                      {u"changeflag"_s, 1}};
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"userinfo"_s, {clerk})).status(), 0);
    // Two sessions of the same clerk.
    TWireClient counter(m_service->port()), office(m_service->port());
    QVERIFY(counter.login(admin->unitid(), u"clerk"_s, u"clerk-pass"_s));
    QVERIFY(office.login(admin->unitid(), u"clerk"_s, u"clerk-pass"_s));
    // Saves one new goods row through the given client and returns the reply.
    const auto writeGoods = [](TWireClient &c) {
        return c.call(u"savetable"_s,
                      tableText(u"goodsinfo"_s, {goods(newId(), u"1"_s, u"螺丝"_s)}));
    };
    QCOMPARE(writeGoods(counter).status(), 0);

    // Demoted to reader: the open session writes no more, but still reads.
    clerk.remove(u"userpwd"_s);
    clerk.insert(u"userright"_s, 2);
    clerk.insert(u"changeflag"_s, 2);
    // The clerk row is sent again without a password, as an edit with right 2.
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"userinfo"_s, {clerk})).status(), 0);
    // The counter session, still open, can no longer write.
    QVERIFY(writeGoods(counter).status() < 0);
    QCOMPARE(office.call(u"heart"_s, {}).status(), -9); // the rights change ended both
    // A fresh login as reader gets the reader's refusal text.
    QVERIFY(counter.login(admin->unitid(), u"clerk"_s, u"clerk-pass"_s));
    QCOMPARE(writeGoods(counter).message(), u"您是阅读员，没有权限修改数据！"_s);
    // Reading still works, even with no where member.
    QCOMPARE(counter.call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s}}).status(), 0);

    // A password change ends the user's other sessions and keeps the one that made it.
    TWireClient second(m_service->port());
    // A second session of boss, beside admin.
    QVERIFY(second.login(admin->unitid(), u"boss"_s, u"boss-pass"_s));
    // Fetches boss's own row and sends it back as an edit with a new password.
    const auto self =
        admin->call(u"selecttable"_s, {{u"table"_s, u"userinfo"_s},
                                       {u"where"_s, QJsonObject{{u"username"_s, u"boss"_s}}}});
    QJsonObject boss = self.json[u"data"_s].toArray().first().toObject();
    boss.insert(u"userpwd"_s, u"new-boss-pass"_s);
    boss.insert(u"changeflag"_s, 2);
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"userinfo"_s, {boss})).status(), 0);
    // second gets -9, the same status as the sessions ended by the rights change. admin, which
    // made the change, keeps its session.
    QCOMPARE(second.call(u"heart"_s, {}).status(), -9);
    QCOMPARE(admin->call(u"heart"_s, {}).status(), 0);
    QCOMPARE(counter.call(u"heart"_s, {}).status(), 0); // another user's session stays

    // The operator's password reset ends the sessions too.
    QCOMPARE(m_service->command({u"reset-password"_s, admin->unitid(), u"clerk"_s, u"p2"_s}), 0);
    // The reset of the clerk's password ends counter as well.
    QCOMPARE(counter.call(u"heart"_s, {}).status(), -9);
}

void TstService::paging()
{
    auto admin = newUnit();
    QVERIFY(admin);
    QJsonArray rows;
    // 45 goods coded G000 to G044, padded to three digits so that text order equals number order.
    for (int i = 0; i < 45; ++i)
        rows.append(goods(newId(), u"G%1"_s.arg(i, 3, 10, QLatin1Char('0')), u"goods %1"_s.arg(i)));
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsinfo"_s, rows)).status(), 0);
    // The first selecttable returns page 0 and a page object; its order text has upper case and
    // trailing spaces.
    const auto first = admin->call(
        u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s},
                           {u"where"_s, QJsonObject{{u"orderby"_s, u"goodsno DESC  "_s}}}});
    QJsonObject page = first.json.value(u"page"_s).toObject();
    // 45 rows at 20 per page make 3 pages of 20, 20 and 5, and page 0 in descending order starts
    // at G044.
    QCOMPARE(page.value(u"records"_s).toInt(), 45);
    QCOMPARE(page.value(u"pagenum"_s).toInt(), 3);
    QCOMPARE(page.value(u"pageindex"_s).toInt(), 0);
    QCOMPARE(first.json[u"data"_s].toArray().first()[u"goodsno"_s].toString(), u"G044"_s);
    QStringList seen;
    // Feeds the returned page object back with each index, and each reply names the index it
    // served.
    for (int index = 0; index < 3; ++index) {
        page.insert(u"pageindex"_s, index);
        const auto r =
            admin->call(u"selectpage"_s, {{u"unitid"_s, admin->unitid()}, {u"page"_s, page}});
        QCOMPARE(r.status(), 0);
        for (const QJsonValue &row : r.json.value(u"data"_s).toArray())
            seen.append(row[u"goodsno"_s].toString());
        QCOMPARE(r.json[u"page"_s][u"pageindex"_s].toInt(), index);
    }
    // 45 codes in all, from G044 down to G000, with none seen twice.
    QCOMPARE(seen.size(), 45);
    QCOMPARE(seen.first(), u"G044"_s);
    QCOMPARE(seen.last(), u"G000"_s);
    seen.removeDuplicates();
    QCOMPARE(seen.size(), 45);

    // Ascending, page after page with the page object each reply returns (it carries where
    // the page ended); a goods row without a code comes first. Rows added meanwhile do not
    // shift later pages.
    QJsonObject noCode = goods(newId(), QString(), u"no code"_s);
    // The row without goodsno; toString below gives "-" for the missing member, which sorts it
    // first.
    noCode.remove(u"goodsno"_s);
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsinfo"_s, {noCode})).status(), 0);
    // Ascending by default.
    auto r =
        admin->call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s}, {u"where"_s, QJsonObject{}}});
    QStringList ascending;
    for (int index = 0;; ++index) {
        for (const QJsonValue &row : r.json.value(u"data"_s).toArray())
            ascending.append(row[u"goodsno"_s].toString(u"-"_s));
        page = r.json.value(u"page"_s).toObject();
        // After page 0 is read, a row coded A is added. It sorts before G000, on the page already
        // read, and must not shift the pages after it.
        if (index == 0)
            QCOMPARE(admin
                         ->call(u"savetable"_s,
                                tableText(u"goodsinfo"_s, {goods(newId(), u"A"_s, u"early"_s)}))
                         .status(),
                     0);
        // Stops at the last page, as counted by the latest reply.
        if (index + 1 >= page.value(u"pagenum"_s).toInt())
            break;
        page.insert(u"pageindex"_s, index + 1);
        r = admin->call(u"selectpage"_s, {{u"page"_s, page}});
        QCOMPARE(r.status(), 0);
    }
    // 46 = 45 coded rows plus the one without a code. Row A is not among them, since it joined
    // page 0 after that page was read.
    QCOMPARE(ascending.size(), 46);
    QCOMPARE(ascending.first(), u"-"_s);
    QCOMPARE(ascending.at(1), u"G000"_s);
    QCOMPARE(ascending.last(), u"G044"_s);
    ascending.removeDuplicates();
    QCOMPARE(ascending.size(), 46);

    // A cursor that does not fit the order is not used; the page is read by its number.
    page.insert(u"pageindex"_s, 1);
    // page is the last page object of the ascending run, set to page 1 with a cursor of three
    // values that match no order.
    page.insert(u"cursor"_s,
                QJsonObject{{u"index"_s, 0}, {u"after"_s, QJsonArray{1, u"x"_s, u"y"_s}}});
    const auto forged = admin->call(u"selectpage"_s, {{u"page"_s, page}});
    QCOMPARE(forged.status(), 0);
    // Page 1, read by its number, is full with 20 rows.
    QCOMPARE(forged.json[u"data"_s].toArray().size(), 20);
}

void TstService::deepPagesByNumber_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("orderby");
    QTest::addColumn<QString>("findstr");
    QTest::addColumn<int>("firstNo"); // the code of the first row of page 11, the 12th page
    QTest::addColumn<int>("step");
    // Ascending goods: page 11 holds rows 220 to 239, so the codes run from 0220 upward by one.
    QTest::newRow("goods") << u"goodsinfo"_s << QString() << QString() << 220 << 1;
    // Descending over 480 rows: row 220 from the top is code 479 − 220 = 259, and the codes fall
    // by one.
    QTest::newRow("goods, descending")
        << u"goodsinfo"_s << u"goodsno desc"_s << QString() << 259 << -1;
    // every second row: "even" names
    QTest::newRow("goods, find text") << u"goodsinfo"_s << QString() << u"even"_s << 440 << 2;
    // The joined view of bill lines uses the goodsno that each line carries, in line order.
    QTest::newRow("bill lines with their bills")
        << u"[querydetail]"_s << QString() << QString() << 220 << 1;
}

// Pages far down a list, reached by number, hold the rows that belong there in every list:
// a plain table, a joined view, either order, with a find text.
void TstService::deepPagesByNumber()
{
    QFETCH(QString, table);
    QFETCH(QString, orderby);
    QFETCH(QString, findstr);
    QFETCH(int, firstNo);
    QFETCH(int, step);
    auto admin = newUnit();
    QVERIFY(admin);
    // 480 rows make 24 pages of 20, so page 11 lies deep in each list.
    constexpr int Rows = 480;
    const QString bill = newId();
    QJsonArray goodsRows, lines;
    // Row i gets code i in four digits, the name even or odd by i, and one sale line of quantity 1
    // with recno i and the same code, all in one bill.
    for (int i = 0; i < Rows; ++i) {
        const QString id = newId();
        goodsRows.append(
            goods(id, u"%1"_s.arg(i, 4, 10, QLatin1Char('0')), i % 2 ? u"odd"_s : u"even"_s));
        QJsonObject l = line(newId(), bill, id, 1, -1);
        l.insert(u"recno"_s, i);
        l.insert(u"goodsno"_s, u"%1"_s.arg(i, 4, 10, QLatin1Char('0')));
        lines.append(l);
    }
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsinfo"_s, goodsRows)).status(), 0);
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsdetail"_s, lines)).status(), 0);
    // The header goes last, after the goods and lines it names.
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsbatch"_s, {header(bill, 2)})).status(),
             0);

    QJsonObject where;
    if (!orderby.isEmpty())
        where.insert(u"orderby"_s, orderby);
    if (!findstr.isEmpty())
        where.insert(u"findstr"_s, findstr);
    // The first call returns the page object, which carries the table, the order and the find
    // text; only its index is changed.
    const auto first = admin->call(u"selecttable"_s, {{u"table"_s, table}, {u"where"_s, where}});
    QCOMPARE(first.status(), 0);
    QJsonObject page = first.json.value(u"page"_s).toObject();
    page.insert(u"pageindex"_s, 11);
    const auto r = admin->call(u"selectpage"_s, {{u"page"_s, page}});
    QCOMPARE(r.status(), 0);
    const QJsonArray data = r.json.value(u"data"_s).toArray();
    QCOMPARE(data.size(), 20); // the service's page size in these tests
    // Row i of the page has code firstNo + i * step. For the find text, page 11 starts at the
    // 220th even row, code 440, and each next even code is 2 further.
    for (int i = 0; i < data.size(); ++i)
        QCOMPARE(data.at(i)[u"goodsno"_s].toString(),
                 u"%1"_s.arg(firstNo + i * step, 4, 10, QLatin1Char('0')));
}

void TstService::billMovesStockOnce()
{
    auto admin = newUnit();
    QVERIFY(admin);
    const QString g1 = newId(), g2 = newId(), bill = newId(), l1 = newId(), l2 = newId();
    // Stock 100 for g1 and 50 for g2.
    QCOMPARE(admin
                 ->call(u"savetable"_s, tableText(u"goodsinfo"_s, {goods(g1, u"1"_s, u"a"_s, 100),
                                                                   goods(g2, u"2"_s, u"b"_s, 50)}))
                 .status(),
             0);
    // Two sale lines in one bill: 10 of g1 and 5 of g2.
    const QJsonArray lines{line(l1, bill, g1, 10, -1), line(l2, bill, g2, 5, -1)};
    // Lines first, then the header, as the bill editor sends them; the header gets its number.
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsdetail"_s, lines)).status(), 0);
    const auto saved = admin->call(u"savetable"_s, tableText(u"goodsbatch"_s, {header(bill, 2)}));
    QCOMPARE(saved.status(), 0);
    // The sale's number starts with XS and today's date.
    const QString batchno = saved.json[u"data"_s].toArray().first()[u"batchno"_s].toString();
    QVERIFY2(batchno.startsWith(u"XS"_s + QDate::currentDate().toString(u"yyyyMMdd"_s)),
             qPrintable(batchno));
    // 100 − 10 = 90 and 50 − 5 = 45, moved when the header was stored.
    QCOMPARE(stockOf(*admin, g1), 90.0);
    QCOMPARE(stockOf(*admin, g2), 45.0);

    // Sent again unchanged: no movement; the number stays.
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsdetail"_s, lines)).status(), 0);
    const auto again = admin->call(u"savetable"_s, tableText(u"goodsbatch"_s, {header(bill, 2)}));
    QCOMPARE(again.json[u"data"_s].toArray().first()[u"batchno"_s].toString(), batchno);
    QCOMPARE(stockOf(*admin, g1), 90.0);

    // Changed lines move nothing until their bill is stored again, which moves the
    // difference; a line moved to other goods moves both.
    const auto post = [&] {
        // Stores the header again, which moves the stock by the difference between the lines as
        // they now are and as they were last moved.
        return admin->call(u"savetable"_s, tableText(u"goodsbatch"_s, {header(bill, 2)})).status();
    };
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsdetail"_s, {line(l1, bill, g1, 12, -1)}))
                 .status(),
             0);
    // l1 is changed to 12: the stock stays 90 until the header is stored, then becomes 90 − 2 =
    // 88.
    QCOMPARE(stockOf(*admin, g1), 90.0);
    QCOMPARE(post(), 0);
    QCOMPARE(stockOf(*admin, g1), 88.0);
    // l2 moves from g2 to g1: g1 loses 5 more (83) and g2 gets its 5 back (50).
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsdetail"_s, {line(l2, bill, g1, 5, -1)}))
                 .status(),
             0);
    QCOMPARE(post(), 0);
    QCOMPARE(stockOf(*admin, g1), 83.0);
    QCOMPARE(stockOf(*admin, g2), 50.0);
    // A line deleted within the bill returns its stock.
    QJsonObject gone = line(l2, bill, g1, 5, -1);
    // changeflag 3 deletes l2; after the post, g1 is 83 + 5 = 88.
    gone.insert(u"changeflag"_s, 3);
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsdetail"_s, {gone})).status(), 0);
    QCOMPARE(post(), 0);
    QCOMPARE(stockOf(*admin, g1), 88.0);
    // A second bill gets the next number.
    const QString bill2 = newId();
    // Another sale dated today; its number sorts after the first.
    const auto second = admin->call(u"savetable"_s, tableText(u"goodsbatch"_s, {header(bill2, 2)}));
    QVERIFY(second.json[u"data"_s].toArray().first()[u"batchno"_s].toString() > batchno);
    // Deleting the bill reverses what is left and hides its lines.
    QCOMPARE(admin
                 ->call(u"deletetable"_s,
                        {{u"table"_s, u"goodsbatch"_s}, {u"where"_s, QJsonObject{{u"id"_s, bill}}}})
                 .status(),
             0);
    // Deleting the bill returns the 12 of l1: 88 + 12 = 100.
    QCOMPARE(stockOf(*admin, g1), 100.0);
    const auto left =
        admin->call(u"selecttable"_s, {{u"table"_s, u"goodsdetail"_s},
                                       {u"where"_s, QJsonObject{{u"batchid"_s, bill}}}});
    QCOMPARE(left.json[u"data"_s].toArray().size(), 0);
    // A client's stale copy of the goods row does not overwrite the stock.
    QJsonObject stale = goods(g1, u"1"_s, u"a renamed"_s, 999);
    // An edit of g1 that sends 999 as goodsnum; the stock stays 100.
    stale.insert(u"changeflag"_s, 2);
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsinfo"_s, {stale})).status(), 0);
    QCOMPARE(stockOf(*admin, g1), 100.0);
    // A line without a valid direction is refused.
    QJsonObject noDirection = line(newId(), bill2, g1, 1, 0);
    // A line with direction 0.
    QVERIFY(admin->call(u"savetable"_s, tableText(u"goodsdetail"_s, {noDirection})).status() < 0);
}

// A bill line whose goods, and a bill whose counterpart, is no row of the unit is refused with
// the names the client gave; nothing of the refused request is stored. A line saved before its
// goods were deleted may still be saved again unchanged.
void TstService::billsNameOnlyRowsOfTheUnit()
{
    auto admin = newUnit();
    auto other = newUnit();
    QVERIFY(admin && other);
    // g has stock 10 in this unit; foreign belongs to the other unit.
    const QString g = newId(), foreign = newId(), bill = newId(), l1 = newId();
    QCOMPARE(
        admin->call(u"savetable"_s, tableText(u"goodsinfo"_s, {goods(g, u"1"_s, u"电钻"_s, 10)}))
            .status(),
        0);
    QCOMPARE(other
                 ->call(u"savetable"_s,
                        tableText(u"goodsinfo"_s, {goods(foreign, u"9"_s, u"扳手"_s, 10)}))
                 .status(),
             0);

    struct TCase
    {
        QJsonObject line;
        QString message;
    };
    // One line names goods that no unit has, with a name and code as an import would give them;
    // the other names the other unit's goods.
    QJsonObject unknown = line(newId(), bill, newId(), 1, -1);
    unknown.insert(u"goodsname"_s, u"导入的锤子"_s);
    unknown.insert(u"goodsno"_s, u"000123"_s);
    QJsonObject otherUnits = line(newId(), bill, foreign, 1, -1);
    otherUnits.insert(u"goodsname"_s, u"扳手"_s);
    // Each refused line is sent after a valid line l1 in the same request. The message names the
    // goods as the client wrote them, with the code in brackets when one was given.
    for (const TCase &refused :
         {TCase{unknown, u"商品“导入的锤子（000123）”在本单位的商品资料中不存在"_s},
          TCase{otherUnits, u"商品“扳手”在本单位的商品资料中不存在"_s}}) {
        const auto r = admin->call(
            u"savetable"_s, tableText(u"goodsdetail"_s, {line(l1, bill, g, 2, -1), refused.line}));
        QVERIFY(r.status() < 0);
        QVERIFY2(r.message().startsWith(refused.message), qPrintable(r.message()));
        QCOMPARE(stockOf(*admin, g), 10.0); // the good line of the request is not stored either
    }

    // A header whose custid is no row of the unit; it is refused with the header's customer name.
    QJsonObject stranger = header(bill, 2);
    stranger.insert(u"custid"_s, newId());
    const auto r = admin->call(u"savetable"_s, tableText(u"goodsbatch"_s, {stranger}));
    QVERIFY(r.status() < 0);
    QVERIFY2(r.message().startsWith(u"往来单位“张三”在本单位的客户资料中不存在"_s),
             qPrintable(r.message()));

    // a counterpart of the unit, and no counterpart at all, are taken
    const QString cust = newId();
    QCOMPARE(
        admin
            ->call(u"savetable"_s, tableText(u"custinfo"_s, {QJsonObject{{u"id"_s, cust},
                                                                         {u"custno"_s, u"C1"_s},
                                                                         {u"custname"_s, u"张三"_s},
                                                                         {u"changeflag"_s, 1}}}))
            .status(),
        0);
    // The same bill with the unit's own customer is accepted, and so is a header without any
    // custid.
    QJsonObject known = header(bill, 2);
    known.insert(u"custid"_s, cust);
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsbatch"_s, {known})).status(), 0);
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsbatch"_s, {header(newId(), 2)})).status(),
             0);

    // the goods deleted after the line was saved: the line is saved again unchanged
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsdetail"_s, {line(l1, bill, g, 2, -1)}))
                 .status(),
             0);
    // After the goods row is deleted, line l1, which already names it, is still accepted, now with
    // quantity 3.
    QCOMPARE(admin
                 ->call(u"deletetable"_s,
                        {{u"table"_s, u"goodsinfo"_s}, {u"where"_s, QJsonObject{{u"id"_s, g}}}})
                 .status(),
             0);
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsdetail"_s, {line(l1, bill, g, 3, -1)}))
                 .status(),
             0);
    // but no new line takes the deleted goods
    QVERIFY(
        admin->call(u"savetable"_s, tableText(u"goodsdetail"_s, {line(newId(), bill, g, 1, -1)}))
            .status() < 0);
}

void TstService::negativeStockForbiddenByTheUnit()
{
    auto admin = newUnit();
    QVERIFY(admin);
    const QString drill = newId(), saw = newId(), bill = newId(), l1 = newId(), l2 = newId();
    // Drill stock 1.5 and saw stock 10.
    QCOMPARE(
        admin
            ->call(u"savetable"_s, tableText(u"goodsinfo"_s, {goods(drill, u"1"_s, u"电钻"_s, 1.5),
                                                              goods(saw, u"2"_s, u"手锯"_s, 10)}))
            .status(),
        0);
    // Saves the lines, then the header only if the lines were taken; it returns the first failing
    // reply, or else the header's reply.
    const auto saveBill = [&](const QJsonArray &lines, const QString &batchid, int reptype) {
        const auto saved = admin->call(u"savetable"_s, tableText(u"goodsdetail"_s, lines));
        return saved.status() != 0
                   ? saved
                   : admin->call(u"savetable"_s,
                                 tableText(u"goodsbatch"_s, {header(batchid, reptype)}));
    };
    // allowed by default: the sale takes the stock below zero
    QCOMPARE(saveBill({line(l1, bill, drill, 5, -1)}, bill, 2).status(), 0);
    // 1.5 − 5 = −3.5.
    QCOMPARE(stockOf(*admin, drill), -3.5);
    QJsonObject undo = line(l1, bill, drill, 5, -1);
    undo.insert(u"changeflag"_s, 3);
    // Deleting the line and storing the header returns the 5, back to 1.5.
    QCOMPARE(saveBill({undo}, bill, 2).status(), 0);
    QCOMPARE(stockOf(*admin, drill), 1.5);

    // "禁止负库存" set in the unit's settings: the same sale is refused as its bill is stored,
    // naming the goods and the shortfall, and nothing of it moves
    const QString rule = newId();
    // A syscfg row with key stockrule and code forbidnegative, where cfgtext 1 turns the rule on
    // and 0 turns it off. The same id is sent each time.
    const auto setRule = [&](const QString &text) {
        return admin
            ->call(u"savetable"_s,
                   tableText(u"syscfg"_s, {QJsonObject{{u"id"_s, rule},
                                                       {u"cfgkey"_s, u"stockrule"_s},
                                                       {u"cfgcode"_s, u"forbidnegative"_s},
                                                       {u"cfgtext"_s, text},
                                                       {u"changeflag"_s, 1}}}))
            .status();
    };
    QCOMPARE(setRule(u"1"_s), 0);
    const QString l3 = newId();
    // Drill 5 against 1.5 falls short by 3.5; saw 12 against 10 falls short by 2.
    const QJsonArray sale{line(l3, bill, drill, 5, -1), line(l2, bill, saw, 12, -1)};
    const auto refused = saveBill(sale, bill, 2);
    QVERIFY(refused.status() < 0);
    const QString message = refused.message();
    QVERIFY2(message.startsWith(u"已设置禁止负库存，库存不足："_s) &&
                 message.contains(u"电钻 差3.5"_s) && message.contains(u"手锯 差2"_s),
             qPrintable(message));
    // Neither goods moved.
    QCOMPARE(stockOf(*admin, drill), 1.5);
    QCOMPARE(stockOf(*admin, saw), 10.0);
    // down to zero passes; a purchase always passes
    QJsonObject noDrill = line(l3, bill, drill, 5, -1);
    noDrill.insert(u"changeflag"_s, 3);
    // With the drill line deleted and the saw line at 10, the saw drops to exactly 0, which the
    // rule allows.
    QCOMPARE(saveBill({noDrill, line(l2, bill, saw, 10, -1)}, bill, 2).status(), 0);
    QCOMPARE(stockOf(*admin, saw), 0.0);
    const QString purchase = newId();
    // A purchase of one saw leaves the saw at 1.
    QCOMPARE(saveBill({line(newId(), purchase, saw, 1, 1)}, purchase, 1).status(), 0);
    // and the rule taken back allows it again
    QCOMPARE(setRule(u"0"_s), 0);
    // The same sale sent again takes the drill to 1.5 − 5 = −3.5.
    QCOMPARE(saveBill(sale, bill, 2).status(), 0);
    QCOMPARE(stockOf(*admin, drill), -3.5);
}

void TstService::downloadInParts()
{
    auto admin = newUnit();
    QVERIFY(admin);
    QJsonArray rows;
    for (int i = 0; i < 120; ++i) // part size 50: three parts
        rows.append(QJsonObject{
            {u"id"_s, newId()}, {u"custno"_s, QString::number(i)}, {u"custname"_s, u"c"_s}});
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"custinfo"_s, rows)).status(), 0);
    // The stamp and id of the last row received start the next part; 0 and an empty id start from
    // the beginning.
    QString stamp = u"0"_s, id;
    QSet<QString> seen;
    int parts = 0;
    // parts grows after each part, so the parts of 50, 50 and 20 leave it at 3 when more turns
    // false.
    for (bool more = true; more; ++parts) {
        const auto r = admin->call(u"download"_s, {{u"table"_s, u"custinfo"_s},
                                                   {u"unitid"_s, admin->unitid()},
                                                   {u"updatetime"_s, stamp},
                                                   {u"id"_s, id}});
        QCOMPARE(r.status(), 0);
        more = r.json.value(u"more"_s).toBool();
        const QJsonArray data = r.json.value(u"data"_s).toArray();
        for (const QJsonValue &row : data)
            seen.insert(row[u"id"_s].toString());
        stamp = QString::number(data.last()[u"updatetime"_s].toInteger());
        id = data.last()[u"id"_s].toString();
    }
    QCOMPARE(parts, 3);
    // Every row arrived once: 120 distinct ids.
    QCOMPARE(seen.size(), 120);

    // "goodsnum" rows carry only the stock members and the cost the stock moves.
    const QString g = newId();
    QCOMPARE(admin->call(u"savetable"_s, tableText(u"goodsinfo"_s, {goods(g, u"1"_s, u"a"_s, 3)}))
                 .status(),
             0);
    const auto stock = admin->call(
        u"download"_s, {{u"table"_s, u"goodsnum"_s}, {u"updatetime"_s, u"0"_s}, {u"id"_s, u""_s}});
    const QJsonObject row = stock.json[u"data"_s].toArray().first().toObject();
    // keys() comes back sorted, so the expected list is in alphabetical order; these five members
    // are all that a goodsnum row holds.
    QCOMPARE(QStringList(row.keys()), (QStringList{u"changeflag"_s, u"goodscost"_s, u"goodsnum"_s,
                                                   u"goodsnumtime"_s, u"id"_s}));
    // The stock saved with the goods row, 3.
    QCOMPARE(row[u"goodsnum"_s].toDouble(), 3.0);
}

void TstService::uploadStampsRows()
{
    auto admin = newUnit();
    QVERIFY(admin);
    const QString a = newId(), b = newId();
    // An upload of one new syscfg row and one deletion, changeflag 3, of an id that was never
    // stored.
    const auto r = admin->call(
        u"upload"_s, tableText(u"syscfg"_s, {QJsonObject{{u"id"_s, a},
                                                         {u"cfgkey"_s, u"finaitem"_s},
                                                         {u"cfgcode"_s, u"get"_s},
                                                         {u"cfgtext"_s, u"销售\r\n服务"_s},
                                                         {u"changeflag"_s, 1}},
                                             QJsonObject{{u"id"_s, b}, {u"changeflag"_s, 3}}}));
    QCOMPARE(r.status(), 0);
    // The reply gives a positive stamp and the ids in the order they were sent.
    QVERIFY(r.json.value(u"updatetime"_s).toInteger() > 0);
    QCOMPARE(r.json.value(u"data"_s).toArray(), (QJsonArray{a, b}));
    const auto down = admin->call(
        u"download"_s, {{u"table"_s, u"syscfg"_s}, {u"updatetime"_s, u"0"_s}, {u"id"_s, u""_s}});
    const QJsonArray rows = down.json[u"data"_s].toArray();
    QCOMPARE(rows.size(), 2);
    for (const QJsonValue &row : rows) {
        // Both rows carry the upload's stamp. The new row is stored with changeflag 0 and the
        // deletion is kept with 3.
        QCOMPARE(row[u"updatetime"_s].toInteger(), r.json.value(u"updatetime"_s).toInteger());
        QCOMPARE(row[u"changeflag"_s].toInt(), row[u"id"_s].toString() == b ? 3 : 0);
    }
}

void TstService::heartbeatCommandOnce()
{
    auto admin = newUnit();
    QVERIFY(admin);
    // enable 0 means no command is waiting.
    QCOMPARE(admin->call(u"heart"_s, {}).json[u"data"_s][u"enable"_s].toString(), u"0"_s);
    // queue-command queues a msg for the unit; an unknown kind gets a nonzero exit code.
    QCOMPARE(m_service->command({u"queue-command"_s, admin->unitid(), u"msg"_s, u"今晚维护"_s}), 0);
    QVERIFY(m_service->command({u"queue-command"_s, admin->unitid(), u"format-disk"_s, u"x"_s}) !=
            0);
    // The heartbeat with unit, user and visit id in its body delivers the queued message with
    // enable 1, and the next heartbeat has nothing again.
    const auto r = admin->call(u"heart"_s, {{u"unitid"_s, admin->unitid()},
                                            {u"username"_s, u"boss"_s},
                                            {u"visitid"_s, admin->visitId()}});
    QCOMPARE(r.json[u"data"_s][u"key"_s].toString(), u"msg"_s);
    QCOMPARE(r.json[u"data"_s][u"value"_s].toString(), u"今晚维护"_s);
    QCOMPARE(r.json[u"data"_s][u"enable"_s].toString(), u"1"_s);
    QCOMPARE(admin->call(u"heart"_s, {}).json[u"data"_s][u"enable"_s].toString(), u"0"_s);
}

void TstService::updateCheck()
{
    TWireClient client(m_service->port());
    // With no update published, version 1.0.3 gets status 0.
    QCOMPARE(client.call(u"checkupdate"_s, {{u"ver"_s, u"1.0.3"_s}}).status(), 0);
    // The program file lives in a temporary directory, which is removed when dir goes out of
    // scope.
    QTemporaryDir dir;
    const QString program = dir.filePath(u"quelmor"_s);
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("new program bytes");
    file.close();
    // Publishes the file as 1.0.4 with a note and --confirm, which the reply must report as
    // confirm true.
    QCOMPARE(m_service->command(
                 {u"publish-update"_s, program, u"1.0.4"_s, u"修复问题"_s, u"--confirm"_s}),
             0);
    const auto r = client.call(u"checkupdate"_s, {{u"ver"_s, u"1.0.3"_s}});
    // Status 1 tells the 1.0.3 client that an update is there.
    QCOMPARE(r.status(), 1);
    const QJsonObject data = r.json.value(u"data"_s).toObject();
    QCOMPARE(data.value(u"ver"_s).toString(), u"1.0.4"_s);
    QCOMPARE(data.value(u"confirm"_s).toBool(), true);
    // The SHA-256 of the published bytes, written as hex.
    QCOMPARE(
        data.value(u"sha256"_s).toString(),
        QString::fromLatin1(
            QCryptographicHash::hash("new program bytes", QCryptographicHash::Sha256).toHex()));
    const QString url = data.value(u"url"_s).toString();
    // The path of the URL from /goods/ onward is fetched from the same service and gives back the
    // file's bytes.
    const QByteArray path = url.mid(url.indexOf(u"/goods/"_s)).toLatin1();
    QCOMPARE(client.get(path).raw, QByteArray("new program bytes"));
    // A client already at 1.0.4 gets status 0 again.
    QCOMPARE(client.call(u"checkupdate"_s, {{u"ver"_s, u"1.0.4"_s}}).status(), 0);
}

void TstService::unitInformation()
{
    auto admin = newUnit();
    QVERIFY(admin);
    // The record as newUnit registered it.
    const auto info = admin->call(u"getunitInfo"_s, {{u"unitid"_s, admin->unitid()}});
    QCOMPARE(info.json[u"data"_s].toArray().first()[u"unitname"_s].toString(), u"测试商店一号"_s);
    const QJsonObject row{{u"unitid"_s, admin->unitid()},
                          {u"unitname"_s, u"新的名字商店"_s},
                          {u"tel"_s, u"123"_s},
                          {u"qq"_s, u""_s},
                          {u"email"_s, u""_s}};
    QCOMPARE(admin->call(u"setunitInfo"_s, tableText(u"unitinfo"_s, {row})).status(), 0);
    // getunitInfo without a unitid reads the unit of the session.
    QCOMPARE(admin->call(u"getunitInfo"_s, {})
                 .json[u"data"_s]
                 .toArray()
                 .first()[u"unitname"_s]
                 .toString(),
             u"新的名字商店"_s);
    // The demonstration unit keeps its record and users.
    TWireClient demo(m_service->port());
    QVERIFY(demo.login(u"100"_s, u"demo"_s, u"demo-pass"_s));
    QJsonObject demoRow = row;
    demoRow.insert(u"unitid"_s, u"100"_s);
    // A change to the demo unit's own record is refused with the test-account text.
    QCOMPARE(demo.call(u"setunitInfo"_s, tableText(u"unitinfo"_s, {demoRow})).message(),
             u"当前用的是测试号登录，不能保存！"_s);
    // A row naming another unit is refused.
    QCOMPARE(demo.call(u"setunitInfo"_s, tableText(u"unitinfo"_s, {row})).status(), -3);
    // advicesave stores the feedback, with three scores, from the demo user.
    QVERIFY(demo.call(u"advicesave"_s, {{u"unitid"_s, u"100"_s},
                                        {u"username"_s, u"demo"_s},
                                        {u"advice"_s, u"很好用"_s},
                                        {u"tel"_s, u""_s},
                                        {u"pointgood"_s, u"5"_s},
                                        {u"pointeasy"_s, u"4"_s},
                                        {u"pointbeauty"_s, u"5"_s}})
                .status() == 0);
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstService)
#include "tst_service.moc"
