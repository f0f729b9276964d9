/*
 * Turns a list filter's rows into what the service and the person see, and reads them back. Each
 * operator has one table entry giving its wire name and its caption, and the operators a column
 * may use follow its field kind. refusal checks a row against its column. toWire builds the JSON
 * rows and toText stores them as compact JSON. fromText reads that JSON back through the same
 * column lookup and refusal, so a kept filter only comes back as rows that could be sent.
 */
#include "grid/listfilter.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct TOpText
{
    TFilterOp op;
    const char16_t *wire;
    const char16_t *caption;
};

// One entry for each of the eleven TFilterOp values, so the lookups below always find the operator
// they are given.
constexpr TOpText OpTexts[] = {
    {TFilterOp::Contains, u"contains", u"包含"},
    {TFilterOp::StartsWith, u"startswith", u"开头是"},
    {TFilterOp::Equals, u"equals", u"等于"},
    {TFilterOp::NotEquals, u"notequals", u"不等于"},
    {TFilterOp::Less, u"lt", u"＜"},
    {TFilterOp::LessOrEqual, u"le", u"≤"},
    {TFilterOp::Greater, u"gt", u"＞"},
    {TFilterOp::GreaterOrEqual, u"ge", u"≥"},
    {TFilterOp::Between, u"between", u"介于"},
    {TFilterOp::Empty, u"empty", u"为空"},
    {TFilterOp::NotEmpty, u"notempty", u"不为空"},
};

// Linear search of OpTexts; the dereference relies on every operator having an entry.
const TOpText &textOf(TFilterOp op)
{
    return *std::find_if(std::begin(OpTexts), std::end(OpTexts),
                         [op](const TOpText &t) { return t.op == op; });
}

// Exact, case-sensitive match on the wire name; an unknown or missing "op" gives nothing, and
// fromText then drops the row.
std::optional<TFilterOp> opOfWire(const QString &wire)
{
    for (const TOpText &t : OpTexts)
        if (wire == QStringView(t.wire))
            return t.op;
    return std::nullopt;
}

// Fields match without regard to case, so "PRICE" kept in grid.ini still finds the column "price";
// nullptr when no offered column has that field.
const TFilterColumn *columnOf(const QList<TFilterColumn> &columns, const QString &field)
{
    const auto it = std::find_if(columns.cbegin(), columns.cend(), [&](const TFilterColumn &c) {
        return c.field.compare(field, Qt::CaseInsensitive) == 0;
    });
    return it == columns.cend() ? nullptr : &*it;
}

// Checks the trimmed value against the kind. Number kinds must parse as a double, and DateTime
// must read as either "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss". Every other kind accepts any text.
// The message quotes the value as typed, not trimmed.
std::optional<QString> valueRefusal(const QString &value, TFieldKind kind)
{
    const QString typed = value.trimmed();
    if (IsNumberKind(kind)) {
        bool ok = false;
        typed.toDouble(&ok);
        if (!ok)
            return u"[%1]不是有效的数字！"_s.arg(value);
    } else if (kind == TFieldKind::DateTime) {
        const bool day = QDate::fromString(typed, u"yyyy-MM-dd"_s).isValid();
        const bool moment = QDateTime::fromString(typed, u"yyyy-MM-dd HH:mm:ss"_s).isValid();
        if (!day && !moment)
            return u"[%1]不是有效的日期，请按 2026-12-13 的样子输入！"_s.arg(value);
    }
    return std::nullopt;
}

} // namespace

QList<TFilterOp> TListFilter::opsFor(TFieldKind kind)
{
    // Numbers and dates get the ordered comparisons and Between; every other kind, Boolean
    // included, gets the text operators.
    if (IsNumberKind(kind) || kind == TFieldKind::DateTime)
        return {TFilterOp::Equals,      TFilterOp::NotEquals, TFilterOp::Less,
                TFilterOp::LessOrEqual, TFilterOp::Greater,   TFilterOp::GreaterOrEqual,
                TFilterOp::Between,     TFilterOp::Empty,     TFilterOp::NotEmpty};
    return {TFilterOp::Contains,   TFilterOp::Equals, TFilterOp::NotEquals,
            TFilterOp::StartsWith, TFilterOp::Empty,  TFilterOp::NotEmpty};
}

QString TListFilter::caption(TFilterOp op)
{
    return QString::fromUtf16(textOf(op).caption);
}

QString TListFilter::wireName(TFilterOp op)
{
    return QString::fromUtf16(textOf(op).wire);
}

std::optional<QString> TListFilter::refusal(const TFilterRow &row, const TFilterColumn &column)
{
    // The checks run in order and the first failure is returned. First comes an operator the kind
    // does not offer, such as Contains on a number column. Then, only for operators taking a
    // value, come an empty value and an unreadable value, and for Between an empty or unreadable
    // upper end. Empty and NotEmpty pass after the first check whatever the values hold.
    if (!opsFor(column.kind).contains(row.op))
        return u"[%1]不能用“%2”过滤！"_s.arg(column.caption, caption(row.op));
    if (!takesValue(row.op))
        return std::nullopt;
    if (row.value.trimmed().isEmpty())
        return u"请输入[%1]的过滤值！"_s.arg(column.caption);
    if (const auto refused = valueRefusal(row.value, column.kind))
        return refused;
    if (row.op == TFilterOp::Between) {
        if (row.value2.trimmed().isEmpty())
            return u"请输入[%1]介于的上限！"_s.arg(column.caption);
        return valueRefusal(row.value2, column.kind);
    }
    return std::nullopt;
}

QJsonArray TListFilter::toWire() const
{
    QJsonArray out;
    for (const TFilterRow &row : rows) {
        // join is written for every row, the first one too. value is sent only for operators
        // taking one, and value2 only for Between; values go out trimmed.
        QJsonObject item{{u"column"_s, row.field},
                         {u"op"_s, wireName(row.op)},
                         {u"join"_s, row.join == TFilterJoin::Or ? u"or"_s : u"and"_s}};
        if (takesValue(row.op))
            item.insert(u"value"_s, row.value.trimmed());
        if (row.op == TFilterOp::Between)
            item.insert(u"value2"_s, row.value2.trimmed());
        out.append(item);
    }
    return out;
}

QString TListFilter::describe(const QList<TFilterColumn> &columns) const
{
    QStringList parts;
    for (const TFilterRow &row : rows) {
        const TFilterColumn *column = columnOf(columns, row.field);
        // A row whose field has no offered column shows its raw field name.
        QString part = (column ? column->caption : row.field) + u' ' + caption(row.op);
        // Between reads "售价 介于 1 至 5", other value operators put the value in quotes, and
        // Empty/NotEmpty show no value.
        if (row.op == TFilterOp::Between)
            part += u" %1 至 %2"_s.arg(row.value.trimmed(), row.value2.trimmed());
        else if (takesValue(row.op))
            part += u" “%1”"_s.arg(row.value.trimmed());
        // The join word goes between rows, so the first row's join never shows.
        if (!parts.isEmpty())
            parts.append(row.join == TFilterJoin::Or ? u"或"_s : u"且"_s);
        parts.append(part);
    }
    return parts.isEmpty() ? QString() : u"过滤："_s + parts.join(u' ');
}

QString TListFilter::toText() const
{
    return QString::fromUtf8(QJsonDocument(toWire()).toJson(QJsonDocument::Compact));
}

TListFilter TListFilter::fromText(const QString &text, const QList<TFilterColumn> &columns)
{
    TListFilter filter;
    // Text that is not a JSON array reads as an empty array, giving an empty filter.
    for (const QJsonValue &item : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonObject object = item.toObject();
        const TFilterColumn *column = columnOf(columns, object.value(u"column"_s).toString());
        const std::optional<TFilterOp> op = opOfWire(object.value(u"op"_s).toString());
        if (!column || !op)
            continue;
        // A missing or unknown join reads as And. The row takes the column's own spelling of the
        // field rather than the kept one.
        TFilterRow row{object.value(u"join"_s).toString() == u"or"_s ? TFilterJoin::Or
                                                                     : TFilterJoin::And,
                       column->field, *op, object.value(u"value"_s).toString(),
                       object.value(u"value2"_s).toString()};
        // Rows that would be refused on sending, such as a value no longer valid for a changed
        // column kind, are dropped without a message.
        if (!refusal(row, *column))
            filter.rows.append(row);
    }
    return filter;
}
