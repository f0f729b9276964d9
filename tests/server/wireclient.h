#pragma once

#include "common/cipher.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace httplib {
class Client;
}

// A client of the wire protocol for the tests: enciphered routing text, JSON bodies,
// enciphered "login" and "regunit", and the session header after a login.
class TWireClient
{
public:
    explicit TWireClient(int port, const QByteArray &key = TRequestCipher::DefaultKey);
    ~TWireClient();

    struct Result
    {
        int http = 0;
        QByteArray raw;   // the reply text as received (deciphered for login and regunit)
        QJsonObject json; // the reply object; empty when it is none
        int status() const { return json.value(QLatin1String("status")).toInt(-1000); }
        QString message() const;
    };

    Result call(const QString &busi, const QJsonObject &body, const QString &unitid = QString());
    // Without reading the reply as JSON (load figures); raw and http only.
    Result callUnparsed(const QString &busi, const QByteArray &body,
                        const QString &unitid = QString());
    Result callRaw(const QString &busi, const QByteArray &body, const QString &unitid = QString());
    // POST with a query text chosen by the caller.
    Result postQuery(const QByteArray &query, const QByteArray &body, bool parse = true);
    Result get(const QByteArray &path);

    // Logs in and keeps the session; true on success.
    bool login(const QString &unitid, const QString &user, const QString &password,
               Result *result = nullptr);
    // Registers a new unit with this administrator and logs in as it; the unit's id, empty
    // when either step fails.
    QString registerUnit(const QString &unitName, const QString &user, const QString &password);
    QString unitid() const { return m_unitid; }
    QString visitId() const { return m_visitId; }
    void setVisitId(const QString &id) { m_visitId = id; }
    // A header sent with every later request (empty value: no longer sent).
    void setHeader(const QByteArray &name, const QByteArray &value);
    QJsonObject user() const { return m_user; }

private:
    TRequestCipher m_cipher;
    std::unique_ptr<httplib::Client> m_http;
    QString m_unitid;
    QString m_visitId;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QJsonObject m_user;
};

// The rows the tests send: a new id as the client makes one, a "savetable" body, and a row
// with some members changed. A test file takes them with `using namespace WireRows;`.
namespace WireRows {
QString newId();
QJsonObject tableText(const QString &table, const QJsonArray &rows);
QJsonObject with(QJsonObject row, const QJsonObject &members);
} // namespace WireRows
