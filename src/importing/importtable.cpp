/*
 * Builds and fills the import table. Prepare lays out one text field per import column, plus a
 * hidden boolean PostedField and BlankRows blank rows, and installs a before-post hook that marks
 * each stored row as posted. The fill functions match the first row's titles to visible field
 * captions and write each data row into the next row not yet posted, appending rows when none is
 * left. Counting, copying and the writer's filter all go by the posted mark, so blank rows the
 * person never touched are never counted, sent or copied.
 */
#include "importing/importtable.h"

#include "common/memtable.h"

#include <QRegularExpression>
#include <QSet>

namespace ImportTable {

namespace {

int PostedIndex(const TMemTable &table)
{
    return table.fieldIndex(PostedField);
}

bool IsPosted(const TMemTable &table, int row, int posted)
{
    // A null value in a blank row reads as false.
    return table.value(row, posted).toBool();
}

// The field of each sheet column (-1: ignored).
QList<int> FieldsOfTitles(const TMemTable &table, const QStringList &titles, int &matched)
{
    QList<int> fields;
    matched = 0;
    for (const QString &title : titles) {
        int found = -1;
        const QString wanted = title.trimmed();
        // Titles are trimmed and compared without case against visible captions only, so the
        // hidden posted field never matches; the first matching field wins, and a blank title
        // matches nothing. Titles ["品名", "备注x", ""] give [f, -1, -1] with matched 1. Two columns
        // with the same title both map to one field and both count.
        for (int f = 0; f < table.fieldCount() && !wanted.isEmpty(); ++f) {
            if (table.fieldDef(f).visible &&
                table.fieldDef(f).caption().compare(wanted, Qt::CaseInsensitive) == 0) {
                found = f;
                break;
            }
        }
        matched += found >= 0 ? 1 : 0;
        fields << found;
    }
    return fields;
}

TFillResult Fill(TMemTable &table, const QList<QStringList> &rows, qsizetype firstRow,
                 const QList<int> &fields, int matched)
{
    TFillResult result;
    result.columnsMatched = matched;
    // With no matched column nothing is stored and the table is not touched.
    if (matched == 0)
        return result;
    TControlsGuard quiet(table);
    // searchFrom carries across rows, so each search for a free row resumes where the last one
    // ended.
    int searchFrom = 0;
    for (qsizetype r = firstRow; r < rows.size(); ++r) {
        const QStringList &cells = rows[r];
        bool hasData = false;
        // A row is written only when some matched column holds a non-empty cell. Cells under
        // unmatched titles or beyond the mapped columns do not count, and a cell holding only a
        // space does count.
        for (qsizetype c = 0; c < cells.size() && c < fields.size() && !hasData; ++c)
            hasData = fields[c] >= 0 && !cells[c].isEmpty();
        if (!hasData)
            continue;
        // Running out of rows that can be edited or appended ends the fill with the rows stored so
        // far.
        if (!EditNextFreeRow(table, searchFrom))
            break;
        for (qsizetype c = 0; c < cells.size() && c < fields.size(); ++c) {
            if (fields[c] >= 0)
                table.setValue(fields[c], cells[c]);
        }
        // A refused post cancels the half-written row and stops the fill; rowsStored counts only
        // posted rows.
        if (!table.post()) {
            table.cancel();
            break;
        }
        ++result.rowsStored;
    }
    return result;
}

QString ClipboardCell(const QString &text)
{
    // Only cells holding a tab, CR, LF or quote are quoted, with inner quotes doubled: a"b becomes
    // "a""b".
    static const QRegularExpression special(QStringLiteral("[\t\r\n\"]"));
    if (!text.contains(special))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QStringList SplitFieldList(const QString &fieldList)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // Runs of commas and whitespace separate the names: "name, price  qty" gives three names.
    return fieldList.split(separators, Qt::SkipEmptyParts);
}

QList<TImportColumn> ImportColumns(const QList<TImportColumn> &gridColumns,
                                   const QString &fieldList)
{
    QSet<QString> wanted;
    for (const QString &name : SplitFieldList(fieldList))
        wanted.insert(name.toLower());
    QList<TImportColumn> result;
    QSet<QString> taken;
    for (const TImportColumn &column : gridColumns) {
        const QString key = column.fieldName.toLower();
        // Hidden columns, unnamed ones, "issel" and the posted field itself are never imported,
        // whatever the field list says.
        if (!column.visible || key.isEmpty() || key == u"issel" ||
            key == QStringView(PostedField).toString().toLower())
            continue;
        // Names in the field list match without case, and an empty list takes every remaining
        // column. The result keeps the grid's column order, not the list's, and a repeated field
        // name keeps only its first column.
        if (!wanted.isEmpty() && !wanted.contains(key))
            continue;
        if (taken.contains(key))
            continue;
        taken.insert(key);
        result << column;
    }
    return result;
}

void Prepare(TMemTable &table, const QList<TImportColumn> &importColumns)
{
    QList<TFieldDef> defs;
    for (const TImportColumn &column : importColumns)
        defs << TFieldDef{.name = column.fieldName,
                          .kind = TFieldKind::Text,
                          .size = FieldSize,
                          .label = column.title};
    // The posted field goes last, so blank.last() is its value.
    defs << TFieldDef{
        .name = QStringView(PostedField).toString(), .kind = TFieldKind::Boolean, .visible = false};
    TControlsGuard quiet(table);
    // The hook is cleared before the fields change and the blank rows are added, so none of them
    // is marked posted; it is installed only afterwards.
    table.setBeforePost({});
    table.setFieldDefs(defs);
    // Every other value of a blank row stays a null QVariant.
    QVariantList blank(defs.size());
    blank.last() = false;
    for (int i = 0; i < BlankRows; ++i)
        table.appendRecord(blank);
    table.first();
    // from now on every stored row (typed, pasted or read) holds data to save
    table.setBeforePost([](TMemTable &rows) {
        rows.setValue(rows.fieldIndex(ImportTable::PostedField), true);
        return true;
    });
}

int PostedRowCount(const TMemTable &table)
{
    const int posted = PostedIndex(table);
    int count = 0;
    for (int row = 0; row < table.rowCount(); ++row)
        count += IsPosted(table, row, posted) ? 1 : 0;
    return count;
}

bool EditNextFreeRow(TMemTable &table, int &searchFrom)
{
    const int posted = PostedIndex(table);
    // Posted rows are skipped. The edited row stays at searchFrom, and once it is posted the next
    // call moves past it.
    while (searchFrom < table.rowCount() && IsPosted(table, searchFrom, posted))
        ++searchFrom;
    if (searchFrom < table.rowCount())
        return table.setCurrentRow(searchFrom) && table.edit();
    // Past the last row, a new row is appended and being edited.
    return table.append();
}

TFillResult FillFromSheet(TMemTable &table, const QList<QStringList> &rows)
{
    if (rows.isEmpty())
        return {};
    int matched = 0;
    const QList<int> fields = FieldsOfTitles(table, rows.first(), matched);
    // Data rows start after the title row.
    return Fill(table, rows, 1, fields, matched);
}

TFillResult FillFromPaste(TMemTable &table, const QList<QStringList> &rows)
{
    if (rows.isEmpty())
        return {};
    int matched = 0;
    const QList<int> byTitle = FieldsOfTitles(table, rows.first(), matched);
    // A pasted block whose first row names any column is read like a sheet. Otherwise every row is
    // data, mapped onto the visible fields in order, so three pasted columns fill the first three
    // fields. matched is then the number of visible fields.
    if (matched > 0)
        return Fill(table, rows, 1, byTitle, matched);
    QList<int> inOrder;
    for (int f = 0; f < table.fieldCount(); ++f) {
        if (table.fieldDef(f).visible)
            inOrder << f;
    }
    return Fill(table, rows, 0, inOrder, int(inOrder.size()));
}

QString CopyText(const TMemTable &table)
{
    QList<int> fields;
    QStringList titles;
    for (int f = 0; f < table.fieldCount(); ++f) {
        if (table.fieldDef(f).visible) {
            fields << f;
            titles << ClipboardCell(table.fieldDef(f).caption());
        }
    }
    const int posted = PostedIndex(table);
    // Cells are tab-separated and lines end in CR LF. The first line holds the visible captions,
    // so a copy pasted back here matches by title.
    QString text = titles.join(u'\t') + QStringLiteral("\r\n");
    for (int row = 0; row < table.rowCount(); ++row) {
        if (!IsPosted(table, row, posted))
            continue;
        QStringList cells;
        for (int f : std::as_const(fields))
            cells << ClipboardCell(table.text(row, f));
        text += cells.join(u'\t') + QStringLiteral("\r\n");
    }
    return text;
}

} // namespace ImportTable
