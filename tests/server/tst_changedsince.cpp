// Two computers of one unit editing the same rows: a save made from an editor opened before
// another computer's save is refused and names that save, over the real service.
#include "serviceprocess.h"
#include "wireclient.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace WireRows;

namespace {

// Reply status the tests expect whenever the service refuses a stale save; each refusal below is
// compared with it.
constexpr int Conflict = -6;

} // namespace

// Every test starts from a fresh unit through twoComputers, while all tests share the one service
// process started in initTestCase, so rows and stamps from one test never reach another.
class TstChangedSince : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Supplies the op, table, starting row and the field each edit changes, so one stale-save
    // scenario runs over many tables.
    void staleSaveIsRefused_data();
    void staleSaveIsRefused();
    void resendAndRowsWithoutBase();
    void otherWriterIsNamed();
    void billLinesFollowTheirBill();
    void unitRecord();
    void storeOfThePreviousRelease();

private:
    // A new unit and a second computer logged in as the same user.
    bool twoComputers(std::unique_ptr<TWireClient> &one, std::unique_ptr<TWireClient> &two);
    // Saves one row with the given op and returns the updatetime from the reply. On a failed call
    // it logs the raw reply, and the missing updatetime reads as 0, so callers check the result
    // against a stamp they already hold.
    qint64 savedStamp(TWireClient &client, const QString &op, const QString &table,
                      const QJsonObject &row);
    // Reads one row back by id through selecttable and returns the first row of the reply's data
    // array.
    QJsonObject stored(TWireClient &client, const QString &table, const QString &id);

    // Started in initTestCase and stopped in cleanupTestCase; storeOfThePreviousRelease stops and
    // restarts it, after which clients are rebuilt against port().
    std::unique_ptr<TServiceProcess> m_service;
    // Counter put into each registered unit name, so every twoComputers call registers a unit of
    // its own name.
    int m_units = 0;
};

void TstChangedSince::initTestCase()
{
    // With PostgreSQL selected but no cluster reachable, the whole case is skipped instead of
    // failing.
    if (TServiceProcess::usesPostgres() && !TServiceProcess::postgresAvailable())
        QSKIP("no PostgreSQL cluster (QUELMOR_TEST_PG_URL); run the tests under "
              "scripts/with-postgres.sh");
    m_service = std::make_unique<TServiceProcess>();
    // On a failed start, the service's log becomes the failure message.
    QVERIFY2(m_service->start(), m_service->log().constData());
}

void TstChangedSince::cleanupTestCase()
{
    // Guarded because a skipped initTestCase leaves m_service null.
    if (m_service)
        m_service->stop();
}

// Both clients connect to the same service port. The second logs in with the same user and
// password the first registered, which gives two sessions of one user.
bool TstChangedSince::twoComputers(std::unique_ptr<TWireClient> &one,
                                   std::unique_ptr<TWireClient> &two)
{
    one = std::make_unique<TWireClient>(m_service->port());
    // The pre-increment makes the names differ; the third call, for example, registers 测试商店3.
    const QString unit =
        one->registerUnit(u"测试商店%1"_s.arg(++m_units), u"boss"_s, u"secret-1"_s);
    two = std::make_unique<TWireClient>(m_service->port());
    // An empty unit id means registration failed, and the && then skips the second login.
    return !unit.isEmpty() && two->login(unit, u"boss"_s, u"secret-1"_s);
}

// The stamp the service gave the row: what an editor opened now loads as its base.
qint64 TstChangedSince::savedStamp(TWireClient &client, const QString &op, const QString &table,
                                   const QJsonObject &row)
{
    // tableText wraps the single row as the table payload that op expects.
    const auto r = client.call(op, tableText(table, {row}));
    if (r.status() != 0)
        qWarning() << r.raw;
    return r.json.value(u"updatetime"_s).toInteger();
}

QJsonObject TstChangedSince::stored(TWireClient &client, const QString &table, const QString &id)
{
    const auto r = client.call(u"selecttable"_s,
                               {{u"table"_s, table}, {u"where"_s, QJsonObject{{u"id"_s, id}}}});
    // Only the first matching row is used, since ids are unique per test.
    return r.json.value(u"data"_s).toArray().first().toObject();
}

void TstChangedSince::staleSaveIsRefused_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<QString>("field");
    // Adds the four table rows for one op; it is called once for savetable and once for upload.
    const auto rows = [](const QString &op) {
        QTest::addRow("goods %s", qPrintable(op)) << op << u"goodsinfo"_s
                                                  << QJsonObject{{u"goodsno"_s, u"T001"_s},
                                                                 {u"goodsname"_s, u"电钻"_s},
                                                                 {u"goodsspeci"_s, u"A"_s},
                                                                 {u"goodspriceout"_s, 15}}
                                                  << u"goodsspeci"_s;
        QTest::addRow("customer %s", qPrintable(op)) << op << u"custinfo"_s
                                                     << QJsonObject{{u"custno"_s, u"C1"_s},
                                                                    {u"custname"_s, u"张三"_s},
                                                                    {u"custtel"_s, u"A"_s}}
                                                     << u"custtel"_s;
        QTest::addRow("account %s", qPrintable(op))
            << op << u"finainfo"_s << QJsonObject{{u"finano"_s, u"F1"_s}, {u"finaname"_s, u"A"_s}}
            << u"finaname"_s;
        QTest::addRow("parameter %s", qPrintable(op)) << op << u"syscfg"_s
                                                      << QJsonObject{{u"cfgkey"_s, u"finaitem"_s},
                                                                     {u"cfgcode"_s, u"get"_s},
                                                                     {u"cfgtext"_s, u"A"_s}}
                                                      << u"cfgtext"_s;
    };
    rows(u"savetable"_s);
    rows(u"upload"_s);
    // The bill header and the user row are added only for savetable.
    QTest::addRow("bill header savetable") << u"savetable"_s << u"goodsbatch"_s
                                           << QJsonObject{{u"reptype"_s, 1},
                                                          {u"busidate"_s, u"2026-12-13 00:00:00"_s},
                                                          {u"batchdesc"_s, u"A"_s}}
                                           << u"batchdesc"_s;
    QTest::addRow("user savetable") << u"savetable"_s << u"userinfo"_s
                                    << QJsonObject{{u"username"_s, u"clerk"_s},
                                                   {u"userpwd"_s, u"clerk-pass"_s},
                                                   {u"userright"_s, 1},
                                                   {u"realname"_s, u"A"_s}}
                                    << u"realname"_s;
}

void TstChangedSince::staleSaveIsRefused()
{
    QFETCH(QString, op);
    QFETCH(QString, table);
    QFETCH(QJsonObject, row);
    QFETCH(QString, field);
    std::unique_ptr<TWireClient> one, two;
    QVERIFY(twoComputers(one, two));
    const QString id = newId();
    // with returns the row with these fields added or replaced; the first save carries changeflag
    // 1, later edits carry 2.
    row = with(row, {{u"id"_s, id}, {u"changeflag"_s, 1}});
    const qint64 base = savedStamp(*one, op, table, row);
    // A positive stamp shows the insert succeeded and the row now has a stored updatetime.
    QVERIFY(base > 0);

    // Both computers opened the row at `base`; the first saves B, the second then saves C.
    row = with(row, {{u"changeflag"_s, 2}, {u"basetime"_s, base}});
    // Later user-row saves go without userpwd; other tables have no such field, so the remove
    // changes nothing there.
    row.remove(u"userpwd"_s);
    // The first computer saves B with basetime base, and its new stamp must be larger than base.
    QVERIFY(savedStamp(*one, op, table, with(row, {{field, u"B"_s}})) > base);
    // The second computer still sends base, which is now older than the stamp stored by the save
    // of B, so this save must be refused.
    const auto refused = two->call(op, tableText(table, {with(row, {{field, u"C"_s}})}));
    QCOMPARE(refused.status(), Conflict);
    // The message begins and ends with fixed text around the time of the other save, because the
    // other writer is the same user.
    QVERIFY2(refused.message().startsWith(u"该记录已被您在其他电脑上于"_s),
             qPrintable(refused.message()));
    QVERIFY(refused.message().endsWith(u"修改，请刷新后再改"_s));
    // The refusal left B stored, not C.
    QCOMPARE(stored(*one, table, id).value(field).toString(), u"B"_s);

    // Reloaded, the second computer's edit is stored.
    const qint64 now = stored(*two, table, id).value(u"updatetime"_s).toInteger();
    QVERIFY(savedStamp(*two, op, table, with(row, {{field, u"C"_s}, {u"basetime"_s, now}})) > now);
    QCOMPARE(stored(*one, table, id).value(field).toString(), u"C"_s);
}

void TstChangedSince::resendAndRowsWithoutBase()
{
    std::unique_ptr<TWireClient> one, two;
    QVERIFY(twoComputers(one, two));
    const QString id = newId();
    const QJsonObject row{{u"id"_s, id},
                          {u"goodsno"_s, u"T001"_s},
                          {u"goodsname"_s, u"电钻"_s},
                          {u"goodspriceout"_s, 15},
                          {u"changeflag"_s, 1}};
    // This insert sends no basetime.
    const qint64 base = savedStamp(*one, u"savetable"_s, u"goodsinfo"_s, row);
    const QJsonObject edit = with(row, {{u"goodspriceout"_s, 18}, {u"basetime"_s, base}});
    QVERIFY(savedStamp(*one, u"savetable"_s, u"goodsinfo"_s, edit) > base);
    // A resend of a save whose reply was lost stores nothing new and is no conflict.
    QCOMPARE(one->call(u"savetable"_s, tableText(u"goodsinfo"_s, {edit})).status(), 0);
    // A row without a base is stored as always.
    QCOMPARE(two->call(u"savetable"_s,
                       tableText(u"goodsinfo"_s, {with(row, {{u"goodspriceout"_s, 20}})}))
                 .status(),
             0);
    QCOMPARE(stored(*one, u"goodsinfo"_s, id).value(u"goodspriceout"_s).toDouble(), 20.0);
    // A base that is no number is refused, not ignored.
    QVERIFY(two->call(u"savetable"_s,
                      tableText(u"goodsinfo"_s, {with(row, {{u"basetime"_s, u"gestern"_s}})}))
                .status() < 0);
}

void TstChangedSince::otherWriterIsNamed()
{
    // The second client is not used; only the unit it shares is needed.
    std::unique_ptr<TWireClient> boss, unused;
    QVERIFY(twoComputers(boss, unused));
    const QJsonObject clerk{{u"id"_s, newId()},
                            {u"username"_s, u"clerk"_s},
                            {u"userpwd"_s, u"pw-1"_s},
                            {u"userright"_s, 1},
                            {u"changeflag"_s, 1}};
    // The boss creates a clerk user in the same unit, who then logs in as a separate writer.
    QCOMPARE(boss->call(u"savetable"_s, tableText(u"userinfo"_s, {clerk})).status(), 0);
    TWireClient clerkClient(m_service->port());
    QVERIFY(clerkClient.login(boss->unitid(), u"clerk"_s, u"pw-1"_s));
    const QString id = newId();
    const QJsonObject row{
        {u"id"_s, id}, {u"custno"_s, u"C1"_s}, {u"custname"_s, u"张三"_s}, {u"changeflag"_s, 1}};
    const qint64 base = savedStamp(*boss, u"savetable"_s, u"custinfo"_s, row);
    // The clerk saves first, with the base both users loaded.
    QVERIFY(savedStamp(clerkClient, u"savetable"_s, u"custinfo"_s,
                       with(row, {{u"custtel"_s, u"111"_s}, {u"basetime"_s, base}})) > base);
    // The boss saves with the same base after the clerk, so this save is stale.
    const auto refused = boss->call(
        u"savetable"_s,
        tableText(u"custinfo"_s, {with(row, {{u"custtel"_s, u"222"_s}, {u"basetime"_s, base}})}));
    QCOMPARE(refused.status(), Conflict);
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    // For another user's write, the message names the user in brackets, then today's date as
    // yyyy-MM-dd and a space.
    QVERIFY2(refused.message().startsWith(u"该记录已被[clerk]于%1 "_s.arg(today)),
             qPrintable(refused.message()));
}

void TstChangedSince::billLinesFollowTheirBill()
{
    std::unique_ptr<TWireClient> one, two;
    QVERIFY(twoComputers(one, two));
    const QString goods = newId(), bill = newId(), lineId = newId();
    // The goods row the bill line refers to through goodsid.
    QVERIFY(savedStamp(*one, u"savetable"_s, u"goodsinfo"_s,
                       {{u"id"_s, goods},
                        {u"goodsno"_s, u"T1"_s},
                        {u"goodsname"_s, u"电钻"_s},
                        {u"changeflag"_s, 1}}) > 0);
    const QJsonObject line{{u"id"_s, lineId},    {u"batchid"_s, bill},  {u"goodsid"_s, goods},
                           {u"goodsnum"_s, 2},   {u"goodsnumdir"_s, 1}, {u"goodsprice"_s, 3},
                           {u"changeflag"_s, 1}, {u"recno"_s, 1}};
    const QJsonObject header{{u"id"_s, bill},
                             {u"reptype"_s, 1},
                             {u"busidate"_s, u"2026-12-13 00:00:00"_s},
                             {u"occuramt"_s, 6},
                             {u"changeflag"_s, 1}};
    // A new bill's lines carry no stored bill to compare with.
    QVERIFY(savedStamp(*one, u"savetable"_s, u"goodsdetail"_s, with(line, {{u"basetime"_s, 0}})) >
            0);
    // The header is saved after its line, and its stamp is the base both computers opened the bill
    // at.
    const qint64 base = savedStamp(*one, u"savetable"_s, u"goodsbatch"_s, header);

    // The first computer changes the quantity to 5 and saves the bill.
    const QJsonObject five = with(line, {{u"goodsnum"_s, 5}, {u"basetime"_s, base}});
    // The line's basetime is the header's stamp, not a stamp of the line itself.
    QVERIFY(savedStamp(*one, u"savetable"_s, u"goodsdetail"_s, five) > base);
    QVERIFY(savedStamp(*one, u"savetable"_s, u"goodsbatch"_s,
                       with(header, {{u"occuramt"_s, 15}, {u"basetime"_s, base}})) > base);
    // The second, opened before, changes it to 7: its lines are refused before anything moves.
    const auto refused = two->call(
        u"savetable"_s,
        tableText(u"goodsdetail"_s, {with(line, {{u"goodsnum"_s, 7}, {u"basetime"_s, base}})}));
    QCOMPARE(refused.status(), Conflict);
    // The refused line leaves the stored quantity at 5.
    QCOMPARE(stored(*one, u"goodsdetail"_s, lineId).value(u"goodsnum"_s).toDouble(), 5.0);
    // The goods row's goodsnum also reads 5, so the refusal happened before the stored goods
    // quantity was touched.
    QCOMPARE(stored(*one, u"goodsinfo"_s, goods).value(u"goodsnum"_s).toDouble(), 5.0);
    // A new line added to the changed bill is refused the same way.
    QCOMPARE(two->call(u"savetable"_s,
                       tableText(u"goodsdetail"_s,
                                 {with(line, {{u"id"_s, newId()}, {u"basetime"_s, base}})}))
                 .status(),
             Conflict);
}

// The unit record comes from getunitInfo and is saved with setunitInfo, not with savetable.
void TstChangedSince::unitRecord()
{
    std::unique_ptr<TWireClient> one, two;
    QVERIFY(twoComputers(one, two));
    const auto info = one->call(u"getunitInfo"_s, {});
    QJsonObject row = info.json[u"data"_s].toArray().first().toObject();
    // Here updatetime arrives as a string, so it is parsed with toLongLong, and basetime is sent
    // back as a string too.
    const qint64 base = row.value(u"updatetime"_s).toString().toLongLong();
    row.insert(u"basetime"_s, QString::number(base));
    const auto first =
        one->call(u"setunitInfo"_s, tableText(u"unitinfo"_s, {with(row, {{u"tel"_s, u"111"_s}})}));
    QCOMPARE(first.status(), 0);
    // The reply to setunitInfo carries the new stamp as a number.
    QVERIFY(first.json.value(u"updatetime"_s).toInteger() > base);
    const auto second =
        two->call(u"setunitInfo"_s, tableText(u"unitinfo"_s, {with(row, {{u"tel"_s, u"222"_s}})}));
    // The second computer reuses the same base after the first save, so it is refused.
    QCOMPARE(second.status(), Conflict);
    const auto now = one->call(u"getunitInfo"_s, {}).json[u"data"_s].toArray().first().toObject();
    QCOMPARE(now.value(u"tel"_s).toString(), u"111"_s);
    // The stored stamp equals the one the first reply returned, so the refusal wrote nothing.
    QCOMPARE(now.value(u"updatetime"_s).toString().toLongLong(),
             first.json.value(u"updatetime"_s).toInteger());
}

void TstChangedSince::storeOfThePreviousRelease()
{
    std::unique_ptr<TWireClient> one, two;
    QVERIFY(twoComputers(one, two));
    const QString id = newId();
    const QJsonObject row{
        {u"id"_s, id}, {u"goodsno"_s, u"T1"_s}, {u"goodsname"_s, u"电钻"_s}, {u"changeflag"_s, 1}};
    const qint64 base = savedStamp(*one, u"savetable"_s, u"goodsinfo"_s, row);
    const qint64 changed =
        savedStamp(*one, u"savetable"_s, u"goodsinfo"_s, with(row, {{u"goodsspeci"_s, u"B"_s}}));
    QVERIFY(changed > base);
    // The store as the release before this one left it: no write log, no unit stamp.
    m_service->stop();
    // Drops the write log and the unit stamp column and removes schema version rows, so the
    // restart begins from a store that lacks both.
    QVERIFY(m_service->runOnStore({u"DROP TABLE writelog"_s,
                                   u"ALTER TABLE unitinfo DROP COLUMN updatetime"_s,
                                   u"DELETE FROM schemaversion WHERE version >= 3"_s}));
    QVERIFY2(m_service->start(), m_service->log().constData());
    // The unit id is kept before the clients are replaced, because the old clients were bound to
    // the stopped service.
    const QString unit = one->unitid();
    one = std::make_unique<TWireClient>(m_service->port());
    two = std::make_unique<TWireClient>(m_service->port());
    QVERIFY(one->login(unit, u"boss"_s, u"secret-1"_s));
    QVERIFY(two->login(unit, u"boss"_s, u"secret-1"_s));
    // The rows stay; a stale edit of a row whose writer is not known says so.
    QCOMPARE(stored(*one, u"goodsinfo"_s, id).value(u"goodsspeci"_s).toString(), u"B"_s);
    // base is older than changed, so the save is refused. With no write log left, no writer is
    // known, and the reply is the generic message checked next.
    const auto refused = two->call(
        u"savetable"_s,
        tableText(u"goodsinfo"_s, {with(row, {{u"goodsspeci"_s, u"C"_s}, {u"basetime"_s, base}})}));
    QCOMPARE(refused.status(), Conflict);
    QCOMPARE(refused.message(), u"该记录已被其他电脑修改，请刷新后再改"_s);
    // The unit record got its stamp column back, and writes are logged again.
    QCOMPARE(one->call(u"getunitInfo"_s, {})
                 .json[u"data"_s]
                 .toArray()
                 .first()[u"updatetime"_s]
                 .toString(),
             u"0"_s);
    // A save based on changed succeeds and is logged again.
    QVERIFY(savedStamp(*one, u"savetable"_s, u"goodsinfo"_s,
                       with(row, {{u"goodsspeci"_s, u"D"_s}, {u"basetime"_s, changed}})) > changed);
    // The same base is stale once more. This time the message names the same user on another
    // computer, which shows the write at 316 was logged.
    const auto named =
        two->call(u"savetable"_s,
                  tableText(u"goodsinfo"_s,
                            {with(row, {{u"goodsspeci"_s, u"E"_s}, {u"basetime"_s, changed}})}));
    QVERIFY2(named.message().startsWith(u"该记录已被您在其他电脑上于"_s),
             qPrintable(named.message()));
}

// Runs without a GUI application; the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_GUILESS_MAIN(TstChangedSince)
#include "tst_changedsince.moc"
