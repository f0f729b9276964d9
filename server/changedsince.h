#pragma once

#include "server/catalogue.h"
#include "server/rows.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// Guards a stored row against a lost update. A client row may carry "basetime": the row's
// stamp as its editor loaded it. When the stored row was written after that stamp and the
// client's row would change it, the save is refused (status Conflict) with a message that
// names who wrote it and when; a row without "basetime" is stored as before. A resend of
// what is already stored is no change and passes. Who wrote each stamp is kept in the
// store's writelog, one row per write request.
class TChangedSince
{
public:
    static constexpr int Conflict = -6;
    static constexpr const char16_t *BaseMember = u"basetime";

    // The row's "basetime", std::nullopt when it carries none.
    static std::optional<qint64> baseTime(const QJsonObject &row);
    // True when storing `values` over `stored` would change a value the client sent.
    static bool changes(const TTableDef &table, const TRowValues &stored, const TRowValues &values);
    // Throws the conflict refusal for a row written at `stamp` by the writer the log names.
    [[noreturn]] static void refuse(QSqlDatabase db, const QString &unitid, qint64 stamp,
                                    const QString &currentUserid);

    // Notes who made the write request that drew `stamp`.
    static void recordWriter(QSqlDatabase db, const QString &unitid, qint64 stamp,
                             const QString &userid, const QString &username);
};
