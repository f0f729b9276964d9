#pragma once

#include "common/fieldvalue.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <optional>

// How a filter row compares its column: the operators offered depend on the column's kind.
enum class TFilterOp
{
    Contains,   // 包含 (texts)
    StartsWith, // 开头是 (texts)
    Equals,
    NotEquals, // also the rows without a value
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    Between, // value..value2
    Empty,
    NotEmpty,
};

enum class TFilterJoin
{
    And, // 且
    Or,  // 或
};

// A column a person may filter a list by.
struct TFilterColumn
{
    QString field;
    QString caption;
    TFieldKind kind = TFieldKind::Text;
};

struct TFilterRow
{
    TFilterJoin join = TFilterJoin::And; // with the rows before it; the first row's is not used
    QString field;
    TFilterOp op = TFilterOp::Contains;
    QString value;
    QString value2; // the upper end of Between
};

// A person's filter of one list: rows of column, operator and values joined by 且/或 (AND
// before OR, as a person reading the line expects from "A 且 B 或 C"). Sent to the service as
// data (never as SQL), shown as a line above the grid and kept per page and user.
class TListFilter
{
public:
    QList<TFilterRow> rows;

    bool isEmpty() const { return rows.isEmpty(); }

    // The rows as the service reads them: [{"column","op","value","value2","join"}].
    QJsonArray toWire() const;
    // "过滤：品名 包含 “锤” 且 售价 ＞ 10"; columns by their captions.
    QString describe(const QList<TFilterColumn> &columns) const;
    // The filter as kept in grid.ini (compact JSON), and read back; rows naming a column that
    // is not offered any more, or that cannot be read, are dropped.
    QString toText() const;
    static TListFilter fromText(const QString &text, const QList<TFilterColumn> &columns);

    // Why the row cannot be sent ("[abc]不是有效的数字！"), or nothing when it can.
    static std::optional<QString> refusal(const TFilterRow &row, const TFilterColumn &column);

    static QList<TFilterOp> opsFor(TFieldKind kind);
    static QString caption(TFilterOp op);
    static QString wireName(TFilterOp op);
    static bool takesValue(TFilterOp op)
    {
        return op != TFilterOp::Empty && op != TFilterOp::NotEmpty;
    }
};
