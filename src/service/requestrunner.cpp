/*
 * Builds, sends and answers every service request. `request` enciphers the routing text into the
 * `m=` query value, enciphers the body only for operations whose flag has the 1 bit, and posts it
 * with the session header once a login has set one. `finish` turns network failures into code 500
 * and normalises the reply bytes. It then deciphers them when the 2 bit is set, calls the handler
 * and emits `delivered`. `m_inFlight` counts the posts whose replies have not yet finished.
 */
#include "service/requestrunner.h"

#include "common/conversions.h"
#include "startup/localconfig.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

void TReplyHandler::operator()(const QString &busi, const QString &key, const QString &text,
                               int code) const
{
    // An empty handler, or one whose receiver has been destroyed, is skipped silently, but
    // `finish` still emits `delivered` for it.
    if (canDeliver())
        m_function(busi, key, text, code);
}

TServiceEndpoint TServiceEndpoint::FromConfig(const TConfigKeys &config)
{
    TServiceEndpoint endpoint;
    endpoint.scheme = config.scheme;
    endpoint.host = config.host;
    endpoint.cipherKey = config.cipherkey.toUtf8();
    return endpoint;
}

// `m_cipher` is built from `m_endpoint.cipherKey`, which works only because `m_endpoint` is
// declared before `m_cipher` and so is initialised first.
TRequestRunner::TRequestRunner(TServiceEndpoint endpoint, std::function<QString()> unitId,
                               QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_cipher(m_endpoint.cipherKey),
      m_unitId(std::move(unitId)), m_network(new QNetworkAccessManager(this))
{
}

TRequestRunner::~TRequestRunner() = default;

void TRequestRunner::setEndpoint(const TServiceEndpoint &endpoint)
{
    m_endpoint = endpoint;
    // The cipher holds its own key, so it must be rebuilt here or later requests would still use
    // the old key.
    m_cipher = TRequestCipher(m_endpoint.cipherKey);
}

int TRequestRunner::encryFlagFor(const QString &busi)
{
    return busi == u"login" || busi == u"regunit" ? 3 : 0;
}

QString TRequestRunner::routingText(const QString &busi, const QString &ran, const QString &unitId,
                                    int flags)
{
    // values go in as they are, without URL encoding: the whole text is enciphered anyway
    return QStringLiteral("busi=%1&ran=%2&unitid=%3&encryflag=%4&ver=%5")
        .arg(busi, ran, unitId, QString::number(flags), QLatin1String(ClientVersion));
}

QString TRequestRunner::normaliseReply(const QByteArray &document)
{
    QByteArray joined;
    joined.reserve(document.size() + 2);
    qsizetype lineStart = 0;
    const qsizetype n = document.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = document.at(i);
        if (c != '\r' && c != '\n')
            continue;
        // A CR, an LF or a CR LF each ends a line. For example, "a\r\nb\nc" becomes
        // "a\r\nb\r\nc\r\n" before the chop below turns it into "a\r\nb\r\nc".
        joined.append(document.constData() + lineStart, i - lineStart).append("\r\n");
        if (c == '\r' && i + 1 < n && document.at(i + 1) == '\n')
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < n)
        joined.append(document.constData() + lineStart, n - lineStart).append("\r\n");

    // The size checks keep a lone "\r\n", such as the one from a document that is just "\n", from
    // being chopped to nothing.
    if (joined.size() > 2 && joined.startsWith("\xEF\xBB\xBF"))
        joined.remove(0, 3);
    if (joined.size() > 2 && joined.endsWith("\r\n"))
        joined.chop(2);

    // A stateless decoder makes `hasError` describe this one buffer. If the text is not valid
    // UTF-8, GBK is tried, and Latin-1 is used when no GBK codec exists.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(joined);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    return gbk.isValid() ? gbk.decode(joined) : QString::fromLatin1(joined);
}

QString TRequestRunner::completedText(int code, const QString &replyText, int flags,
                                      const TRequestCipher &cipher)
{
    // Every other code, including the 500 set for network failures, gives the handler an empty
    // text.
    if (code != 200)
        return {};
    QString text = replyText;
    if (flags & 2) {
        const std::optional<QByteArray> plain = cipher.decipherFromHex(replyText.toLatin1());
        text = plain ? QString::fromUtf8(*plain) : QString();
    }
    if (text == u"\"\"")
        text.clear();
    return text;
}

QString TRequestRunner::baseAddress() const
{
    return m_endpoint.scheme + QLatin1String("://") + m_endpoint.host + QLatin1String(ScriptPath);
}

void TRequestRunner::request(const QString &busi, const QByteArray &body, const QString &key,
                             TReplyHandler handler)
{
    TAsynReq req;
    req.busi = busi;
    req.flags = encryFlagFor(busi);
    // The unit id is read afresh for each request, so a changed configuration applies to the next
    // request.
    const QString unitId = m_unitId ? m_unitId() : QString();
    const QString routing = routingText(busi, RandomNumberText(), unitId, req.flags);
    req.address = baseAddress() + QLatin1String("?m=") +
                  QString::fromLatin1(m_cipher.encipherToHex(routing.toUtf8()));
    // A flag of 0 sends the JSON body unchanged.
    req.body = (req.flags & 1) ? m_cipher.encipherToHex(body) : body;
    req.key = key;
    req.timeout = TimeoutMs;
    req.handler = std::move(handler);
    start(std::move(req));
}

void TRequestRunner::start(TAsynReq req)
{
    QNetworkRequest http{QUrl(req.address)};
    http.setHeader(QNetworkRequest::ContentTypeHeader,
                   QByteArrayLiteral("application/json;charset=utf-8"));
    http.setTransferTimeout(req.timeout);
    // a redirect is an answer of its own (the handler gets its code), never followed
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    if (!m_visitId.isEmpty())
        http.setRawHeader(QByteArrayLiteral("X-Visit-Id"), m_visitId.toLatin1());
    QNetworkReply *reply = m_network->post(http, req.body);
    ++m_inFlight;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, req = std::move(req)]() mutable { finish(reply, std::move(req)); });
}

void TRequestRunner::finish(QNetworkReply *reply, TAsynReq req)
{
    // The reply is deleted later because this runs inside its own `finished` signal.
    reply->deleteLater();
    --m_inFlight;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Network-level failures (refused, time-out, reset, TLS, proxy) count as no connection,
    // even when a status line had arrived before the body broke off.
    const bool transportFailed =
        (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
        error == QNetworkReply::ProtocolFailure || error == QNetworkReply::UnknownNetworkError;
    if (transportFailed || !status.isValid()) {
        req.resultCode = 500;
        req.replyText.clear();
    } else {
        req.resultCode = status.toInt();
        req.replyText = normaliseReply(reply->readAll());
    }
    const QString text = completedText(req.resultCode, req.replyText, req.flags, m_cipher);
    req.handler(req.busi, req.key, text, req.resultCode);
    // This is emitted whether or not the handler was actually called.
    emit delivered(req.busi, req.key, req.resultCode);
}
