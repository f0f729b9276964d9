// The request runner against a loopback peer that gives chosen answers: the address and
// routing text, the enciphered body and reply, the session header, reply normalisation,
// failure codes, completion order and dropped deliveries.
#include "cannedhttpserver.h"
#include "service/requestrunner.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// One reply as the recorder saw it: the operation name, the caller's key, the reply text and the
// status code, kept so each test can compare fields after the fact.
struct Delivery
{
    QString busi;
    QString key;
    QString text;
    int code = 0;
};

} // namespace

class TestRequestRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loginIsEnciphered();
    void plainOperationAndSessionHeader();
    void replyTexts_data();
    void replyTexts();
    void noConnectionGives500();
    void timeoutGives500();
    void repliesCompleteOutOfOrder();
    void goneReceiverIsNotCalled();

private:
    // Builds a handler that appends every call to m_deliveries in arrival order;
    // goneReceiverIsNotCalled passes a receiver and expects no delivery once that receiver has
    // been deleted.
    TReplyHandler recorder(QObject *receiver = nullptr)
    {
        return TReplyHandler(receiver, [this](const QString &busi, const QString &key,
                                              const QString &text, int code) {
            m_deliveries.append({busi, key, text, code});
        });
    }
    // The unit id is read through the lambda at request time, so changing m_unitId after the
    // runner exists still reaches the routing text, as plainOperationAndSessionHeader relies on.
    TRequestRunner *runnerFor(const QString &host)
    {
        TServiceEndpoint endpoint;
        endpoint.host = host;
        m_runner = new TRequestRunner(
            endpoint, [this] { return m_unitId; }, this);
        return m_runner;
    }
    QString routingOf(const TCannedHttpServer::Request &request) const
    {
        const QUrl url(QString::fromLatin1("http://x" + request.target()));
        const QByteArray hex = QUrlQuery(url).queryItemValue(u"m"_s).toLatin1();
        return QString::fromUtf8(TRequestCipher().decipherFromHex(hex).value_or("?"));
    }

    // Filled only by recorder handlers and cleared in init, so each test starts with no
    // deliveries.
    QList<Delivery> m_deliveries;
    // Returned by the runner's unit-id callback; init resets it to 100 for every test.
    QString m_unitId;
    // Parented to the test object as well, but deleted in cleanup; without that, every runner
    // would live until the whole run ends.
    TRequestRunner *m_runner = nullptr;
};

void TestRequestRunner::init()
{
    m_deliveries.clear();
    m_unitId = u"100"_s;
}

void TestRequestRunner::cleanup()
{
    delete m_runner;
    m_runner = nullptr;
}

// The server answers with the hex cipher text of replyJson plus a line break, so a delivery equal
// to the plain JSON shows the reply was deciphered and the break removed.
void TestRequestRunner::loginIsEnciphered()
{
    TCannedHttpServer server;
    const TRequestCipher cipher;
    const QByteArray replyJson = "{\"status\":0,\"msg\":\"登录成功\"}";
    server.answer = [&](const TCannedHttpServer::Request &) {
        return TCannedHttpServer::Answer{
            TCannedHttpServer::response(200, cipher.encipherToHex(replyJson) + "\r\n")};
    };
    m_unitId.clear(); // first sign-up: no unit yet
    TRequestRunner *runner = runnerFor(server.host());
    runner->request(u"login"_s, "{\"unitid\":\"\"}", QString(), recorder());
    QTRY_COMPARE(m_deliveries.size(), 1);

    const TCannedHttpServer::Request &sent = server.requests.first();
    QVERIFY(sent.head.startsWith("POST /goods/main.php?m="));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json;charset=utf-8"));
    // No visit id was set, so the session header must be missing or empty.
    QVERIFY(sent.header("X-Visit-Id").isEmpty());
    const QString routing = routingOf(sent);
    QVERIFY2(routing.startsWith(u"busi=login&ran="_s), qPrintable(routing));
    QVERIFY2(routing.endsWith(u"&unitid=&encryflag=3&ver=1.0.3"_s), qPrintable(routing));
    // The body is hex text of the cipher output; its length must be a multiple of 16, e.g. the
    // 13-byte {"unitid":""} cannot go out as its own 26 hex digits.
    QCOMPARE(sent.body.size() % 16, 0);
    QCOMPARE(cipher.decipherFromHex(sent.body).value(), QByteArray("{\"unitid\":\"\"}"));

    QCOMPARE(m_deliveries[0].code, 200);
    QCOMPARE(m_deliveries[0].busi, u"login"_s);
    QCOMPARE(m_deliveries[0].text, QString::fromUtf8(replyJson));
}

// "Login" with a capital goes out as plain UTF-8 with encryflag=0, unlike "login", so the choice
// to encipher depends on the exact case of the name.
void TestRequestRunner::plainOperationAndSessionHeader()
{
    TCannedHttpServer server;
    TRequestRunner *runner = runnerFor(server.host());
    runner->setVisitId(u"0123456789ABCDEF0123456789ABCDEF"_s);
    // Set only after runnerFor, so the runner must ask for the unit id when it sends, not when it
    // is built.
    m_unitId = u"4711"_s;
    runner->request(u"Login"_s, "{\"a\":\"商品\"}", u"goodsinfo"_s, recorder());
    QTRY_COMPARE(m_deliveries.size(), 1);
    const TCannedHttpServer::Request &sent = server.requests.first();
    QCOMPARE(sent.body, QByteArray("{\"a\":\"商品\"}"));
    QVERIFY(routingOf(sent).endsWith(u"&unitid=4711&encryflag=0&ver=1.0.3"_s));
    QCOMPARE(sent.header("X-Visit-Id"), QByteArray("0123456789ABCDEF0123456789ABCDEF"));
    QCOMPARE(m_deliveries[0].key, u"goodsinfo"_s);
}

// Each row pairs a raw HTTP answer with the expected delivery: the byte-order mark and final break
// are stripped, a body of two double quotes reads as empty, and any status other than 200 delivers
// its code with no text.
void TestRequestRunner::replyTexts_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("byte-order mark and final break")
        << TCannedHttpServer::response(200, "\xEF\xBB\xBF{\"status\":0}\n") << 200
        << u"{\"status\":0}"_s;
    QTest::newRow("two double quotes")
        << TCannedHttpServer::response(200, "\"\"") << 200 << QString();
    // The 302 itself reaches the handler with its own code; the Location is never fetched.
    QTest::newRow("redirect not followed")
        << TCannedHttpServer::response(302, "moved", "Location: http://127.0.0.1:1/elsewhere\r\n")
        << 302 << QString();
    QTest::newRow("404") << TCannedHttpServer::response(404, "no such page") << 404 << QString();
    QTest::newRow("503") << TCannedHttpServer::response(503, "busy") << 503 << QString();
    // An empty answer means the peer closes without replying, which the runner reports as 500.
    QTest::newRow("closed without an answer") << QByteArray() << 500 << QString();
}

void TestRequestRunner::replyTexts()
{
    QFETCH(QByteArray, response);
    QFETCH(int, code);
    QFETCH(QString, text);
    TCannedHttpServer server;
    server.answer = [&](const TCannedHttpServer::Request &) {
        return TCannedHttpServer::Answer{response};
    };
    runnerFor(server.host())->request(u"heart"_s, "{}", QString(), recorder());
    QTRY_COMPARE(m_deliveries.size(), 1);
    QCOMPARE(m_deliveries[0].code, code);
    QCOMPARE(m_deliveries[0].text, text);
    // Qt's HTTP client sends once more when the peer closed before any answer began
    QCOMPARE(server.requests.size(), response.isEmpty() ? 2 : 1);
}

// The probe binds a port and frees it when its scope ends, so nothing listens there; a refused
// connection is delivered as 500 with empty text, and the key still comes back unchanged.
void TestRequestRunner::noConnectionGives500()
{
    quint16 freePort;
    {
        TCannedHttpServer probe;
        freePort = probe.port();
    }
    runnerFor(u"127.0.0.1:%1"_s.arg(freePort))
        ->request(u"download"_s, "{}", u"custinfo"_s, recorder());
    QTRY_COMPARE(m_deliveries.size(), 1);
    QCOMPARE(m_deliveries[0].code, 500);
    QCOMPARE(m_deliveries[0].text, QString());
    QCOMPARE(m_deliveries[0].key, u"custinfo"_s);
}

// The answer leaves the request without a reply, so only the runner's time-out can end it; 8 s of
// silence followed by at most 5 s more pins that time-out between 8 and 13 s.
void TestRequestRunner::timeoutGives500()
{
    TCannedHttpServer server;
    server.answer = [](const TCannedHttpServer::Request &) {
        return TCannedHttpServer::Answer{{}, 0, true};
    };
    runnerFor(server.host())->request(u"selecttable"_s, "{}", u"goodsinfo"_s, recorder());
    QTest::qWait(8000);
    QCOMPARE(m_deliveries.size(), 0); // still waiting well before the 10 s time-out
    QTRY_COMPARE_WITH_TIMEOUT(m_deliveries.size(), 1, 5000);
    QCOMPARE(m_deliveries[0].code, 500);
}

// The body "slow" gets its answer after 600 while "fast" gets it at 0, so deliveries must follow
// completion order, not send order.
void TestRequestRunner::repliesCompleteOutOfOrder()
{
    TCannedHttpServer server;
    server.answer = [](const TCannedHttpServer::Request &request) {
        const bool slow = request.body.contains("slow");
        return TCannedHttpServer::Answer{
            TCannedHttpServer::response(200, slow ? "{\"n\":1}" : "{\"n\":2}"), slow ? 600 : 0};
    };
    TRequestRunner *runner = runnerFor(server.host());
    runner->request(u"download"_s, "slow", u"goodsinfo"_s, recorder());
    runner->request(u"download"_s, "fast", u"custinfo"_s, recorder());
    // Both requests count as in flight straight after being sent, before any reply arrives.
    QCOMPARE(runner->inFlight(), 2);
    QTRY_COMPARE(m_deliveries.size(), 2);
    QCOMPARE(m_deliveries[0].key, u"custinfo"_s);
    QCOMPARE(m_deliveries[0].text, u"{\"n\":2}"_s);
    QCOMPARE(m_deliveries[1].key, u"goodsinfo"_s);
    QCOMPARE(m_deliveries[1].text, u"{\"n\":1}"_s);
}

// Both answers come after 300, which gives time to delete the page while its request is still
// pending.
void TestRequestRunner::goneReceiverIsNotCalled()
{
    TCannedHttpServer server;
    server.answer = [](const TCannedHttpServer::Request &) {
        return TCannedHttpServer::Answer{TCannedHttpServer::response(200, "{}"), 300};
    };
    TRequestRunner *runner = runnerFor(server.host());
    auto *page = new QObject;
    QObject keeper;
    runner->request(u"selecttable"_s, "{}", u"gone"_s, recorder(page));
    runner->request(u"selecttable"_s, "{}", u"kept"_s, recorder(&keeper));
    delete page; // the page closed while its request was in flight
    // The delivered signal fires for both replies, but only the handler whose receiver is still
    // alive appends to m_deliveries.
    QSignalSpy delivered(runner, &TRequestRunner::delivered);
    QTRY_COMPARE(delivered.size(), 2);
    QCOMPARE(m_deliveries.size(), 1);
    QCOMPARE(m_deliveries[0].key, u"kept"_s);
}

QTEST_GUILESS_MAIN(TestRequestRunner)
#include "tst_requestrunner.moc"
