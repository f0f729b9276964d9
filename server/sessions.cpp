#include "server/sessions.h"

#include "common/rowkinds.h"
#include "server/store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

QString tokenHash(const QString &token)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex());
}

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

QString TSessions::open(const TSession &session)
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QString token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex().toUpper());
    QSqlDatabase db = m_store.connection();
    TSql(db, u"DELETE FROM sessions WHERE lastseen < ?"_s).bind(now() - IdleSeconds).exec();
    TSql(db, u"INSERT INTO sessions (tokenhash, unitid, userid, username, userright, lastseen, "
             "computer) VALUES (?, ?, ?, ?, ?, ?, ?)"_s)
        .bindAll({tokenHash(token), session.unitid, session.userid, session.username,
                  qlonglong(session.userright), now(), session.computer})
        .exec();
    return token;
}

std::optional<TSession> TSessions::find(const QString &token)
{
    if (token.size() != 32)
        return std::nullopt;
    QSqlDatabase db = m_store.connection();
    const QString hash = tokenHash(token.toUpper());
    // A user row without a right reads as a reader's.
    TSql q(db, u"SELECT s.unitid, s.userid, u.username, COALESCE(u.userright, 2), s.lastseen, "
               "COALESCE(u.hidecost, 0), COALESCE(s.computer, '') "
               "FROM sessions s JOIN userinfo u ON u.unitid = s.unitid AND u.id = s.userid "
               "WHERE s.tokenhash = ? AND "_s +
                   NotDeletedSql(u"u"));
    q.bind(hash).exec();
    if (!q.next())
        return std::nullopt;
    const TSession s{q.value(0).toString(),
                     q.value(1).toString(),
                     q.value(2).toString(),
                     q.value(3).toInt(),
                     hash,
                     q.value(5).toInt() != 0,
                     q.value(6).toString()};
    const qint64 lastSeen = q.value(4).toLongLong();
    q.query().finish();
    const qint64 t = now();
    if (t - lastSeen > IdleSeconds)
        return std::nullopt;
    if (t - lastSeen > 60) // one write a minute keeps the session alive
        TSql(db, u"UPDATE sessions SET lastseen = ? WHERE tokenhash = ?"_s)
            .bind(t)
            .bind(hash)
            .exec();
    return s;
}

void TSessions::closeUser(const QString &unitid, const QString &userid,
                          const QString &keepTokenHash)
{
    TSql(m_store.connection(),
         u"DELETE FROM sessions WHERE unitid = ? AND userid = ? AND tokenhash <> ?"_s)
        .bind(unitid)
        .bind(userid)
        .bind(keepTokenHash)
        .exec();
}
