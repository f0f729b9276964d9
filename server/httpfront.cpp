/*
 * Receives each request from THttpServer's worker threads through route(), which serves the
 * business call, a health probe, two fixed help pages and update files, and answers 404 otherwise.
 * The business call reads its routing text from the query member m, checks that the service knows
 * the operation, deciphers the body when asked, hands the JSON object to TServiceCore and
 * enciphers the reply the same way. The trusted proxy list and TLS are set up in the constructor;
 * bind() refuses to listen when a certificate was given but failed to load. Each business request
 * writes one line to standard error.
 */
#include "server/httpfront.h"

#include "server/service.h"
#include "server/store.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const QByteArray JsonType = "application/json;charset=utf-8";
const QByteArray HtmlType = "text/html;charset=utf-8";

void logLine(const QString &busi, const QString &unitid, int httpStatus, int status, qint64 ms)
{
    // Worker threads log at once; the mutex keeps one request's line from interleaving with
    // another's.
    static std::mutex mutex;
    // The operation is cut to 20 characters and the unit to 36, and a request with no known unit
    // logs "-", so a client's text cannot lengthen a line without bound.
    const QByteArray line = u"%1 %2 unit=%3 http=%4 status=%5 %6ms\n"_s
                                .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                                     busi.left(20), unitid.isEmpty() ? u"-"_s : unitid.left(36))
                                .arg(httpStatus)
                                .arg(status)
                                .arg(ms)
                                .toUtf8();
    const std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

QByteArray page(const QString &title, const QString &body)
{
    // The title fills both %1 places, the window title and the heading.
    return u"<!DOCTYPE html><html lang=\"zh-CN\"><head><meta "
           u"charset=\"utf-8\"><title>%1</title></head>"
           "<body><h1>%1</h1>%2</body></html>"_s.arg(title, body)
               .toUtf8();
}

// The first value of a query member, decoded.
QByteArray queryValue(const QByteArray &query, const QByteArray &name)
{
    // The member name is compared before decoding, items without '=' are skipped, and only the
    // value is percent-decoded: in "m=%41&m=B", "m" gives "A". A missing member gives an empty
    // array.
    for (const QByteArray &item : query.split('&')) {
        const qsizetype equals = item.indexOf('=');
        if (equals >= 0 && item.left(equals) == name)
            return QByteArray::fromPercentEncoding(item.mid(equals + 1));
    }
    return {};
}

} // namespace

THttpServer::Limits THttpFront::limits(int threadOption)
{
    THttpServer::Limits l;
    // A positive option is taken as it stands; otherwise four threads per hardware thread, and
    // never fewer than 16, which also covers hardware_concurrency() reporting 0.
    l.threads = threadOption > 0 ? threadOption
                                 : std::max(16, int(std::thread::hardware_concurrency()) * 4);
    return l;
}

// The handler captures this, so route() runs on the server's threads for as long as this object
// lives.
THttpFront::THttpFront(TServiceCore &core)
    : m_core(core), m_server(limits(core.options().threads),
                             [this](const THttpRequest &request, THttpResponse &response) {
                                 route(request, response);
                             })
{
    const TServiceOptions &o = core.options();
    QString error; // the command line has checked the list
    // A list that fails to parse leaves a default TClientAddress.
    m_clients = TClientAddress::parse(o.trustedProxies, &error).value_or(TClientAddress());
    if (!o.tlsCert.isEmpty()) {
        // A failed TLS load keeps m_tlsReady false, and bind() then returns -1 rather than serve
        // plain HTTP.
        m_tlsReady = m_server.useTls(o.tlsCert, o.tlsKey, &error);
        if (!m_tlsReady)
            std::fprintf(stderr, "TLS: %s\n", qPrintable(error));
    }
}

int THttpFront::bind()
{
    if (!m_tlsReady)
        return -1;
    return m_server.bind(m_core.options().listenHost, m_core.options().listenPort);
}

void THttpFront::run()
{
    m_server.run();
}

void THttpFront::stop()
{
    m_server.stop();
}

void THttpFront::route(const THttpRequest &request, THttpResponse &response)
{
    // Only letters, digits, '.', '_' and '-' can reach serveUpdate, up to 100 of them, so the name
    // holds no '/'.
    static const QRegularExpression updateFile(u"^/goods/update/([A-Za-z0-9._-]{1,100})$"_s);
    const QString path = QString::fromLatin1(request.path);
    // Method and path must both match; anything else ends at the 404 below with an empty body.
    if (request.method == "POST" && path == u"/goods/main.php"_s)
        return serveMain(request, response);
    if (request.method == "GET" && path == u"/health"_s)
        return serveHealth(response);
    if (request.method == "GET" && path == u"/goods/doc/help.php"_s) {
        response.contentType = HtmlType;
        response.body =
            page(u"使用帮助"_s,
                 u"<p>欢迎使用本软件。登录后可在左侧菜单中打开基础资料、业务管理和查询统计。</p>"
                 "<p>遇到问题请通过“建议反馈”告诉我们。</p>"_s);
        return;
    }
    if (request.method == "GET" && path == u"/goods/doc/mobile.php"_s) {
        response.contentType = HtmlType;
        response.body = page(u"手机版"_s, u"<p>手机版正在准备中，敬请期待。</p>"_s);
        return;
    }
    if (const QRegularExpressionMatch m = updateFile.match(path);
        request.method == "GET" && m.hasMatch())
        return serveUpdate(m.captured(1), response);
    response.status = 404;
}

void THttpFront::serveMain(const THttpRequest &req, THttpResponse &res)
{
    QElapsedTimer timer;
    timer.start();
    TOutcome outcome;
    // A missing or undecodable m gives no routing and the request is refused with 400.
    const std::optional<TRoutingText> routing =
        TRoutingText::fromHex(m_core.cipher(), queryValue(req.query, "m"));
    QString busi = u"?"_s;
    res.contentType = JsonType;
    // Every refusal answers HTTP 400 with status -1 in the envelope, and the log records that -1.
    const auto refuse = [&](const QString &message) {
        res.status = 400;
        outcome.status = -1;
        res.body = TReply::refusal(TReply::Style::Envelope, -1, message).toJson();
    };
    static const QRegularExpression operationName(u"^[A-Za-z0-9_]{1,40}$"_s);
    // An unknown operation is named back only when it looks like an operation name of up to 40
    // letters, digits and underscores; any other text gets the generic message and is not echoed.
    if (!routing) {
        refuse(u"请求格式错误！"_s);
    } else if (!m_core.known(routing->busi)) {
        // a client newer than this service asks for what it does not have yet
        refuse(operationName.match(routing->busi).hasMatch()
                   ? u"服务器不支持该操作[%1]，请升级服务器程序！"_s.arg(routing->busi)
                   : u"请求格式错误！"_s);
    } else {
        busi = routing->busi;
        // Flag 3 means the body is hex cipher text, read after trimming surrounding white space;
        // the reply is then enciphered the same way.
        const bool enciphered = routing->encryflag == 3;
        const std::optional<QByteArray> plain =
            enciphered ? m_core.cipher().decipherFromHex(req.body.trimmed())
                       : std::optional<QByteArray>(req.body);
        QJsonParseError error{};
        const QJsonDocument doc = plain ? QJsonDocument::fromJson(*plain, &error) : QJsonDocument();
        // Failed deciphering, malformed JSON, or JSON that is not an object all get the same
        // refusal.
        if (!plain || error.error != QJsonParseError::NoError || !doc.isObject()) {
            refuse(u"请求格式错误！"_s);
        } else {
            // The client address comes from the peer and X-Forwarded-For, resolved through the
            // trusted proxy list.
            TRequest request{*routing, doc.object(), QString::fromLatin1(req.header("X-Visit-Id")),
                             m_clients.resolve(req.peer, req.header("X-Forwarded-For")), QString()};
            const QString host = QString::fromUtf8(req.header("Host"));
            // The scheme follows whether a certificate is configured; the Host header is preferred
            // and the listen host stands in when it is absent.
            request.baseUrl = (m_core.options().tlsCert.isEmpty() ? u"http://"_s : u"https://"_s) +
                              (host.isEmpty() ? m_core.options().listenHost : host);
            QByteArray reply = m_core.handle(request, &outcome);
            if (enciphered)
                reply = m_core.cipher().encipherToHex(reply);
            res.status = 200;
            res.body = std::move(reply);
        }
    }
    // Logged for refusals too; busi stays "?" until the operation is known.
    logLine(busi, outcome.unitid, res.status, outcome.status, timer.elapsed());
}

void THttpFront::serveHealth(THttpResponse &response)
{
    response.contentType = "text/plain; charset=utf-8";
    try {
        // The probe opens a read transaction and runs a trivial query, so any failure to reach the
        // store throws, and its message goes into the 503 body.
        TTransaction tx(m_core.store(), TTransaction::Mode::Read);
        TSql(tx.db(), u"SELECT 1"_s).exec();
        response.body = "ok\n";
    } catch (const std::exception &error) {
        response.status = 503;
        response.body = QByteArray("store unavailable: ") + error.what() + '\n';
    }
}

void THttpFront::serveUpdate(const QString &name, THttpResponse &response) const
{
    QFile file(QDir(m_core.options().updatePath()).filePath(name));
    // The leading-dot check turns away "." and ".." and hidden files; a file that will not open is
    // also a 404.
    if (name.startsWith(u'.') || !file.open(QIODevice::ReadOnly)) {
        response.status = 404;
        return;
    }
    response.contentType = "application/octet-stream";
    response.body = file.readAll();
}
