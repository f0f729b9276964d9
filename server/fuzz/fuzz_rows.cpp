// libFuzzer target: the row reader for every table the client writes.
#include "server/catalogue.h"
#include "server/reply.h"
#include "server/rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // A document that is neither an array nor an object, a failed parse included, yields an empty
    // object from doc.object(), so each table still gets one row to read.
    const QJsonArray rows = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
    for (const TTableDef &table : TCatalogue::tables()) {
        for (const QJsonValue &row : rows) {
            try {
                // Every row is tried against every table, and a refusal is an accepted outcome;
                // any row that is read must come back with the given unit and a non-empty id, or
                // the target aborts.
                const TRowValues values = TRows::fromClient(table, row.toObject(), u"1001"_s);
                if (values.value(u"unitid"_s).toString() != u"1001"_s ||
                    values.value(u"id"_s).toString().isEmpty())
                    std::abort();
                (void)TRows::toJson(table, values);
            } catch (const TRefusal &) {
            }
        }
    }
    return 0;
}
