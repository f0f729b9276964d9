// The service's HTTP side under clients that send too much, too slowly or not at all,
// spoken to byte by byte over loopback sockets.
#include "common/cipher.h"
#include "server/httpserver.h"
#include "serviceprocess.h"
#include "wireclient.h"

#include <QElapsedTimer>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A plain TCP connection to the service, closed when it goes.
class TRawConnection
{
public:
    // Opens a blocking IPv4 TCP socket to the given port on loopback. If connect fails, the
    // descriptor is closed and m_fd stays -1, so isOpen() reports false instead of the test
    // writing to a dead socket.
    explicit TRawConnection(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~TRawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is deleted because two copies would close the same descriptor twice.
    TRawConnection(const TRawConnection &) = delete;
    TRawConnection &operator=(const TRawConnection &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Succeeds only when one send call takes the whole buffer. MSG_NOSIGNAL makes a write to a
    // connection the service has already cut return an error instead of raising SIGPIPE, which
    // would end the test process.
    bool send(const QByteArray &bytes)
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) ==
               ssize_t(bytes.size());
    }
    // What arrives until the service closes the connection or the time is up.
    QByteArray receive(int timeoutMs, bool *closed)
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        *closed = false;
        // Each poll waits only for the time still left. A poll timeout or error ends the loop with
        // closed still false. A recv of 0 (orderly close) or an error marks the connection closed.
        // For example, with 8000 ms, a reply at 50 ms followed by a close at 60 ms returns after
        // about 60 ms with closed true.
        while (clock.elapsed() < timeoutMs) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(timeoutMs - clock.elapsed())) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                *closed = true;
                break;
            }
            got.append(buffer, n);
        }
        return got;
    }

private:
    int m_fd = -1;
};

// Reads the three digits after "HTTP/1.1 ", so "HTTP/1.1 431 ..." gives 431. An empty or non-HTTP
// reply gives 0, which matches no expected status.
int statusOf(const QByteArray &reply)
{
    return reply.startsWith("HTTP/1.1 ") ? reply.mid(9, 3).toInt() : 0;
}

// The checkupdate query is enciphered to hex by TRequestCipher and passed as the m parameter of
// main.php.
QByteArray checkUpdateQuery()
{
    return "/goods/main.php?m=" +
           TRequestCipher().encipherToHex("busi=checkupdate&ran=1&unitid=&encryflag=0&ver=1.0.3");
}

} // namespace

class TstHttpFront : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void boundedRequests_data();
    void boundedRequests();
    void slowClientsCostNoWorker();
    void newClientsPassALongRequest();

private:
    std::unique_ptr<TServiceProcess> m_service;
};

void TstHttpFront::initTestCase()
{
    if (TServiceProcess::usesPostgres())
        QSKIP("the HTTP side does not depend on the store");
    m_service = std::make_unique<TServiceProcess>();
    // The service log is the failure message, so a failed start shows what the process printed.
    QVERIFY2(m_service->start(), m_service->log().constData());
}

void TstHttpFront::cleanupTestCase()
{
    if (m_service)
        m_service->stop();
}

// Each row is a complete raw request and the status it must get. The proper request asks for
// Connection: close so the service ends the connection and receive() does not wait out its
// timeout.
void TstHttpFront::boundedRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray start = "POST " + checkUpdateQuery() + " HTTP/1.1\r\nHost: shop\r\n";
    const QByteArray json = "{\"ver\":\"1.0.3\"}";
    const QByteArray length = "Content-Length: " + QByteArray::number(json.size()) + "\r\n";
    QTest::newRow("proper") << start + length + "Connection: close\r\n\r\n" + json << 200;
    // 10 000 lines of 13 bytes make about 130 KB of header, far past any header budget, so the
    // request is refused with 431.
    QTest::newRow("10 000 header lines")
        << start + QByteArray("X-Filler: 1\r\n").repeated(10000) + length + "\r\n" + json << 431;
    // Here the total header is small, but a single line of 9000 bytes exceeds the 8192-byte line
    // limit.
    QTest::newRow("one header line over 8 KiB")
        << start + "X-Filler: " + QByteArray(9000, 'a') + "\r\n" + length + "\r\n" + json << 431;
    // A repeated Content-Length is refused even when both values agree.
    QTest::newRow("two equal lengths") << start + length + length + "\r\n" + json << 400;
    QTest::newRow("two different lengths")
        << start + length + "Content-Length: 2\r\n\r\n" + json << 400;
    QTest::newRow("a list of lengths") << start + "Content-Length: 15, 15\r\n\r\n" + json << 400;
    QTest::newRow("negative length") << start + "Content-Length: -5\r\n\r\n" + json << 400;
    // 10^12 parses as a number but exceeds the body limit, so it gets 413. The next row is larger
    // than 2^64 (about 1.8·10^19) and cannot be parsed at all, so it gets 400.
    QTest::newRow("length 10^12") << start + "Content-Length: 1000000000000\r\n\r\n" + json << 413;
    QTest::newRow("length past 2^64")
        << start + "Content-Length: 99999999999999999999999\r\n\r\n" + json << 400;
    // The body length is given two ways. The chunk size f is hex for 15, the length of the JSON
    // body.
    QTest::newRow("chunked with a length")
        << start + length + "Transfer-Encoding: chunked\r\n\r\nf\r\n" + json + "\r\n0\r\n\r\n"
        << 400;
    QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << 400;
    QTest::newRow("other path") << QByteArray(
                                       "GET /etc/passwd HTTP/1.1\r\nConnection: close\r\n\r\n")
                                << 404;
}

void TstHttpFront::boundedRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    TRawConnection connection(m_service->port());
    QVERIFY(connection.isOpen());
    QElapsedTimer clock;
    clock.start();
    connection.send(request);
    bool closed = false;
    // 8000 ms is only an upper bound. The timing check below demands an answer within 3000 ms.
    const QByteArray reply = connection.receive(8000, &closed);
    QCOMPARE(statusOf(reply), status);
    // Answered at once: a refused request holds nothing while it waits for bytes.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(u"%1 ms"_s.arg(clock.elapsed())));
    QVERIFY(closed); // refused requests end their connection too
}

void TstHttpFront::slowClientsCostNoWorker()
{
    TWireClient client(m_service->port());
    // Returns the milliseconds one checkupdate call took, or -1 when the call failed (negative
    // status). The -1 values are rejected below.
    const auto timeOne = [&client] {
        QElapsedTimer clock;
        clock.start();
        const auto r = client.call(u"checkupdate"_s, {{u"ver"_s, u"1.0.3"_s}});
        return r.status() >= 0 ? clock.elapsed() : qint64(-1);
    };
    QList<qint64> quiet;
    for (int i = 0; i < 20; ++i)
        quiet.append(timeOne());

    // 200 clients start a request and send the rest of its header a byte every second.
    std::vector<std::unique_ptr<TRawConnection>> slow;
    // Each connection sends a request line and an unfinished header line, so its header never
    // ends.
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<TRawConnection>(m_service->port()));
        QVERIFY(slow.back()->isOpen());
        QVERIFY(slow.back()->send("POST /goods/main.php HTTP/1.1\r\nX-Slow: "));
    }
    QElapsedTimer clock;
    clock.start();
    QList<qint64> busy;
    // Each round of about 200 ms feeds one byte to all 200 slow connections, then times 10 normal
    // calls. Over 3 s this gives many busy samples.
    while (clock.elapsed() < 3000) {
        for (auto &s : slow)
            s->send("a");
        for (int i = 0; i < 10; ++i)
            busy.append(timeOne());
        QTest::qWait(200);
    }
    std::sort(quiet.begin(), quiet.end());
    std::sort(busy.begin(), busy.end());
    qInfo("checkupdate ms, median and largest: quiet %lld / %lld, beside 200 slow clients %lld / "
          "%lld",
          quiet.at(quiet.size() / 2), quiet.last(), busy.at(busy.size() / 2), busy.last());
    QVERIFY(!busy.contains(-1) && !quiet.contains(-1));
    // The busy median may be at most four times the quiet median plus 20 ms. For example, a quiet
    // median of 3 ms allows a busy median of up to 32 ms.
    QVERIFY2(busy.last() < 1000, "a normal request waited for the slow ones");
    QVERIFY(busy.at(busy.size() / 2) <= quiet.at(quiet.size() / 2) * 4 + 20);

    // The header must be complete within its time: the slow clients are cut off.
    int cut = 0;
    for (auto &s : slow) {
        bool closed = false;
        s->send("a");
        // Waits until about 9000 ms after the clock started, but at least 100 ms. At 3400 ms the
        // first connection may wait up to 5600 ms, and later ones wait less. A send to an already
        // cut connection simply fails, and its receive still sees the close.
        s->receive(int(std::max<qint64>(100, 9000 - clock.elapsed())), &closed);
        cut += closed ? 1 : 0;
    }
    QCOMPARE(cut, 200);
}

// A request that takes long (a large download, a save waiting for the store) keeps its
// thread; a client that connects meanwhile is served by another one, even when every
// thread already has a connection.
void TstHttpFront::newClientsPassALongRequest()
{
    // The release flag is guarded by the mutex and wakes the blocked handler. The atomic is set on
    // a server thread and read by the test thread.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> longOneRunning{false};
    THttpServer::Limits limits;
    // Two threads, so the long request and the idle connection occupy both.
    limits.threads = 2;
    // A request for /long blocks for at most 10 s until release is set. Every request, long or
    // short, is answered with the body "done".
    THttpServer server(limits, [&](const THttpRequest &request, THttpResponse &response) {
        if (request.path == "/long") {
            longOneRunning = true;
            std::unique_lock lock(mutex);
            released.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        }
        response.body = "done";
    });
    // Port 0 lets the system pick a free port, and bind returns it, or a value of 0 or less on
    // failure.
    const int port = server.bind(u"127.0.0.1"_s, 0);
    QVERIFY(port > 0);
    std::thread serving([&server] { server.run(); });
    // Runs on every exit, including a failed QVERIFY. Release is set under the lock before the
    // notify, so the blocked handler returns instead of waiting out its 10 s. Then the server is
    // stopped and its thread joined before the locals it captures go away.
    const auto finish = qScopeGuard([&] {
        {
            const std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        server.stop();
        serving.join();
    });

    TRawConnection longClient(port);
    QVERIFY(longClient.send("GET /long HTTP/1.1\r\nHost: a\r\n\r\n"));
    // QTRY retries until the handler has actually started, so the long request now holds a thread.
    QTRY_VERIFY(longOneRunning.load());
    TRawConnection idle(port); // the other thread now has a connection too
    QTRY_COMPARE(server.connections(), std::size_t(2));

    // A third client must be answered within 2000 ms, even though both threads already have a
    // connection.
    TRawConnection newcomer(port);
    QVERIFY(newcomer.send("GET /short HTTP/1.1\r\nHost: a\r\n\r\n"));
    bool closed = false;
    const QByteArray reply = newcomer.receive(2000, &closed);
    QCOMPARE(statusOf(reply), 200);
    QVERIFY(reply.endsWith("done"));
}

QTEST_GUILESS_MAIN(TstHttpFront)
#include "tst_httpfront.moc"
