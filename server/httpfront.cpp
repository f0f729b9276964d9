#include "server/httpfront.h"

#include "server/service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <httplib.h>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr size_t MaxBody = 32 * 1024 * 1024;

void logLine(const QString &busi, const QString &unitid, int httpStatus, int status, qint64 ms)
{
    static std::mutex mutex;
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

// Several X-Forwarded-For lines read as one list, in their order (some proxies add a line).
QByteArray forwardedFor(const httplib::Request &req)
{
    QByteArrayList parts;
    const size_t count = req.get_header_value_count("X-Forwarded-For");
    for (size_t i = 0; i < count; ++i)
        parts.append(QByteArray::fromStdString(req.get_header_value("X-Forwarded-For", i)));
    return parts.join(',');
}

QString page(const QString &title, const QString &body)
{
    return u"<!DOCTYPE html><html lang=\"zh-CN\"><head><meta "
           u"charset=\"utf-8\"><title>%1</title></head>"
           "<body><h1>%1</h1>%2</body></html>"_s.arg(title, body);
}

} // namespace

THttpFront::THttpFront(TServiceCore &core) : m_core(core)
{
    const TServiceOptions &o = core.options();
    QString error; // the command line has checked the list
    m_clients = TClientAddress::parse(o.trustedProxies, &error).value_or(TClientAddress());
    if (!o.tlsCert.isEmpty())
        m_server = std::make_unique<httplib::SSLServer>(o.tlsCert.toLocal8Bit().constData(),
                                                        o.tlsKey.toLocal8Bit().constData());
    else
        m_server = std::make_unique<httplib::Server>();
    const int threads =
        o.threads > 0 ? o.threads : std::max(16, int(std::thread::hardware_concurrency()) * 4);
    m_server->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    m_server->set_tcp_nodelay(true);
    m_server->set_payload_max_length(MaxBody);
    m_server->set_read_timeout(10, 0);
    m_server->set_write_timeout(10, 0);
    m_server->set_keep_alive_max_count(1000);
    m_server->set_keep_alive_timeout(5);
    routes();
}

THttpFront::~THttpFront() = default;

int THttpFront::bind()
{
    if (!m_server->is_valid())
        return -1;
    const TServiceOptions &o = m_core.options();
    if (o.listenPort == 0)
        return m_server->bind_to_any_port(o.listenHost.toStdString());
    return m_server->bind_to_port(o.listenHost.toStdString(), o.listenPort) ? o.listenPort : -1;
}

void THttpFront::run()
{
    m_server->listen_after_bind();
}

void THttpFront::stop()
{
    m_server->stop();
}

void THttpFront::routes()
{
    m_server->Post("/goods/main.php", [this](const httplib::Request &req, httplib::Response &res) {
        QElapsedTimer timer;
        timer.start();
        TOutcome outcome;
        const std::optional<TRoutingText> routing = TRoutingText::fromHex(
            m_core.cipher(), QByteArray::fromStdString(req.get_param_value("m")));
        QString busi = u"?"_s;
        const auto refuse = [&](const QString &message) {
            res.status = 400;
            outcome.status = -1;
            res.set_content(
                TReply::refusal(TReply::Style::Envelope, -1, message).toJson().toStdString(),
                "application/json;charset=utf-8");
        };
        if (!routing || !m_core.known(routing->busi)) {
            refuse(u"请求格式错误！"_s);
        } else {
            busi = routing->busi;
            QByteArray body = QByteArray::fromStdString(req.body);
            const bool enciphered = routing->encryflag == 3;
            std::optional<QByteArray> plain = enciphered
                                                  ? m_core.cipher().decipherFromHex(body.trimmed())
                                                  : std::optional<QByteArray>(body);
            QJsonParseError error{};
            const QJsonDocument doc =
                plain ? QJsonDocument::fromJson(*plain, &error) : QJsonDocument();
            if (!plain || error.error != QJsonParseError::NoError || !doc.isObject()) {
                refuse(u"请求格式错误！"_s);
            } else {
                TRequest request{
                    *routing, doc.object(),
                    QString::fromStdString(req.get_header_value("X-Visit-Id")),
                    m_clients.resolve(QString::fromStdString(req.remote_addr), forwardedFor(req)),
                    QString()};
                const QString host = QString::fromStdString(req.get_header_value("Host"));
                request.baseUrl =
                    (m_core.options().tlsCert.isEmpty() ? u"http://"_s : u"https://"_s) +
                    (host.isEmpty() ? m_core.options().listenHost : host);
                QByteArray reply = m_core.handle(request, &outcome);
                if (enciphered)
                    reply = m_core.cipher().encipherToHex(reply);
                res.status = 200;
                res.set_content(reply.constData(), size_t(reply.size()),
                                "application/json;charset=utf-8");
            }
        }
        logLine(busi, outcome.unitid, res.status, outcome.status, timer.elapsed());
    });
    m_server->Get("/goods/doc/help.php", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(
            page(u"使用帮助"_s,
                 u"<p>欢迎使用本软件。登录后可在左侧菜单中打开基础资料、业务管理和查询统计。</p>"
                 "<p>遇到问题请通过“意见反馈”告诉我们。</p>"_s)
                .toStdString(),
            "text/html;charset=utf-8");
    });
    m_server->Get("/goods/doc/mobile.php", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(page(u"手机版"_s, u"<p>手机版正在准备中，敬请期待。</p>"_s).toStdString(),
                        "text/html;charset=utf-8");
    });
    m_server->Get(R"(/goods/update/([A-Za-z0-9._-]{1,100}))",
                  [this](const httplib::Request &req, httplib::Response &res) {
                      const QString name = QString::fromStdString(req.matches[1]);
                      QFile file(QDir(m_core.options().updatePath()).filePath(name));
                      if (name.startsWith(u'.') || !file.open(QIODevice::ReadOnly)) {
                          res.status = 404;
                          return;
                      }
                      res.set_content(file.readAll().toStdString(), "application/octet-stream");
                  });
}
