#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// The address a request came from. Behind a reverse proxy every request's peer is the
// proxy; when the peer is one of the trusted proxies, the client is the address that proxy
// wrote into X-Forwarded-For (read from the right, past further trusted proxies). A header
// from any other peer is ignored, so nobody picks his own address by sending one.
class TClientAddress
{
public:
    TClientAddress() = default;
    // Addresses or ranges ("10.0.0.1", "10.0.0.0/8", "::1"); nullopt with *error set when
    // one of them is none.
    static std::optional<TClientAddress> parse(const QStringList &trusted, QString *error);

    bool trusts(const QHostAddress &address) const;
    QString resolve(const QString &peer, const QByteArray &forwardedFor) const;

private:
    QList<QPair<QHostAddress, int>> m_trusted;
};
