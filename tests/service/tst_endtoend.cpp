// The client's protocol stack and synchronisation against the real quelmor-service on a
// loopback port: two local databases act as two installations of one unit.
#include "common/rowid.h"
#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "service/regcheck.h"
#include "service/tablejson.h"
#include "serviceprocess.h"
#include "store/dataintf.h"
#include "support/testinstallation.h"
#include "sync/syncengine.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Saves goods rows on the service as the record editors do; true when accepted.
bool SaveGoods(TTestInstallation &at, const QStringList &names, QStringList *ids = nullptr)
{
    // The rows take the field list the engine gives for goodsinfo, so the saved text carries the
    // columns the engine knows for that table.
    TMemTable rows;
    rows.setFieldDefs(at.engine->TableFields(u"goodsinfo"_s));
    for (const QString &name : names) {
        // Each name gets a fresh row id. When ids is given, the caller receives the ids in the
        // order of names.
        const QString id = NewRowId();
        if (ids)
            ids->append(id);
        rows.append();
        rows.setValue(u"id", id);
        rows.setValue(u"unitid", at.unitId);
        rows.setValue(u"changeflag", 1);
        rows.setValue(u"updatetime", 0);
        rows.setValue(u"goodsname", name);
        rows.setValue(u"goodsnote", u"备注："_s + name);
        rows.setValue(u"goodspriceout", 9.5);
        rows.post();
    }
    // exchange runs the request and hands back its reply code and text. savetable sends the rows
    // as the table text built by RowsToTableText.
    const TExchangeReply reply = at.exchange([&](TReplyHandler h) {
        at.regCheck->savetable(
            u"goodsinfo"_s, TTableJSon::RowsToTableText(rows, u"goodsinfo"_s, true), std::move(h));
    });
    TBaseResp resp;
    // Both checks are needed: AcceptReply accepts a status -1 reply that has no msg, so the status
    // is tested as well.
    return AcceptReply(resp, reply.code, reply.text, at.sink) && resp.status >= 0;
}

// The rows in id order, so two installations can be compared row for row.
const QString SyscfgRows =
    u"select id, changeflag, cfgkey, cfgcode, cfgtext from syscfg order by id"_s;

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void signUpAndLogin();
    void sessionForgottenIsRefused();
    void installationsConverge();
    void rowChangedDuringUploadIsSentAgain();
    void rowsStoredMeanwhileAreNotSkipped();
    void serviceKilledDuringLongDownload();
    void unreachableService();

private:
    // Signs a new unit up through installation a, logs both installations in.
    void signUpBoth();
    // Inserts a local finaitem row with changeflag 1 and updatetime 0, the state the upload tests
    // then send.
    void insertSyscfg(TTestInstallation &at, const QString &id, const QString &code,
                      const QString &text)
    {
        at.data.ExecSql(
            u"insert into syscfg (id, unitid, changeflag, updatetime, cfgkey, cfgcode, cfgtext) "
            u"values (?, ?, 1, 0, 'finaitem', ?, ?)"_s,
            {id, at.unitId, code, text});
    }

    // Every test gets a fresh service and two installations. init starts them, and cleanup drops
    // the installations before the service.
    std::unique_ptr<TServiceProcess> m_service;
    std::unique_ptr<TTestInstallation> m_a;
    std::unique_ptr<TTestInstallation> m_b;
    // The password holds a quote and a slash, so signing up and logging in must carry characters
    // that JSON escapes.
    QString m_password = u"Pa55/\"word"_s;
};

void TestEndToEnd::init()
{
    m_service = std::make_unique<TServiceProcess>();
    // When the start fails, the service's log becomes the failure message.
    QVERIFY2(m_service->start(), m_service->log().constData());
    m_a = std::make_unique<TTestInstallation>(m_service->port());
    m_b = std::make_unique<TTestInstallation>(m_service->port());
}

void TestEndToEnd::cleanup()
{
    // The installations are dropped first, then the service process.
    m_a.reset();
    m_b.reset();
    m_service.reset();
}

void TestEndToEnd::signUpBoth()
{
    // An empty unit id means the sign-up was refused, and the warnings collected so far become the
    // failure message.
    const QString unit = m_a->signUp(u"布伦维克五金"_s, u"老板"_s, m_password);
    QVERIFY2(!unit.isEmpty(), qPrintable(m_a->sink.warnings.join(u'\n')));
    QVERIFY(m_a->login(unit, u"老板"_s, m_password));
    // Both installations log into the same unit as the same user. signUpAndLogin checks that each
    // one gets its own visit id.
    QVERIFY(m_b->login(unit, u"老板"_s, m_password));
    QVERIFY(m_a->sink.warnings.isEmpty());
}

void TestEndToEnd::signUpAndLogin()
{
    signUpBoth();
    QCOMPARE(m_a->current.LoginInfo.unitname, u"布伦维克五金"_s);
    QCOMPARE(m_a->current.LoginInfo.userright, 0);
    QVERIFY(m_a->current.LoginInfo.visitid != m_b->current.LoginInfo.visitid);

    // a wrong password is refused with the service's text
    TTestInstallation stranger(m_service->port());
    // A third installation using a wrong password is refused and gets exactly one warning.
    QVERIFY(!stranger.login(m_a->unitId, u"老板"_s, u"wrong"_s));
    QCOMPARE(stranger.sink.warnings.size(), 1);

    // the session carries later requests: the heartbeat is accepted
    THeartInfo heart{m_a->unitId, u"老板"_s, m_a->current.LoginInfo.visitid};
    // The heartbeat built from a's session is sent with a's visit id and must come back accepted
    // with a non-negative status.
    const auto [text, code] =
        m_a->exchange([&](TReplyHandler h) { m_a->regCheck->heart(heart, std::move(h)); });
    TBaseResp resp;
    QVERIFY2(AcceptReply(resp, code, text, m_a->sink), qPrintable(text));
    QVERIFY(resp.status >= 0);
}

void TestEndToEnd::sessionForgottenIsRefused()
{
    signUpBoth();
    QVERIFY(SaveGoods(*m_a, {u"螺丝"_s}));
    {
        // the service forgets every session (as after twelve idle hours)
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"servicestore"_s);
        // Opens the service's own store directly and deletes every row of sessions, so a's next
        // request carries a visit id the service no longer knows.
        db.setDatabaseName(m_service->dataDir() + u"/service.db"_s);
        QVERIFY(db.open());
        QSqlQuery forget(db);
        QVERIFY2(forget.exec(u"delete from sessions"_s), qPrintable(forget.lastError().text()));
        db.close();
    }
    // The connection name is removed only after db has gone out of scope; while a QSqlDatabase
    // copy still exists, Qt warns that the connection is in use.
    QSqlDatabase::removeDatabase(u"servicestore"_s);
    // download still returns true. The refusal shows up as one warning, no goods rows are written,
    // and the download cursor stays at 0.
    QVERIFY(m_a->download(u"goodsinfo"_s));
    QCOMPARE(m_a->sink.warnings, QStringList{u"登录已过期，请重新登录！"_s});
    QCOMPARE(m_a->number(u"select count(*) from goodsinfo"_s), 0);
    QCOMPARE(m_a->data.ReadDownloadCursor(u"goodsinfo"_s).updatetime, 0);
}

void TestEndToEnd::installationsConverge()
{
    signUpBoth();
    // goods saved on the service by a, business parameters uploaded from a's local table
    QStringList goodsIds;
    // The second name holds a comma and quotes, to check that they come through saving, download
    // and local storage unchanged.
    QVERIFY(SaveGoods(*m_a, {u"螺丝 M6"_s, u"螺母,\"六角\""_s}, &goodsIds));
    // A CRLF inside cfgtext must also survive the round trip.
    insertSyscfg(*m_a, u"A1"_s, u"get"_s, u"工资\r\n奖金"_s);
    insertSyscfg(*m_a, u"A2"_s, u"pay"_s, u"房租"_s);
    // A successful upload resets changeflag to 0 on both rows.
    QVERIFY(m_a->upload(u"syscfg"_s));
    QCOMPARE(m_a->rows(u"select changeflag from syscfg order by id"_s),
             (QStringList{u"0"_s, u"0"_s}));

    // Both installations download both tables, including a, whose syscfg rows came from its own
    // upload, so the two end up identical.
    for (TTestInstallation *at : {m_a.get(), m_b.get()}) {
        QVERIFY(at->download(u"goodsinfo"_s));
        QVERIFY(at->download(u"syscfg"_s));
    }
    QCOMPARE(m_b->rows(SyscfgRows), m_a->rows(SyscfgRows));
    QCOMPARE(
        m_b->rows(u"select id, goodsname, goodsnote, goodspriceout from goodsinfo order by id"_s)
            .size(),
        2);
    QCOMPARE(m_b->rows(u"select goodsname from goodsinfo where id='%1'"_s.arg(goodsIds[1])),
             QStringList{u"螺母,\"六角\""_s});
    QCOMPARE(m_b->rows(u"select goodsnote from goodsinfo where id='%1'"_s.arg(goodsIds[0])),
             QStringList{u"备注：螺丝 M6"_s});

    // b changes one row and deletes the other; a follows
    m_b->data.ExecSql(
        u"update syscfg set cfgtext='工资', changeflag=2, updatetime=0 where id='A1'"_s);
    // Here changeflag 2 is set on the edited A1 and 3 on A2. After the upload A1 is back at 0
    // while A2 keeps 3, and after downloading, both installations still hold A2 with changeflag 3
    // instead of losing the row.
    m_b->data.ExecSql(u"update syscfg set changeflag=3, updatetime=0 where id='A2'"_s);
    QVERIFY(m_b->upload(u"syscfg"_s));
    QCOMPARE(m_b->rows(u"select changeflag from syscfg order by id"_s),
             (QStringList{u"0"_s, u"3"_s}));
    QVERIFY(m_a->download(u"syscfg"_s));
    QVERIFY(m_b->download(u"syscfg"_s));
    QCOMPARE(m_a->rows(SyscfgRows),
             (QStringList{u"A1|0|finaitem|get|工资"_s, u"A2|3|finaitem|pay|房租"_s}));
    QCOMPARE(m_b->rows(SyscfgRows), m_a->rows(SyscfgRows));
    QVERIFY(m_a->sink.warnings.isEmpty());
    QVERIFY(m_b->sink.warnings.isEmpty());
}

void TestEndToEnd::rowChangedDuringUploadIsSentAgain()
{
    signUpBoth();
    insertSyscfg(*m_a, u"R1"_s, u"get"_s, u"第一版"_s);
    // Spies on uploadApplied to catch the reply of the upload started on the next line.
    QSignalSpy applied(m_a->engine.get(), &TSyncEngine::uploadApplied);
    // UploadTable returns 1 for the one pending row and does not wait for the reply.
    QCOMPARE(m_a->engine->UploadTable(u"syscfg"_s), 1);
    // changed again before the reply can have arrived
    m_a->data.ExecSql(
        u"update syscfg set cfgtext='第二版', changeflag=1, updatetime=0 where id='R1'"_s);
    // wait returns once uploadApplied has been emitted, or fails after 20 seconds.
    QVERIFY(applied.wait(20000));
    QCOMPARE(applied[0].at(2).toInt(), 1);
    // The row changed after sending keeps changeflag 1, updatetime 0 and the new text, so the
    // reply for the first version did not mark the newer one as uploaded.
    QCOMPARE(m_a->rows(u"select changeflag, updatetime, cfgtext from syscfg"_s),
             QStringList{u"1|0|第二版"_s});

    // A second upload sends the new version, and b's download then receives it.
    QVERIFY(m_a->upload(u"syscfg"_s));
    QCOMPARE(m_a->rows(u"select changeflag from syscfg"_s), QStringList{u"0"_s});
    QVERIFY(m_b->download(u"syscfg"_s));
    QCOMPARE(m_b->rows(u"select cfgtext from syscfg"_s), QStringList{u"第二版"_s});
}

void TestEndToEnd::rowsStoredMeanwhileAreNotSkipped()
{
    signUpBoth();
    // a downloads first, so its cursor is set before b's row is stored.
    QVERIFY(m_a->download(u"syscfg"_s));
    // b stores a row first, then a uploads one of its own and gets the newer stamp
    insertSyscfg(*m_b, u"B1"_s, u"get"_s, u"来自乙"_s);
    QVERIFY(m_b->upload(u"syscfg"_s));
    insertSyscfg(*m_a, u"A9"_s, u"pay"_s, u"来自甲"_s);
    QVERIFY(m_a->upload(u"syscfg"_s));
    // a's row carries the later stamp. The download that follows must still bring B1, whose stamp
    // is older than a's own.
    QVERIFY(m_a->number(u"select max(updatetime) from syscfg"_s) >
            m_b->number(u"select max(updatetime) from syscfg"_s));
    QVERIFY(m_a->download(u"syscfg"_s));
    QCOMPARE(m_a->rows(u"select id, cfgtext from syscfg order by id"_s),
             (QStringList{u"A9|来自甲"_s, u"B1|来自乙"_s}));
}

void TestEndToEnd::serviceKilledDuringLongDownload()
{
    signUpBoth();
    constexpr int Rows = 1200; // 24 parts of 50 rows
    // Goods are saved in four batches of 300 names. Each name is numbered with five zero-padded
    // digits, so all 1200 names are distinct.
    for (int batch = 0; batch < Rows / 300; ++batch) {
        QStringList names;
        for (int i = 0; i < 300; ++i)
            names.append(u"商品%1"_s.arg(batch * 300 + i, 5, 10, QLatin1Char('0')));
        QVERIFY(SaveGoods(*m_a, names));
    }
    int parts = 0;
    // Counts downloadProgress signals and kills the service on the fifth part.
    connect(m_b->engine.get(), &TSyncEngine::downloadProgress, this, [&](const QString &, qint64) {
        if (++parts == 5)
            m_service->kill(); // the next part's request finds no service
    });
    // download returns true even though the service died partway.
    QVERIFY(m_b->download(u"goodsinfo"_s));
    // the part asked for while the fifth was written may still have come in
    const int written = m_b->number(u"select count(*) from goodsinfo"_s);
    // 5 × 50 = 250 rows, or 300 if the sixth part was already on its way.
    QVERIFY2(written == 5 * 50 || written == 6 * 50, qPrintable(QString::number(written)));
    // exactly the rows up to the kept cursor are there
    const TDataIntf::TDownloadCursor cursor = m_b->data.ReadDownloadCursor(u"goodsinfo"_s);
    // Rows at or before the cursor, ordered by updatetime then id, must number exactly what was
    // written. The kept cursor therefore marks precisely where the download stopped.
    QCOMPARE(
        m_b->number(
            u"select count(*) from goodsinfo where updatetime < %1 or (updatetime = %1 and id <= '%2')"_s
                .arg(cursor.updatetime)
                .arg(cursor.maxid)),
        written);

    // The restarted service is asked for its port again, and b is pointed at it before resuming.
    QVERIFY(m_service->start());
    m_b->moveTo(m_service->port());
    QVERIFY(m_b->download(u"goodsinfo"_s));
    // Resuming from the cursor brings all 1200 rows. The 1200 distinct names show that no row was
    // stored twice.
    QCOMPARE(m_b->number(u"select count(*) from goodsinfo"_s), Rows);
    QCOMPARE(m_b->number(u"select count(distinct goodsname) from goodsinfo"_s), Rows);
    QVERIFY(m_b->sink.warnings.isEmpty());
}

void TestEndToEnd::unreachableService()
{
    signUpBoth();
    insertSyscfg(*m_a, u"U1"_s, u"get"_s, u"等待"_s);
    // The service is stopped before any sync, so every request fails.
    m_service->stop();
    QStringList status;
    // Records each status text with + when it is shown and - when it is hidden.
    m_a->engine->OnSyncStatus = [&](const QString &text, bool visible) {
        status.append(text + (visible ? u"+"_s : u"-"_s));
    };
    // download still reports true with the service gone.
    QVERIFY(m_a->download(u"syscfg"_s));
    QCOMPARE(m_a->engine->UploadTable(u"syscfg"_s), 1);
    QVERIFY(m_a->settle());
    // The unsent row keeps changeflag 1 and updatetime 0, so it is still pending.
    QCOMPARE(m_a->rows(u"select id, changeflag, updatetime from syscfg"_s),
             QStringList{u"U1|1|0"_s});
    // The status text is shown once and hidden once, in that order.
    QCOMPARE(status, (QStringList{u"正在同步数据，请稍候...+"_s, u"数据同步完成-"_s}));
    QVERIFY(m_a->sink.warnings.isEmpty()); // the engine's direct-style replies stay quiet

    // a page's request through the acceptance check tells the user
    TMemTable goods;
    goods.setFieldDefs(m_a->engine->TableFields(u"goodsinfo"_s));
    // The four values fill the first four fields of the engine's goodsinfo list: id, unitid,
    // changeflag, updatetime.
    goods.appendRecord({NewRowId(), m_a->unitId, 1, 0});
    m_a->regCheck->saveDatasetRows(u"goodsinfo"_s, goods, m_a->sink);
    // The warning arrives asynchronously, so the comparison is retried for up to 15 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_a->sink.warnings, QStringList{u"无法连接服务器！"_s}, 15000);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
