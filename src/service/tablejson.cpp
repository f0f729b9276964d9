/*
 * Converts between in-memory tables and JSON in two styles: typed values (TTableJSon) and
 * text-only values (TJSONDB). On the writing side, RowsToArray walks every row and field and
 * writes each value with a JSON type chosen by the field's kind; the wrappers embed that array
 * unescaped under "data". WithBaseTime and WithMembers then parse that body again with
 * QJsonDocument to add members to each row. On the reading side, AppendObjectRows drives both
 * readers, with MemberValue or a plain text conversion deciding what each member gives its field.
 * MimeBase64 and MemberValue pair up: encoded text carries line breaks that decoding skips.
 */
#include "service/tablejson.h"

#include "common/jsonwriter.h"
#include "common/memtable.h"
#include "common/rowkinds.h"
#include "service/baseresp.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Used only when writing; reading a date-time member passes it to JsonText, so the text comes back
// in the shape it was written.
constexpr auto DateTimeFormat = u"yyyy-MM-dd HH:mm:ss";

// A blob keeps its raw bytes; any other kind (a memo here) is its text as UTF-8, which MemberValue
// undoes with QString::fromUtf8.
QByteArray largeObjectBytes(const TFieldDef &def, const QVariant &value)
{
    return def.kind == TFieldKind::Blob ? value.toByteArray() : value.toString().toUtf8();
}

// Each kind maps to one JSON type, e.g. a Currency value 12.5 becomes the number 12.5 and a
// Boolean becomes true or false rather than text.
void writeTypedValue(TJsonWriter &out, const TFieldDef &def, const QVariant &value)
{
    switch (def.kind) {
    case TFieldKind::DateTime:
        out.string(value.toDateTime().toString(DateTimeFormat));
        break;
    case TFieldKind::Blob:
    case TFieldKind::Memo:
        out.string(QString::fromLatin1(TTableJSon::MimeBase64(largeObjectBytes(def, value))));
        break;
    case TFieldKind::SmallInt:
    case TFieldKind::Integer:
    case TFieldKind::LargeInt:
        out.integer(value.toLongLong());
        break;
    case TFieldKind::Float:
    case TFieldKind::Currency:
        out.number(value.toDouble());
        break;
    case TFieldKind::Boolean:
        out.boolean(value.toBool());
        break;
    case TFieldKind::Text:
        out.string(value.toString());
        break;
    }
}

} // namespace

QVariant TTableJSon::MemberValue(const TFieldDef &def, const QJsonValue &member)
{
    // An absent or null member gives an invalid QVariant, the same value RowsToArray leaves out,
    // so a null round-trips as a missing member.
    if (member.isNull() || member.isUndefined())
        return {};
    switch (def.kind) {
    case TFieldKind::Blob:
    case TFieldKind::Memo: {
        // characters outside the Base64 alphabet (the line breaks) are skipped
        const QByteArray bytes = QByteArray::fromBase64(member.toString().toLatin1());
        // Only a memo is read as UTF-8 text; a blob keeps the decoded bytes as they are.
        return def.kind == TFieldKind::Blob ? QVariant(bytes) : QVariant(QString::fromUtf8(bytes));
    }
    case TFieldKind::SmallInt:
    case TFieldKind::Integer:
    case TFieldKind::LargeInt:
        return JsonInteger(member);
    case TFieldKind::Float:
    case TFieldKind::Currency:
        if (member.isDouble())
            return member.toDouble();
        // A string such as " 3.5 " is trimmed and gives 3.5; a string that is no number, a bool or
        // an object gives 0.0.
        return member.isString() ? QVariant(member.toString().trimmed().toDouble()) : QVariant(0.0);
    case TFieldKind::Boolean:
        if (member.isBool())
            return member.toBool();
        // Any nonzero number counts as true, e.g. 2 gives true and 0 gives false.
        if (member.isDouble())
            return member.toDouble() != 0;
        // Of strings, only "true" in any case, or exactly "1", gives true; "yes" or "0" give
        // false.
        return member.toString().compare(u"true", Qt::CaseInsensitive) == 0 ||
               member.toString() == u"1";
    case TFieldKind::DateTime:
    case TFieldKind::Text:
        return JsonText(member);
    }
    // Reached only for a kind outside the cases above, which leaves the field null.
    return {};
}

namespace {

// Appends a row, fills it by `fill`, and posts it; with the table's own conversion rules a
// value a field cannot take leaves that field null rather than losing the row.
// Appends one row per element; each member with a field of its name (without regard to
// case) is set to convert(field definition, member value). An element that is not an object
// gives an empty row; a row the table refuses is dropped.
template <typename Convert>
void AppendObjectRows(TMemTable &table, const QJsonArray &elements, Convert convert)
{
    for (const QJsonValue &element : elements) {
        // When the table refuses a new row, that element is skipped entirely.
        if (!table.append())
            continue;
        // toObject gives an empty object for a non-object element, so the loop sets nothing and an
        // empty row is posted.
        const QJsonObject object = element.toObject();
        for (auto member = object.begin(); member != object.end(); ++member) {
            // A negative index means no field of that name, and the member is ignored.
            const int field = table.fieldIndex(member.key());
            if (field >= 0)
                table.setValue(field, convert(table.fieldDef(field), member.value()));
        }
        // Cancelling drops the refused row, so the next append does not start while this one is
        // still pending.
        if (!table.post())
            table.cancel();
    }
}

} // namespace

QByteArray TTableJSon::MimeBase64(const QByteArray &bytes)
{
    // The input is encoded first and then cut into lines of 76 characters.
    const QByteArray plain = bytes.toBase64();
    constexpr qsizetype LineLength = 76;
    // Input of up to 57 bytes gives at most 76 characters and needs no line break.
    if (plain.size() <= LineLength)
        return plain;
    QByteArray lines;
    // Reserves space for two bytes, CR and LF, per full line.
    lines.reserve(plain.size() + plain.size() / LineLength * 2);
    // Breaks go only between lines, never at the end. For example, 100 bytes give 136 characters:
    // a line of 76, CR LF, then a line of 60.
    for (qsizetype at = 0; at < plain.size(); at += LineLength) {
        if (at > 0)
            lines.append("\r\n");
        lines.append(plain.mid(at, LineLength));
    }
    return lines;
}

QByteArray TTableJSon::RowsToArray(const TMemTable &table, bool skipEmpty)
{
    TJsonWriter out;
    out.beginArray();
    const QList<TFieldDef> &defs = table.fieldDefs();
    const int rows = table.rowCount();
    for (int row = 0; row < rows; ++row) {
        out.beginObject();
        for (int field = 0; field < defs.size(); ++field) {
            const TFieldDef &def = defs[field];
            // Values are read by row and field index, so the table's current row never moves.
            const QVariant value = table.value(row, field);
            if (value.isNull() || !value.isValid())
                continue;
            // With skipEmpty, a value whose text form is empty is left out just like a null.
            if (skipEmpty && def.text(value).isEmpty())
                continue;
            out.key(def.name);
            writeTypedValue(out, def, value);
        }
        out.endObject();
    }
    out.endArray();
    return out.text();
}

QByteArray TTableJSon::RowsToTableText(const TMemTable &table, const QString &tableName,
                                       bool skipEmpty)
{
    TJsonWriter out;
    out.beginObject();
    // raw inserts the array text as it is, so it is not escaped a second time as a string.
    out.key(u"data").raw(RowsToArray(table, skipEmpty));
    out.key(u"table").string(tableName);
    out.endObject();
    return out.text();
}

QByteArray TTableJSon::WithBaseTime(const QByteArray &tableText, std::optional<qint64> baseTime)
{
    // Text that does not parse gives an empty object, and the result is then {"data":[]}.
    QJsonObject body = QJsonDocument::fromJson(tableText).object();
    QJsonArray rows = body.value(u"data").toArray();
    for (QJsonValueRef row : rows) {
        QJsonObject object = row.toObject();
        const qint64 loaded = JsonInteger(object.value(u"updatetime"));
        // A given base stamps every row, new rows included. Without one, only an Edited row with
        // an updatetime above zero gets it, e.g. updatetime 42 gives basetime 42.
        if (baseTime)
            object.insert(u"basetime", *baseTime);
        else if (JsonInteger(object.value(u"changeflag")) == ChangeFlag::Edited && loaded > 0)
            object.insert(u"basetime", loaded);
        // object is a copy, so it must be assigned back through the reference for the array to
        // change.
        row = object;
    }
    // rows is a copy of the array too, so it replaces the old "data" member.
    body.insert(u"data", rows);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QByteArray TTableJSon::WithMembers(const QByteArray &tableText, const QJsonObject &members)
{
    // With no members, the input is returned byte for byte, without being parsed and written
    // again.
    if (members.isEmpty())
        return tableText;
    QJsonObject body = QJsonDocument::fromJson(tableText).object();
    QJsonArray rows = body.value(u"data").toArray();
    for (QJsonValueRef row : rows) {
        QJsonObject object = row.toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            object.insert(it.key(), it.value());
        row = object;
    }
    body.insert(u"data", rows);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QByteArray TTableJSon::QueryRowsToDataText(const TMemTable &table)
{
    TJsonWriter out;
    out.beginObject();
    // Empty values are always left out here, as RowsToArray is called with skipEmpty set.
    out.key(u"data").raw(RowsToArray(table, true));
    out.endObject();
    return out.text();
}

bool TTableJSon::ArrayToRows(const QJsonValue &array, TMemTable &table)
{
    // The check comes before the guards and the clear, so a non-array leaves the table as it was.
    if (!array.isArray())
        return false;
    THookGuard detached(table, DataHooks);
    TControlsGuard quiet(table);
    // Any pending edit is cancelled before the clear, so it cannot be posted into the refilled
    // table.
    table.cancel();
    table.clear();
    const QJsonArray elements = array.toArray();
    AppendObjectRows(table, elements, MemberValue);
    detached.release();
    // first() is called only when rows were added.
    if (!table.isEmpty())
        table.first();
    return true;
}

QByteArray TJSONDB::RowsToTextArray(const TMemTable &table)
{
    TJsonWriter out;
    out.beginArray();
    const QList<TFieldDef> &defs = table.fieldDefs();
    for (int row = 0; row < table.rowCount(); ++row) {
        out.beginObject();
        for (int field = 0; field < defs.size(); ++field)
            out.key(defs[field].name).string(defs[field].text(table.value(row, field)));
        out.endObject();
    }
    out.endArray();
    return out.text();
}

bool TJSONDB::TextArrayToRows(const QJsonValue &array, TMemTable &table)
{
    if (!array.isArray())
        return false;
    const QJsonArray elements = array.toArray();
    // An empty array succeeds without creating any fields or rows.
    if (elements.isEmpty())
        return true;
    // Only the first element defines the fields. Members found only in later elements match no
    // field and are dropped. The table is not cleared, so rows are appended to any already there.
    if (table.fieldCount() == 0) {
        QList<TFieldDef> defs;
        const QJsonObject first = elements.first().toObject();
        for (auto member = first.begin(); member != first.end(); ++member) {
            TFieldDef def;
            def.name = member.key();
            def.size = 100;
            defs.append(def);
        }
        if (!table.setFieldDefs(defs))
            return false;
    }
    TControlsGuard quiet(table);
    AppendObjectRows(table, elements,
                     [](const TFieldDef &, const QJsonValue &value) { return JsonText(value); });
    return true;
}
