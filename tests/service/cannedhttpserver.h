#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

// A loopback HTTP peer that answers each request with bytes a test chose, so the transport
// can be tested against replies the real service never gives (redirects, byte-order marks,
// late answers). It records every request as it arrived.
class TCannedHttpServer : public QObject
{
public:
    struct Request
    {
        QByteArray head; // request line and headers
        QByteArray body;
        QByteArray header(const QByteArray &name) const
        {
            for (const QByteArray &line : head.split('\n')) {
                const int colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                    return line.mid(colon + 1).trimmed();
            }
            return {};
        }
        QByteArray target() const { return head.split(' ').value(1); }
    };
    struct Answer
    {
        QByteArray response; // the whole HTTP response; empty: close without answering
        int delayMs = 0;
        bool silent = false; // never answer (the client's time-out must end it)
    };
    // Chooses the answer for a request (called once the whole body has arrived).
    std::function<Answer(const Request &)> answer;
    QList<Request> requests;

    TCannedHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    static QByteArray response(int code, const QByteArray &body, const QByteArray &extra = {})
    {
        return "HTTP/1.1 " + QByteArray::number(code) +
               " X\r\nContent-Type: text/html\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" +
               body;
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request{buffer->left(end), {}};
            const qsizetype length = request.header("Content-Length").toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            requests.append(request);
            const Answer reply = answer ? answer(request) : Answer{response(200, "{}")};
            if (reply.silent)
                return;
            QPointer<QTcpSocket> target(socket);
            QTimer::singleShot(reply.delayMs, this, [target, reply] {
                if (!target)
                    return;
                if (!reply.response.isEmpty())
                    target->write(reply.response);
                target->disconnectFromHost();
            });
        });
    }

    QTcpServer m_server;
};
