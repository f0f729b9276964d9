// The synchronisation engine on a real local database, against a loopback peer whose
// answers each test chooses: cursors sent, pending-list rules, what each reply writes.
#include "cannedhttpserver.h"
#include "service/regcheck.h"
#include "storefixture.h"
#include "support/recordingsink.h"
#include "sync/syncengine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// The operation name of a request, from its enciphered routing text.
QString busiOf(const TCannedHttpServer::Request &request)
{
    // The request target holds only path and query, so a dummy scheme and host are put in front to
    // let QUrl parse it. The m item is hex text that TRequestCipher turns back into routing text;
    // a failed decipher yields an empty name.
    const QUrl url(QString::fromLatin1("http://x" + request.target()));
    const QByteArray hex = QUrlQuery(url).queryItemValue(u"m"_s).toLatin1();
    const QString routing =
        QString::fromUtf8(TRequestCipher().decipherFromHex(hex).value_or(QByteArray()));
    // The name is the value of the first &-separated pair: "k=download&x=1" gives "k=download",
    // then "download".
    return routing.section(u'&', 0, 0).section(u'=', 1);
}

QJsonObject bodyOf(const TCannedHttpServer::Request &request)
{
    // A body that is not a JSON object gives an empty object, so the value() lookups in the tests
    // see undefined.
    return QJsonDocument::fromJson(request.body).object();
}

TCannedHttpServer::Answer json(const QByteArray &body, int delayMs = 0)
{
    // delayMs is handed to the server with the 200 response; tests use it to keep a request in
    // flight while more calls are made.
    return {TCannedHttpServer::response(200, body), delayMs};
}

} // namespace

class TestSync : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstDownloadSendsEmptyCursor();
    void partsFollowEachOtherWithTheirCursor();
    void secondCallWhilePendingWaitsForItsOwnDownload();
    void replyWithoutRowsCompletesTheDownload_data();
    void replyWithoutRowsCompletesTheDownload();
    void tombstones();
    void stockRowsGoIntoGoodsinfo();
    void failedPartWritesNothing();
    void transportFailureChangesNothing();
    void refusalShowsErrmsg();
    void uploadMarksAcceptedRows();
    void rowChangedDuringUploadStaysWaiting();
    void uploadWithNothingWaiting();
    void unitInfoFetchedOnce();
    void unitInfoSaved();

private:
    // Every object takes unit number 100 from the lambda, matching the unitid of seeded rows and
    // of expected bodies. Status reports are recorded as "+" or "-" for shown or hidden, followed
    // by the text.
    void makeEngine()
    {
        TServiceEndpoint endpoint;
        endpoint.host = m_server->host();
        auto unit = [] { return u"100"_s; };
        m_runner = std::make_unique<TRequestRunner>(endpoint, unit);
        m_regCheck = std::make_unique<TRegCheck>(*m_runner, unit);
        m_engine = std::make_unique<TSyncEngine>(m_store->data, *m_regCheck, m_sink, unit);
        m_engine->OnSyncStatus = [this](const QString &text, bool visible) {
            m_status.append((visible ? u"+"_s : u"-"_s) + text);
        };
    }
    TReplyHandler eventRecorder(const QString &tag)
    {
        // Each answered handler is logged as tag:key:code, so tests can check which callers were
        // told, in what order and with which HTTP code.
        return TReplyHandler(
            [this, tag](const QString &, const QString &key, const QString &, int code) {
                m_events.append(u"%1:%2:%3"_s.arg(tag, key).arg(code));
            });
    }
    // QTRY_VERIFY keeps running the event loop until nothing is pending or in flight, failing the
    // test after its own time-out.
    void waitIdle() { QTRY_VERIFY(m_engine->PendingCount() == 0 && m_runner->inFlight() == 0); }
    QVariant scalar(const QString &sql, const QVariantList &values = {})
    {
        return m_store->scalar(sql, values);
    }
    void insertGoods(const QString &id, int changeflag, qint64 updatetime, const QString &name)
    {
        m_store->data.ExecSql(
            u"insert into goodsinfo (id, unitid, changeflag, updatetime, goodsname) "
            u"values (?, '100', ?, ?, ?)"_s,
            {id, changeflag, updatetime, name});
    }

    std::unique_ptr<TStoreFixture> m_store;
    std::unique_ptr<TCannedHttpServer> m_server;
    std::unique_ptr<TRequestRunner> m_runner;
    std::unique_ptr<TRegCheck> m_regCheck;
    std::unique_ptr<TSyncEngine> m_engine;
    TRecordingSink m_sink;
    QStringList m_status;
    QStringList m_events;
};

void TestSync::init()
{
    m_store = std::make_unique<TStoreFixture>();
    m_store->open();
    m_server = std::make_unique<TCannedHttpServer>();
    // The sink and the two lists are members that survive from test to test, so they are emptied
    // here while the other objects are rebuilt.
    m_sink.warnings.clear();
    m_status.clear();
    m_events.clear();
    makeEngine();
}

void TestSync::cleanup()
{
    // The engine goes first because it was built on regCheck, the runner and the store's data; the
    // server and store go last.
    m_engine.reset();
    m_regCheck.reset();
    m_runner.reset();
    m_server.reset();
    m_store.reset();
}

void TestSync::firstDownloadSendsEmptyCursor()
{
    m_server->answer = [](const TCannedHttpServer::Request &) {
        return json(R"({"status":0,"data":[]})");
    };
    m_engine->DownloadTable(u"custinfo"_s);
    waitIdle();
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(busiOf(m_server->requests[0]), u"download"_s);
    // Without a saved cursor the body carries updatetime "0" as a string and an empty id, in
    // exactly this key order.
    QCOMPARE(
        m_server->requests[0].body,
        QByteArray("{\"table\":\"custinfo\",\"unitid\":\"100\",\"updatetime\":\"0\",\"id\":\"\"}"));
    // One download shows the status once and hides it once.
    QCOMPARE(m_status, (QStringList{u"+正在同步数据，请稍候..."_s, u"-数据同步完成"_s}));
}

void TestSync::partsFollowEachOtherWithTheirCursor()
{
    // a local row with a newer stamp (as an upload reply gives) must not move the cursor
    insertGoods(u"LOCAL"_s, 0, 9000, u"本机上传"_s);
    m_server->answer = [](const TCannedHttpServer::Request &request) {
        const QJsonObject body = bodyOf(request);
        // The first part answers cursor 0 with three rows sharing stamp 500 and more set, and the
        // next request must carry that part's cursor. The part after it holds A0 with stamp 501
        // and ends the download.
        if (body.value(u"updatetime") == u"0"_s)
            return json(R"({"status":0,"more":true,"data":[
                {"id":"C3","unitid":"100","changeflag":0,"updatetime":500,"goodsname":"丙"},
                {"id":"A1","unitid":"100","changeflag":0,"updatetime":500,"goodsname":"甲","goodsnote":"5aSH5rOo"},
                {"id":"B2","unitid":"100","changeflag":0,"updatetime":500,"goodsname":"乙","goodsnum":3.5}]})");
        return json(R"({"status":0,"more":false,"data":[
                {"id":"A0","unitid":"100","changeflag":0,"updatetime":501,"goodsname":"丁","createdate":"2026-12-13 08:00:00"}]})");
    };
    QSignalSpy progress(m_engine.get(), &TSyncEngine::downloadProgress);
    m_engine->DownloadTable(u"goodsinfo"_s, eventRecorder(u"e"_s));
    QTRY_COMPARE(m_server->requests.size(), 2);
    waitIdle();
    QCOMPARE(bodyOf(m_server->requests[1]).value(u"updatetime").toString(), u"500"_s);
    // The cursor is stamp 500 with id C3; among rows sharing the stamp, C3 sorts after A1 and B2.
    QCOMPARE(bodyOf(m_server->requests[1]).value(u"id").toString(), u"C3"_s);
    QCOMPARE(scalar(u"select count(*) from goodsinfo"_s).toInt(), 5);
    QCOMPARE(scalar(u"select goodsnote from goodsinfo where id='A1'"_s).toString(), u"备注"_s);
    QCOMPARE(scalar(u"select goodsnum from goodsinfo where id='B2'"_s).toDouble(), 3.5);
    // The stored createdate gains milliseconds: "08:00:00" reads back as "08:00:00.000".
    QCOMPARE(scalar(u"select createdate from goodsinfo where id='A0'"_s).toString(),
             u"2026-12-13 08:00:00.000"_s);
    QCOMPARE(m_events, (QStringList{u"e:goodsinfo:200"_s, u"e:goodsinfo:200"_s}));
    QCOMPARE(progress.size(), 2);
    // Two parts give two progress signals; the last carries 4 in its second argument, the 3 + 1
    // rows received.
    QCOMPARE(progress.last().at(1).toLongLong(), 4);
    QVERIFY(m_status.contains(u"+正在同步数据，请稍候...（已接收3行）"_s));

    // the next download starts from the newest downloaded row, not from the local 9000
    m_engine->DownloadTable(u"goodsinfo"_s);
    QTRY_COMPARE(m_server->requests.size(), 3);
    // The cursor comes from A0, the newest downloaded row (501), not from the local row stamped
    // 9000.
    QCOMPARE(bodyOf(m_server->requests[2]).value(u"updatetime").toString(), u"501"_s);
    QCOMPARE(bodyOf(m_server->requests[2]).value(u"id").toString(), u"A0"_s);
    waitIdle();
}

void TestSync::secondCallWhilePendingWaitsForItsOwnDownload()
{
    // the first download brings X; the one asked for while it was in flight brings Y, which
    // was stored after the first had been answered (an editor's saved row)
    m_server->answer = [this](const TCannedHttpServer::Request &) {
        // The first reply is delayed 300 ms so the three later calls arrive while it is still in
        // flight.
        return m_server->requests.size() == 1
                   ? json(R"({"status":0,"data":[{"id":"X","changeflag":0,"updatetime":1}]})", 300)
                   : json(R"({"status":0,"data":[{"id":"Y","changeflag":0,"updatetime":2}]})");
    };
    m_engine->DownloadTable(u"finainfo"_s, eventRecorder(u"first"_s));
    m_engine->DownloadTable(u"finainfo"_s);                             // served by the first
    m_engine->DownloadTable(u"finainfo"_s, eventRecorder(u"second"_s)); // gets its own
    m_engine->DownloadTable(u"finainfo"_s, eventRecorder(u"third"_s));  // shares that one
    QVERIFY(m_engine->IsPending(u"finainfo"_s));
    QTRY_COMPARE(m_server->requests.size(), 2);
    waitIdle();
    QCOMPARE(m_server->requests.size(), 2);
    // The second request starts from X's stamp 1, so it was sent only after the first reply had
    // been written.
    QCOMPARE(bodyOf(m_server->requests[1]).value(u"updatetime").toString(), u"1"_s);
    // Only handlers passed in are answered, in call order; the second and third share one request,
    // as the count of 2 shows.
    QCOMPARE(m_events, (QStringList{u"first:finainfo:200"_s, u"second:finainfo:200"_s,
                                    u"third:finainfo:200"_s}));
    QCOMPARE(scalar(u"select count(*) from finainfo"_s).toInt(), 2);
}

void TestSync::replyWithoutRowsCompletesTheDownload_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("empty") << QByteArray(R"({"status":0,"data":[]})");
    QTest::newRow("no data member") << QByteArray(R"({"status":0})");
    QTest::newRow("more with empty data") << QByteArray(R"({"status":0,"more":true,"data":[]})");
}

void TestSync::replyWithoutRowsCompletesTheDownload()
{
    // the caller learns that the download is complete even when it brings nothing, and no
    // further part is asked for
    QFETCH(QByteArray, reply);
    m_server->answer = [reply](const TCannedHttpServer::Request &) { return json(reply); };
    m_engine->DownloadTable(u"syscfg"_s, eventRecorder(u"e"_s));
    waitIdle();
    // The extra 100 ms leaves time for a wrong follow-up request to arrive before the count is
    // checked.
    QTest::qWait(100);
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_events, QStringList{u"e:syscfg:200"_s});
    QVERIFY(m_sink.warnings.isEmpty());
}

void TestSync::tombstones()
{
    insertGoods(u"KNOWN"_s, 0, 10, u"旧"_s);
    m_server->answer = [](const TCannedHttpServer::Request &) {
        return json(R"({"status":0,"data":[{"id":"KNOWN","changeflag":3,"updatetime":20},
                                          {"id":"UNKNOWN","changeflag":3,"updatetime":21}]})");
    };
    m_engine->DownloadTable(u"goodsinfo"_s);
    waitIdle();
    // A tombstone for a known row stores changeflag 3 and the new stamp.
    QCOMPARE(scalar(u"select changeflag || '/' || updatetime from goodsinfo where id='KNOWN'"_s)
                 .toString(),
             u"3/20"_s);
    QCOMPARE(scalar(u"select count(*) from goodsinfo"_s).toInt(), 1);
    // The tombstone for an unknown row adds no row, yet the cursor still moves to it.
    QCOMPARE(m_store->data.ReadDownloadCursor(u"goodsinfo"_s).maxid, u"UNKNOWN"_s);
}

void TestSync::stockRowsGoIntoGoodsinfo()
{
    insertGoods(u"G1"_s, 0, 100, u"螺丝"_s);
    insertGoods(u"G2"_s, 0, 100, u"螺母"_s);
    m_store->data.ExecSql(u"update goodsinfo set goodsnumtime=700 where id='G2'"_s);
    m_server->answer = [](const TCannedHttpServer::Request &) {
        return json(
            R"({"status":0,"data":[{"id":"G1","goodsnum":12,"goodsnumtime":800,"changeflag":0},
                                          {"id":"GX","goodsnum":1,"goodsnumtime":801,"changeflag":0}]})");
    };
    m_engine->DownloadTable(u"goodsnum"_s, eventRecorder(u"stock"_s));
    waitIdle();
    QCOMPARE(bodyOf(m_server->requests[0]).value(u"table").toString(), u"goodsnum"_s);
    QCOMPARE(bodyOf(m_server->requests[0]).value(u"updatetime").toString(), u"0"_s);
    QCOMPARE(scalar(u"select goodsnum from goodsinfo where id='G1'"_s).toDouble(), 12.0);
    QCOMPARE(scalar(u"select goodsnumtime from goodsinfo where id='G1'"_s).toLongLong(), 800);
    QCOMPARE(scalar(u"select goodsname from goodsinfo where id='G1'"_s).toString(), u"螺丝"_s);
    // A stock row changes only goodsnum and goodsnumtime of G1; its name and its updatetime of 100
    // stay.
    QCOMPARE(scalar(u"select updatetime from goodsinfo where id='G1'"_s).toLongLong(), 100);
    // a stock row for goods this installation does not have yet makes no half row
    QCOMPARE(scalar(u"select count(*) from goodsinfo"_s).toInt(), 2);
    QCOMPARE(m_events, QStringList{u"stock:goodsnum:200"_s});
    // the stock cursor is its own and runs on goodsnumtime; the goods cursor is untouched
    QCOMPARE(m_store->data.ReadDownloadCursor(u"goodsnum"_s).updatetime, 801);
    QCOMPARE(m_store->data.ReadDownloadCursor(u"goodsnum"_s).maxid, u"GX"_s);
    QCOMPARE(m_store->data.ReadDownloadCursor(u"goodsinfo"_s).updatetime, 0);
}

void TestSync::failedPartWritesNothing()
{
    // The trigger makes any insert with custname '坏' abort, so the first part fails while row B is
    // written.
    m_store->data.ExecSql(
        u"create trigger refuse_bad before insert on custinfo when new.custname='坏' "
        u"begin select raise(abort, '写入失败'); end;"_s);
    m_server->answer = [](const TCannedHttpServer::Request &request) {
        if (bodyOf(request).value(u"updatetime") == u"0"_s)
            return json(
                R"({"status":0,"more":true,"data":[{"id":"A","changeflag":0,"updatetime":5,"custname":"好"},
                                                          {"id":"B","changeflag":0,"updatetime":6,"custname":"坏"}]})");
        // the next part, asked for while the first was being written
        return json(
            R"({"status":0,"more":false,"data":[{"id":"C","changeflag":0,"updatetime":7,"custname":"后"}]})");
    };
    m_engine->DownloadTable(u"custinfo"_s, eventRecorder(u"e"_s));
    waitIdle();
    QTest::qWait(100);
    // The next part may have been asked for before the failure was seen. If it was, its cursor is
    // B's stamp 6; otherwise the only request is the first one, with 0.
    QVERIFY(m_server->requests.size() <= 2);
    QCOMPARE(bodyOf(m_server->requests.last()).value(u"updatetime").toString(),
             m_server->requests.size() == 2 ? u"6"_s : u"0"_s);
    // neither the failed part nor the part after it is written, and the cursor stays
    QCOMPARE(scalar(u"select count(*) from custinfo"_s).toInt(), 0);
    QCOMPARE(m_store->data.ReadDownloadCursor(u"custinfo"_s).updatetime, 0);
    // The caller's handler is not called, so it is never told the download completed.
    QVERIFY(m_events.isEmpty());
    QCOMPARE(m_sink.warnings.size(), 1);
    QVERIFY(m_sink.warnings[0].contains(u"写入失败"_s));
    QVERIFY(m_sink.warnings[0].startsWith(u"数据已保存在服务器上，但本机副本未能写入"_s));
    QCOMPARE(m_status.last(), u"-数据同步完成"_s);
}

void TestSync::transportFailureChangesNothing()
{
    m_server->answer = [](const TCannedHttpServer::Request &) {
        // An HTTP 500 completes nothing and warns nobody, and the table is no longer pending
        // afterwards.
        return TCannedHttpServer::Answer{TCannedHttpServer::response(500, "{}")};
    };
    m_engine->DownloadTable(u"custinfo"_s, eventRecorder(u"e"_s));
    waitIdle();
    QCOMPARE(m_status.last(), u"-数据同步完成"_s);
    QVERIFY(m_events.isEmpty());
    QVERIFY(m_sink.warnings.isEmpty()); // the direct style shows no transport message
    QVERIFY(!m_engine->IsPending(u"custinfo"_s));
}

void TestSync::refusalShowsErrmsg()
{
    m_server->answer = [](const TCannedHttpServer::Request &) {
        // A negative status shows the reply's errmsg as the one warning, and the caller's handler
        // is not called.
        return json(R"({"status":-9,"errmsg":"登录已过期，请重新登录！"})");
    };
    m_engine->DownloadTable(u"custinfo"_s, eventRecorder(u"e"_s));
    waitIdle();
    QCOMPARE(m_sink.warnings, QStringList{u"登录已过期，请重新登录！"_s});
    QVERIFY(m_events.isEmpty());
}

void TestSync::uploadMarksAcceptedRows()
{
    // Waiting rows are N1 (1), C2 (2) and D3 (3) of unit 100. S4 has changeflag 0 and O5 belongs
    // to unit 200, so neither is sent.
    m_store->data.ExecSql(
        u"insert into syscfg (id, unitid, changeflag, updatetime, cfgkey, cfgcode, cfgtext) values "
        u"('N1','100',1,0,'finaitem','get','工资'), ('C2','100',2,0,'finaitem','pay','房租'), "
        u"('D3','100',3,0,'x','y',''), ('S4','100',0,7,'a','b','c'), ('O5','200',1,0,'a','b','c')"_s);
    m_server->answer = [](const TCannedHttpServer::Request &request) {
        // The server accepts every row it received by echoing their ids with stamp 42.
        const QJsonArray rows = bodyOf(request).value(u"data").toArray();
        QJsonArray ids;
        for (const QJsonValue &row : rows)
            ids.append(row.toObject().value(u"id"));
        return json(
            QJsonDocument(QJsonObject{{u"status"_s, 0}, {u"updatetime"_s, 42}, {u"data"_s, ids}})
                .toJson(QJsonDocument::Compact));
    };
    // UploadTable returns the number of rows sent: 3.
    QCOMPARE(m_engine->UploadTable(u"syscfg"_s, u"1=1"_s), 3);
    waitIdle();
    // Rows are marked only once the reply has been applied, after the event loop has run, hence
    // the polling compare.
    QTRY_COMPARE(
        scalar(u"select changeflag || '/' || updatetime from syscfg where id='N1'"_s).toString(),
        u"0/42"_s);
    const QJsonObject body = bodyOf(m_server->requests[0]);
    QCOMPARE(body.value(u"table").toString(), u"syscfg"_s);
    QCOMPARE(body.value(u"data").toArray().size(), 3);
    // The body starts with table, then data, and each row starts with its id.
    QVERIFY(m_server->requests[0].body.startsWith("{\"table\":\"syscfg\",\"data\":[{\"id\":"));
    // empty texts are left out
    for (const QJsonValue &row : body.value(u"data").toArray()) {
        if (row.toObject().value(u"id") == u"D3"_s)
            QVERIFY(!row.toObject().contains(u"cfgtext"));
    }
    QCOMPARE(
        scalar(u"select changeflag || '/' || updatetime from syscfg where id='C2'"_s).toString(),
        u"0/42"_s);
    // An accepted deletion keeps changeflag 3 and only takes the stamp; accepted new and changed
    // rows drop to 0.
    QCOMPARE(
        scalar(u"select changeflag || '/' || updatetime from syscfg where id='D3'"_s).toString(),
        u"3/42"_s);
    QCOMPARE(
        scalar(u"select changeflag || '/' || updatetime from syscfg where id='S4'"_s).toString(),
        u"0/7"_s);
    // O5 was not sent, so it stays waiting at 1/0.
    QCOMPARE(
        scalar(u"select changeflag || '/' || updatetime from syscfg where id='O5'"_s).toString(),
        u"1/0"_s);
}

void TestSync::rowChangedDuringUploadStaysWaiting()
{
    m_store->data.ExecSql(
        u"insert into syscfg (id, unitid, changeflag, updatetime, cfgkey, cfgcode, cfgtext) values "
        u"('P1','100',2,0,'finaitem','get','一'), ('P2','100',2,0,'finaitem','pay','二')"_s);
    m_server->answer = [](const TCannedHttpServer::Request &) {
        // The 300 ms delay keeps the upload in flight while P2 is changed below.
        return json(R"({"status":0,"updatetime":50,"data":["P1","P2"]})", 300);
    };
    QSignalSpy applied(m_engine.get(), &TSyncEngine::uploadApplied);
    QCOMPARE(m_engine->UploadTable(u"syscfg"_s), 2);
    // the user changes P2 again while the upload is on its way
    m_store->data.ExecSql(
        u"update syscfg set cfgtext='二改', changeflag=2, updatetime=0 where id='P2'"_s);
    QTRY_COMPARE(applied.size(), 1);
    QCOMPARE(applied[0].at(1).toInt(), 1);
    QCOMPARE(applied[0].at(2).toInt(), 1);
    QCOMPARE(
        scalar(u"select changeflag || '/' || updatetime from syscfg where id='P1'"_s).toString(),
        u"0/50"_s);
    // The reply accepted P2, but its later change keeps it waiting at 2/0; only P1 is marked.
    QCOMPARE(
        scalar(u"select changeflag || '/' || updatetime from syscfg where id='P2'"_s).toString(),
        u"2/0"_s);

    m_server->answer = [](const TCannedHttpServer::Request &) {
        return json(R"({"status":0,"updatetime":51,"data":["P2"]})");
    };
    // The next upload sends only P2, now carrying the changed text.
    QCOMPARE(m_engine->UploadTable(u"syscfg"_s), 1);
    QTRY_COMPARE(applied.size(), 2);
    QVERIFY2(m_server->requests[1].body.contains("二改"), m_server->requests[1].body.constData());
    QCOMPARE(
        scalar(u"select changeflag || '/' || updatetime from syscfg where id='P2'"_s).toString(),
        u"0/51"_s);
}

void TestSync::uploadWithNothingWaiting()
{
    // With nothing waiting, UploadTable returns 0 and sends no request.
    QCOMPARE(m_engine->UploadTable(u"imageinfo"_s, u"1=1"_s), 0);
    QTest::qWait(50);
    QVERIFY(m_server->requests.isEmpty());
}

void TestSync::unitInfoFetchedOnce()
{
    m_server->answer = [](const TCannedHttpServer::Request &) {
        // The reply is delayed 200 ms so the second FetchUnitInfo comes while the first is in
        // flight.
        return json(
            R"({"status":0,"data":[{"unitname":"布伦维克,五金","tel":"021","qq":"","email":"a\/b"}]})",
            200);
    };
    QStringList seen;
    QObject page;
    m_engine->FetchUnitInfo(TUnitInfoHandler(&page, [&](std::unique_ptr<TMemTable> unit) {
        seen.append(u"first:"_s + unit->text(u"unitname") + u"|"_s + unit->text(u"email"));
    }));
    // The second call, made while the first is in flight, sends nothing, and its handler is never
    // called.
    m_engine->FetchUnitInfo(
        TUnitInfoHandler(&page, [&](std::unique_ptr<TMemTable>) { seen.append(u"second"_s); }));
    waitIdle();
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(busiOf(m_server->requests[0]), u"getunitInfo"_s);
    QCOMPARE(m_server->requests[0].body, QByteArray("{\"unitid\":\"100\"}"));
    // The JSON escape "a\/b" reads as a/b, and the comma inside the unit name survives.
    QCOMPARE(seen, QStringList{u"first:布伦维克,五金|a/b"_s});
}

void TestSync::unitInfoSaved()
{
    TMemTable unit;
    TFieldDef name;
    name.name = u"unitname"_s;
    TFieldDef tel;
    tel.name = u"tel"_s;
    QVERIFY(unit.setFieldDefs({name, tel}));
    QVERIFY(unit.appendRecord({u"五金\"店"_s, u"021"_s}));
    // The table goes out as one object per record, keyed by field name; the quote in the name is
    // escaped in the JSON.
    m_engine->SaveUnitInfo(u"unitinfo"_s, unit);
    // Sending is asynchronous, so the request count is polled.
    QTRY_COMPARE(m_server->requests.size(), 1);
    QCOMPARE(busiOf(m_server->requests[0]), u"setunitInfo"_s);
    QCOMPARE(
        m_server->requests[0].body,
        QByteArray(
            "{\"table\":\"unitinfo\",\"data\":[{\"unitname\":\"五金\\\"店\",\"tel\":\"021\"}]}"));
}

QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
