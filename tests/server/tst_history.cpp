// The change history of rows over the wire: what a creation, an edit, a state change and a
// deletion of each kind of row leave in it, a password shown only as changed, no operation
// that writes or deletes it, who may read what, and a store of the previous release. The
// real service on a loopback port, on SQLite and on PostgreSQL.
#include "serviceprocess.h"
#include "wireclient.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace WireRows;

namespace {

using TResult = TWireClient::Result;

// Drives a real service process through TWireClient and checks what gethistory returns after rows
// are created, edited, approved and deleted. Each case registers its own unit with a boss login,
// writes through savetable, setbillstate and deletetable, then reads back either one record's
// history by table and id or a whole day by a from/to range. The helpers below build the request
// bodies and flatten each history row into one short string, so a whole history compares as a
// single QStringList, order included. One service process is started in initTestCase and shared by
// every case; storeOfThePreviousRelease stops it, alters its store and starts it again.
QString today()
{
    return QDate::currentDate().toString(u"yyyy-MM-dd"_s);
}

// Wraps the members under a "data" key, the body shape that gethistory and setbillstate take here;
// savetable and deletetable bodies are built without it.
QJsonObject data(const QJsonObject &members)
{
    return {{u"data"_s, members}};
}

// Asks for one record's history: the id picks the record and the table names where it lives, and
// rights() shows the table also decides who may read it.
TResult recordHistory(TWireClient &client, const QString &table, const QString &id)
{
    return client.call(u"gethistory"_s, data({{u"table"_s, table}, {u"id"_s, id}}));
}

// Asks for every entry of today by setting from and to to the same date; an operator gets status
// -4 for this, as rights() checks.
TResult dayHistory(TWireClient &client)
{
    return client.call(u"gethistory"_s, data({{u"from"_s, today()}, {u"to"_s, today()}}));
}

// A history row as "action table column old→new", the form the cases expect.
QStringList entries(const TResult &r)
{
    QStringList list;
    // Rows are taken in the order the service returns them, so comparing the list against an
    // expected list also checks the order of entries.
    for (const QJsonValue &v : r.json[u"data"_s].toArray()) {
        const QJsonObject row = v.toObject();
        QString entry =
            u"%1 %2"_s.arg(row[u"action"_s].toInt()).arg(row[u"tablename"_s].toString());
        // Creations and deletions carry no column, so they stay as just action and table, e.g. "1
        // goodsinfo". An edit of goodsname from 螺丝 to 螺钉 becomes "2 goodsinfo goodsname 螺丝→螺钉",
        // and an empty old value gives "custtel →123".
        if (!row[u"colname"_s].toString().isEmpty())
            entry += u" %1 %2→%3"_s.arg(row[u"colname"_s].toString(), row[u"oldvalue"_s].toString(),
                                        row[u"newvalue"_s].toString());
        list << entry;
    }
    return list;
}

} // namespace

class TstHistory : public QObject
{
    Q_OBJECT

private slots:
    // Skips the whole class when PostgreSQL is chosen but no cluster is reachable; otherwise
    // starts the one service all cases share.
    void initTestCase();
    void cleanupTestCase();
    void historyOfEachTable_data();
    void historyOfEachTable();
    void passwordShownAsChanged();
    void noOperationWritesHistory();
    void rights();
    void storeOfThePreviousRelease();

private:
    // Registers a fresh unit and returns a client logged in as its boss, or null when registration
    // gives back no unit, which each caller catches with QVERIFY.
    std::unique_ptr<TWireClient> newUnit();
    QString addUser(TWireClient &boss, const QString &name, int right, int hidecost);
    QString addGoods(TWireClient &client, const QString &name, double pricein);

    // Owned here for the whole run; cleanupTestCase stops it and storeOfThePreviousRelease
    // restarts it in place.
    std::unique_ptr<TServiceProcess> m_service;
    // Numbers the registered units so each case gets a unit name of its own.
    int m_units = 0;
};

void TstHistory::initTestCase()
{
    if (TServiceProcess::usesPostgres() && !TServiceProcess::postgresAvailable())
        QSKIP("no PostgreSQL cluster (QUELMOR_TEST_PG_URL); run the tests under "
              "scripts/with-postgres.sh");
    m_service = std::make_unique<TServiceProcess>();
    // On failure the service's log is printed as the message, since the process's own output is
    // otherwise lost.
    QVERIFY2(m_service->start(), m_service->log().constData());
}

void TstHistory::cleanupTestCase()
{
    if (m_service)
        m_service->stop();
}

std::unique_ptr<TWireClient> TstHistory::newUnit()
{
    auto client = std::make_unique<TWireClient>(m_service->port());
    // The boss password is fixed so storeOfThePreviousRelease can log in again after a restart
    // with only the unit id kept.
    if (client->registerUnit(u"记录商店%1"_s.arg(++m_units), u"boss"_s, u"secret-1"_s).isEmpty())
        return nullptr;
    return client;
}

QString TstHistory::addUser(TWireClient &boss, const QString &name, int right, int hidecost)
{
    // Saves a new user whose password is always pw-1, the one rights() logs in with; hidecost
    // decides whether that user may see purchase prices. Returns an empty id on any nonzero status
    // so callers can verify it.
    const QString id = newId();
    const TResult r =
        boss.call(u"savetable"_s, tableText(u"userinfo"_s, {QJsonObject{{u"id"_s, id},
                                                                        {u"username"_s, name},
                                                                        {u"userpwd"_s, u"pw-1"_s},
                                                                        {u"userright"_s, right},
                                                                        {u"hidecost"_s, hidecost},
                                                                        {u"changeflag"_s, 1}}}));
    return r.status() == 0 ? id : QString();
}

QString TstHistory::addGoods(TWireClient &client, const QString &name, double pricein)
{
    // The selling price is always twice the purchase price, so in rights() a goods row saved at 1
    // and repriced shows goodspriceout 2→3.
    const QString id = newId();
    const TResult r = client.call(
        u"savetable"_s, tableText(u"goodsinfo"_s, {QJsonObject{{u"id"_s, id},
                                                               {u"goodsno"_s, name},
                                                               {u"goodsname"_s, name},
                                                               {u"goodspricein"_s, pricein},
                                                               {u"goodspriceout"_s, pricein * 2},
                                                               {u"changeflag"_s, 1}}}));
    return r.status() == 0 ? id : QString();
}

void TstHistory::historyOfEachTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QJsonObject>("row");   // the new row, without id
    QTest::addColumn<QJsonObject>("edit");  // two columns changed
    QTest::addColumn<QStringList>("edits"); // what the edit leaves, by column name
    // True for tables whose rows have a bill state, which then get approved and taken back before
    // deletion.
    QTest::addColumn<bool>("states");

    const QJsonObject goods{{u"goodsno"_s, u"G1"_s},
                            {u"goodsname"_s, u"螺丝"_s},
                            {u"goodspricein"_s, 2.5},
                            {u"goodspriceout"_s, 4},
                            {u"goodsnum"_s, 10}};
    QTest::newRow("goods") << u"goodsinfo"_s << goods
                           << QJsonObject{{u"goodsname"_s, u"螺钉"_s}, {u"goodspriceout"_s, 4.5}}
                           << QStringList{u"2 goodsinfo goodsname 螺丝→螺钉"_s,
                                          u"2 goodsinfo goodspriceout 4→4.5"_s}
                           << false;
    QTest::newRow("customer") << u"custinfo"_s
                              << QJsonObject{{u"custno"_s, u"C1"_s}, {u"custname"_s, u"张三"_s}}
                              << QJsonObject{{u"custname"_s, u"李四"_s}, {u"custtel"_s, u"123"_s}}
                              << QStringList{u"2 custinfo custname 张三→李四"_s,
                                             u"2 custinfo custtel →123"_s}
                              << false;
    QTest::newRow("account") << u"finainfo"_s
                             << QJsonObject{{u"finano"_s, u"F1"_s}, {u"finaname"_s, u"现金"_s}}
                             << QJsonObject{{u"finaname"_s, u"银行"_s}, {u"openbal"_s, 100}}
                             << QStringList{u"2 finainfo finaname 现金→银行"_s,
                                            u"2 finainfo openbal →100"_s}
                             << false;
    // The edit sends an empty password, and the expected entries hold none for userpwd, so an
    // empty password must not be recorded as a change.
    QTest::newRow("user")
        << u"userinfo"_s
        << QJsonObject{{u"username"_s, u"clerk"_s}, {u"userpwd"_s, u"pw-1"_s}, {u"userright"_s, 1}}
        // as the users page sends it: no password unless one was typed
        << QJsonObject{{u"realname"_s, u"王五"_s}, {u"userright"_s, 2}, {u"userpwd"_s, QString()}}
        << QStringList{u"2 userinfo realname →王五"_s, u"2 userinfo userright 1→2"_s} << false;
    // The note is sent Base64-encoded, yet the expected entry holds the plain text, so the history
    // has to record the decoded value.
    QTest::newRow("entry")
        << u"finadetail"_s
        << QJsonObject{{u"paytype"_s, 1},
                       {u"busidate"_s, today()},
                       {u"finaname"_s, u"现金"_s},
                       {u"occuramt"_s, 12.5}}
        << QJsonObject{{u"occuramt"_s, 20},
                       {u"note"_s, QString::fromLatin1(u"备用金"_s.toUtf8().toBase64())}}
        << QStringList{u"2 finadetail note →备用金"_s, u"2 finadetail occuramt 12.5→20"_s} << true;
    // Only batchdesc and occuramt are sent, but three entries are expected: payamt follows
    // occuramt from 8 to 9 on the service side.
    QTest::newRow("bill") << u"goodsbatch"_s
                          << QJsonObject{{u"reptype"_s, 2},
                                         {u"busidate"_s, today()},
                                         {u"occuramt"_s, 8}}
                          << QJsonObject{{u"batchdesc"_s, u"加急"_s}, {u"occuramt"_s, 9}}
                          << QStringList{u"2 goodsbatch batchdesc →加急"_s,
                                         u"2 goodsbatch occuramt 8→9"_s,
                                         u"2 goodsbatch payamt 8→9"_s}
                          << true;
}

// Each kind of row: created, two columns edited, approved and taken back where it has
// states, deleted; its history reads back in that order, each entry naming the writer and
// his computer. A bill's history takes its line along.
void TstHistory::historyOfEachTable()
{
    QFETCH(QString, table);
    QFETCH(QJsonObject, row);
    QFETCH(QJsonObject, edit);
    QFETCH(QStringList, edits);
    QFETCH(bool, states);

    auto boss = newUnit();
    QVERIFY(boss);
    const QString id = newId();
    // Adds the id and changeflag 1 to the new row; the same row merged with the edit is resent
    // later, so only the edited columns differ.
    row = with(row, {{u"id"_s, id}, {u"changeflag"_s, 1}});
    QStringList expected;
    // A bill first gets a goods row and one line linked through batchid, so the line's creation is
    // the first entry in the bill's own history.
    if (table == u"goodsbatch"_s) {
        const QString goods = addGoods(*boss, u"扳手"_s, 4);
        const QJsonObject line{
            {u"id"_s, newId()},          {u"batchid"_s, id}, {u"goodsid"_s, goods},
            {u"goodsname"_s, u"扳手"_s}, {u"goodsnum"_s, 1}, {u"goodsnumdir"_s, -1},
            {u"goodsprice"_s, 8},        {u"goodsamt"_s, 8}, {u"changeflag"_s, 1}};
        QCOMPARE(boss->call(u"savetable"_s, tableText(u"goodsdetail"_s, {line})).status(), 0);
        expected << u"1 goodsdetail"_s;
    }
    TResult r = boss->call(u"savetable"_s, tableText(table, {row}));
    QCOMPARE(r.status(), 0);
    expected << u"1 "_s + table;

    r = boss->call(u"savetable"_s, tableText(table, {with(row, edit)}));
    QCOMPARE(r.status(), 0);
    // The identical save that follows must add nothing, so expected gets no entry for it.
    expected << edits;
    // saved again unchanged: nothing more
    QCOMPARE(boss->call(u"savetable"_s, tableText(table, {with(row, edit)})).status(), 0);

    if (states) {
        // Approves (1) and then takes back (0); each call leaves an action 4 entry on billstate,
        // naming the state by its label rather than its number.
        for (const int state : {1, 0}) {
            r = boss->call(u"setbillstate"_s,
                           data({{u"tablename"_s, table}, {u"id"_s, id}, {u"billstate"_s, state}}));
            QCOMPARE(r.status(), 0);
        }
        expected << u"4 %1 billstate 未审核→已审核"_s.arg(table)
                 << u"4 %1 billstate 已审核→未审核"_s.arg(table);
    }
    // deletetable takes the table and a where object at the top level, not wrapped in data.
    r = boss->call(u"deletetable"_s,
                   {{u"table"_s, table}, {u"where"_s, QJsonObject{{u"id"_s, id}}}});
    QCOMPARE(r.status(), 0);
    expected << u"3 "_s + table;
    // Deleting a bill also deletes its line, recorded after the bill's own deletion.
    if (table == u"goodsbatch"_s)
        expected << u"3 goodsdetail"_s;

    r = recordHistory(*boss, table, id);
    QCOMPARE(r.status(), 0);
    // Compares the whole history, so a missing, extra or reordered entry fails the case.
    QCOMPARE(entries(r), expected);
    for (const QJsonValue &v : r.json[u"data"_s].toArray()) {
        QCOMPARE(v[u"username"_s].toString(), u"boss"_s);
        // Every entry must carry the user and computer of the session that wrote it, and today's
        // date as its start.
        QCOMPARE(v[u"computer"_s].toString(), u"CPU"_s); // what the test client's login sends
        QVERIFY(v[u"createdate"_s].toString().startsWith(today()));
    }
    // the administrator's day holds the same entries
    const TResult day = dayHistory(*boss);
    QCOMPARE(day.status(), 0);
    // Checks containment rather than equality, because the day also holds entries outside this
    // record, such as the goods row saved for a bill.
    for (const QString &entry : std::as_const(expected))
        QVERIFY2(entries(day).contains(entry), qPrintable(entry));
}

// A new password is recorded as changed, never as its text or its hash.
void TstHistory::passwordShownAsChanged()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const QString id = addUser(*boss, u"clerk"_s, 1, 0);
    QVERIFY(!id.isEmpty());
    // A partial edit (changeflag 2) carrying only the id and a new password.
    const QJsonObject change{{u"id"_s, id}, {u"userpwd"_s, u"pw-2"_s}, {u"changeflag"_s, 2}};
    QCOMPARE(boss->call(u"savetable"_s, tableText(u"userinfo"_s, {change})).status(), 0);
    const TResult r = recordHistory(*boss, u"userinfo"_s, id);
    // The change shows an empty old value and a fixed marker as the new value, whatever the
    // password was.
    QCOMPARE(entries(r), (QStringList{u"1 userinfo"_s, u"2 userinfo userpwd →已修改"_s}));
    // The raw reply is searched for the new password and for an argon2 hash prefix, so neither may
    // leave the service in any field.
    QVERIFY(!r.raw.contains("pw-2"));
    QVERIFY(!r.raw.contains("argon2"));
}

// The history is the service's alone: no operation saves, uploads, deletes or lists it.
void TstHistory::noOperationWritesHistory()
{
    auto boss = newUnit();
    QVERIFY(boss);
    QVERIFY(!addGoods(*boss, u"锤子"_s, 3).isEmpty());
    const TResult before = dayHistory(*boss);
    // The fresh unit's single goods row must leave exactly one entry today; its id becomes the
    // target of every attempt.
    QCOMPARE(before.json[u"data"_s].toArray().size(), 1);
    const QString historyId = before.json[u"data"_s][0][u"id"_s].toString();
    // Reuses that history id with changeflag 3 and a different new value, so any write that got
    // through would show in the day's history.
    const QJsonObject forged{{u"id"_s, historyId},
                             {u"tablename"_s, u"goodsinfo"_s},
                             {u"newvalue"_s, u"假的"_s},
                             {u"changeflag"_s, 3}};

    const QList<QPair<QString, QJsonObject>> attempts{
        {u"savetable"_s, tableText(u"rowhistory"_s, {forged})},
        {u"upload"_s, tableText(u"rowhistory"_s, {forged})},
        {u"deletetable"_s,
         {{u"table"_s, u"rowhistory"_s}, {u"where"_s, QJsonObject{{u"id"_s, historyId}}}}},
        {u"selecttable"_s, {{u"table"_s, u"rowhistory"_s}}},
        {u"download"_s, {{u"table"_s, u"rowhistory"_s}, {u"updatetime"_s, 0}}},
    };
    for (const auto &[busi, body] : attempts) {
        const TResult r = boss->call(busi, body);
        // Each attempt passes if it fails with a nonzero status or is answered with the refusal
        // text.
        QVERIFY2(r.status() != 0 || r.raw.contains("不能"),
                 qPrintable(busi + u' ' + QString::fromUtf8(r.raw)));
        // The reply must not echo history content, detected by the table name stored in the one
        // entry.
        QVERIFY2(!r.raw.contains("goodsinfo"), qPrintable(busi)); // nothing of it was sent
    }
    // Comparing the raw day reply before and after proves no attempt changed, added or removed
    // anything.
    QCOMPARE(dayHistory(*boss).raw, before.raw);
}

// Any user reads the history of a record, an operator no whole day; a user who sees no costs
// never sees a purchase price's changes, and no purchase bill's history.
void TstHistory::rights()
{
    auto boss = newUnit();
    QVERIFY(boss);
    QVERIFY(!addUser(*boss, u"clerk"_s, 1, 0).isEmpty());
    // Both have right 1; clerk has hidecost 0 and may see costs, seller has hidecost 1 and may
    // not.
    QVERIFY(!addUser(*boss, u"seller"_s, 1, 1).isEmpty());
    // Created at purchase price 1 and selling price 2, then repriced to 1.5 and 3, leaving one
    // entry per price.
    const QString goods = addGoods(*boss, u"钉子"_s, 1);
    const QJsonObject repriced{
        {u"id"_s, goods}, {u"goodspricein"_s, 1.5}, {u"goodspriceout"_s, 3}, {u"changeflag"_s, 2}};
    QCOMPARE(boss->call(u"savetable"_s, tableText(u"goodsinfo"_s, {repriced})).status(), 0);
    const QString purchase = newId();
    // A bill with reptype 1, the purchase bill the comment above says a cost-hiding user may not
    // read.
    const QJsonObject bill{{u"id"_s, purchase},
                           {u"reptype"_s, 1},
                           {u"busidate"_s, today()},
                           {u"occuramt"_s, 0},
                           {u"changeflag"_s, 1}};
    QCOMPARE(boss->call(u"savetable"_s, tableText(u"goodsbatch"_s, {bill})).status(), 0);

    TWireClient clerk(m_service->port()), seller(m_service->port());
    QVERIFY(clerk.login(boss->unitid(), u"clerk"_s, u"pw-1"_s));
    QVERIFY(seller.login(boss->unitid(), u"seller"_s, u"pw-1"_s));
    // An operator may read neither a whole day nor a user record; -4 is the status for both
    // refusals.
    QCOMPARE(dayHistory(clerk).status(), -4);
    QCOMPARE(recordHistory(clerk, u"userinfo"_s, boss->user()[u"id"_s].toString()).status(), -4);
    QCOMPARE(entries(recordHistory(clerk, u"goodsinfo"_s, goods)),
             (QStringList{u"1 goodsinfo"_s, u"2 goodsinfo goodspricein 1→1.5"_s,
                          u"2 goodsinfo goodspriceout 2→3"_s}));
    // The seller gets the same history minus the purchase-price entry, with the creation still
    // shown.
    QCOMPARE(entries(recordHistory(seller, u"goodsinfo"_s, goods)),
             (QStringList{u"1 goodsinfo"_s, u"2 goodsinfo goodspriceout 2→3"_s}));
    QCOMPARE(recordHistory(seller, u"goodsbatch"_s, purchase).status(), -4);
    // The clerk sees costs, so the same purchase bill's history is readable for him.
    QCOMPARE(recordHistory(clerk, u"goodsbatch"_s, purchase).status(), 0);

    // Three requests that must each fail: a table outside the history, an empty id, and a from
    // value that is not a date.
    const QList<QJsonObject> bad{{{u"table"_s, u"syscfg"_s}, {u"id"_s, goods}},
                                 {{u"table"_s, u"goodsinfo"_s}, {u"id"_s, QString()}},
                                 {{u"from"_s, u"昨天"_s}, {u"to"_s, today()}}};
    for (const QJsonObject &request : bad)
        QVERIFY(boss->call(u"gethistory"_s, data(request)).status() < 0);
}

// A store of the release before the history opens: its sessions sign no computer, and the
// next change is recorded with the computer of the login after the upgrade.
void TstHistory::storeOfThePreviousRelease()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const QString goods = addGoods(*boss, u"旧货"_s, 2);
    const QString unit = boss->unitid();
    // The service is stopped first, so the store is altered while nothing holds it open.
    m_service->stop();
    // Drops the history table, the sessions' computer column and the schema versions from 8 up,
    // leaving a store without history; the service must bring it up to date on start.
    QVERIFY(m_service->runOnStore({u"DROP TABLE rowhistory"_s,
                                   u"ALTER TABLE sessions DROP COLUMN computer"_s,
                                   u"DELETE FROM schemaversion WHERE version >= 8"_s}));
    QVERIFY2(m_service->start(), m_service->log().constData());
    // A new client is needed because the old session belonged to the stopped process; the unit id
    // kept above is used to log in.
    boss = std::make_unique<TWireClient>(m_service->port());
    QVERIFY(boss->login(unit, u"boss"_s, u"secret-1"_s));
    // The goods row's creation was lost with the dropped table, so its history starts empty.
    QCOMPARE(recordHistory(*boss, u"goodsinfo"_s, goods).json[u"data"_s].toArray().size(), 0);
    const QJsonObject edit{{u"id"_s, goods}, {u"goodsname"_s, u"新货"_s}, {u"changeflag"_s, 2}};
    QCOMPARE(boss->call(u"savetable"_s, tableText(u"goodsinfo"_s, {edit})).status(), 0);
    const TResult r = recordHistory(*boss, u"goodsinfo"_s, goods);
    // Only the edit appears, with the old name written before the upgrade as its old value.
    QCOMPARE(entries(r), QStringList{u"2 goodsinfo goodsname 旧货→新货"_s});
    // The computer comes from the login made after the restart, since the older sessions had no
    // computer column.
    QCOMPARE(r.json[u"data"_s][0][u"computer"_s].toString(), u"CPU"_s);
}

// Runs every private slot in declaration order without a GUI application, so
// storeOfThePreviousRelease's restart comes last.
QTEST_GUILESS_MAIN(TstHistory)
#include "tst_history.moc"
