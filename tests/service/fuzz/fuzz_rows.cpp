// Both row readers on arbitrary JSON: the typed reader into a table shaped like the local
// goods table, the text reader into a table without fields; then the rows are written again.
#include "common/memtable.h"
#include "service/tablejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

namespace {
TFieldDef field(const char16_t *name, TFieldKind kind, int size = 0)
{
    TFieldDef def;
    def.name = QString::fromUtf16(name);
    def.kind = kind;
    def.size = size;
    return def;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QJsonValue array = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());

    TMemTable typed;
    typed.setFieldDefs(
        {field(u"id", TFieldKind::Text, 36), field(u"changeflag", TFieldKind::SmallInt),
         field(u"updatetime", TFieldKind::LargeInt), field(u"createdate", TFieldKind::DateTime),
         field(u"goodsname", TFieldKind::Text, 50), field(u"goodsnote", TFieldKind::Memo),
         field(u"goodsnum", TFieldKind::Float), field(u"amount", TFieldKind::Currency),
         field(u"flag", TFieldKind::Boolean), field(u"qty", TFieldKind::Integer),
         field(u"imagename", TFieldKind::Blob)});
    TTableJSon::ArrayToRows(array, typed);
    (void)TTableJSon::RowsToArray(typed, true);

    TMemTable text;
    TJSONDB::TextArrayToRows(array, text);
    (void)TJSONDB::RowsToTextArray(text);
    return 0;
}
