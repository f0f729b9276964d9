#pragma once

#include "common/cipher.h"
#include "common/version.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QNetworkAccessManager;
struct TConfigKeys;
class QNetworkReply;

// The caller's reply handler: (operation name, key, reply text, HTTP code), always called on
// the window thread. With a receiver it is a method of that object and is dropped when the
// object has gone before the reply arrived; without one it is always called.
class TReplyHandler
{
public:
    using Function =
        std::function<void(const QString &busi, const QString &key, const QString &text, int code)>;

    TReplyHandler() = default;
    TReplyHandler(QObject *receiver, Function function)
        : m_receiver(receiver), m_hasReceiver(receiver != nullptr), m_function(std::move(function))
    {
    }
    explicit TReplyHandler(Function function) : m_function(std::move(function)) {}

    template <typename T>
    static TReplyHandler of(T *receiver, void (T::*method)(const QString &, const QString &,
                                                           const QString &, int))
    {
        return TReplyHandler(receiver, [receiver, method](const QString &busi, const QString &key,
                                                          const QString &text, int code) {
            (receiver->*method)(busi, key, text, code);
        });
    }

    bool isSet() const { return bool(m_function); }
    // False when there is nothing to call, or the receiver has gone.
    bool canDeliver() const { return m_function && (!m_hasReceiver || m_receiver); }
    void operator()(const QString &busi, const QString &key, const QString &text, int code) const;

private:
    QPointer<QObject> m_receiver;
    bool m_hasReceiver = false;
    Function m_function;
};

// Where requests go and how they are scrambled (cfg.ini section "Service").
struct TServiceEndpoint
{
    QString scheme = QStringLiteral("http");
    QString host = QStringLiteral("127.0.0.1:8610");
    QByteArray cipherKey = TRequestCipher::DefaultKey;

    // The "Service" section of the local configuration (host, scheme, cipherkey).
    static TServiceEndpoint FromConfig(const TConfigKeys &config);
};

// One request in flight.
struct TAsynReq
{
    QString busi;
    QString address;
    QByteArray body; // as sent (hex cipher text when the 1 bit of flags is set)
    int flags = 0;   // encryflag
    QString key;
    int timeout = 10000; // milliseconds
    int resultCode = 0;
    QString replyText;
    TReplyHandler handler;
};

// The request runner: every exchange with the service is one POST of a JSON body to
// /goods/main.php?m=HEX, where HEX is the enciphered routing text. The HTTP exchange runs in
// Qt's network stack while the window thread goes on; each reply is handed to its handler
// on the window thread in the order the exchanges finish. No retry, no queue, no cancel.
class TRequestRunner : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *ClientVersion = QUELMOR_VERSION;
    static constexpr const char *ScriptPath = "/goods/main.php";
    static constexpr int TimeoutMs = 10000;

    // unitId gives the configured unit number at the moment a request is built.
    TRequestRunner(TServiceEndpoint endpoint, std::function<QString()> unitId,
                   QObject *parent = nullptr);
    ~TRequestRunner() override;

    // Builds and starts one request; returns at once. The handler may be empty.
    void request(const QString &busi, const QByteArray &body, const QString &key,
                 TReplyHandler handler);

    // The session named by the login reply, sent as X-Visit-Id on every later request.
    void setVisitId(const QString &visitId) { m_visitId = visitId; }
    QString visitId() const { return m_visitId; }

    void setEndpoint(const TServiceEndpoint &endpoint);
    const TServiceEndpoint &endpoint() const { return m_endpoint; }
    int inFlight() const { return m_inFlight; }

    // --- the wire rules, usable without a network ---
    // 3 (body enciphered, reply enciphered) for exactly "login" and "regunit", otherwise 0.
    static int encryFlagFor(const QString &busi);
    static QString routingText(const QString &busi, const QString &ran, const QString &unitId,
                               int flags);
    // The reply document as the handler's text: lines re-joined with CR LF, a leading UTF-8
    // byte-order mark and one final CR LF removed, decoded from UTF-8 (invalid UTF-8 is read
    // as code page 936 instead of being dropped).
    static QString normaliseReply(const QByteArray &document);
    // What the handler gets: the text only with code 200, deciphered when the 2 bit is set
    // (empty when that fails); a text of exactly two double quotes becomes empty.
    static QString completedText(int code, const QString &replyText, int flags,
                                 const TRequestCipher &cipher);

signals:
    // After each delivery (or drop), for tests and progress displays.
    void delivered(const QString &busi, const QString &key, int code);

private:
    void start(TAsynReq req);
    void finish(QNetworkReply *reply, TAsynReq req);
    QString baseAddress() const;

    TServiceEndpoint m_endpoint;
    TRequestCipher m_cipher;
    std::function<QString()> m_unitId;
    QString m_visitId;
    QNetworkAccessManager *m_network;
    int m_inFlight = 0;
};
