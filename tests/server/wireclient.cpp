/*
 * Drives the service over loopback HTTP the way the tests need it. Every request posts to
 * /goods/main.php with an enciphered routing text in the m= query. Only login and regunit encipher
 * their bodies, and their replies are deciphered. A successful login stores the unit id and visit
 * id, and later calls send the visit id as X-Visit-Id together with any headers set through
 * setHeader. The WireRows helpers build the row objects and savetable bodies that go into call.
 */
#include "wireclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>
#include <httplib.h>

using namespace Qt::StringLiterals;

TWireClient::TWireClient(int port, const QByteArray &key)
    : m_cipher(key), m_http(std::make_unique<httplib::Client>("127.0.0.1", port))
{
    // Nagle is turned off, reads time out after 60 seconds, and keep-alive lets later requests
    // reuse the same connection.
    m_http->set_tcp_nodelay(true);
    m_http->set_read_timeout(60, 0);
    m_http->set_keep_alive(true);
}

TWireClient::~TWireClient() = default;

QString TWireClient::Result::message() const
{
    const QString msg = json.value(QLatin1String("msg")).toString();
    // "msg" takes precedence, and "errmsg" is read only when "msg" is empty or missing.
    return msg.isEmpty() ? json.value(QLatin1String("errmsg")).toString() : msg;
}

TWireClient::Result TWireClient::call(const QString &busi, const QJsonObject &body,
                                      const QString &unitid)
{
    return callRaw(busi, QJsonDocument(body).toJson(QJsonDocument::Compact), unitid);
}

TWireClient::Result TWireClient::callRaw(const QString &busi, const QByteArray &body,
                                         const QString &unitid)
{
    // Only these two calls are enciphered, marked by encryflag 3 against 0. ran is a random number
    // from 0 to 56599, and a non-empty unitid argument overrides the stored one.
    const bool enciphered = busi == u"login"_s || busi == u"regunit"_s;
    const QString routing = u"busi=%1&ran=%2&unitid=%3&encryflag=%4&ver=1.0.3"_s.arg(busi)
                                .arg(QRandomGenerator::global()->bounded(56600))
                                .arg(unitid.isEmpty() ? m_unitid : unitid)
                                .arg(enciphered ? 3 : 0);
    Result r = postQuery("m=" + m_cipher.encipherToHex(routing.toUtf8()),
                         enciphered ? m_cipher.encipherToHex(body) : body);
    // Replies are deciphered only on HTTP 200, and text that does not decipher leaves raw and json
    // empty.
    if (enciphered && r.http == 200) {
        r.raw = m_cipher.decipherFromHex(r.raw).value_or(QByteArray());
        r.json = QJsonDocument::fromJson(r.raw).object();
    }
    return r;
}

TWireClient::Result TWireClient::callUnparsed(const QString &busi, const QByteArray &body,
                                              const QString &unitid)
{
    // ran is fixed at 1, and the reply is never parsed as JSON.
    const QString routing = u"busi=%1&ran=1&unitid=%2&encryflag=0&ver=1.0.3"_s.arg(
        busi, unitid.isEmpty() ? m_unitid : unitid);
    return postQuery("m=" + m_cipher.encipherToHex(routing.toUtf8()), body, false);
}

TWireClient::Result TWireClient::postQuery(const QByteArray &query, const QByteArray &body,
                                           bool parse)
{
    httplib::Headers headers;
    if (!m_visitId.isEmpty())
        headers.emplace("X-Visit-Id", m_visitId.toStdString());
    for (const auto &header : std::as_const(m_headers))
        headers.emplace(header.first.toStdString(), header.second.toStdString());
    const std::string path = "/goods/main.php?" + query.toStdString();
    const auto res =
        m_http->Post(path, headers, body.toStdString(), "application/json;charset=utf-8");
    Result r;
    // When the transport fails, http stays 0 and json stays empty, so status() gives -1000.
    if (!res)
        return r;
    r.http = res->status;
    r.raw = QByteArray::fromStdString(res->body);
    if (parse)
        r.json = QJsonDocument::fromJson(r.raw).object();
    return r;
}

void TWireClient::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Any earlier value under the same name is removed first, so each name is sent at most once.
    m_headers.removeIf([&](const auto &header) { return header.first == name; });
    if (!value.isEmpty())
        m_headers.append({name, value});
}

TWireClient::Result TWireClient::get(const QByteArray &path)
{
    // Unlike postQuery, this request carries neither the visit id nor the extra headers.
    const auto res = m_http->Get(path.toStdString());
    Result r;
    if (res) {
        r.http = res->status;
        r.raw = QByteArray::fromStdString(res->body);
    }
    return r;
}

QString TWireClient::registerUnit(const QString &unitName, const QString &user,
                                  const QString &password)
{
    const Result r = call(u"regunit"_s, {{u"unitname"_s, unitName},
                                         {u"username"_s, user},
                                         {u"userpwd"_s, password},
                                         {u"tel"_s, u""_s},
                                         {u"qq"_s, u""_s},
                                         {u"email"_s, u""_s}});
    const QString id = r.json.value(u"id"_s).toString();
    // The && short-circuits, so a login is tried only after registration reports status 0.
    return r.status() == 0 && login(id, user, password) ? id : QString();
}

bool TWireClient::login(const QString &unitid, const QString &user, const QString &password,
                        Result *result)
{
    // The old visit id is cleared first, so a failed login leaves no session behind.
    m_visitId.clear();
    const QJsonObject body{
        {u"unitid"_s, unitid},          {u"username"_s, user},      {u"userpwd"_s, password},
        {u"dbid"_s, QString()},         {u"cpuid"_s, u"CPU"_s},     {u"softname"_s, u"test"_s},
        {u"appmd5"_s, QString()},       {u"softver"_s, u"1.0.3"_s}, {u"dbver"_s, QString()},
        {u"custdate"_s, u"20261213"_s}, {u"runtimes"_s, QString()}, {u"filesize"_s, 1000}};
    const Result r = call(u"login"_s, body, unitid);
    if (result)
        *result = r;
    // A missing status reads as -1000, which also fails here.
    if (r.status() < 0 || !r.json.value(u"data"_s).isArray())
        return false;
    // The first element of the data array is the user record, and it carries the session's
    // visitid.
    m_user = r.json.value(u"data"_s).toArray().first().toObject();
    m_visitId = m_user.value(u"visitid"_s).toString();
    m_unitid = unitid;
    return !m_visitId.isEmpty();
}

namespace WireRows {

QString newId()
{
    // Id128 gives 32 hex digits with no braces or dashes, upper-cased here.
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QJsonObject tableText(const QString &table, const QJsonArray &rows)
{
    return {{u"table"_s, table}, {u"data"_s, rows}};
}

QJsonObject with(QJsonObject row, const QJsonObject &members)
{
    // Members replace any of row's values under the same keys, and the caller's row is left
    // unchanged because it is taken by value.
    for (auto it = members.begin(); it != members.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

} // namespace WireRows
