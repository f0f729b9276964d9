#include "server/clientaddress.h"

using namespace Qt::StringLiterals;

std::optional<TClientAddress> TClientAddress::parse(const QStringList &trusted, QString *error)
{
    TClientAddress result;
    for (const QString &item : trusted) {
        const QString text = item.trimmed();
        if (text.isEmpty())
            continue;
        QPair<QHostAddress, int> range = text.contains(u'/') ? QHostAddress::parseSubnet(text)
                                                             : qMakePair(QHostAddress(text), -1);
        if (range.first.isNull()) {
            *error = u"not an address or range: "_s + text;
            return std::nullopt;
        }
        if (range.second < 0)
            range.second = range.first.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
        result.m_trusted.append(range);
    }
    return result;
}

bool TClientAddress::trusts(const QHostAddress &address) const
{
    // IPv4 peers may arrive as IPv4-mapped IPv6 addresses on a dual-stack socket.
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    const QHostAddress plain = mapped ? QHostAddress(v4) : address;
    for (const auto &range : m_trusted)
        if (plain.isInSubnet(range))
            return true;
    return false;
}

QString TClientAddress::resolve(const QString &peer, const QByteArray &forwardedFor) const
{
    if (m_trusted.isEmpty() || forwardedFor.isEmpty() || !trusts(QHostAddress(peer)))
        return peer;
    // "client, proxy1, proxy2": each proxy appends the peer it saw. Entries left of the
    // first untrusted one (from the right) were written by whoever sent the request.
    const QList<QByteArray> hops = forwardedFor.split(',');
    QString client = peer;
    for (auto it = hops.crbegin(); it != hops.crend(); ++it) {
        const QHostAddress hop(QString::fromLatin1(it->trimmed()));
        if (hop.isNull())
            return client; // a malformed entry ends what can be believed
        client = hop.toString();
        if (!trusts(hop))
            break;
    }
    return client;
}
