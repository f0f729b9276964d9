// The local database and the in-memory tables: selects into a table, write-back of a
// table's current row.
#include "common/memtable.h"
#include "store/dataintf.h"
#include "store/storeerror.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace {

// Columns named ID, UnitID, ChangeFlag or UpdateTime, in any case, are made invisible by
// resultField; all other columns stay visible.
bool isBookkeepingColumn(const QString &name)
{
    for (const char *hidden : {"ID", "UnitID", "ChangeFlag", "UpdateTime"}) {
        if (name.compare(QLatin1String(hidden), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The kind (and text size) a declared column type stands for; false for an unknown type.
bool kindOfDeclaredType(const QString &declared, TFieldDef &def)
{
    // The text is lowercased first. The leading word becomes the type and an optional
    // parenthesised number its size, so "VARCHAR(20)" gives varchar and 20. In "numeric(10,2)" the
    // group fails at the comma, leaving just numeric with no size.
    static const QRegularExpression sized(
        QStringLiteral("^\\s*(\\w+)\\s*(?:\\(\\s*(\\d+)\\s*\\))?"));
    const auto match = sized.match(declared.toLower());
    if (!match.hasMatch())
        return false;
    const QString type = match.captured(1);
    // A missing size captures an empty string, whose toInt is 0.
    const int size = match.captured(2).toInt();
    if (type == u"varchar" || type == u"char" || type == u"nvarchar" || type == u"nchar") {
        // A character type with no size, or size 0, becomes Memo; "varchar(40)" becomes Text of
        // size 40.
        def.kind = size > 0 ? TFieldKind::Text : TFieldKind::Memo;
        def.size = size;
    } else if (type == u"text" || type == u"memo" || type == u"clob") {
        def.kind = TFieldKind::Memo;
    } else if (type == u"smallint") {
        def.kind = TFieldKind::SmallInt;
    } else if (type == u"integer" || type == u"int") {
        def.kind = TFieldKind::Integer;
    } else if (type == u"bigint" || type == u"largeint") {
        def.kind = TFieldKind::LargeInt;
    } else if (type == u"double" || type == u"float" || type == u"real" || type == u"numeric") {
        def.kind = TFieldKind::Float;
    } else if (type == u"currency" || type == u"money") {
        def.kind = TFieldKind::Currency;
    } else if (type == u"datetime" || type == u"date" || type == u"timestamp") {
        def.kind = TFieldKind::DateTime;
    } else if (type == u"boolean" || type == u"bool") {
        def.kind = TFieldKind::Boolean;
    } else if (type == u"blob") {
        def.kind = TFieldKind::Blob;
    } else {
        // Returning false makes resultField fall back on the kind of the first row's value.
        return false;
    }
    return true;
}

// A value of an expression column: its kind from what the engine returned.
TFieldKind kindOfValue(const QVariant &value)
{
    // Int and LongLong both become LargeInt. Strings, nulls and any other type become Memo, so an
    // expression column in an empty result (an invalid QVariant) is Memo.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return TFieldKind::LargeInt;
    case QMetaType::Double:
        return TFieldKind::Float;
    case QMetaType::QByteArray:
        return TFieldKind::Blob;
    default:
        return TFieldKind::Memo;
    }
}

// Digits at a fixed place of a stored date-time text; -1 when one is no digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    // The caller has already checked the text length, so every index read here lies inside the
    // text.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        // A -1 in the month, day or any time part makes the QDate or QTime built from it invalid.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd HH:mm:ss.zzz"; invalid otherwise.
// Read by hand: a whole table of dates goes through here.
QDateTime parseStoredDateTime(QStringView text)
{
    const qsizetype size = text.size();
    // Only lengths 10, 19 and 23 are read, and dashes must stand at positions 4 and 7; anything
    // else is left as text by tableValue.
    if ((size != 10 && size != 19 && size != 23) || text[4] != u'-' || text[7] != u'-')
        return {};
    const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    // A text holding only a date is read as midnight of that date.
    if (size == 10)
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    // For the longer forms: a space at 10, colons at 13 and 16, and for length 23 a dot at 19.
    if (text[10] != u' ' || text[13] != u':' || text[16] != u':' ||
        (size == 23 && text[19] != u'.'))
        return {};
    // Millisecond digits are read only in the 23-character form; otherwise milliseconds are 0.
    const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2),
                     size == 23 ? digitsAt(text, 20, 3) : 0);
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

// Date-times are stored as text; the in-memory table holds QDateTime. A text in another
// form is handed on as it is, for the table's own conversion.
QVariant tableValue(const TFieldDef &def, const QVariant &stored)
{
    // Only a DateTime field holding a string is converted; every other value passes through
    // unchanged.
    if (def.kind != TFieldKind::DateTime || stored.typeId() != QMetaType::QString)
        return stored;
    // Trimming first lets a value padded with blanks still fit one of the fixed lengths.
    const QDateTime parsed = parseStoredDateTime(stored.toString().trimmed());
    return parsed.isValid() ? QVariant(parsed) : stored;
}

} // namespace

TFieldDef TDataIntf::resultField(const QString &name, const QString &sourceTable,
                                 const QVariant &firstValue) const
{
    TFieldDef def;
    def.name = name;
    def.visible = !isBookkeepingColumn(name);
    if (!sourceTable.isEmpty()) {
        auto types = m_declaredTypes.find(sourceTable.toLower());
        if (types == m_declaredTypes.end()) {
            QHash<QString, QString> declared;
            QSqlQuery info = Select(
                QStringLiteral("PRAGMA table_info(\"%1\")").arg(QString(sourceTable).remove(u'"')));
            while (info.next())
                declared.insert(info.value(1).toString().toLower(), info.value(2).toString());
            types = m_declaredTypes.insert(sourceTable.toLower(), declared);
        }
        const auto type = types->constFind(name.toLower());
        if (type != types->cend() && kindOfDeclaredType(*type, def))
            return def;
    }
    def.kind = kindOfValue(firstValue);
    return def;
}

namespace {

// Fields are compared by position on name (ignoring case), kind and size; visibility is not
// compared.
bool sameFields(const QList<TFieldDef> &a, const QList<TFieldDef> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].name.compare(b[i].name, Qt::CaseInsensitive) != 0 || a[i].kind != b[i].kind ||
            a[i].size != b[i].size)
            return false;
    }
    return true;
}

QStringList fieldNames(const TMemTable &table)
{
    QStringList names;
    for (const TFieldDef &def : table.fieldDefs())
        names.append(def.name);
    return names;
}

} // namespace

void TDataIntf::fillTable(TMemTable &table, QSqlQuery &query) const
{
    // Both guards live for the whole load, so a throw from setFieldDefs or fail leaves through
    // their destructors. On success the hook guards are released before first().
    TControlsGuard quiet(table);
    THookGuard detached(table, DataHooks);
    // Any pending edit is dropped before the fields or rows are replaced.
    table.cancel();
    // The first row is fetched before the field definitions are built, so its values can serve as
    // the type evidence for resultField.
    const bool hasRow = query.next();
    const QSqlRecord record = query.record();
    QList<TFieldDef> defs;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        defs.append(
            resultField(field.name(), field.tableName(), hasRow ? query.value(i) : QVariant()));
    }
    // the same columns again keep the fields with their captions and the page's field hooks
    if (sameFields(defs, table.fieldDefs()))
        table.clear();
    else if (!table.setFieldDefs(defs))
        throw TStoreError(QStringLiteral("查询结果的字段无效：%1").arg(table.errorString()));
    // This guard is built after the field definitions are final, so it names the fields the table
    // now has.
    THookGuard fieldsDetached(table, fieldNames(table), FieldHooks);
    // fail empties the table before throwing, so a failed load leaves no partial rows behind.
    auto fail = [&table](const QString &message) {
        table.cancel();
        table.clear();
        throw TStoreError(QStringLiteral("查询结果无法读入：%1").arg(message));
    };
    // The loop starts from the row already fetched above, so the first row is not skipped.
    for (bool more = hasRow; more; more = query.next()) {
        QVariantList values;
        values.reserve(defs.size());
        for (int i = 0; i < defs.size(); ++i)
            values.append(tableValue(defs[i], query.value(i)));
        if (!table.appendRecord(values))
            fail(table.errorString());
    }
    // An error reported by CheckRowsEnded goes through fail as well, so it empties the table just
    // as a rejected row does.
    try {
        CheckRowsEnded(query);
    } catch (const TStoreError &error) {
        fail(error.message());
    }
    fieldsDetached.release();
    detached.release();
    // After a load the first row, if any, is the current row.
    table.first();
}

// When Select throws, the table is emptied before the error goes on, so rows from an earlier query
// are not left showing. The lambda hands the query on to fillTable.
void TDataIntf::OpenQuery(TMemTable &table, const QString &sql, const QVariantList &values) const
{
    QSqlQuery query = [&] {
        try {
            return Select(sql, values);
        } catch (const TStoreError &) {
            table.cancel();
            table.clear();
            throw;
        }
    }();
    fillTable(table, query);
}

// Each of these three loads runs the named query builder and reads the result through fillTable,
// as OpenQuery does.
void TDataIntf::FindGoods(TMemTable &table, const QString &text) const
{
    QSqlQuery query = FindGoodsQuery(text);
    fillTable(table, query);
}

void TDataIntf::OpenGoodsPick(TMemTable &table, const QString &filter) const
{
    QSqlQuery query = GoodsPickQuery(filter);
    fillTable(table, query);
}

void TDataIntf::OpenCustPick(TMemTable &table, const QString &filter) const
{
    QSqlQuery query = CustPickQuery(filter);
    fillTable(table, query);
}

// The values are collected under the table's own column names, and only for columns the in-memory
// table also has, matched by fieldIndex. Table columns missing in memory are left out of the map,
// and in-memory fields the table lacks are ignored.
QVariantMap TDataIntf::currentRowValues(const QString &table, const TMemTable &rows) const
{
    if (rows.currentRow() < 0)
        throw TStoreError(QStringLiteral("没有要写入表[%1]的行！").arg(table));
    QVariantMap values;
    for (const QString &column : TableColumns(table)) {
        const int field = rows.fieldIndex(column);
        if (field >= 0)
            values.insert(column, rows.value(field));
    }
    return values;
}

// The write gets just the map built by currentRowValues, so only the shared columns are written.
void TDataIntf::InsertCurrentRow(const QString &table, const TMemTable &rows)
{
    InsertRow(table, currentRowValues(table, rows));
}

void TDataIntf::UpdateCurrentRow(const QString &table, const TMemTable &rows)
{
    UpdateRow(table, currentRowValues(table, rows));
}
