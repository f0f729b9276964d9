#pragma once

#include "server/catalogue.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <optional>

class QSqlQuery;

// Rows in the typed JSON form: numbers as numbers, memos and blobs as MIME Base64,
// date-times as "yyyy-MM-dd HH:mm:ss".
class TRowJson
{
public:
    // The value to store for a member, or std::nullopt with *error set when it does not
    // fit the column. JSON null and empty texts of non-text columns become SQL NULL.
    static std::optional<QVariant> read(const TColumnDef &column, const QJsonValue &value,
                                        QString *error);
    // The member's JSON form; undefined for NULL (the member is left out).
    static QJsonValue write(TColumnKind kind, const QVariant &stored);

    // Reads "yyyy-MM-dd[ HH:mm:ss[.zzz]]" (also with '/' or 'T'); invalid when it is not one.
    static QDateTime parseDateTime(const QString &text);
    static QString formatDateTime(const QDateTime &value);
    static QByteArray mimeBase64(const QByteArray &bytes);
    static QVariant nullOf(TColumnKind kind);
};
