#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

// One request as the HTTP server read it.
struct THttpRequest
{
    QByteArray method; // "GET", "POST", ...
    QByteArray path;   // the target before '?', as sent (not decoded)
    QByteArray query;  // the target after '?'
    QByteArray body;
    QString peer; // the address of the other end of the connection
    // A header's value; several lines of the same name joined with ", ".
    std::function<QByteArray(const char *name)> header;
};

struct THttpResponse
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// An event-driven HTTP/1.1 server (Boost.Beast on Asio): connections wait for their bytes
// without holding a thread, so slow or idle clients cost a socket and a little memory,
// never one of the worker threads that run the handler. Each worker thread runs an event
// loop of its own; a new connection goes to a loop not busy with a handler, the one with
// the fewest connections, and stays there, so a request is read, handled and answered on
// one thread. Requests are bounded as they arrive: the whole header in size and time, one
// Content-Length, the body in size and in time without progress, keep-alive in idle time
// and request count.
class THttpServer
{
public:
    struct Limits
    {
        std::size_t headerBytes = 8 * 1024;
        std::size_t bodyBytes = 32 * 1024 * 1024;
        // From the start of waiting for a request (idle keep-alive time included) to the end
        // of its header; also the TLS handshake.
        std::chrono::seconds headerTime{5};
        std::chrono::seconds bodyStall{10};  // without a byte of the body arriving
        std::chrono::seconds bodyTime{300};  // a whole body
        std::chrono::seconds writeStall{10}; // a reply, plus one second per 64 KiB
        int requestsPerConnection = 1000;
        int threads = 16;               // event loops, one thread each
        std::size_t maxConnections = 0; // 0: what the process's file limit allows
    };
    using Handler = std::function<void(const THttpRequest &, THttpResponse &)>;

    THttpServer(const Limits &limits, Handler handler);
    ~THttpServer();
    THttpServer(const THttpServer &) = delete;
    THttpServer &operator=(const THttpServer &) = delete;

    // Serves https with these PEM files; false (and a message in *error) when they cannot
    // be used. Call before bind().
    bool useTls(const QString &certFile, const QString &keyFile, QString *error);
    // The port bound (the chosen one for port 0), or -1.
    int bind(const QString &host, int port);
    // Runs the worker threads until stop(); requests in flight are answered first.
    void run();
    void stop();
    std::size_t connections() const;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
