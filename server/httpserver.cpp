/*
 * Serves HTTP/1.1, plain or over TLS, on Boost.Beast. One listener thread accepts sockets and
 * hands each to the least busy of several single-threaded event loops. There a TConnection reads a
 * header and then the body, calls the shared handler synchronously, writes the reply, and loops
 * while keep-alive holds. TShared carries the limits, the handler, the live count, the stop flag
 * and a weak list of connections for all loops and the listener, and every read and write runs
 * under a deadline from Limits. Calls go useTls(), then bind(), then run(), which blocks until
 * stop() has drained the connections or ten seconds have passed.
 */
#include "server/httpserver.h"

#include <QByteArrayList>
#include <algorithm>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/ssl.hpp>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

using TcpStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// A connection the server can ask to end when it stops.
class TConnectionBase
{
public:
    virtual ~TConnectionBase() = default;
    virtual void stopIfIdle() = 0;
};

// What every connection of one server shares.
struct TShared
{
    THttpServer::Limits limits;
    THttpServer::Handler handler;
    // Counts connection objects alive in every loop, including those still writing a last reply.
    std::atomic<std::size_t> connections{0};
    std::atomic<bool> stopping{false};
    std::mutex liveMutex;
    // Weak, so a finished connection is freed at once; stop() locks each one that remains to reach
    // it.
    std::vector<std::weak_ptr<TConnectionBase>> live;

    void enlist(const std::shared_ptr<TConnectionBase> &connection)
    {
        const std::lock_guard lock(liveMutex);
        // Expired entries are swept only when the list passes 64 and more than twice the live
        // count, so each sweep is paid for by many additions: with 20 live, the 65th entry
        // triggers it.
        if (live.size() > 64 && live.size() > 2 * connections.load())
            std::erase_if(live, [](const auto &weak) { return weak.expired(); });
        live.push_back(connection);
    }
};

bool isParseError(const beast::error_code &ec)
{
    // An error in Beast's HTTP category means the client sent something malformed or oversized and
    // earns a status reply. end_of_stream and partial_message mean the client closed, so the
    // connection just ends.
    return ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// Header over its limit gives 431, body over its limit 413, and every other parse error 400.
int statusFor(const beast::error_code &ec)
{
    if (ec == http::error::header_limit)
        return 431;
    if (ec == http::error::body_limit)
        return 413;
    return 400;
}

QByteArray toBytes(beast::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

template <class Stream> Stream makeStream(tcp::socket socket, net::ssl::context *tls);

template <> TcpStream makeStream<TcpStream>(tcp::socket socket, net::ssl::context *)
{
    return TcpStream(std::move(socket));
}

template <> TlsStream makeStream<TlsStream>(tcp::socket socket, net::ssl::context *tls)
{
    return TlsStream(std::move(socket), *tls);
}

// How busy one event loop is, for handing new connections to the least busy one.
struct TLoopLoad
{
    std::atomic<std::size_t> connections{0};
    std::atomic<bool> handling{false}; // its thread runs a request's handler
};

// One client connection: reads a request, runs the handler, writes the reply, and waits
// for the next request, each step with its deadline. All its steps run on the one thread of
// its event loop; while it waits for bytes it occupies no thread.
template <class Stream>
class TConnection : public TConnectionBase, public std::enable_shared_from_this<TConnection<Stream>>
{
public:
    static constexpr bool Tls = std::is_same_v<Stream, TlsStream>;

    TConnection(tcp::socket socket, net::ssl::context *tls, TShared &shared, TLoopLoad &loopLoad,
                QString peer)
        : m_stream(makeStream<Stream>(std::move(socket), tls)), m_shared(shared),
          m_limits(shared.limits), m_loopLoad(loopLoad), m_peer(std::move(peer))
    {
        // Both counters rise and fall with the object's lifetime, which lasts as long as any
        // pending operation holds a shared pointer to it.
        ++m_shared.connections;
        ++m_loopLoad.connections;
    }
    ~TConnection() override
    {
        --m_loopLoad.connections;
        --m_shared.connections;
    }

    void start()
    {
        // Listed before any I/O so stop() can reach it. The work is dispatched onto the stream's
        // executor, which is the chosen loop's io_context, so every later step runs on that loop's
        // thread.
        m_shared.enlist(this->shared_from_this());
        net::dispatch(m_stream.get_executor(), [self = this->shared_from_this()] {
            if constexpr (Tls) {
                // The handshake shares the header deadline. If it fails nothing further is queued,
                // and the object goes when its last handler releases self.
                self->lowest().expires_after(self->m_limits.headerTime);
                self->m_stream.async_handshake(net::ssl::stream_base::server,
                                               [self](const beast::error_code &ec) {
                                                   if (!ec)
                                                       self->readHeader();
                                               });
            } else {
                self->readHeader();
            }
        });
    }

    void stopIfIdle() override
    {
        // Posted to the connection's own loop so m_waitingForRequest is read on the thread that
        // writes it. Cancelling fails the pending header read and closes the connection; a busy
        // one finishes its reply and readHeader then sees stopping.
        net::post(m_stream.get_executor(), [self = this->shared_from_this()] {
            if (self->m_waitingForRequest)
                self->lowest().cancel();
        });
    }

private:
    beast::tcp_stream &lowest() { return beast::get_lowest_layer(m_stream); }

    void readHeader()
    {
        // After stop(), no new request is read on a kept-alive connection.
        if (m_shared.stopping)
            return close();
        // A Beast parser serves one message, so each request gets a fresh one. m_buffer is kept,
        // so bytes of a pipelined next request already read are not lost.
        m_parser.emplace();
        m_parser->header_limit(std::uint32_t(m_limits.headerBytes));
        m_parser->body_limit(m_limits.bodyBytes);
        m_waitingForRequest = true;
        // headerTime bounds the whole wait, idle keep-alive time included.
        lowest().expires_after(m_limits.headerTime);
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](const beast::error_code &ec, std::size_t) {
                self->m_waitingForRequest = false;
                self->onHeader(ec);
            });
    }

    void onHeader(const beast::error_code &ec)
    {
        if (ec)
            return fail(ec);
        const auto &message = m_parser->get();
        // Two lengths, even equal ones, mean two parties may read two different requests.
        if (message.count(http::field::content_length) > 1 ||
            message[http::field::content_length].find(',') != beast::string_view::npos)
            return refuse(400);
        // The whole body is timed from here, apart from the per-read stall deadline.
        m_bodyStarted = std::chrono::steady_clock::now();
        // The interim 100 Continue goes out only when a body is still to come; if writing it
        // fails, nothing further is queued and the connection ends.
        if (beast::iequals(message[http::field::expect], "100-continue") && !m_parser->is_done()) {
            static const char Continue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            lowest().expires_after(m_limits.writeStall);
            net::async_write(
                m_stream, net::buffer(Continue, sizeof Continue - 1),
                [self = this->shared_from_this()](const beast::error_code &e, std::size_t) {
                    if (!e)
                        self->readBody();
                });
            return;
        }
        readBody();
    }

    void readBody()
    {
        if (m_parser->is_done())
            return handle();
        // Each read must progress within bodyStall, and the total is checked before each read.
        // With bodyTime 30 s and bodyStall 10 s, a client sending a byte every 5 s is refused with
        // 408 at the first check after 30 s.
        if (std::chrono::steady_clock::now() - m_bodyStarted > m_limits.bodyTime)
            return refuse(408);
        lowest().expires_after(m_limits.bodyStall);
        http::async_read_some(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](const beast::error_code &ec, std::size_t) {
                if (ec)
                    return self->fail(ec);
                self->readBody();
            });
    }

    void handle()
    {
        const auto &message = m_parser->get();
        THttpRequest request;
        request.method = toBytes(message.method_string());
        const QByteArray target = toBytes(message.target());
        const qsizetype question = target.indexOf('?');
        request.path = question < 0 ? target : target.left(question);
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        request.body = QByteArray(message.body().data(), qsizetype(message.body().size()));
        request.peer = m_peer;
        // The lambda refers to the parser's message, so it is valid only during the handler call.
        // Repeated headers come back joined with ", ", and an absent one as empty.
        request.header = [&message](const char *name) {
            QByteArrayList values;
            for (auto [it, end] = message.equal_range(name); it != end; ++it)
                values.append(toBytes(it->value()));
            return values.join(", ");
        };
        THttpResponse response;
        // Marks this loop busy so leastLoaded() steers new connections elsewhere while the handler
        // runs.
        m_loopLoad.handling = true;
        try {
            m_shared.handler(request, response);
        } catch (...) {
            // Any exception from the handler, of whatever type, becomes a plain 500 instead of
            // escaping into the event loop.
            response = THttpResponse{500, "text/plain", "internal error"};
        }
        m_loopLoad.handling = false;
        // The count rises only when the client asked to keep the connection. With
        // requestsPerConnection 100, the 100th request makes m_requests 100, which is not below
        // the limit, so that reply closes the connection.
        const bool keepAlive = message.keep_alive() &&
                               ++m_requests < m_limits.requestsPerConnection && !m_shared.stopping;
        write(std::move(response), keepAlive);
    }

    void refuse(int status)
    {
        write(THttpResponse{status, "text/plain", QByteArray::number(status) + '\n'}, false);
    }

    // The reply's body is sent from the handler's own buffer, without a copy.
    void write(THttpResponse response, bool keepAlive)
    {
        m_responseBody = std::move(response.body);
        m_response.emplace();
        m_response->version(11);
        m_response->result(unsigned(response.status));
        if (!response.contentType.isEmpty())
            m_response->set(http::field::content_type,
                            beast::string_view(response.contentType.constData(),
                                               std::size_t(response.contentType.size())));
        m_response->keep_alive(keepAlive);
        m_response->body() = {m_responseBody.constData(), std::size_t(m_responseBody.size())};
        m_response->prepare_payload();
        // Slow clients are allowed writeStall plus one second per full 64 KiB of body: a 1 MiB
        // reply gets 16 extra seconds.
        lowest().expires_after(m_limits.writeStall +
                               std::chrono::seconds(m_responseBody.size() / (64 * 1024)));
        http::async_write(
            m_stream, *m_response,
            [self = this->shared_from_this(), keepAlive](const beast::error_code &ec, std::size_t) {
                // The message and its bytes stay alive until the write completes, since the span
                // body points into m_responseBody.
                self->m_response.reset();
                self->m_responseBody.clear();
                if (ec || !keepAlive)
                    return self->close();
                self->readHeader();
            });
    }

    void fail(const beast::error_code &ec)
    {
        // Malformed input is answered with a status and then closed; any other error closes
        // silently.
        if (isParseError(ec))
            return refuse(statusFor(ec));
        close(); // timed out, cancelled, or the client went away
    }

    void close()
    {
        beast::error_code ignored;
        // Only the sending side of the TCP socket below any TLS layer is shut; the socket itself
        // closes when the object is destroyed after its last pending operation ends.
        lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    Stream m_stream;
    TShared &m_shared;
    const THttpServer::Limits &m_limits;
    TLoopLoad &m_loopLoad;
    QString m_peer;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<http::response<http::span_body<const char>>> m_response;
    QByteArray m_responseBody;
    std::chrono::steady_clock::time_point m_bodyStarted;
    int m_requests = 0;
    bool m_waitingForRequest = false;
};

// The descriptors the process may open, raised to the hard limit, less a reserve for the
// store and the files it serves.
std::size_t connectionCeiling()
{
    // If the limit cannot be read, 1000 is assumed.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1000;
    // The soft limit is raised to the hard one, then read back, since setrlimit may not succeed.
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    // Capped at 2^20 and then 128 are held back, with a floor of 128: a hard limit of 4096 gives
    // 3968, and one of 200 gives 128.
    const rlim_t usable = std::min<rlim_t>(limit.rlim_cur, 1 << 20);
    return usable > 256 ? std::size_t(usable - 128) : 128;
}

} // namespace

// One event loop with its own thread: the connections handed to it are read, handled and
// answered on that thread alone, so a request costs no hand-over between threads.
struct TEventLoop
{
    TLoopLoad load;         // outlives the handlers ioc holds
    net::io_context ioc{1}; // one thread: the scheduler need not wake another
    // The work guard keeps ioc.run() from returning while the loop has no connection; only
    // ioc.stop() ends it.
    net::executor_work_guard<net::io_context::executor_type> keep{ioc.get_executor()};
    std::thread thread;
};

class THttpServer::Impl
{
public:
    Impl(const Limits &limits, Handler handler)
    {
        shared.limits = limits;
        shared.handler = std::move(handler);
        // A zero limit means the descriptor ceiling is used instead.
        if (shared.limits.maxConnections == 0)
            shared.limits.maxConnections = connectionCeiling();
        // A thread count below one still makes one loop.
        loops.resize(std::size_t(std::max(1, shared.limits.threads)));
        for (auto &loop : loops)
            loop = std::make_unique<TEventLoop>();
    }

    void accept()
    {
        acceptor.async_accept([this](const beast::error_code &ec, tcp::socket socket) {
            // Aborted or closed means stop() has run, so accepting ends here.
            if (ec == net::error::operation_aborted || !acceptor.is_open())
                return;
            if (ec) { // e.g. out of descriptors: try again shortly instead of spinning
                retry.expires_after(100ms);
                retry.async_wait([this](const beast::error_code &) { accept(); });
                return;
            }
            // Above the connection limit, the accepted socket is simply dropped, and closing it
            // refuses the client.
            if (shared.connections.load() < shared.limits.maxConnections)
                spawn(std::move(socket));
            accept();
        });
    }

    // A loop not running a handler now, and of those the one with the fewest connections:
    // an active client then mostly has a thread to itself, a new one does not wait behind a
    // long request, and idle ones spread evenly.
    TEventLoop &leastLoaded()
    {
        // Pairs compare the handling flag first (false before true), then the count: a loop
        // running a handler with one connection loses to an idle loop with five.
        const auto weight = [](const TEventLoop &loop) {
            return std::pair(loop.load.handling.load(), loop.load.connections.load());
        };
        return **std::min_element(loops.begin(), loops.end(), [&](const auto &a, const auto &b) {
            return weight(*a) < weight(*b);
        });
    }

    void spawn(tcp::socket accepted)
    {
        beast::error_code ec;
        accepted.set_option(tcp::no_delay(true), ec);
        const tcp::endpoint remote = accepted.remote_endpoint(ec);
        // A socket whose peer address cannot be read is dropped.
        if (ec)
            return;
        TEventLoop &loop = leastLoaded();
        const auto protocol = remote.protocol();
        // The socket was accepted on the listener's io_context; its native handle is rewrapped on
        // the chosen loop's io_context so all its operations run on that loop's thread.
        tcp::socket socket(loop.ioc, protocol, accepted.release(ec));
        if (ec)
            return;
        QString peer = QString::fromStdString(remote.address().to_string());
        if (tls)
            std::make_shared<TConnection<TlsStream>>(std::move(socket), &*tls, shared, loop.load,
                                                     std::move(peer))
                ->start();
        else
            std::make_shared<TConnection<TcpStream>>(std::move(socket), nullptr, shared, loop.load,
                                                     std::move(peer))
                ->start();
    }

    // Ends once every connection has answered what it was given, or after ten seconds.
    void waitForConnections(std::chrono::steady_clock::time_point deadline)
    {
        // The wait polls every 50 ms on the listener thread, reusing the retry timer, since the
        // acceptor is already closed.
        if (shared.connections.load() == 0 || std::chrono::steady_clock::now() > deadline)
            return endLoops();
        retry.expires_after(50ms);
        retry.async_wait(
            [this, deadline](const beast::error_code &) { waitForConnections(deadline); });
    }

    void endLoops()
    {
        // Stopping every loop lets run() join their threads, and with the acceptor closed and the
        // timer idle, the listener's run() also returns.
        for (auto &loop : loops)
            loop->ioc.stop();
    }

    TShared shared;
    std::optional<net::ssl::context> tls;
    // The listening socket and the stop sequence have a thread of their own.
    net::io_context listener{1};
    tcp::acceptor acceptor{listener};
    net::steady_timer retry{listener};
    std::vector<std::unique_ptr<TEventLoop>> loops;
};

THttpServer::THttpServer(const Limits &limits, Handler handler)
    : d(std::make_unique<Impl>(limits, std::move(handler)))
{
}

THttpServer::~THttpServer() = default;

bool THttpServer::useTls(const QString &certFile, const QString &keyFile, QString *error)
{
    // Any certificate or key failure resets the context, so the server stays plain and the caller
    // gets the message.
    d->tls.emplace(net::ssl::context::tls_server);
    boost::system::error_code ec;
    d->tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                            net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                            net::ssl::context::no_tlsv1_1,
                        ec);
    if (!ec)
        d->tls->use_certificate_chain_file(certFile.toStdString(), ec);
    if (!ec)
        d->tls->use_private_key_file(keyFile.toStdString(), net::ssl::context::pem, ec);
    if (ec) {
        *error = QString::fromStdString(ec.message());
        d->tls.reset();
        return false;
    }
    return true;
}

int THttpServer::bind(const QString &host, int port)
{
    beast::error_code ec;
    tcp::resolver resolver(d->listener);
    const auto endpoints =
        resolver.resolve(host.toStdString(), std::to_string(port), tcp::resolver::passive, ec);
    // Only the first resolved endpoint is bound.
    if (ec || endpoints.empty())
        return -1;
    const tcp::endpoint endpoint = *endpoints.begin();
    d->acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        d->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        d->acceptor.bind(endpoint, ec);
    if (!ec)
        d->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        d->acceptor.close(ec);
        return -1;
    }
    // The port actually bound, so port 0 returns the one the system picked.
    return d->acceptor.local_endpoint(ec).port();
}

void THttpServer::run()
{
    // The first accept is queued before listener.run() on this thread, which blocks until the stop
    // sequence lets it finish; the loop threads are joined only after that.
    d->accept();
    for (auto &loop : d->loops)
        loop->thread = std::thread([&ioc = loop->ioc] { ioc.run(); });
    d->listener.run();
    for (auto &loop : d->loops)
        loop->thread.join();
}

void THttpServer::stop()
{
    // Posted to the listener so the stop sequence runs on the same thread as the accept handlers;
    // stop() may be called from any thread.
    net::post(d->listener, [this] {
        // Once set, replies stop offering keep-alive and readHeader closes instead of reading
        // again.
        d->shared.stopping = true;
        beast::error_code ignored;
        d->acceptor.close(ignored);
        {
            const std::lock_guard lock(d->shared.liveMutex);
            for (const auto &weak : d->shared.live)
                if (const auto connection = weak.lock())
                    connection->stopIfIdle();
        }
        d->waitForConnections(std::chrono::steady_clock::now() + 10s);
    });
}

// Connection objects alive now, whether idle, reading, handling or writing.
std::size_t THttpServer::connections() const
{
    return d->shared.connections.load();
}
